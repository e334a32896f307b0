#include "pkg/platform/cmd_line.h"

#include <algorithm>

#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::platform {

namespace {

bool HasLineBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

result::Error Refuse(const CmdArg& arg, const char* why) {
    return result::Error(
        gofmt::Sprintf("refused command argument %q: it holds %s", arg.text(), why));
}

// A machine value inside double quotes. Backslashes that end the value are
// doubled so that the closing quote is not taken as an escaped one by the
// program's own argument parsing; inside, backslashes stay single.
std::string QuoteValue(std::string_view v) {
    std::string out = "\"";
    out.append(v);
    size_t trailing = 0;
    while (trailing < v.size() && v[v.size() - 1 - trailing] == '\\') ++trailing;
    out.append(trailing, '\\');
    out.push_back('"');
    return out;
}

}  // namespace

result::Result<std::string> CmdCommandText(const std::vector<CmdArg>& args) {
    std::string line;
    for (const CmdArg& arg : args) {
        const std::string& t = arg.text();
        if (t.empty()) continue;
        if (HasLineBreakOrNul(t)) return Refuse(arg, "a line break");
        std::string piece;
        if (arg.kind() == CmdArg::Kind::Literal) {
            // An odd count of quotes would leave cmd inside or outside quotes
            // where the next piece does not expect it.
            if (std::count(t.begin(), t.end(), '"') % 2 != 0)
                return Refuse(arg, "an odd number of double quotes");
            piece = t;
        } else {
            if (t.find('"') != std::string::npos) return Refuse(arg, "a double quote");
            if (t.find('%') != std::string::npos) return Refuse(arg, "a percent sign");
            piece = QuoteValue(t);
        }
        if (!line.empty()) line.push_back(' ');
        line += piece;
    }
    if (line.empty()) return result::Error("empty command");
    return line;
}

result::Result<std::string> CmdCommandLine(std::string_view cmdPath,
                                           const std::vector<CmdArg>& args, bool unicode) {
    auto text = CmdCommandText(args);
    if (!text.ok()) return text.error();
    std::string line = "\"";
    line.append(cmdPath);
    line += unicode ? "\" /D /U /V:OFF /S /C \"" : "\" /D /V:OFF /S /C \"";
    line += text.value();
    line.push_back('"');
    // cmd counts the characters of the whole line; UTF-8 bytes are an upper bound.
    if (line.size() > kCmdMaxLine)
        return result::Error(
            gofmt::Sprintf("command line of %d characters is longer than cmd.exe accepts (%d)",
                           line.size(), kCmdMaxLine));
    return line;
}

result::Result<std::string> PowerShellArgText(const CmdArg& arg) {
    const std::string& t = arg.text();
    if (arg.kind() == CmdArg::Kind::Literal) return t;
    if (HasLineBreakOrNul(t)) return Refuse(arg, "a line break");
    if (t.find('"') != std::string::npos) return Refuse(arg, "a double quote");
    // PowerShell also closes a single-quoted string at the typographic single
    // quotes U+2018..U+201B; each is doubled like the plain one.
    static const std::string_view quotes[] = {"'", "\xe2\x80\x98", "\xe2\x80\x99", "\xe2\x80\x9a",
                                              "\xe2\x80\x9b"};
    std::string out = "'";
    size_t i = 0;
    while (i < t.size()) {
        bool quote = false;
        for (std::string_view q : quotes) {
            if (t.compare(i, q.size(), q) == 0) {
                out.append(q);
                out.append(q);
                i += q.size();
                quote = true;
                break;
            }
        }
        if (!quote) out.push_back(t[i++]);
    }
    out.push_back('\'');
    return out;
}

std::string QuoteArgv(std::string_view arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(arg);
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

std::string ArgvCommandLine(std::string_view program, const std::vector<std::string>& args) {
    std::string line = "\"";
    line.append(program);
    line.push_back('"');
    for (const std::string& a : args) {
        line.push_back(' ');
        line += QuoteArgv(a);
    }
    return line;
}

}  // namespace quillet::platform
