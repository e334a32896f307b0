// SQL Server: its services, the provider's view of services, protocols and
// products, the databases of each instance and the endpoints; the registry's
// installed instances complete the products (mssql_registry.cpp).
#include <algorithm>
#include <map>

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

namespace {

// The root of the provider's namespaces. ns_ starts here, and ReadNamespace may extend it to a
// ComputerManagement child.
constexpr char kRoot[] = "Microsoft\\SqlServer";

// Ok when anything was read, otherwise partial.
DiscoveryScoreStatus Used(bool any) {
    return any ? types::DiscoveryScoreOK : types::DiscoveryScorePartial;
}

// The product of a service, made on first need.
std::shared_ptr<DbProductsData> ProductOf(types::DataBaseData& record,
                                          const types::DbServiceData& service) {
    // Products are keyed by the service's display name, so services sharing a display name share
    // one product.
    auto product = record.FindProduct(service.DisplayName);
    if (!product) {
        product = std::make_shared<DbProductsData>();
        product->Name = service.DisplayName;
        record.Products.push_back(product);
    }
    return product;
}

// Maps one advanced property onto the service or its product, and ignores names not listed.
// VERSION is set on both. Product-side names create the product on first use.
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

}  // namespace

// Only a name with exactly one '$' gives an instance. MSSQL$SQLEXPRESS gives SQLEXPRESS, while a
// name with no '$' or with two gives "".
std::string extractInstanceFromServiceMSSQL(const std::string& name) {
    auto pieces = utils::Split(name, "$");
    return pieces.size() == 2 ? pieces[1] : std::string();
}

// Tries the display name first, then the service name, and falls back to "DEFAULT" when neither
// yields an instance. For example, the display name "SQL Server (SQLEXPRESS)" has no '$', so the
// service name MSSQL$SQLEXPRESS gives SQLEXPRESS.
std::string getInstanceNameFromService(const types::ServiceData& service) {
    std::string instance;
    if (service.DisplayName.find('$') != std::string::npos)
        instance = extractInstanceFromServiceMSSQL(service.DisplayName);
    if (instance.empty() && service.ServiceName.find('$') != std::string::npos)
        instance = extractInstanceFromServiceMSSQL(service.ServiceName);
    return instance.empty() ? std::string("DEFAULT") : instance;
}

namespace {

using PortsByInstance = std::map<std::string, std::vector<int64_t>>;

// The tcp ports of the listeners that the service-ports list shows for a
// service, each port once in list.
void AddListenerPorts(const types::ServiceData& service,
                      const std::vector<types::ServicePortsData>& ports,
                      std::vector<int64_t>& list) {
    // An entry counts only when both its service name and its display name equal the service's.
    // Incomplete entries are skipped.
    for (const auto& entry : ports) {
        if (entry.ServiceName.empty() || entry.ServiceDisplayName.empty() ||
            entry.SListeners.empty())
            continue;
        if (entry.ServiceName != service.ServiceName ||
            entry.ServiceDisplayName != service.DisplayName)
            continue;
        for (const auto& listener : entry.SListeners) {
            if (listener.Protocol != "tcp" || listener.Port <= 0) continue;
            // The search also covers ports already in the list, including protocol defaults, so a
            // listener on a port a protocol already gave is not added twice.
            if (std::find(list.begin(), list.end(), listener.Port) == list.end())
                list.push_back(listener.Port);
        }
    }
}

// Adds one group per instance that has ports, in the map's sorted instance order. Each connection
// carries the host, the port and the instance.
void AddConnectionGroups(types::DataBaseData& record, const PortsByInstance& byInstance,
                         const std::string& host) {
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

}  // namespace

// Gathers ports per instance in three steps. Protocol defaults go to DEFAULT, listener ports go to
// the instance of their service, and DEFAULT falls back to 1433 when it is still empty. Then one
// connection group per instance is added to the record.
void processConnectionDataMSSQL(types::DataBaseData& record,
                                const std::vector<types::ServicePortsData>& ports,
                                const std::string& host) {
    PortsByInstance byInstance;
    for (const auto& service : record.AllServices) {
        // Seeds an empty list for each service's instance, so listener ports are gathered only for
        // the instances named here.
        if (service) byInstance[getInstanceNameFromService(*service)];
    }
    for (const auto& protocol : record.Protocols) {
        if (!protocol || protocol->Default.empty()) continue;
        // Only tcp or unnamed protocols count, and only when their default parses as an integer.
        if (!protocol->Name.empty() && protocol->Name != "tcp") continue;
        if (auto port = utils::ParseInt64(protocol->Default))
            byInstance["DEFAULT"].push_back(*port);
    }
    for (const auto& service : record.AllServices) {
        if (!service || (service->DisplayName.empty() && service->ServiceName.empty())) continue;
        auto it = byInstance.find(getInstanceNameFromService(*service));
        if (it != byInstance.end()) AddListenerPorts(*service, ports, it->second);
    }
    // This creates DEFAULT even when no service maps to it, so a DEFAULT group with at least one
    // port is always added.
    auto& fallback = byInstance["DEFAULT"];
    if (fallback.empty()) fallback.push_back(1433);
    AddConnectionGroups(record, byInstance, host);
}

namespace {

// One pass over the provider of a found SQL Server: its namespace, services
// with their properties, client protocols, and the databases of each service.
class MssqlReader {
  public:
    // Every score goes through d_ under the MSSQL application key.
    explicit MssqlReader(windowsModule& m) : m_(m), d_(m, types::ScoreKeyAppDbMssql) {}

