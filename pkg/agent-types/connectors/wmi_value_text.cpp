/*
 * Turns WMI values and status codes into text without using COM. Numbers become decimal text,
 * arrays become JSON-style lists, and loaded objects become JSON objects. Failure texts are built
 * from a system message, a WMI description and an optional proxy-blanket note. QueriedClass pulls
 * the class name out of WQL text, so that a caller can check whether an empty result came from a
 * class that does not exist.
 */
#include "pkg/agent-types/connectors/wmi_value_text.h"

#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/json/writer.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"

namespace quillet::connectors::wmitext {

std::string Real32Text(float v) {
    // The float is widened before it is formatted, so the digits shown are those of the double,
    // not the shortest text of the float. The 'f' format keeps the output free of exponents.
    return gofmt::FormatFloatShortest(static_cast<double>(v), 'f');
}

std::string ListText(const std::vector<ListElement>& elements) {
    std::string out = "[";
    bool first = true;
    for (const auto& e : elements) {
        // A comma goes before every element except the first. An object {"X":"1"} followed by the
        // text a"b gives [{"X":"1"},"a\"b"].
        if (!first) out += ',';
        first = false;
        if (e.object) {
            // Object text is inserted without quoting, so it must already be valid JSON;
            // ObjectText output is.
            out += e.text;
        } else {
            // Only what JSON requires is escaped, so other text reads as it stands.
            json::AppendQuoted(out, e.text, /*escapeHtml=*/false);
        }
    }
    return out + "]";
}

std::string ObjectText(const windata::WMIRow& row) {
    return json::Encode(row);
}

std::string WbemDescription(uint32_t code) {
    // Codes outside this table, including other 0x8004xxxx values, give "". ComErrorText then adds
    // no parenthesised part.
    switch (code) {
        case 0x80041001:
            return "Generic failure";
        case 0x80041002:
            return "Not found";
        case 0x80041003:
            return "Access denied";
        case 0x80041004:
            return "Provider failure";
        case 0x80041005:
            return "Type mismatch";
        case 0x80041006:
            return "Out of memory";
        case 0x80041007:
            return "Invalid context";
        case 0x80041008:
            return "Invalid parameter";
        case 0x80041009:
            return "Not available";
        case 0x8004100a:
            return "Critical error";
        case 0x8004100b:
            return "Invalid stream";
        case 0x8004100c:
            return "Not supported";
        case 0x8004100d:
            return "Invalid superclass";
        case 0x8004100e:
            return "Invalid namespace";
        case 0x8004100f:
            return "Invalid object";
        case 0x80041010:
            return "Invalid class";
        case 0x80041011:
            return "Provider not found";
        case 0x80041012:
            return "Invalid provider registration";
        case 0x80041013:
            return "Provider load failure";
        case 0x80041014:
            return "Initialization failure";
        case 0x80041015:
            return "Transport failure";
        case 0x80041016:
            return "Invalid operation";
        case 0x80041017:
            return "Invalid query";
        case 0x80041018:
            return "Invalid query type";
        case 0x80041019:
            return "Already exists";
        case 0x8004101d:
            return "Unexpected error";
        case 0x80041021:
            return "Invalid syntax";
        case 0x80041027:
            return "Query not implemented";
        case 0x8004102e:
            return "Invalid method";
        case 0x80041031:
            return "Invalid property";
        case 0x80041032:
            return "Call cancelled";
        case 0x80041033:
            return "Shutting down";
        case 0x80041045:
            return "Server too busy";
        default:
            return "";
    }
}

std::string ComErrorText(uint32_t code, const std::string& systemMessage,
                         const std::string& description) {
    // With no system message, code 0x80041010 and description "Invalid class" give "COM error
    // 0x80041010 (Invalid class)".
    std::string text =
        systemMessage.empty() ? gofmt::Sprintf("COM error 0x%08x", code) : systemMessage;
    if (!description.empty()) text += " (" + description + ")";
    return text;
}

std::string AfterBlanketText(const std::string& failure, const std::string& blanket) {
    if (blanket.empty()) return failure;
    return failure + " (after the proxy blanket failed: " + blanket + ")";
}

std::string QueriedClass(std::string_view wql) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    auto isName = [](char c) { return unicode::AsciiAlnum(c) || c == '_'; };
    std::vector<std::string_view> words;
    size_t i = 0;
    // Words are split only on space, tab, CR and LF, so commas and parentheses stay inside words.
    while (i < wql.size()) {
        while (i < wql.size() && isSpace(wql[i])) i++;
        size_t start = i;
        while (i < wql.size() && !isSpace(wql[i])) i++;
        if (i > start) words.push_back(wql.substr(start, i - start));
    }
    // Only the first FROM counts, and it is matched without regard to case. "SELECT * FROM
    // Win32_Process WHERE x=1" gives Win32_Process. A trailing FROM gives "". A following word
    // with any character other than ASCII letters, digits and underscores gives "" at once, with
    // no later FROM tried. "Win32_X," is such a word.
    for (size_t w = 0; w + 1 < words.size(); w++) {
        std::string_view word = words[w];
        if (!unicode::AsciiEqualFold(word, "from")) continue;
        std::string_view name = words[w + 1];
        if (name.empty() || unicode::AsciiDigit(name[0])) return "";
        for (char c : name) {
            if (!isName(c)) return "";
        }
        return std::string(name);
    }
    return "";
}

}  // namespace quillet::connectors::wmitext
