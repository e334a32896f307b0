/*
 * Splits an account text into user and domain, giving "@" precedence over "\" and using the device
 * for a bare user or a "." domain.
 */
#include "pkg/agent-types/utils/user.h"

#include "pkg/agent-types/utils/strings.h"

namespace quillet::utils {

std::pair<std::string, std::string> ParseUserName(std::string_view account,
                                                  std::string_view device) {
    // A blank account gives two empty texts; any other account is not trimmed, so surrounding
    // blanks stay in the user or domain.
    if (IsBlank(account)) return {};
    std::string user;
    std::string domain;
    if (account.find('@') != std::string_view::npos) {
        // Pieces after the second are dropped, so "a@b@c" gives "a" and "b"; "user@" gives an
        // empty domain, not the device.
        auto parts = Split(account, "@");
        user = parts[0];
        domain = parts.size() > 1 ? parts[1] : std::string(device);
    } else if (account.find('\\') == std::string_view::npos) {
        user = std::string(account);
        domain = std::string(device);
    } else {
        // The text holds a "\", so Split gives at least two pieces and parts[1] exists; "a\b\c"
        // gives domain "a" and user "b".
        auto parts = Split(account, "\\");
        domain = parts[0];
        user = parts[1];
    }
    if (domain == ".") domain = std::string(device);
    return {user, domain};
}

}  // namespace quillet::utils
