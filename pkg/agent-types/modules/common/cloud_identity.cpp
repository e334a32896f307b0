#include "pkg/agent-types/modules/common/common_module.h"

namespace quillet::common {

// The lookups of the cloud providers' instance metadata come with the cloud
// identity collector; until then the device keeps no cloud instance.
void CommonModule::GetProviderUniqueIdentifer(types::Device&) {}

}  // namespace quillet::common
