/*
 * Formats the run's result line with Go-style verbs: each %t prints its flag as true or false, and
 * %v prints the payload item.
 */
#include "cmd/quillet/result_line.h"

#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::cmd {

std::string ResultLine(bool connection, bool collected, bool queued,
                       const std::vector<std::string>& extra) {
    if (extra.empty()) {
        // The flags are printed as collected, queued, connection, which is not the order of the
        // parameters.
        return gofmt::Sprintf(
            R"({"data_collected":%t,"job_queued":%t,"nvx_connection":%t, "payload": regular})",
            collected, queued, connection);
    }
    return gofmt::Sprintf(
        R"({"data_collected":%t,"job_queued":%t,"nvx_connection":%t, "payload": %v})", collected,
        queued, connection, extra[0]);
}

}  // namespace quillet::cmd
