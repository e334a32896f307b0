// Reads an Apache main configuration that includes 1,000, 10,000 and 40,000
// distinct files, the way the discoverer does: every line through the line
// parser (each Include looked up in the table of files), then the files taken
// in turn up to the discoverer's cap. Prints the time of each size and its
// ratio to the smallest per Include: a lookup of constant cost keeps the
// ratio near 1.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "pkg/agent-types/modules/windows/apache_parse.h"

using namespace quillet;

namespace {

constexpr size_t kReadCap = 512;

std::vector<std::string> MainFile(size_t includes) {
    std::vector<std::string> lines = {"Define SRVROOT \"c:/Apache24\"", "ServerRoot \"${SRVROOT}\"",
                                      "Listen 80"};
    for (size_t i = 0; i < includes; ++i) {
        // Relative, absolute and drive-less forms, as real configurations mix them.
        switch (i % 3) {
            case 0:
                lines.push_back("Include conf/extra/site" + std::to_string(i) + ".conf");
                break;
            case 1:
                lines.push_back("Include \"C:/Apache24/conf/vhosts/v" + std::to_string(i) +
                                ".conf\"");
                break;
            default:
                lines.push_back("IncludeOptional /apache24/conf/sites/s" + std::to_string(i) +
                                "/*.conf");
        }
    }
    return lines;
}

double Seconds(size_t includes, size_t* files) {
    const std::vector<std::string> lines = MainFile(includes);
    const std::string path = "c:\\apache24\\conf\\httpd.conf";
    auto start = std::chrono::steady_clock::now();
    windows::ApacheConfFiles table;
    table.Add(path, "c:\\apache24");
    types::WebServerData record;
    windows::ApacheParseState state;
    windows::ApacheVariables variables;
    table.MarkRead(table.NextUnread());
    for (const auto& line : lines)
        windows::ApacheDiscoveryParseLine(record, path, line, table, "c:\\apache24", state,
                                          variables);
    // Each of the same lines again: every one is already in the table.
    for (const auto& line : lines)
        windows::ApacheDiscoveryParseLine(record, path, line, table, "c:\\apache24", state,
                                          variables);
    for (size_t read = 0; read < kReadCap; ++read) {
        std::string next = table.NextUnread();
        if (next.empty()) break;
        table.MarkRead(next);
    }
    *files = table.Paths().size();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    double basePerInclude = 0;
    for (size_t includes : {1000, 10000, 40000}) {
        size_t files = 0;
        double s = Seconds(includes, &files);
        double perInclude = s / static_cast<double>(includes);
        if (basePerInclude == 0) basePerInclude = perInclude;
        std::printf("%6zu includes  %6zu files  %9.4f s  %7.2f us per include  ratio %5.2f\n",
                    includes, files, s, perInclude * 1e6, perInclude / basePerInclude);
    }
    return 0;
}
