// What the two IIS discoverers share: the service names that gate them, the
// fixed service list of their records, the logon-method names, the readers of
// the WMI sub-object values (their records are in connectors/wmi_types), and
// the steps both versions run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/agent-types/connectors/wmi_types/wmi_types.h"
#include "pkg/agent-types/modules/windows/app_discovery.h"
#include "pkg/agent-types/types/apps.h"

namespace quillet::windows {

// The names handed to the service matching by both discoverers.
const std::vector<std::string>& IisServiceNames();
// The two services every IIS record lists (W3SVC and IISADMIN).
std::vector<std::shared_ptr<types::ServiceData>> IisServices();

// "0".."3" as Interactive, Batch, Network, ClearText ("Cleartext" for IIS 6);
// any other value unchanged.
std::string IisLogonMethod(const std::string& value, bool iis6);

// A connection string with the values of its keys named like a password
// (utils::IsPasswordName: Password=, Pwd=, "Jet OLEDB:Database Password=")
// replaced by a fixed mask, also inside a connection string nested in a
// quoted value. A value is quoted (a doubled quote standing for one), ODBC
// braced ("}}" standing for a brace) or bare to the next ";".
std::string MaskConnectionPassword(std::string_view connection);

// A value for a quoted WQL object key: "\" and the double quote escaped.
std::string WqlKey(std::string_view value);

// The IIS version text from the InetStp key (VersionString, MajorVersion or
// SetupString, the first present) and the status of the registry read.
std::pair<std::string, types::DiscoveryScoreStatus> getAppListFromIIS(windowsModule& m);

// Captures an IIS XML configuration text as its type output reads: the
// server receives the file as written; only its logged copies are masked.
types::DiscoveryScoreStatus StoreIisConfig(AppDiscovery& d, types::BaseData& record,
                                           const std::string& name, const std::string& text);

// With configuration capture on: the web.config of the directory's physical
// path, captured into the directory's own XMLConfigFiles.
void getWebConfig(AppDiscovery& d, types::WebVirtualData& virt);

// The IIS 7 record built from the text of applicationHost.config; none (and
// "failed") when the text does not read as that document.
std::shared_ptr<types::WebServerData> GetIIS7XML(AppDiscovery& d, const std::string& text,
                                                 const std::string& version);

// IIS 6: the record's name, services and sites from the site rows.
void Iis6Sites(types::WebServerData& record, const windata::WMIRows& rows);
// IIS 6: each directory row joins the application of its "/root" (made when
// missing); the count of rows without "/root" or without their site, which
// are skipped.
int64_t Iis6VirtualDirectories(types::WebServerData& record, const windata::WMIRows& rows);

// The records of the sub-object values of WMI rows live with the connectors.
using wmi_types::ApplicationDefault;
using wmi_types::ApplicationDefaultAlt;
using wmi_types::BindingInformation;
using wmi_types::ConnectionString;
using wmi_types::IIsWebServerSetting_SecureBindings;
using wmi_types::IIsWebServerSetting_ServerBindings;

// Each reading fails (with the reason) on text that is not a list (or an
// object) of that record's shape.
result::Result<std::vector<IIsWebServerSetting_ServerBindings>> ReadServerBindings(
    std::string_view text);
result::Result<std::vector<IIsWebServerSetting_SecureBindings>> ReadSecureBindings(
    std::string_view text);
result::Result<std::vector<BindingInformation>> ReadBindingInformation(std::string_view text);
result::Result<ApplicationDefault> ReadApplicationDefault(std::string_view text);
result::Result<ApplicationDefaultAlt> ReadApplicationDefaultAlt(std::string_view text);
// The entries read before the first one that does not read.
std::vector<ConnectionString> ReadConnectionStrings(std::string_view text);

}  // namespace quillet::windows
