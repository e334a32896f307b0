#include "cmd/quillet/lists.h"

#include <limits>

#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/helpers/helpers.h"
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

bool ParseDuration(const std::string& text, std::chrono::nanoseconds& out) {
    const uint64_t maxNs = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    size_t i = 0;
    uint64_t whole = 0;
    bool overflow = false;
    size_t start = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        uint64_t d = static_cast<uint64_t>(text[i] - '0');
        if (whole > (maxNs - d) / 10) overflow = true;
        if (!overflow) whole = whole * 10 + d;
    }
    if (i == start) return false;
    uint64_t frac = 0;
    double scale = 1;
    if (i < text.size() && text[i] == '.') {
        ++i;
        bool fracFull = false;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            if (fracFull) continue;
            uint64_t d = static_cast<uint64_t>(text[i] - '0');
            if (frac > (maxNs - d) / 10) {
                fracFull = true;  // further digits add nothing that matters
                continue;
            }
            frac = frac * 10 + d;
            scale *= 10;
        }
    }
    if (overflow) return false;
    std::string unitText = text.substr(i);
    uint64_t unit = 0;
    if (unitText == "ns") {
        unit = 1;
    } else if (unitText == "us" || unitText == "\xC2\xB5s" || unitText == "\xCE\xBCs") {
        unit = 1000;
    } else if (unitText == "ms") {
        unit = 1000000;
    } else if (unitText == "s") {
        unit = 1000000000;
    } else if (unitText == "m") {
        unit = 60ull * 1000000000;
    } else if (unitText == "h") {
        unit = 3600ull * 1000000000;
    } else {
        return false;
    }
    if (whole > maxNs / unit) return false;
    uint64_t ns = whole * unit;
    if (frac > 0) {
        double extra = static_cast<double>(frac) * (static_cast<double>(unit) / scale);
        if (extra >= static_cast<double>(maxNs)) return false;
        ns += static_cast<uint64_t>(extra);
        if (ns > maxNs) return false;
    }
    out = std::chrono::nanoseconds(static_cast<int64_t>(ns));
    return true;
}

std::chrono::nanoseconds WmiTimeoutFromOption(const std::string& text) {
    std::chrono::nanoseconds d{0};
    if (!helpers::IsValidTimeDuration(text) || !ParseDuration(text, d))
        return std::chrono::nanoseconds{0};
    return d;
}

}  // namespace quillet::cmd
