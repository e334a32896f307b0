// Masks a delivery document of 20 MiB (software entries, services, captured
// configuration files with the escapes of their writers, a few of them
// holding configured passwords, as they stand or escaped) as the delivery's
// log line and "Data:" block are masked, with no configured passwords and
// with 100 in turn, and prints the times and the ratio of the pairs; then
// masks the same text as one log line with the 100 passwords as the
// process-wide list of secret texts, and prints that time beside it.
// Last, texts that a hostile file could be, made of one key pattern repeated
// (values that never close, keys inside values), at 1 and 4 MiB: the time per
// MiB must not grow with the size; so must texts dense with escapes of every
// kind, masked with the 100 passwords. QUILLET_BENCH_RUNS sets the runs of each (3
// by default; the median counts).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/agent-types/utils/password_mask.h"
#include "pkg/agent-types/utils/secrets.h"
#include "pkg/nvx-shared/json/writer.h"
#include "pkg/nvx-shared/nvxlogger/secret_texts.h"
#include "pkg/nvx-shared/unicode/hex_text.h"
#include "pkg/platform/query_escape.h"

using namespace quillet;

namespace {

constexpr size_t kDocumentSize = size_t(20) << 20;
constexpr int kPasswords = 100;

// Passwords as operators choose them: words, digits and signs, some with
// quotes, backslashes, blanks, "%" and "&", some with letters outside ASCII.
std::vector<std::string> Passwords() {
    const char* words[] = {"Winter", "Sommer", "Admin", "Db", "Backup", "Service", "Pa", "Root"};
    const char* signs[] = {
        "!", "#", "\"q", "\\b", " x", "%25", "&amp", "\xc3\xa4\xc3\xb6", "\xe2\x82\xac", "_"};
    std::vector<std::string> out;
    for (int i = 0; i < kPasswords; ++i) {
        std::string p = words[i % 8];
        p += std::to_string(2000 + i * 37 % 1000);
        p += signs[i % 10];
        if (i % 3 == 0) p += "-" + std::string(words[(i / 3) % 8]) + "Key";
        out.push_back(std::move(p));
    }
    return out;
}

// A configured password as the writer of a captured file escapes it: as it
// stands, .NET's JSON writer (\u0022 and the others, upper-case hex),
// XML's entities, a URL's percent escapes.
std::string Escaped(const std::string& password, int how) {
    if (how == 3) return platform::PercentEscape(password, {.keep = "", .plusForBlank = false});
    std::string out;
    for (char c : password) {
        if (how == 1 && std::string_view("'\"+<>&").find(c) != std::string_view::npos) {
            out += "\\u00";
            unicode::AppendHex(out, std::string_view(&c, 1), unicode::HexCase::Upper);
        } else if (how == 2 && c == '&') {
            out += "&amp;";
        } else if (how == 2 && c == '"') {
            out += "&quot;";
        } else {
            out += c;
        }
    }
    return out;
}

// One block of the document: a software entry, a service and, every fifth
// block, a captured configuration file (a web.config, or an appsettings.json
// of .NET's JSON writer) with the escapes of its writer; every 500th file
// holds one of the configured passwords (as it stands, .NET-, XML- or
// percent-escaped in turn), every file a password value of its own.
std::string Block(int i, const std::vector<std::string>& passwords) {
    std::string b = "{\"name\":\"Contoso Application Suite Component " + std::to_string(i) +
                    "\",\"version\":\"" + std::to_string(i % 20) + "." + std::to_string(1000 + i) +
                    "\",\"vendor\":\"Contoso Ltd.\",\"install_path\":\"C:\\\\Program Files\\\\"
                    "Contoso\\\\Component" +
                    std::to_string(i) + "\\\\bin\"},";
    b += "{\"service\":\"svc" + std::to_string(i) +
         "\",\"cmd\":\"C:\\\\Windows\\\\system32\\\\svchost.exe -k netsvcs -p\","
         "\"description\":\"Provides support for the component of number " +
         std::to_string(i) + " and its dependent services.\"},";
    if (i % 10 == 0) {
        std::string file =
            "<?xml version=\"1.0\"?>\r\n<configuration>\r\n  <connectionStrings>\r\n"
            "    <add name=\"Main\" connectionString=\"Server=db" +
            std::to_string(i) + ";Database=app;User Id=app;Password=Own-" + std::to_string(i) +
            ";\" providerName=\"System.Data.SqlClient\"/>\r\n  </connectionStrings>\r\n"
            "  <appSettings>\r\n    <add key=\"LogLevel\" value=\"Information\"/>\r\n"
            "    <add key=\"Feed\" value=\"https://feed.example.test/q?a=1&amp;b=two%20words\"/>"
            "\r\n    <add key=\"Banner\" value=\"Tom&apos;s &quot;app&quot; &#169;\"/>\r\n"
            "    <add key=\"CacheSeconds\" value=\"300\"/>\r\n  </appSettings>\r\n";
        if (i % 2500 == 0) {
            const int k = i / 2500;
            file += "  <!-- restore with " +
                    Escaped(passwords[k % kPasswords], k % 4 == 2 ? 2 : 0) + " -->\r\n";
        }
        file += "</configuration>\r\n";
        b += "{\"file\":\"C:\\\\inetpub\\\\app" + std::to_string(i) +
             "\\\\web.config\",\"content\":" + json::Quoted(file) + "},";
    } else if (i % 5 == 0) {
        std::string file =
            "{\r\n  \"ConnectionStrings\": {\r\n    \"Main\": \"Server=db" + std::to_string(i) +
            ";Password=Own-" + std::to_string(i) +
            "\"\r\n  },\r\n  \"Banner\": \"Tom\\u0027s \\u0022app\\u0022 \\u003C1\\u003E\","
            "\r\n  \"Feed\": \"https://feed.example.test/q?a=1\\u0026b=two%20words+more\",\r\n"
            "  \"Path\": \"C:\\\\apps\\\\app" +
            std::to_string(i) + "\"";
        if (i % 2500 == 5) {
            const int k = i / 2500;
            file += ",\r\n  \"Restore\": \"" +
                    Escaped(passwords[(k + 50) % kPasswords], k % 2 == 0 ? 1 : 3) + "\"";
        }
        file += "\r\n}";
        b += "{\"file\":\"C:\\\\apps\\\\app" + std::to_string(i) +
             "\\\\appsettings.json\",\"content\":" + json::Quoted(file) + "},";
    }
    return b;
}

std::string Document(const std::vector<std::string>& passwords) {
    std::string doc = "{\"job_id\":\"job-1\",\"level\":2,\"devices\":[";
    for (int i = 0; doc.size() < kDocumentSize; ++i) doc += Block(i, passwords);
    doc.back() = ']';
    doc += '}';
    return doc;
}

// Key patterns repeated into texts of their own: each opens a value whose
// closer is sought by a scan of its own (a quote, a triple quote, a bracket, a
// here-document or here-string, an element's end tag, a tag over lines,
// deeper lines, a continued line), or puts many keys on one line.
const char* const kHostile[] = {
    "<password>",        "password=\"",           "password: \"a\n  ", "pwd={",
    "<a password=\"x\n", "password:\n ",          "<password>a<!--",   "password=\\\n",
    "--password \\\"",   "password: |\n ",        "{\"password\":\"",  "PASSWD a ",
    "password=&quot;",   "define('password', '",  "-Password (",       "password=caf&#x",
    "pwd=<<EOF\n",       "$password = @'\n",      "pwd = \"\"\"",      "<add name=\"pwd\"\n",
    "pwd pwd ",          "<s name=\"Password\">", "http://u:p",        "pwd='a\\'",
};

// Escapes of every kind that the readings of the configured secrets read,
// dense, one writer's inside another's: each text is one stretch of escapes
// that every reading, and every reading of a reading, changes.
const char* const kHostileEscapes[] = {
    "\\u0041%41&amp;''`\"'\\''\\x41\\101&eacute;+",
    "%5Cu0026amp;%2526&amp;quot;\\\\\\\"",
    "\\xc3\\xa9`u{e9}&#x27;&#39;%C3%A9''\\U0001F600",
};

std::string Repeated(const char* unit, size_t size) {
    std::string text;
    while (text.size() < size) text += unit;
    return text;
}

template <class F>
double Ms(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
double MedianMs(int runs, F&& f) {
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) ms.push_back(Ms(f));
    return Median(ms);
}

}  // namespace

