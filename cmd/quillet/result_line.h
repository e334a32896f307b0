// The one-line result of a run on standard output. It is not strict JSON: a
// blank follows the third comma and the payload word has no quotes.
#pragma once

#include <string>
#include <vector>

namespace quillet::cmd {

// {"data_collected":<collected>,"job_queued":<queued>,"nvx_connection":<connection>,
// "payload": regular}, with the first extra item in place of "regular" when
// given. No line end.
std::string ResultLine(bool connection, bool collected, bool queued,
                       const std::vector<std::string>& extra = {});

}  // namespace quillet::cmd
