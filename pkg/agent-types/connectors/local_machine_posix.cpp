// Outside Windows there is no local machine to read through cmd.exe or the
// registry: those operations answer an error. URL reads, the error formatter
// and the WMI method path (whose engine fails every call here) are shared
// with Windows.
#include "pkg/agent-types/connectors/exec_log.h"
#include "pkg/agent-types/connectors/local_machine.h"

namespace quillet::connectors {

namespace {
const result::Error& Unavailable() {
    static const result::Error err("not supported on this platform");
    return err;
}
}  // namespace

result::Result<std::string> LocalMachineOperations::getExecData(WMIConnector&,
                                                                const windata::WinExec&) {
    return formatError(Unavailable());
}

result::Result<windata::NetRegistryData> LocalMachineOperations::getRegistryTree(
    WMIConnector&, const windata::RegistryRequest&) {
    return formatError(Unavailable());
}

result::Result<windata::NetRegistryData> LocalMachineOperations::getRegistryData(
    WMIConnector&, const windata::RegistryRequest&) {
    return formatError(Unavailable());
}

result::Result<windata::NetRegistryData> LocalMachineOperations::readRegistryKeyTree(
    WMIConnector&, const std::string&, const std::vector<std::string>&, int) {
    return Unavailable();
}

// No console program runs here, so no output shows a secret in another form.
std::vector<std::string> ConsoleOutputForms(const std::string&) {
    return {};
}

}  // namespace quillet::connectors
