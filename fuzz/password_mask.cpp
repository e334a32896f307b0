// The rule of the masks of password values, on texts of several lines built
// from the input. A line made of a random prefix, a password-named key, a
// separator, a value and a suffix shows nothing after the key and its
// separator, nor on the lines that the value goes on over: the next line, the
// deeper lines, the lines that continuation marks carry on, the lines of an
// opened value to its closer (also one that the next line opens after a key's
// line that ends at its separator or at an end tag). Checked in the plain copy, in an XML document
// and inside a JSON document, whose copies still parse. Then a tag named by
// its key attribute (or by a word of its name attribute) and a JSON object
// named by its name or key member, whose value (made of digits, which
// nothing else in the text holds) is shown nowhere, also in the JSON
// document itself; the lines after such a tag's show. And backtick strings
// that end their lines, closed over lines or on one: the lines after them
// show, their backtick no continuation mark; and closers that open nothing
// (the quote closing the string a key ends, a here-document marker or a "<"
// of no tag before a key): the lines after the key's next line show.
//
// The input's first four bytes choose the key, the separator, the shape and
// the kind within the shape; the rest, split at 0xFF, gives the prefix, the
// value, the suffix and the further lines (split at "~").
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pkg/agent-types/utils/password_mask.h"
#include "pkg/nvx-shared/json/reader.h"
#include "pkg/nvx-shared/json/writer.h"
#include "pkg/nvx-shared/nvxlogger/secret_marker.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"

