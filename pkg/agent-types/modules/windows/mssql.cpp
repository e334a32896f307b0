// SQL Server: its services, the provider's view of services, protocols and
// products, the databases of each instance, the endpoints and the registry's
// installed instances.
#include <algorithm>
#include <map>
#include <set>

#include "pkg/agent-types/modules/windows/app_discovery.h"
#include "pkg/agent-types/modules/windows/db_discovery.h"
#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/modules/windows/wmi_class_query.h"
#include "pkg/agent-types/utils/convert.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::windows {

using types::DbProductsData;
using types::DiscoveryScoreStatus;
using windata::WMIRows;
using ProductList = std::vector<std::shared_ptr<DbProductsData>>;

namespace {

constexpr char kRoot[] = "Microsoft\\SqlServer";

DiscoveryScoreStatus Used(bool any) {
    return any ? types::DiscoveryScoreOK : types::DiscoveryScorePartial;
}

// The product of a service, made on first need.
std::shared_ptr<DbProductsData> ProductOf(types::DataBaseData& record,
                                          const types::DbServiceData& service) {
    auto product = record.FindProduct(service.DisplayName);
    if (!product) {
        product = std::make_shared<DbProductsData>();
        product->Name = service.DisplayName;
        record.Products.push_back(product);
    }
    return product;
}

void ApplyProperty(types::DataBaseData& record, types::DbServiceData& service,
                   const std::string& property, const std::string& value) {
    if (property == "SKUNAME") {
        ProductOf(record, service)->ProductName = value;
    } else if (property == "SPLEVEL") {
        service.ServicePack = value;
    } else if (property == "VERSION") {
        service.Version = value;
        ProductOf(record, service)->Version = value;
    } else if (property == "DATAPATH") {
        service.DataPath = value;
    } else if (property == "CLUSTERED") {
        service.Clustered = value;
    } else if (property == "INSTANCEID") {
        service.Instance = value;
    } else if (property == "FILEVERSION") {
        ProductOf(record, service)->FileVersion = value;
    } else if (property == "INSTALLPATH") {
        ProductOf(record, service)->InstallPath = value;
    }
}

// The views of a registry result: one or two children.
bool TwoViewsAtMost(const windata::NetRegistryData& tree) {
    return !tree.Children.empty() && tree.Children.size() <= 2;
}

}  // namespace

std::string extractInstanceFromServiceMSSQL(const std::string& name) {
    auto pieces = utils::Split(name, "$");
    return pieces.size() == 2 ? pieces[1] : std::string();
}

std::string getInstanceNameFromService(const types::ServiceData& service) {
    std::string instance;
    if (service.DisplayName.find('$') != std::string::npos)
        instance = extractInstanceFromServiceMSSQL(service.DisplayName);
    if (instance.empty() && service.ServiceName.find('$') != std::string::npos)
        instance = extractInstanceFromServiceMSSQL(service.ServiceName);
    return instance.empty() ? std::string("DEFAULT") : instance;
}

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

void processConnectionDataMSSQL(types::DataBaseData& record,
                                const std::vector<types::ServicePortsData>& ports,
                                const std::string& host) {
    std::map<std::string, std::vector<int64_t>> byInstance;
    for (const auto& service : record.AllServices) {
        if (service) byInstance[getInstanceNameFromService(*service)];
    }
    for (const auto& protocol : record.Protocols) {
        if (!protocol || protocol->Default.empty()) continue;
        if (!protocol->Name.empty() && protocol->Name != "tcp") continue;
        if (auto port = utils::ParseInt64(protocol->Default))
            byInstance["DEFAULT"].push_back(*port);
    }
    for (const auto& service : record.AllServices) {
        if (!service || (service->DisplayName.empty() && service->ServiceName.empty())) continue;
        auto it = byInstance.find(getInstanceNameFromService(*service));
        if (it == byInstance.end()) continue;
        for (const auto& entry : ports) {
            if (entry.ServiceName.empty() || entry.ServiceDisplayName.empty() ||
                entry.SListeners.empty())
                continue;
            if (entry.ServiceName != service->ServiceName ||
                entry.ServiceDisplayName != service->DisplayName)
                continue;
            for (const auto& listener : entry.SListeners) {
                if (listener.Protocol != "tcp" || listener.Port <= 0) continue;
                auto& list = it->second;
                if (std::find(list.begin(), list.end(), listener.Port) == list.end())
                    list.push_back(listener.Port);
            }
        }
    }
    auto& fallback = byInstance["DEFAULT"];
    if (fallback.empty()) fallback.push_back(1433);
    for (const auto& [instance, list] : byInstance) {
        if (list.empty()) continue;
        std::vector<std::shared_ptr<types::DbConnectionData>> group;
        for (int64_t port : list) {
            auto c = std::make_shared<types::DbConnectionData>();
            c->Address = host;
            c->Port = port;
            c->Instance = instance;
            group.push_back(c);
        }
        record.ConnectionData.push_back(std::move(group));
    }
}

