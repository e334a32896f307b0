// What the WMI engine's query and method paths share on its worker thread:
// the proxy blanket of the objects they get, and the method path's COM work.
#pragma once

#include <windows.h>

#include <unknwn.h>

#include "pkg/agent-types/connectors/wmi_client.h"
#include "pkg/agent-types/types/windata/wmi_query.h"

namespace quillet::connectors::wmidetail {

// Calls through the object's proxy authenticate per call and impersonate the
// agent. Local in-process objects have no proxy to set; that is not a failure.
void SetProxySecurity(IUnknown* object);

// The COM work of a query with Methods (wmi_methods_win.cpp), on a thread
// whose COM is initialised: the rows, or an error in the method path's texts.
queryResult MethodRows(const windata::WMIQuery& query);

}  // namespace quillet::connectors::wmidetail
