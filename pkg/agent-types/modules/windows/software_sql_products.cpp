// The SQL Server products that complete the installed-software list: the
// instances that the SQL Server discoverer reads from the registry.
#include "pkg/agent-types/modules/windows/windows_module.h"

namespace quillet::windows {

std::vector<std::shared_ptr<types::DbProductsData>> windowsModule::softwareSqlServerProducts() {
    return GetMSSQLRegistryProducts();
}

}  // namespace quillet::windows