ProductList windowsModule::GetMSSQLRegistryProducts() {
    AppDiscovery d(*this, types::ScoreKeyAppDbMssql);
    ProductList out;
    if (!Connector) return out;
    std::set<std::string> ids;
    d.Score(Connector->CachedRegistryData(
        "SqlServerInstances", false, [&](const windata::NetRegistryData& tree) {
            if (!TwoViewsAtMost(tree)) return DiscoveryScoreStatus(types::DiscoveryScoreFailed);
            for (const auto& view : tree.Children) {
                for (const auto& [name, value] : view.Properties) ids.insert(value);
            }
            return DiscoveryScoreStatus(types::DiscoveryScoreOK);
        }));
    d.Score(Connector->CachedRegistryData(
        "SqlServer", false, [&](const windata::NetRegistryData& tree) {
            if (!TwoViewsAtMost(tree)) return DiscoveryScoreStatus(types::DiscoveryScoreFailed);
            for (const auto& view : tree.Children) {
                for (const auto& instance : view.Children) {
                    if (!ids.count(instance.Name)) continue;
                    for (const auto& setup : instance.Children) {
                        if (setup.Name != "Setup") continue;
                        auto p = std::make_shared<DbProductsData>();
                        p->Name = instance.Name;
                        p->InstallPath = FindInRegistry(setup, "SQLPath");
                        p->Version = FindInRegistry(setup, "Version");
                        p->Edition = FindInRegistry(setup, "Edition");
                        if (!p->Version.empty()) {
                            size_t digits = 0;
                            while (digits < p->Version.size() && p->Version[digits] >= '0' &&
                                   p->Version[digits] <= '9')
                                ++digits;
                            if (digits > 0 && digits < p->Version.size() &&
                                p->Version[digits] == '.') {
                                p->VersionYear = MSSQLVersionYear(p->Version.substr(0, digits));
                            } else if (Logger) {
                                Logger->Info("Major Version not found.");
                            }
                        }
                        out.push_back(p);
                    }
                }
            }
            return DiscoveryScoreStatus(types::DiscoveryScoreOK);
        }));
    return out;
}

