// What the WMI engine's query and method paths share on its worker thread:
// the proxy blanket of the objects they get, and the method path's COM work.
#pragma once

#include <windows.h>

#include <unknwn.h>

#include <string>

#include "pkg/agent-types/connectors/wmi_client.h"
#include "pkg/agent-types/types/windata/wmi_query.h"

namespace quillet::connectors::wmidetail {

// Calls through the object's proxy authenticate per call and impersonate the
// agent. Local in-process objects have no proxy to set; that is not a failure
// (S_OK). A failure leaves the object usable as it was: the caller goes on
// and names it in the error of a later call on the object that fails.
[[nodiscard]] HRESULT SetProxySecurity(IUnknown* object);

// The text of a failed blanket for AfterBlanketText: the system's message for
// the code, or "COM error 0x%08x"; empty when hr is not a failure.
std::string BlanketFailureText(HRESULT hr);

// Test seam: a failure (not S_OK) that every later SetProxySecurity answers
// after setting the blanket; S_OK removes it.
void SetProxyBlanketFailureForTesting(HRESULT hr);

// The COM work of a query with Methods (wmi_methods_win.cpp), on a thread
// whose COM is initialised: the rows, or an error in the method path's texts.
queryResult MethodRows(const windata::WMIQuery& query);

}  // namespace quillet::connectors::wmidetail
