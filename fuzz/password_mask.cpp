// The rule of the masks of password values: a line made of a random prefix,
// a password-named key, a separator, a random value and a random suffix
// (ending in a continuation, with a continued line after it, when the input
// says so) shows nothing after the key and its separator, nor the continued
// line, in the plain copy, in an XML document and inside a JSON document; the
// JSON copies still parse. The input's first three bytes choose the key, the
// separator and the shape; the rest, split at 0xFF, gives the prefix, the
// value, the suffix and the continued line.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pkg/agent-types/utils/password_mask.h"
#include "pkg/nvx-shared/json/reader.h"
#include "pkg/nvx-shared/json/writer.h"
#include "pkg/nvx-shared/nvxlogger/secret_marker.h"

namespace {

using namespace quillet;

constexpr const char* kKeys[] = {
    "password", "Password",     "PASSWD", "pwd",          "DbPassword",
    "db_pwd",   "ADMIN_PASSWD", "Pwd",    "x.password.y", "ConnectionPassword"};
constexpr const char* kSeparators[] = {"=", ": ", " = ", ":=", " => ", "\t", " ", ",", ">", "=>"};

// A piece of the input in printable ASCII and tabs, without the bytes it may
// not hold.
std::string Without(std::string_view piece, std::string_view banned) {
    std::string out;
    for (char c : piece)
        if ((c == '\t' || (c >= ' ' && c <= '~')) && banned.find(c) == std::string_view::npos)
            out += c;
    return out;
}

std::string EraseAll(std::string text, std::string_view what) {
    for (size_t at; (at = text.find(what)) != std::string::npos;) text.erase(at, what.size());
    return text;
}

// masked is the copy of text, whose key line starts with head (prefix and
// key) and is hidden from shownEnd on; the text after the key line and the
// continued line starts at rest. The copy must read head, then only the
// bytes of a separator, then the marker, then nothing of the hidden lines:
// either its end or a line break and what the text holds from rest on (or
// from a later line).
void Check(const std::string& text, const std::string& head, size_t rest,
           const std::string& masked) {
    const std::string shown = EraseAll(head, "Password:");
    if (masked.compare(0, shown.size(), shown) != 0) {
        // The prefix joined with the key may have made a "Password:" that the
        // mask removes; such a copy is not checked.
        if (head.find("Password") != std::string::npos) return;
        __builtin_trap();
    }
    // Up to its line break the copy holds only bytes of a separator and
    // markers (the separator's own bytes may be masked too).
    constexpr std::string_view kSeparatorBytes = " \t=:,>\"'";
    size_t i = shown.size();
    bool marked = false;
    for (;;) {
        if (masked.compare(i, nvxlogger::kSecretMarker.size(), nvxlogger::kSecretMarker) == 0) {
            i += nvxlogger::kSecretMarker.size();
            marked = true;
        } else if (i < masked.size() && kSeparatorBytes.find(masked[i]) != std::string::npos) {
            ++i;
        } else {
            break;
        }
    }
    // Only a line that holds nothing after the key but a separator may show
    // no marker.
    const std::string_view tail = std::string_view(text).substr(head.size(), rest - head.size());
    if (!marked && tail.find_first_not_of(kSeparatorBytes) != std::string_view::npos)
        __builtin_trap();
    const std::string after = masked.substr(i);
    if (after.empty()) return;
    if (after[0] != '\n' && after[0] != '\r') __builtin_trap();
    if (after.size() > text.size() - rest ||
        text.compare(text.size() - after.size(), after.size(), after) != 0)
        __builtin_trap();
}

void CheckForms(const std::string& text, const std::string& head, size_t rest) {
    Check(text, head, rest, utils::MaskConfidential(text, {}, utils::TextForm::Plain));
    const std::string doc = "{\"f\":" + json::Quoted(text) + "}";
    auto parsed = json::Parse(utils::MaskConfidential(doc, {}, utils::TextForm::Json));
    if (!parsed.ok()) __builtin_trap();
    const auto* map = parsed.value().AsMap();
    if (!map || map->count("f") == 0 || !map->at("f").AsString()) __builtin_trap();
    Check(text, head, rest, *map->at("f").AsString());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const std::string_view key = kKeys[data[0] % std::size(kKeys)];
    std::string separator = kSeparators[data[1] % std::size(kSeparators)];
    const uint8_t shape = data[2];
    std::vector<std::string_view> pieces;
    std::string_view in = fuzz::Text(data + 3, size - 3);
    for (size_t at; pieces.size() < 3 && (at = in.find('\xff')) != std::string_view::npos;) {
        pieces.push_back(in.substr(0, at));
        in = in.substr(at + 1);
    }
    pieces.push_back(in);
    pieces.resize(4);
    // No key or URL may start in the prefix, and no piece breaks its line.
    std::string prefix = Without(pieces[0], "pP:");
    const std::string value = Without(pieces[1], "");
    std::string suffix = Without(pieces[2], "");
    const std::string continued = Without(pieces[3], "");
    if ((shape & 1) != 0) {
        // A quoted key: "password": ...
        prefix += '"';
        separator = "\"" + separator;
    }
    const bool continues = (shape & 2) != 0;
    if (continues) suffix += '\\';
    std::string line = prefix + std::string(key) + separator + value + suffix;
    if (continues) line += "\n" + continued;
    const std::string end = "\nend of the text\n";
    const std::string head = prefix + std::string(key);
    // The plain line, then the same line inside an XML document.
    CheckForms(line + end, head, line.size());
    const std::string open = "<configuration>\n  <settings>\n";
    const std::string xml = open + line + "\n  </settings>\n</configuration>\n";
    if ((shape & 4) != 0) {
        const std::string m = utils::MaskConfidential(xml, {}, utils::TextForm::Plain);
        if (m.compare(0, open.size(), open) != 0) __builtin_trap();
        Check(xml.substr(open.size()), head, line.size(), m.substr(open.size()));
        const std::string doc = "{\"f\":" + json::Quoted(xml) + "}";
        auto parsed = json::Parse(utils::MaskConfidential(doc, {}, utils::TextForm::Json));
        if (!parsed.ok()) __builtin_trap();
        const auto* map = parsed.value().AsMap();
        if (!map || map->count("f") == 0 || !map->at("f").AsString()) __builtin_trap();
        const std::string& f = *map->at("f").AsString();
        if (f.compare(0, open.size(), open) != 0) __builtin_trap();
        Check(xml.substr(open.size()), head, line.size(), f.substr(open.size()));
    }
    return 0;
}
