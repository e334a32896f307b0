// SQL Server in the registry: the installed instances with the product of
// each one's setup key, and the completion of the provider's products from
// them.
#include <map>
#include <set>

#include "pkg/agent-types/modules/windows/app_discovery.h"
#include "pkg/agent-types/modules/windows/db_discovery.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::windows {

using types::DbProductsData;
using types::DiscoveryScoreStatus;
using ProductList = std::vector<std::shared_ptr<DbProductsData>>;

namespace {

// The views of a registry result: one or two children.
bool TwoViewsAtMost(const windata::NetRegistryData& tree) {
    return !tree.Children.empty() && tree.Children.size() <= 2;
}

// The instance ids of the installed-instances key, one per value of a view.
DiscoveryScoreStatus ReadInstanceIds(const windata::NetRegistryData& tree,
                                     std::set<std::string>& ids) {
    if (!TwoViewsAtMost(tree)) return DiscoveryScoreStatus(types::DiscoveryScoreFailed);
    for (const auto& view : tree.Children) {
        for (const auto& [name, value] : view.Properties) ids.insert(value);
    }
    return DiscoveryScoreStatus(types::DiscoveryScoreOK);
}

// The release year of a setup version "<major>.<rest>"; a version without a
// dotted major part is logged and has none.
std::string YearOfVersion(const std::string& version, const nvxlogger::Logger& logger) {
    const size_t digits = unicode::DigitsEnd(version, 0);
    if (digits > 0 && digits < version.size() && version[digits] == '.')
        return MSSQLVersionYear(version.substr(0, digits));
    if (logger) logger->Info("Major Version not found.");
    return std::string();
}

// The product of an instance's "Setup" key.
std::shared_ptr<DbProductsData> SetupProduct(const std::string& instance,
                                             const windata::NetRegistryData& setup,
                                             const nvxlogger::Logger& logger) {
    auto p = std::make_shared<DbProductsData>();
    p->Name = instance;
    p->InstallPath = windowsModule::FindInRegistry(setup, "SQLPath");
    p->Version = windowsModule::FindInRegistry(setup, "Version");
    p->Edition = windowsModule::FindInRegistry(setup, "Edition");
    if (!p->Version.empty()) p->VersionYear = YearOfVersion(p->Version, logger);
    return p;
}

// The products of the listed instances of the server key, one per "Setup" key.
DiscoveryScoreStatus ReadSetupProducts(const windata::NetRegistryData& tree,
                                       const std::set<std::string>& ids,
                                       const nvxlogger::Logger& logger, ProductList& out) {
    if (!TwoViewsAtMost(tree)) return DiscoveryScoreStatus(types::DiscoveryScoreFailed);
    for (const auto& view : tree.Children) {
        for (const auto& instance : view.Children) {
            if (!ids.count(instance.Name)) continue;
            for (const auto& setup : instance.Children) {
                if (setup.Name == "Setup")
                    out.push_back(SetupProduct(instance.Name, setup, logger));
            }
        }
    }
    return DiscoveryScoreStatus(types::DiscoveryScoreOK);
}

}  // namespace

std::string MSSQLVersionYear(const std::string& major) {
    static const std::map<std::string, std::string> years = {
        {"8", "2000"},  {"9", "2005"},  {"10", "2008"}, {"11", "2012"}, {"12", "2014"},
        {"13", "2016"}, {"14", "2017"}, {"15", "2019"}, {"16", "2022"}};
    auto it = years.find(major);
    return it == years.end() ? std::string() : it->second;
}

std::shared_ptr<DbProductsData> findRegistryProd(const ProductList& registry,
                                                 const DbProductsData& product) {
    for (const auto& candidate : registry) {
        if (!candidate) continue;
        if (utils::EqualFold(candidate->InstallPath, product.InstallPath) ||
            candidate->Version == product.Version)
            return candidate;
    }
    return nullptr;
}

ProductList enhanceFromRegistry(ProductList products, const ProductList& registry) {
    for (auto& product : products) {
        if (!product || product->InstallPath.empty()) continue;
        auto found = findRegistryProd(registry, *product);
        if (!found) continue;
        if (product->Version.empty()) product->Version = found->Version;
        if (product->Edition.empty()) product->Edition = found->Edition;
    }
    return products;
}

ProductList windowsModule::GetMSSQLRegistryProducts() {
    AppDiscovery d(*this, types::ScoreKeyAppDbMssql);
    ProductList out;
    if (!Connector) return out;
    std::set<std::string> ids;
    d.Score(Connector->CachedRegistryData(
        "SqlServerInstances", false,
        [&](const windata::NetRegistryData& tree) { return ReadInstanceIds(tree, ids); }));
    d.Score(Connector->CachedRegistryData("SqlServer", false,
                                          [&](const windata::NetRegistryData& tree) {
                                              return ReadSetupProducts(tree, ids, Logger, out);
                                          }));
    return out;
}

}  // namespace quillet::windows
