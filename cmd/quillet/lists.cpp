#include "cmd/quillet/lists.h"

#include <optional>

#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::cmd {

namespace {

// A decimal integer with an optional "+" that is a valid port number (the
// caller reads every "-" as that of a range).
bool ParsePort(const std::string& text, int& out) {
    std::optional<uint16_t> v = unicode::ParseInteger<uint16_t>(text);
    if (v) out = *v;
    return v.has_value();
}

}  // namespace

std::vector<int> ParsePortList(const std::string& value) {
    std::vector<int> ports;
    std::vector<bool> seen(65536, false);
    auto add = [&](int port) {
        if (seen[static_cast<size_t>(port)]) return;
        seen[static_cast<size_t>(port)] = true;
        ports.push_back(port);
    };
    for (const std::string& raw : utils::Split(value, ",")) {
        std::string item = utils::TrimAsciiSpace(raw);
        if (item.find('-') == std::string::npos) {
            int port = 0;
            if (ParsePort(item, port)) add(port);
            continue;
        }
        std::vector<std::string> parts = utils::Split(item, "-");
        int first = 0;
        int last = 0;
        if (!ParsePort(utils::TrimAsciiSpace(parts[0]), first) ||
            !ParsePort(utils::TrimAsciiSpace(parts[1]), last))
            continue;
        for (int p = first; p <= last; ++p) add(p);
    }
    return ports;
}

std::vector<std::string> ParseAddressList(const std::string& value) {
    std::vector<std::string> items;
    for (const std::string& raw : utils::Split(value, ","))
        items.push_back(utils::TrimAsciiSpace(raw));
    return items;
}

}  // namespace quillet::cmd
