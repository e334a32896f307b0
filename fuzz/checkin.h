// One check-in of a fresh run against a server that answers 200 with the
// given body; shared by the fuzz targets of the check-in answer.
#pragma once

#include <string>

#include "cmd/quillet/server_link.h"

namespace quillet::fuzz {

inline void CheckIn(const std::string& body) {
    settings::Settings s;
    s.Init();
    s.Norvane.BaseURL = "https://localhost:9";
    cmd::CommandLine commandLine("quillet");
    cmd::CaptureConsole console;
    cmd::RunContext ctx{s, commandLine, console, "1.2.3", "windows", {}};
    cmd::FetchServerLists(ctx, [&](const platform::HttpRequest&) {
        return result::Result<platform::HttpResponse>(platform::HttpResponse{200, {}, body});
    });
}

}  // namespace quillet::fuzz
