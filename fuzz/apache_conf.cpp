// Apache configuration lines and the compiled-in settings of "httpd -V".
#include "fuzz/fuzz_support.h"
#include "pkg/agent-types/modules/windows/apache_parse.h"
#include "pkg/agent-types/utils/apache.h"
#include "pkg/agent-types/utils/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillet;
    const std::string text(fuzz::Text(data, size));
    const std::string base = "C:\\Apache24";
    const std::string path = base + "\\conf\\httpd.conf";
    types::WebServerData record;
    windows::ApacheConfFiles files;
    // The main configuration path is registered before parsing, so the discovery parser starts
    // with a known file list.
    files.Add(path);
    windows::ApacheParseState state;
    windows::ApacheVariables variables;
    std::string root, conf;
    // Each line updates root and conf in place, and the results are never checked.
    for (const std::string& line : utils::SplitLines(text)) utils::ParseApache(line, root, conf);
    // The discovery parser sees the lines as ApacheConfLines yields them, which need not match the
    // plain line split above.
    for (const std::string& line : windows::ApacheConfLines(text))
        windows::ApacheDiscoveryParseLine(record, path, line, files, base, state, variables);
    (void)files.NextUnread();
    return 0;
}
