// Masks a delivery document of 20 MiB (software entries, services, captured
// configuration files, a few of them holding configured passwords) as the
// delivery's log line and "Data:" block are masked, with no configured
// passwords and with 100, and prints the times and their ratio; then masks
// the same text as one log line with the forms of the 100 passwords as the
// process-wide list of secret texts, and prints that time beside it.
// Last, texts that a hostile file could be, made of one key pattern repeated
// (values that never close, keys inside values), at 1 and 4 MiB: the time per
// MiB must not grow with the size. QUILLET_BENCH_RUNS sets the runs of each (3
// by default; the median counts).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pkg/agent-types/utils/password_mask.h"
#include "pkg/agent-types/utils/secrets.h"
#include "pkg/nvx-shared/json/writer.h"
#include "pkg/nvx-shared/nvxlogger/secret_texts.h"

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

// One block of the document: a software entry, a service and, every fifth
// block, a captured configuration file; every 500th file holds one of the
// configured passwords, every file a password value of its own.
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
    if (i % 5 == 0) {
        std::string file =
            "<?xml version=\"1.0\"?>\r\n<configuration>\r\n  <connectionStrings>\r\n"
            "    <add name=\"Main\" connectionString=\"Server=db" +
            std::to_string(i) + ";Database=app;User Id=app;Password=Own-" + std::to_string(i) +
            ";\" providerName=\"System.Data.SqlClient\"/>\r\n  </connectionStrings>\r\n"
            "  <appSettings>\r\n    <add key=\"LogLevel\" value=\"Information\"/>\r\n"
            "    <add key=\"CacheSeconds\" value=\"300\"/>\r\n  </appSettings>\r\n";
        if (i % 2500 == 0)
            file += "  <!-- restore with " + passwords[(i / 2500) % kPasswords] + " -->\r\n";
        file += "</configuration>\r\n";
        b += "{\"file\":\"C:\\\\inetpub\\\\app" + std::to_string(i) +
             "\\\\web.config\",\"content\":" + json::Quoted(file) + "},";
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

std::string Repeated(const char* unit, size_t size) {
    std::string text;
    while (text.size() < size) text += unit;
    return text;
}

template <class F>
double MedianMs(int runs, F&& f) {
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        f();
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main() {
    const char* env = std::getenv("QUILLET_BENCH_RUNS");
    const int runs = env && std::atoi(env) > 0 ? std::atoi(env) : 3;
    const std::vector<std::string> passwords = Passwords();
    const std::string doc = Document(passwords);
    // The secrets of the delivery's mask: the passwords and their JSON forms.
    std::vector<std::string> secrets = passwords;
    for (auto& f : utils::JsonEscapedForms(passwords)) secrets.push_back(std::move(f));

    size_t sizeNone = 0, sizeAll = 0;
    const double none = MedianMs(
        runs, [&] { sizeNone = utils::MaskConfidential(doc, {}, utils::TextForm::Json).size(); });
    const double all = MedianMs(runs, [&] {
        sizeAll = utils::MaskConfidential(doc, secrets, utils::TextForm::Json).size();
    });
    nvxlogger::SetSecretTexts(utils::SecretTextForms(passwords));
    size_t sizeLine = 0;
    const double line =
        MedianMs(runs, [&] { sizeLine = nvxlogger::MaskedSecretTexts(doc).size(); });
    nvxlogger::SetSecretTexts({});

    const double mib = static_cast<double>(doc.size()) / (1 << 20);
    std::printf("document: %.1f MiB, %d configured passwords (%zu forms in the log's list)\n", mib,
                kPasswords, utils::SecretTextForms(passwords).size());
    std::printf(
        "document mask, no passwords:   median %.1f ms over %d runs (%.1f ms/MiB), %zu bytes\n",
        none, runs, none / mib, sizeNone);
    std::printf(
        "document mask, %d passwords:  median %.1f ms over %d runs (%.1f ms/MiB), %zu bytes\n",
        kPasswords, all, runs, all / mib, sizeAll);
    std::printf("ratio with %d passwords to none: %.2f (at most 2 is the aim)\n", kPasswords,
                all / none);
    std::printf(
        "log line mask of the document, %d passwords: median %.1f ms (%.1f ms/MiB), %zu bytes\n",
        kPasswords, line, line / mib, sizeLine);

    // The hostile texts: ms per MiB at 1 and at 4 MiB, in the plain form and
    // as the inside of a JSON document.
    double worst = 0;
    for (const char* unit : kHostile) {
        double perMiB[2] = {0, 0};
        const size_t sizes[2] = {size_t(1) << 20, size_t(4) << 20};
        for (int k = 0; k < 2; ++k) {
            const std::string text = Repeated(unit, sizes[k]);
            const std::string inJson = "{\"f\":" + json::Quoted(text) + "}";
            const double ms = MedianMs(runs, [&] {
                (void)utils::MaskConfidential(text, {}, utils::TextForm::Plain);
                (void)utils::MaskConfidential(inJson, {}, utils::TextForm::Json);
            });
            perMiB[k] = ms / static_cast<double>(sizes[k] >> 20);
        }
        const double growth = perMiB[0] > 0 ? perMiB[1] / perMiB[0] : 0;
        worst = std::max(worst, growth);
        std::printf("hostile text %-24s %.1f ms/MiB at 1 MiB, %.1f at 4 MiB (x%.2f)\n",
                    json::Quoted(unit).c_str(), perMiB[0], perMiB[1], growth);
    }
    std::printf(
        "hostile texts, worst growth of the time per MiB from 1 to 4 MiB: x%.2f "
        "(at most 2 is the aim)\n",
        worst);
    return 0;
}
