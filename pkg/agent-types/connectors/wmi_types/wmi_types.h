// Records of the sub-object values of WMI rows, as the connector writes them
// (JSON text of an object or a list of objects): the site bindings of IIS 6,
// the bindings, application defaults and connection strings of IIS 7. The
// JSON keys are the field names.
#pragma once

#include <string>

namespace quillet::wmi_types {

struct IIsWebServerSetting_ServerBindings {
    std::string IP, Port, Hostname;
};
struct IIsWebServerSetting_SecureBindings {
    std::string IP, Port;
};
struct BindingInformation {
    std::string BindingInformation, CertificateStoreName, Host, Protocol;
};
struct ApplicationDefault {
    std::string ApplicationPool, EnabledProtocols, Path;
    bool PreloadEnabled = false, ServiceAutoStartEnabled = false, ServiceAutoStartProvider = false;
};
struct ApplicationDefaultAlt {
    std::string ApplicationPool, EnabledProtocols, Path, PreloadEnabled, ServiceAutoStartEnabled,
        ServiceAutoStartProvider;
};
struct ConnectionString {
    std::string ConnectionString, Name, ProviderName;
};

}  // namespace quillet::wmi_types
