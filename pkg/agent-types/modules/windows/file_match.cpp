/*
 * Matches file names against wildcard patterns and decides whether file content sniffs as plain
 * text. MatchFileName decodes the pattern and the name from UTF-8 into code points. ValidPattern
 * then checks the whole pattern before Match walks it. Match parses each bracket class again when
 * it reaches it and relies on that earlier check. No wildcard or class ever matches a backslash,
 * so a pattern never reaches across folders. SniffsAsPlainText looks at no more than the first 512
 * bytes: byte-order marks first, then markup after leading white space, then file signatures, then
 * control bytes.
 */
#include "pkg/agent-types/modules/windows/file_match.h"

#include <cstdint>
#include <string>
#include <vector>

#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/nvx-shared/unicode/utf8.h"

namespace quillet::windows {

namespace {

// Decodes the text one character at a time, stepping i by each character's byte length.
std::u32string Runes(std::string_view text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        unicode::DecodedRune r = unicode::DecodeRune(text, i);
        out.push_back(r.rune);
        i += r.size;
    }
    return out;
}

constexpr char32_t kSeparator = U'\\';

// One parsed class: ranges and whether it is negated.
struct Class {
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
    // Reports whether c lies in any of the ranges, inverted when negated is set. For example,
    // [^0-9] with '5' is in a range, so Has returns false.
    bool Has(char32_t c) const {
        bool in = false;
        for (const auto& [lo, hi] : ranges) in = in || (lo <= c && c <= hi);
        return in != negated;
    }
};

// Parses the class that starts at p[at] == '['; false when malformed.
bool ParseClass(const std::u32string& p, size_t& at, Class& out) {
    size_t i = at + 1;
    if (i < p.size() && p[i] == U'^') {
        out.negated = true;
        ++i;
    }
    bool first = true;
    while (true) {
        if (i >= p.size()) return false;
        // The check on first makes a "]" at the start be read as a member, which is then rejected
        // below. As a result "[]" and "[^]" are malformed.
        if (p[i] == U']' && !first) break;
        char32_t lo = p[i++];
        // A "-" that does not sit between two members is malformed. For example, "[a-]" fails when
        // it reaches its "-".
        if (lo == U'-' || lo == U']') return false;
        char32_t hi = lo;
        // A "-" followed by "]" does not form a range.
        if (i + 1 < p.size() && p[i] == U'-' && p[i + 1] != U']') {
            hi = p[i + 1];
            // A reversed range such as [z-a] is malformed.
            if (hi == U'-' || hi < lo) return false;
            i += 2;
        }
        out.ranges.emplace_back(lo, hi);
        first = false;
    }
    // On success, at moves to just past the closing "]".
    at = i + 1;
    return true;
}

// Returns false for a lone "]" outside a class, or for a class left open at the end of the
// pattern.
bool ValidPattern(const std::u32string& p) {
    for (size_t i = 0; i < p.size();) {
        if (p[i] == U'[') {
            Class c;
            if (!ParseClass(p, i, c)) return false;
        } else if (p[i] == U']') {
            return false;
        } else {
            ++i;
        }
    }
    return true;
}

// Matches p from pi against n from ni, backtracking through recursion at each "*".
bool Match(const std::u32string& p, size_t pi, const std::u32string& n, size_t ni) {
    while (pi < p.size()) {
        char32_t c = p[pi];
        if (c == U'*') {
            while (pi < p.size() && p[pi] == U'*') ++pi;
            // A trailing "*" matches the rest of the name only if that rest holds no backslash.
            if (pi == p.size()) {
                for (size_t k = ni; k < n.size(); ++k)
                    if (n[k] == kSeparator) return false;
                return true;
            }
            // Tries each place the "*" could end, up to and including the next backslash. For
            // example, "*.txt" against "a.txt" succeeds at k = 1.
            for (size_t k = ni; k <= n.size(); ++k) {
                if (Match(p, pi, n, k)) return true;
                if (k < n.size() && n[k] == kSeparator) return false;
            }
            return false;
        }
        if (ni >= n.size()) return false;
        if (c == U'?') {
            if (n[ni] == kSeparator) return false;
            ++pi;
        } else if (c == U'[') {
            Class cls;
            // ParseClass moves pi past the class. Its result goes unchecked because ValidPattern
            // has already accepted the pattern.
            ParseClass(p, pi, cls);
            if (n[ni] == kSeparator || !cls.Has(n[ni])) return false;
        } else {
            if (c != n[ni]) return false;
            ++pi;
        }
        ++ni;
    }
    // The name must be used up completely, not just a prefix of it.
    return ni == n.size();
}

bool StartsWith(std::string_view data, std::string_view sig) {
    return data.size() >= sig.size() && data.substr(0, sig.size()) == sig;
}

bool IsWhite(unsigned char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// "<TAG" (any case) followed by a blank or ">", after leading white space.
bool MarkupAt(std::string_view data, std::string_view tag) {
    // The tag is compared without regard to ASCII case. The next byte must be a space or ">", so
    // "<A" matches "<a href" but not "<ABBR".
    if (data.size() < tag.size() + 1 || !unicode::AsciiHasPrefixFold(data, tag)) return false;
    char end = data[tag.size()];
    return end == ' ' || end == '>';
}

bool BinaryByte(unsigned char c) {
    // Catches control bytes other than tab, LF, FF, CR and 0x1B.
    return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

}  // namespace

result::Result<bool> MatchFileName(std::string_view pattern, std::string_view name) {
    std::u32string p = Runes(pattern);
    if (!ValidPattern(p)) return result::Error("syntax error in pattern");
    return Match(p, 0, Runes(name), 0);
}

bool SniffsAsPlainText(std::string_view content) {
    // Content shorter than 512 bytes is used whole.
    std::string_view data = content.substr(0, 512);
    // Byte-order marks say text whatever follows.
    if (StartsWith(data, "\xFE\xFF") || StartsWith(data, "\xFF\xFE") ||
        StartsWith(data, "\xEF\xBB\xBF"))
        return true;
    size_t lead = 0;
    while (lead < data.size() && IsWhite(static_cast<unsigned char>(data[lead]))) ++lead;
    std::string_view rest = data.substr(lead);
    static const char* const kTags[] = {"<!DOCTYPE HTML",
                                        "<HTML",
                                        "<HEAD",
                                        "<SCRIPT",
                                        "<IFRAME",
                                        "<H1",
                                        "<DIV",
                                        "<FONT",
                                        "<TABLE",
                                        "<A",
                                        "<STYLE",
                                        "<TITLE",
                                        "<B",
                                        "<BODY",
                                        "<BR",
                                        "<P",
                                        "<!--"};
    for (const char* tag : kTags) {
        if (MarkupAt(rest, tag)) return false;
    }
    // Unlike the tags above, "<?xml" is compared with its exact case.
    if (StartsWith(rest, "<?xml")) return false;
    static const std::string_view kSignatures[] = {
        "%PDF-", "%!PS-Adobe-", "GIF87a", "GIF89a", "BM", "ID3", "wOFF", "wOF2", "OggS",
    };
    // Signatures are compared at byte 0, not after the leading white space.
    for (std::string_view sig : kSignatures) {
        if (StartsWith(data, sig)) return false;
    }
    if (StartsWith(data, "RIFF") && data.size() >= 12) {
        // In a RIFF file, the format name sits at bytes 8 to 11.
        std::string_view kind = data.substr(8, 4);
        if (kind == "WEBP" || kind == "AVI " || kind == "WAVE") return false;
    }
    if (StartsWith(data, "FORM") && data.size() >= 12 && data.substr(8, 4) == "AIFF") return false;
    for (char c : data) {
        if (BinaryByte(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace quillet::windows
