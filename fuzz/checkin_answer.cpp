// The server's check-in answer: the body of a 200 answer as the agent stores
// its lists and ignore values.
#include "cmd/quillet/server_link.h"
#include "fuzz/fuzz_support.h"

namespace quillet::fuzz {

// One check-in whose server answers with the given body.
void CheckIn(const std::string& body) {
    settings::Settings s;
    s.Init();
    s.Norvane.BaseURL = "https://localhost:9";
    cmd::CommandLine commandLine("quillet");
    cmd::CaptureConsole console;
    cmd::RunContext ctx{s, commandLine, console, "1.2.3", "windows"};
    cmd::FetchServerLists(ctx, [&](const platform::HttpRequest&) {
        return result::Result<platform::HttpResponse>(platform::HttpResponse{200, {}, body});
    });
}

}  // namespace quillet::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillet::fuzz::CheckIn(std::string(quillet::fuzz::Text(data, size)));
    return 0;
}