    // Returns null when no SQL Server service is found; Reporting Services alone does not count.
    // Order matters. The provider read fills Services, which the database reads then walk.
    // Connection data uses the found services and the payload's service ports, which are empty
    // without a payload. The registry then completes the provider's products.
    std::shared_ptr<types::DataBaseData> Read() {
        auto services =
            m_.FindAndMarkServices("", {"sqlservr", "SQL Server", "MSSQL", "SqlServer"});
        std::erase_if(services, [](const auto& s) {
            return !s || s->ServiceName == "SQLServerReportingServices";
        });
        if (services.empty()) return nullptr;
        record_ = std::make_shared<types::DataBaseData>();
        record_->Name = "Microsoft SQL Server";
        record_->Type = 1;
        record_->AllServices = services;
        ReadProvider();
        for (const auto& service : record_->Services) ReadDatabases(service);
        processConnectionDataMSSQL(
            *record_,
            m_.payload ? m_.payload->ServicePorts : std::vector<types::ServicePortsData>{},
            m_.Connector->GetHost());
        record_->Products = enhanceFromRegistry(record_->Products, m_.GetMSSQLRegistryProducts());
        return record_;
    }

  private:
    // Every query, nested ones included, adds its result to the application score.
    void Wmi(const windata::WMIQuery& query, const connectors::WMICallback& callback) {
        d_.Score(m_.Connector->GetWMIData(query, false, callback));
    }

    void ReadProvider() {
        // The namespace query runs first because each later query uses ns_. Services come before
        // their properties, and protocols before their order and defaults, because those reads
        // look entries up by name.
        Wmi(WmiClassQuery("SqlNamespaces", "__Namespace", {"Name"}, kRoot),
            [this](const WMIRows& rows) { return ReadNamespace(rows); });
        Wmi(WmiClassQuery("SqlService", "SqlService",
                          {"ServiceName", "DisplayName", "StartName", "Description", "HostName"},
                          ns_),
            [this](const WMIRows& rows) { return ReadServices(rows); });
        Wmi(WmiClassQuery("SqlServiceAdvancedProperty", "SqlServiceAdvancedProperty",
                          {"ServiceName", "PropertyName", "PropertyValueType", "PropertyNumValue",
                           "PropertyStrValue"},
                          ns_),
            [this](const WMIRows& rows) { return ReadServiceProperties(rows); });
        Wmi(WmiClassQuery("ClientNetLibInfo", "ClientNetLibInfo",
                          {"ProtocolName", "ProtocolDisplayName", "Version"}, ns_),
            [this](const WMIRows& rows) { return ReadProtocols(rows); });
        Wmi(WmiClassQuery("ClientNetworkProtocol", "ClientNetworkProtocol",
                          {"ProtocolName", "ProtocolOrder"}, ns_),
            [this](const WMIRows& rows) { return ReadProtocolOrder(rows); });
        Wmi(WmiClassQuery("ClientNetworkProtocolProperty", "ClientNetworkProtocolProperty",
                          {"PropertyName", "ProtocolName", "PropertyValType", "PropertyNumVal",
                           "PropertyStrVal"},
                          ns_),
            [this](const WMIRows& rows) { return ReadProtocolDefaults(rows); });
    }

    // The first "ComputerManagement..." namespace below the root, if any.
    DiscoveryScoreStatus ReadNamespace(const WMIRows& rows) {
        for (const auto& row : rows) {
            std::string name = Col(row, "Name");
            if (utils::HasPrefix(name, "ComputerManagement")) {
                // A row named ComputerManagementX gives Microsoft\SqlServer\ComputerManagementX,
                // and later rows are not looked at.
                ns_ = std::string(kRoot) + "\\" + name;
                break;
            }
        }
        // Ok even when no namespace matched; ns_ then stays at the root.
        return DiscoveryScoreStatus(types::DiscoveryScoreOK);
    }

    DiscoveryScoreStatus ReadServices(const WMIRows& rows) {
        for (const auto& row : rows) {
            auto s = std::make_shared<types::DbServiceData>();
            s->Name = Col(row, "ServiceName");
            s->DisplayName = Col(row, "DisplayName");
            s->UserName = Col(row, "StartName");
            s->Description = Col(row, "Description");
            s->HostName = Col(row, "HostName");
            record_->Services.push_back(s);
        }
        // Partial when the provider listed no service.
        return Used(!rows.empty());
    }