namespace {

using namespace quillet;

constexpr const char* kKeys[] = {
    "password", "Password",     "PASSWD", "pwd",          "DbPassword",
    "db_pwd",   "ADMIN_PASSWD", "Pwd",    "x.password.y", "ConnectionPassword"};
constexpr const char* kSeparators[] = {"=", ": ", " = ", ":=", " => ", "\t", " ", ",", ">", "=>"};
constexpr const char* kMarks[] = {"\\", " _", "^", "`"};

// How a value opens and closes over lines: the bytes its lines may not hold,
// whether the opener must end its line, whether the closer is a word and
// whether the opener starts the line after a key's line that ends at its
// separator.
struct Opener {
    const char* open;
    const char* close;
    const char* banned;
    bool endsLine;
    bool word;
    bool nextLine = false;
};
constexpr Opener kOpeners[] = {
    {"\"", "\"", "\"\\`", false, false},
    {"'", "'", "'\\`", false, false},
    {"\"\"\"", "\"\"\"", "\"\\`", false, false},
    {"r'''", "'''", "'\\`", false, false},
    {"@\"", "\"", "\"\\`", false, false},
    {"N'", "'", "'\\`", false, false},
    {"<<EOF", "EOF", "", true, true},
    {"<<~EOF", "  EOF", "", true, true},
    {"<<-'EOF'", "\tEOF", "", true, true},
    {"@'", "'@", "", true, false},
    {"@(\"END\")", "  | END", "", true, true},
    {"(", ")", "()[]{}\"'\\`", false, false},
    {"`", "`", "`\\", false, false},
    {"q{", "}", "{}\\", false, false},
    {"qq(", ")", "()\\", false, false},
    {"%q(", ")", "()\\", false, false},
    {"%w[", "]", "[]\\", false, false},
    {"r#\"", "\"#", "#", false, false},
    {"$pw$", "$pw$", "$", false, false},
    {"'a'\\''", "'", "'\\`", false, false},
    {"\"", "\"", "\"\\`", false, false, true},
    {"(", ")", "()[]{}\"'\\`", false, false, true},
    {"<<EOF", "EOF", "", true, true, true},
    {"<string>", "</string>", "<>", false, false, true},
};

// A piece of the input in printable ASCII and tabs, without the bytes it may
// not hold.
std::string Without(std::string_view piece, std::string_view banned) {
    std::string out;
    for (char c : piece)
        if ((c == '\t' || (c >= ' ' && c <= '~')) && banned.find(c) == std::string_view::npos)
            out += c;
    return out;
}

// The piece with no more than 200 brackets that open a container: a prefix
// that nests the key deeper than the mask follows containers is hidden whole.
std::string Shallow(std::string text) {
    size_t opened = 0;
    std::erase_if(text, [&](char c) { return (c == '{' || c == '[') && ++opened > 200; });
    return text;
}

std::string Digits(std::string_view piece) {
    std::string out;
    for (char c : piece)
        if (c >= '0' && c <= '9') out += c;
    return out.empty() ? "7" : out;
}

std::vector<std::string> Lines(std::string_view piece, std::string_view banned, size_t most) {
    std::vector<std::string> out;
    for (size_t at; out.size() + 1 < most && (at = piece.find('~')) != std::string_view::npos;) {
        out.push_back(Without(piece.substr(0, at), banned));
        piece = piece.substr(at + 1);
    }
    out.push_back(Without(piece, banned));
    return out;
}

std::string EraseAll(std::string text, std::string_view what) {
    for (size_t at; (at = text.find(what)) != std::string::npos;) text.erase(at, what.size());
    return text;
}

// masked is the copy of text, whose key line starts with head (indent,
// prefix and key) and is hidden from the key on; the text after the lines
// that must be hidden starts at rest (a line break). The copy must read
// head, then only the bytes of a separator and markers, then nothing of the
// hidden lines: either its end or a line break and what the text holds from
// rest on (or from a later line).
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
    // Only lines that hold nothing after the key but a separator may show no
    // marker.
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

// The masked copy of text inside a JSON document, read back.
std::string InDocument(const std::string& text) {
    const std::string doc = "{\"f\":" + json::Quoted(text) + "}";
    auto parsed = json::Parse(utils::MaskConfidential(doc, {}, utils::TextForm::Json));
    if (!parsed.ok()) __builtin_trap();
    const auto* map = parsed.value().AsMap();
    if (!map || map->count("f") == 0 || !map->at("f").AsString()) __builtin_trap();
    return *map->at("f").AsString();
}

// The plain copy and the copy in a JSON document of the text and of the
// text inside an XML document.
void CheckForms(const std::string& text, const std::string& head, size_t rest, bool xml) {
    Check(text, head, rest, utils::MaskConfidential(text, {}, utils::TextForm::Plain));
    Check(text, head, rest, InDocument(text));
    if (!xml) return;
    const std::string open = "<configuration>\n  <settings>\n";
    const std::string doc = open + text + "  </settings>\n</configuration>\n";
    for (const std::string& m :
         {utils::MaskConfidential(doc, {}, utils::TextForm::Plain), InDocument(doc)}) {
        if (m.compare(0, open.size(), open) != 0) __builtin_trap();
        Check(doc.substr(open.size()), head, rest, m.substr(open.size()));
    }
}

bool HoldsDigit(std::string_view text) {
    return text.find_first_of("0123456789") != std::string_view::npos;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// No copy of the text shows a digit; with a tail, every copy ends in it.
void CheckNoDigit(const std::string& text, bool xml, const std::string& tail) {
    auto check = [&](const std::string& masked, const std::string& end) {
        if (HoldsDigit(masked) || !EndsWith(masked, end)) __builtin_trap();
    };
    check(utils::MaskConfidential(text, {}, utils::TextForm::Plain), tail);
    check(InDocument(text), tail);
    if (!xml) return;
    const std::string close = "  </settings>\n</c>\n";
    const std::string doc = "<configuration>\n  <settings>\n" + text + close;
    const std::string docTail = tail.empty() ? "" : tail + close;
    check(utils::MaskConfidential(doc, {}, utils::TextForm::Plain), docTail);
    check(InDocument(doc), docTail);
}

// Letters of a piece, without p or P (no key starts in them).
std::string Letters(std::string_view piece) {
    std::string out;
    for (char c : piece)
        if (unicode::AsciiLetter(c) && c != 'p' && c != 'P') out += c;
    return out;
}

// A backtick string after the key closed on a later line, and one closed on
// the key's line with more on the lines below: the copies show exactly the
// key and separator, then the lines after the string's closer (or after the
// next line) with their backticks.
void CheckBacktickLines(std::string_view key, const std::string& separator,
                        const std::vector<std::string_view>& pieces) {
    const std::string w1 = Letters(pieces[0]), w2 = Letters(pieces[1]);
    const std::string w3 = Letters(pieces[2]), w4 = Letters(pieces[3]);
    const std::string head = std::string(key) + separator;
    const std::string marker(nvxlogger::kSecretMarker);
    const std::pair<std::string, std::string> texts[] = {
        {head + "`" + w1 + "\n" + w2 + "\n" + w3 + "`\nuser = `" + w4 + "`\nnext\n",
         head + marker + "\nuser = `" + w4 + "`\nnext\n"},
        {head + "`" + w1 + "`\nuser = `" + w2 + "`\nhost = `" + w3 + "`\nnext `" + w4 + "`\n",
         head + marker + "\nhost = `" + w3 + "`\nnext `" + w4 + "`\n"},
    };
    for (const auto& [text, want] : texts) {
        const std::string shown = EraseAll(want, "Password:");
        if (utils::MaskConfidential(text, {}, utils::TextForm::Plain) != shown) __builtin_trap();
        if (InDocument(text) != shown) __builtin_trap();
    }
}

// Closers that open nothing: the quote that closes a string the key stands
// in at its end, with no separator after it; a here-document marker before
// the key; a "<" with no ">" before the key. The copies show the key, the
// marker from the value on, then the lines after the key's next line.
void CheckNothingOpened(std::string_view key, const std::vector<std::string_view>& pieces) {
    const std::string w1 = Letters(pieces[0]), w2 = Letters(pieces[1]);
    const std::string w3 = Letters(pieces[2]), w4 = Letters(pieces[3]);
    const std::string k(key);
    const std::string marker(nvxlogger::kSecretMarker);
    const std::string shown = "\nshown \"" + w4 + "\n(" + w1 + "\n";
    const std::pair<std::string, std::string> texts[] = {
        {"curl -d \"a=" + w1 + "&" + k + "\" " + w2 + "\n" + w3 + shown,
         "curl -d \"a=" + w1 + "&" + k + "\" " + marker + shown},
        {"cat <<EOF\n" + k + "=" + w1 + "\n" + w2 + "\nEOF" + shown,
         "cat <<EOF\n" + k + "=" + marker + "\nEOF" + shown},
        {"<" + w1 + " " + k + "=" + w2 + "\n" + w3 + shown,
         "<" + w1 + " " + k + "=" + marker + shown},
    };
    for (const auto& [text, want] : texts) {
        const std::string expected = EraseAll(want, "Password:");
        if (utils::MaskConfidential(text, {}, utils::TextForm::Plain) != expected) __builtin_trap();
        if (InDocument(text) != expected) __builtin_trap();
    }
}

// A tag whose name or key attribute is the key and whose value attribute,
// before or after it, holds the digits; or an element whose name or key
// attribute holds the key as its last word and whose text is the digits,
// on the start tag's line or below it.
std::string Tag(uint8_t kind, std::string_view key, const std::string& v) {
    const std::string name = (kind & 4) != 0 ? "name" : "key";
    if ((kind & 8) != 0) {
        const std::string open = "<Option " + name + "=\"Admin " + std::string(key) + "\">";
        return (kind & 1) != 0 ? open + "\n    " + v + "\n</Option>" : open + v + "</Option>";
    }
    const std::string k = name + "=\"" + std::string(key) + "\"";
    switch (kind & 3) {
        case 0:
            return "<add value=\"" + v + "\" " + k + "/>";
        case 1:
            return "<add\n    value='" + v + "'\n    " + k + " />";
        case 2:
            return "<add " + k + "\n    a=\"x\"\n    Value=\"" + v + "\"/>";
        default:
            return "<Parameter a=\"x>y\" defaultValue=\"" + v + "\" " + k + " />";
    }
}

// A JSON object whose name or key member is the key and whose value member
// holds the digits, as a number, string, list or object, first or last, on
// one line or several.
std::string Object(uint8_t kind, std::string_view key, const std::string& v) {
    const std::string values[] = {v, "\"" + v + "\"", "[" + v + ", \"" + v + "\"]",
                                  "{\"a\": {\"b\": " + v + "}}"};
    const std::string value = "\"value\": " + values[kind & 3];
    const std::string name =
        std::string((kind & 4) != 0 ? "\"name\"" : "\"key\"") + ": \"" + std::string(key) + "\"";
    const std::string gap = (kind & 16) != 0 ? ",\n  " : ", ";
    const std::string inside = (kind & 8) != 0 ? value + gap + name : name + gap + value;
    return (kind & 16) != 0 ? "{\n  " + inside + "\n}" : "{" + inside + "}";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const std::string_view key = kKeys[data[0] % std::size(kKeys)];
    std::string separator = kSeparators[data[1] % std::size(kSeparators)];
    const uint8_t shape = data[2];
    const uint8_t kind = data[3];
    std::vector<std::string_view> pieces;
    std::string_view in = fuzz::Text(data + 4, size - 4);
    for (size_t at; pieces.size() < 3 && (at = in.find('\xff')) != std::string_view::npos;) {
        pieces.push_back(in.substr(0, at));
        in = in.substr(at + 1);
    }
    pieces.push_back(in);
    pieces.resize(4);
    const bool xml = (shape & 16) != 0;
    const std::string end = "\nend of the text\n";
    const int form = (shape >> 1) & 7;

    if (form >= 6) {
        // The value is digits; no other byte of the text is one, and no quote
        // of the prefix or suffix pairs with the tag's or object's own.
        const std::string banned = "0123456789\"'<>:pP/";
        const std::string prefix = Without(pieces[0], banned);
        const std::string suffix = Without(pieces[2], banned);
        const std::string v = Digits(pieces[1]);
        const std::string body = form == 6 ? Tag(kind, key, v) : Object(kind, key, v);
        // The element or tag ends on its line or on the next: the last two
        // lines show, where no bracket around it may nest it past the depth
        // that the mask follows (deeper containers are hidden whole).
        const bool flat = (prefix + suffix).find_first_of("[{") == std::string::npos;
        CheckNoDigit(prefix + body + suffix + end + "<x/>" + end, xml,
                     form == 6 && flat ? "\n<x/>" + end : "");
        if (form == 7) {
            // The object as the JSON document itself.
            const std::string masked = utils::MaskConfidential(body, {}, utils::TextForm::Json);
            if (!json::Parse(masked).ok() || HoldsDigit(masked)) __builtin_trap();
        }
        return 0;
    }
    if (form == 5) {
        CheckBacktickLines(key, separator, pieces);
        CheckNothingOpened(key, pieces);
        return 0;
    }

    // No key or URL may start in the prefix, nor an end tag end there.
    std::string prefix = Shallow(Without(pieces[0], "pP:/"));
    std::string value = Without(pieces[1], "");
    std::string suffix = Without(pieces[2], "");
    std::string indent;
    if ((shape & 1) != 0) {
        // A quoted key: "password": ...
        prefix += '"';
        separator = "\"" + separator;
    }
    std::string lines;  // the lines after the key's line that must be hidden
    switch (form) {
        case 1: {
            // Continuation marks, the last continued line ending in none.
            const std::string mark = kMarks[kind % std::size(kMarks)];
            // A backtick right after the separator (value and suffix of its
            // bytes and quotes alone) would open a backtick string, closed by
            // the next line's mark.
            if (mark == "`" &&
                (value + suffix).find_first_not_of(" \t=:,>\"'") == std::string::npos)
                value = "x";
            suffix += mark;
            const auto more = Lines(pieces[3], "\\^`_", 4);
            for (size_t i = 0; i < more.size(); ++i)
                lines += "\n" + more[i] + (i + 1 < more.size() ? mark : "");
            break;
        }
        case 2:
            // The next line, whatever it holds.
            lines = "\n" + Without(pieces[3], "");
            break;
        case 3: {
            // Deeper lines and a blank line between them: deeper than the
            // key's line as it stands, the blanks its prefix starts with
            // counted.
            indent = "  ";
            const std::string deeper =
                indent + prefix.substr(0, prefix.find_first_not_of(" \t")) + "  x";
            for (const auto& l : Lines(pieces[3], "", 4))
                lines += (lines.empty() ? "\n" : "\n\n") + deeper + l;
            break;
        }
        case 4: {
            // An opened value over lines to its closer.
            const Opener& o = kOpeners[kind % std::size(kOpeners)];
            // No tag holds the key: the quote that closes an attribute value
            // holding it, the tag going on, opens nothing.
            std::erase(prefix, '<');
            value = std::string(o.open) + (o.endsLine ? "" : Without(pieces[1], o.banned));
            suffix.clear();
            if (o.nextLine) {
                // The key's line ends at its separator (or at an end tag
                // after the key); the next line opens the value.
                if ((kind & 0x80) != 0 && (shape & 1) == 0) separator = "</key>";
                lines = "\n" + indent + value;
                value.clear();
            }
            for (const auto& l : Lines(pieces[3], o.banned, 4)) lines += "\nx" + l;
            // A longer word or one that goes on does not close a tag.
            if (o.word) lines += "\n" + std::string(o.close) + "X\n" + o.close + "-2";
            lines += "\n" + std::string(o.close) + Without(pieces[2], "\\^`");
            break;
        }
        default:
            break;
    }
    const std::string line = indent + prefix + std::string(key) + separator + value + suffix;
    const std::string head = indent + prefix + std::string(key);
    const std::string text = line + lines + end;
    CheckForms(text, head, line.size() + lines.size(), xml);
    return 0;
}
