#include "pkg/agent-types/modules/common/common_module.h"

namespace quillet::common {

// Third-level database and configuration-file discovery is not part of this
// build yet; a level-3 task reports the host alone.
void CommonModule::level3Discovery(types::Payload&) {}

}  // namespace quillet::common
