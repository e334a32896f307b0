/*
 * StartSockets does nothing on POSIX hosts, which need no start-up.
 */
#include "pkg/agent-types/connectors/database/host.h"

namespace quillet::database {

void StartSockets() {}

}  // namespace quillet::database