std::shared_ptr<types::DataBaseData> windowsModule::GetMSSQL() {
    return Guarded(
        std::shared_ptr<types::DataBaseData>(), [this]() -> std::shared_ptr<types::DataBaseData> {
            AppDiscovery d(*this, types::ScoreKeyAppDbMssql);
            auto services =
                FindAndMarkServices("", {"sqlservr", "SQL Server", "MSSQL", "SqlServer"});
            std::erase_if(services, [](const auto& s) {
                return !s || s->ServiceName == "SQLServerReportingServices";
            });
            if (services.empty()) return nullptr;
            auto record = std::make_shared<types::DataBaseData>();
            record->Name = "Microsoft SQL Server";
            record->Type = 1;
            record->AllServices = services;
            auto wmi = [&](const windata::WMIQuery& q, const connectors::WMICallback& cb) {
                d.Score(Connector->GetWMIData(q, false, cb));
            };

            std::string ns = kRoot;
            wmi(WmiClassQuery("SqlNamespaces", "__Namespace", {"Name"}, kRoot),
                [&](const WMIRows& rows) {
                    for (const auto& row : rows) {
                        std::string name = Col(row, "Name");
                        if (utils::HasPrefix(name, "ComputerManagement")) {
                            ns = std::string(kRoot) + "\\" + name;
                            break;
                        }
                    }
                    return DiscoveryScoreStatus(types::DiscoveryScoreOK);
                });

            wmi(WmiClassQuery(
                    "SqlService", "SqlService",
                    {"ServiceName", "DisplayName", "StartName", "Description", "HostName"}, ns),
                [&](const WMIRows& rows) {
                    for (const auto& row : rows) {
                        auto s = std::make_shared<types::DbServiceData>();
                        s->Name = Col(row, "ServiceName");
                        s->DisplayName = Col(row, "DisplayName");
                        s->UserName = Col(row, "StartName");
                        s->Description = Col(row, "Description");
                        s->HostName = Col(row, "HostName");
                        record->Services.push_back(s);
                    }
                    return Used(!rows.empty());
                });
            wmi(WmiClassQuery("SqlServiceAdvancedProperty", "SqlServiceAdvancedProperty",
                              {"ServiceName", "PropertyName", "PropertyValueType",
                               "PropertyNumValue", "PropertyStrValue"},
                              ns),
                [&](const WMIRows& rows) {
                    bool any = false;
                    for (const auto& row : rows) {
                        auto service = record->FindService(Col(row, "ServiceName"));
                        if (!service) continue;
                        any = true;
                        std::string value = Col(row, "PropertyValueType") == "2"
                                                ? Col(row, "PropertyNumValue")
                                                : Col(row, "PropertyStrValue");
                        if (value.empty()) continue;
                        ApplyProperty(*record, *service, Col(row, "PropertyName"), value);
                    }
                    return Used(any);
                });
            wmi(WmiClassQuery("ClientNetLibInfo", "ClientNetLibInfo",
                              {"ProtocolName", "ProtocolDisplayName", "Version"}, ns),
                [&](const WMIRows& rows) {
                    for (const auto& row : rows) {
                        auto p = std::make_shared<types::DbProtocolData>();
                        p->Name = Col(row, "ProtocolName");
                        p->DisplayName = Col(row, "ProtocolDisplayName");
                        p->Version = Col(row, "Version");
                        record->Protocols.push_back(p);
                    }
                    return Used(!rows.empty());
                });
            wmi(WmiClassQuery("ClientNetworkProtocol", "ClientNetworkProtocol",
                              {"ProtocolName", "ProtocolOrder"}, ns),
                [&](const WMIRows& rows) {
                    for (const auto& row : rows) {
                        if (auto p = record->FindProtocol(Col(row, "ProtocolName")))
                            p->Order = Col(row, "ProtocolOrder");
                    }
                    return Used(!rows.empty());
                });
            wmi(WmiClassQuery("ClientNetworkProtocolProperty", "ClientNetworkProtocolProperty",
                              {"PropertyName", "ProtocolName", "PropertyValType", "PropertyNumVal",
                               "PropertyStrVal"},
                              ns),
                [&](const WMIRows& rows) {
                    bool any = false;
                    for (const auto& row : rows) {
                        if (!utils::HasPrefix(Col(row, "PropertyName"), "Default")) continue;
                        auto p = record->FindProtocol(Col(row, "ProtocolName"));
                        if (!p) continue;
                        p->Default = Col(row, "PropertyValType") == "4"
                                         ? Col(row, "PropertyNumVal")
                                         : Col(row, "PropertyStrVal");
                        any = true;
                    }
                    return Used(any);
                });

            for (size_t i = 0; i < record->Services.size(); ++i) {
                auto service = record->Services[i];
                if (!service || service->Name.empty()) continue;
                std::string name = utils::ReplaceAll(service->Name, "$", "");
                wmi(WmiClassQuery(
                        "SqlDatabaseClasses", "Meta_Class", {"__CLASS"}, "",
                        " __CLASS Like 'Win32_PerfFormattedData_" + name + "%Databases%' "),
                    [&](const WMIRows& classes) {
                        for (const auto& row : classes) {
                            std::string cls = Col(row, "__CLASS");
                            if (cls.empty()) continue;
                            wmi(WmiClassQuery("SqlDatabases", cls, {"Name"}, "",
                                              " name != '_Total' "),
                                [&](const WMIRows& rows) {
                                    size_t before = service->Databases.size();
                                    for (const auto& r : rows)
                                        service->Databases.push_back(Col(r, "Name"));
                                    return Used(service->Databases.size() > before);
                                });
                        }
                        return Used(!classes.empty());
                    });
            }

            processConnectionDataMSSQL(
                *record, payload ? payload->ServicePorts : std::vector<types::ServicePortsData>{},
                Connector->GetHost());
            record->Products = enhanceFromRegistry(record->Products, GetMSSQLRegistryProducts());
            return record;
        });
}

}  // namespace quillet::windows
