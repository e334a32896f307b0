// The SQL Server products that complete the installed-software list.
//
// This is the one place where the software list meets the SQL Server
// discoverer: once that discoverer reads its registry products, this body
// becomes `return GetMSSQLRegistryProducts();`. Until then there are none and
// the list stays as the registry gave it.
#include "pkg/agent-types/modules/windows/windows_module.h"

namespace quillet::windows {

std::vector<std::shared_ptr<types::DbProductsData>> windowsModule::softwareSqlServerProducts() {
    return {};
}

}  // namespace quillet::windows
