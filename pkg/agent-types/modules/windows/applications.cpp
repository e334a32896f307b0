// The three application fan-outs and the registry operations that the
// discoverers share.
#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::windows {

std::vector<std::shared_ptr<types::DataBaseData>> windowsModule::GetDatabaseApplications() {
    using List = std::vector<std::shared_ptr<types::DataBaseData>>;
    return Guarded(List{}, [this] {
        List out;
        for (auto discover : {&windowsModule::GetMSSQL, &windowsModule::GetMongoDB,
                              &windowsModule::GetMySQL, &windowsModule::GetOracle}) {
            if (auto record = (this->*discover)()) out.push_back(std::move(record));
        }
        return out;
    });
}

std::vector<types::GenericApplicationData> windowsModule::GetGenericApplications() {
    using List = std::vector<types::GenericApplicationData>;
    return Guarded(List{}, [this] {
        List out;
        for (auto discover :
             {&windowsModule::GetTomcat, &windowsModule::GetColdFusion, &windowsModule::GetJboss}) {
            if (auto record = (this->*discover)()) out.push_back(*record);
        }
        return out;
    });
}

std::vector<types::WebServerData> windowsModule::GetWebserver() {
    using List = std::vector<types::WebServerData>;
    return Guarded(List{}, [this] {
        List out;
        for (auto discover :
             {&windowsModule::GetIIS7, &windowsModule::GetIIS, &windowsModule::GetApache}) {
            if (auto record = (this->*discover)()) out.push_back(*record);
        }
        return out;
    });
}

namespace {

bool HasVendor(const std::vector<std::string>& names, const std::string& vendor) {
    for (const std::string& name : names) {
        if (utils::EqualFold(name, vendor)) return true;
    }
    return false;
}

}  // namespace

// The tree of HKLM\SOFTWARE holds every value two levels deep; the vendor
// tests read only the first-level names. The first test that reads the tree
// keeps the names and frees the tree; a failed read (which counts on every
// test) leaves the stored failure for the next test to answer.
bool windowsModule::FindSoftwareInReg(const std::string& vendor) {
    if (!Connector) return false;
    if (softwareVendors_) return HasVendor(*softwareVendors_, vendor);
    std::optional<std::vector<std::string>> names;
    auto status = Connector->CachedRegistryData(
        "SoftwareTop", false, [&](const windata::NetRegistryData& tree) {
            names.emplace();
            for (const auto& view : tree.Children) {
                for (const auto& key : view.Children) names->push_back(key.Name);
            }
            return types::DiscoveryScoreStatus(
                HasVendor(*names, vendor) ? types::DiscoveryScoreOK : types::DiscoveryScoreFailed);
        });
    if (names) {
        softwareVendors_ = std::move(names);
        Connector->ReleaseCached("SoftwareTop");
    }
    return status == types::DiscoveryScoreOK;
}

std::string windowsModule::FindInRegistry(const windata::NetRegistryData& tree,
                                          const std::string& name) {
    if (Has(tree.Properties, name)) return Col(tree.Properties, name);
    for (const auto& child : tree.Children) {
        std::string found = FindInRegistry(child, name);
        if (!found.empty()) return found;
    }
    return std::string();
}

std::string windowsModule::buildArrayTree(const windata::NetRegistryData& tree, int depth) {
    size_t indent = depth > 0 ? static_cast<size_t>(depth) : 0;
    std::string out = std::string(indent, ' ') + "- " + tree.Name + "\n";
    // The values in name order (the map keeps them sorted).
    for (const auto& [name, value] : tree.Properties)
        out += std::string(indent + 1, ' ') + gofmt::Sprintf("- %s: %s\n", name, value);
    for (const auto& child : tree.Children) out += buildArrayTree(child, depth + 1);
    return out;
}

}  // namespace quillet::windows