int main() {
    const char* env = std::getenv("QUILLET_BENCH_RUNS");
    const int runs = env && std::atoi(env) > 0 ? std::atoi(env) : 3;
    const std::vector<std::string> passwords = Passwords();
    const std::string doc = Document(passwords);
    // The secrets of the delivery's mask: the passwords as they stand (the
    // readings of the document's escapes find their escaped forms).
    const std::vector<std::string>& secrets = passwords;

    // The two masks in turn, so that the ratio of each pair is taken at one
    // speed of a machine that others share.
    size_t sizeNone = 0, sizeAll = 0;
    std::string masked;
    std::vector<double> noneMs, allMs, ratios;
    for (int r = 0; r < runs; ++r) {
        noneMs.push_back(
            Ms([&] { sizeNone = utils::MaskConfidential(doc, {}, utils::TextForm::Json).size(); }));
        allMs.push_back(Ms([&] {
            masked = utils::MaskConfidential(doc, secrets, utils::TextForm::Json);
            sizeAll = masked.size();
        }));
        ratios.push_back(allMs.back() / noneMs.back());
    }
    const double none = Median(noneMs), all = Median(allMs);
    nvxlogger::SetSecretTexts(utils::SecretTextForms(passwords));
    std::string maskedLine;
    const double line = MedianMs(runs, [&] { maskedLine = nvxlogger::MaskedSecretTexts(doc); });
    const size_t sizeLine = maskedLine.size();
    nvxlogger::SetSecretTexts({});
    // What the figures are worth: the document holds some of the passwords,
    // escaped, and neither copy shows any of them in any of those forms.
    int held = 0, shown = 0;
    for (const auto& p : passwords) {
        for (int how = 0; how < 4; ++how) {
            const std::string form = json::Quoted(Escaped(p, how));
            const std::string_view inside(form.data() + 1, form.size() - 2);
            if (doc.find(inside) == std::string::npos) continue;
            ++held;
            if (masked.find(inside) != std::string::npos) ++shown;
            if (maskedLine.find(inside) != std::string::npos) ++shown;
        }
    }

    const double mib = static_cast<double>(doc.size()) / (1 << 20);
    std::printf("document: %.1f MiB, %d configured passwords (%zu forms in the log's list)\n", mib,
                kPasswords, utils::SecretTextForms(passwords).size());
    std::printf(
        "document mask, no passwords:   median %.1f ms over %d runs (%.1f ms/MiB), %zu bytes\n",
        none, runs, none / mib, sizeNone);
    std::printf(
        "document mask, %d passwords:  median %.1f ms over %d runs (%.1f ms/MiB), %zu bytes\n",
        kPasswords, all, runs, all / mib, sizeAll);
    std::printf(
        "ratio with %d passwords to none: median %.2f of %d pairs (%.2f to %.2f; at most 1.5 is "
        "the aim)\n",
        kPasswords, Median(ratios), runs, *std::min_element(ratios.begin(), ratios.end()),
        *std::max_element(ratios.begin(), ratios.end()));
    std::printf(
        "log line mask of the document, %d passwords: median %.1f ms (%.1f ms/MiB), %zu bytes\n",
        kPasswords, line, line / mib, sizeLine);
    std::printf("password forms the document holds: %d, shown by either copy: %d\n", held, shown);

    // The hostile texts: ms per MiB at 1 and at 4 MiB, in the plain form and
    // as the inside of a JSON document; the texts of escapes masked with the
    // configured passwords.
    double worst = 0;
    const auto grows = [&](const char* label, const char* unit,
                           const std::vector<std::string>& with) {
        double perMiB[2] = {0, 0};
        const size_t sizes[2] = {size_t(1) << 20, size_t(4) << 20};
        for (int k = 0; k < 2; ++k) {
            const std::string text = Repeated(unit, sizes[k]);
            const std::string inJson = "{\"f\":" + json::Quoted(text) + "}";
            const double ms = MedianMs(runs, [&] {
                (void)utils::MaskConfidential(text, with, utils::TextForm::Plain);
                (void)utils::MaskConfidential(inJson, with, utils::TextForm::Json);
            });
            perMiB[k] = ms / static_cast<double>(sizes[k] >> 20);
        }
        const double growth = perMiB[0] > 0 ? perMiB[1] / perMiB[0] : 0;
        worst = std::max(worst, growth);
        std::printf("%s %-28s %.1f ms/MiB at 1 MiB, %.1f at 4 MiB (x%.2f)\n", label,
                    json::Quoted(unit).c_str(), perMiB[0], perMiB[1], growth);
    };
    for (const char* unit : kHostile) grows("hostile text", unit, {});
    for (const char* unit : kHostileEscapes) grows("escapes, 100 passwords", unit, secrets);
    std::printf(
        "hostile texts, worst growth of the time per MiB from 1 to 4 MiB: x%.2f "
        "(at most 2 is the aim)\n",
        worst);
    return 0;
}
