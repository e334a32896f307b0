// The update server's answer: the first byte picks the status, the first line
// after it is the X-Signature header, the rest is the body. Nothing is
// replaced or started.
#include "fuzz/fuzz_support.h"
#include "pkg/platform/crypto.h"
#include "pkg/remote_tools/auto_update.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillet;
    // Built once from the repository's test PEM and shared by every input, so each answer's
    // signature is checked against the same key.
    static const platform::crypto::RsaPublicKey key = [] {
        std::string der;
        platform::crypto::FirstPemBlock(fuzz::SourceFile("pkg/platform/testdata/rsa_pub.pem"),
                                        &der);
        return std::move(platform::crypto::RsaPublicKey::FromSubjectPublicKeyInfo(der).value());
    }();
    if (size == 0) return 0;
    // Eight entries, so data[0] % 8 is always in range, and 200 fills three slots. For example,
    // 0x03 gives 204, and 0x85 (133 % 8 = 5) gives 500.
    static const int statuses[] = {200, 200, 200, 204, 503, 500, 302, 404};
    platform::HttpResponse answer;
    answer.status = statuses[data[0] % 8];
    auto [signature, body] = fuzz::Split(fuzz::Text(data + 1, size - 1), '\n');
    // A set high bit leaves the header out, so answers without a signature are tried as well; 0x85
    // gives status 500 with no x-signature.
    if (!(data[0] & 0x80)) answer.headers["x-signature"] = std::string(signature);
    answer.body = std::string(body);

    remote_tools::AutoUpdate update;
    update.baseURL = "https://localhost:9";
    update.version = "1.2.3";
    update.exePath = "C:\\quillet\\quillet.exe";
    update.restartDelay = std::chrono::milliseconds(0);
    // Every request gets the same prepared answer, whatever it asks for, so the base URL is never
    // contacted.
    update.http = [&](const platform::HttpRequest&) {
        return result::Result<platform::HttpResponse>(answer);
    };
    // The later steps are stubs: staging names the exe plus ".new", the probe reports version
    // 9.9.9, swap and drop do nothing, and restart fails.
    update.stage = [](const std::string& exe, std::string_view) {
        return result::Result<std::string>(exe + ".new");
    };
    update.probe = [](const std::string&, std::chrono::milliseconds) {
        return result::Result<platform::ProgramRun>(platform::ProgramRun{0, "9.9.9\r\n"});
    };
    update.swap = [](const std::string&) { return platform::ReplaceOutcome{}; };
    update.drop = [](const std::string&) {};
    update.restart = [](const std::string&) { return result::Error(); };
    update.CheckForUpdate(nullptr, &key);
    return 0;
}
