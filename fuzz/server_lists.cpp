// The JSON text of the check-in answer's "lists" member, read on its own: the
// input is the text of that member.
#include "cmd/quillet/server_link.h"
#include "fuzz/fuzz_support.h"
#include "pkg/nvx-shared/json/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillet;
    json::Writer w;
    w.BeginObject();
    w.Key("lists");
    w.String(fuzz::Text(data, size));
    w.EndObject();
    settings::Settings s;
    s.Init();
    s.Norvane.BaseURL = "https://localhost:9";
    cmd::CommandLine commandLine("quillet");
    cmd::CaptureConsole console;
    cmd::RunContext ctx{s, commandLine, console, "1.2.3", "windows"};
    std::string body = w.Take();
    cmd::FetchServerLists(ctx, [&](const platform::HttpRequest&) {
        return result::Result<platform::HttpResponse>(platform::HttpResponse{200, {}, body});
    });
    return 0;
}