    // A property's value is its number when its type says so, else its text.
    DiscoveryScoreStatus ReadServiceProperties(const WMIRows& rows) {
        bool any = false;
        for (const auto& row : rows) {
            auto service = record_->FindService(Col(row, "ServiceName"));
            // Rows of services the provider did not list are skipped. A matched row counts toward
            // ok even when its value is empty.
            if (!service) continue;
            any = true;
            std::string value = Col(row, "PropertyValueType") == "2" ? Col(row, "PropertyNumValue")
                                                                     : Col(row, "PropertyStrValue");
            if (value.empty()) continue;
            ApplyProperty(*record_, *service, Col(row, "PropertyName"), value);
        }
        return Used(any);
    }

    DiscoveryScoreStatus ReadProtocols(const WMIRows& rows) {
        for (const auto& row : rows) {
            auto p = std::make_shared<types::DbProtocolData>();
            p->Name = Col(row, "ProtocolName");
            p->DisplayName = Col(row, "ProtocolDisplayName");
            p->Version = Col(row, "Version");
            record_->Protocols.push_back(p);
        }
        return Used(!rows.empty());
    }

    DiscoveryScoreStatus ReadProtocolOrder(const WMIRows& rows) {
        for (const auto& row : rows) {
            // Orders for protocols that were not listed are dropped. The score is partial only
            // when no row came back.
            if (auto p = record_->FindProtocol(Col(row, "ProtocolName")))
                p->Order = Col(row, "ProtocolOrder");
        }
        return Used(!rows.empty());
    }

    // The "Default..." property of each known protocol.
    DiscoveryScoreStatus ReadProtocolDefaults(const WMIRows& rows) {
        bool any = false;
        for (const auto& row : rows) {
            if (!utils::HasPrefix(Col(row, "PropertyName"), "Default")) continue;
            auto p = record_->FindProtocol(Col(row, "ProtocolName"));
            if (!p) continue;
            // When a protocol has several Default properties, the last one is kept.
            p->Default = Col(row, "PropertyValType") == "4" ? Col(row, "PropertyNumVal")
                                                            : Col(row, "PropertyStrVal");
            any = true;
        }
        return Used(any);
    }

    // The performance classes of a service's databases, named after the
    // service without its "$", and the databases each lists.
    void ReadDatabases(const std::shared_ptr<types::DbServiceData>& service) {
        if (!service || service->Name.empty()) return;
        // For example, MSSQL$SQLEXPRESS becomes MSSQLSQLEXPRESS. The filter then matches class
        // names that start with Win32_PerfFormattedData_MSSQLSQLEXPRESS and contain Databases.
        std::string name = utils::ReplaceAll(service->Name, "$", "");
        Wmi(WmiClassQuery("SqlDatabaseClasses", "Meta_Class", {"__CLASS"}, "",
                          " __CLASS Like 'Win32_PerfFormattedData_" + name + "%Databases%' "),
            [&](const WMIRows& classes) { return ReadDatabaseClasses(*service, classes); });
    }

    DiscoveryScoreStatus ReadDatabaseClasses(types::DbServiceData& service,
                                             const WMIRows& classes) {
        for (const auto& row : classes) {
            std::string cls = Col(row, "__CLASS");
            if (cls.empty()) continue;
            // Each class is queried for its instance names, leaving out the _Total row. Every such
            // query is scored on its own.
            Wmi(WmiClassQuery("SqlDatabases", cls, {"Name"}, "", " name != '_Total' "),
                [&](const WMIRows& rows) { return ReadDatabaseNames(service, rows); });
        }
        // Partial when no performance class matched, whatever the nested queries found.
        return Used(!classes.empty());
    }

    static DiscoveryScoreStatus ReadDatabaseNames(types::DbServiceData& service,
                                                  const WMIRows& rows) {
        // Partial when the query added no database. Names already on the service are kept.
        size_t before = service.Databases.size();
        for (const auto& r : rows) service.Databases.push_back(Col(r, "Name"));
        return Used(service.Databases.size() > before);
    }

    // The module whose connector, payload and service search the reader uses. It must outlive the
    // reader.
    windowsModule& m_;
    AppDiscovery d_;
    // Made in Read before the provider read; the Read* callbacks fill it.
    std::shared_ptr<types::DataBaseData> record_;
    std::string ns_ = kRoot;  // the provider's namespace
};

}  // namespace

std::shared_ptr<types::DataBaseData> windowsModule::GetMSSQL() {
    // A fresh reader is built on each call, so no state carries over between calls. A null record
    // is the fallback value given to Guarded.
    return Guarded(std::shared_ptr<types::DataBaseData>(),
                   [this] { return MssqlReader(*this).Read(); });
}

}  // namespace quillet::windows
