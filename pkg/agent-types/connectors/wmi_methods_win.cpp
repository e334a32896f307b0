// The COM work of the WMI method path: selects every object of a class,
// reads the requested columns and calls each declared method without
// arguments, putting the method's result under its column. It runs on the
// engine's worker thread, whose COM the session has initialised, one item
// after the queries and method calls handed over before it.
#include <wbemcli.h>
#include <windows.h>

#include <cstdint>
#include <optional>

#include "pkg/agent-types/connectors/wmi_com_win.h"
#include "pkg/agent-types/connectors/wmi_method_text.h"
#include "pkg/agent-types/connectors/wmi_value_text.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/platform/com_win.h"
#include "pkg/platform/utf16.h"

namespace quillet::connectors::wmidetail {

namespace {

using platform::Bstr;
using platform::ComPtr;
using platform::Variant;

std::string ComText(HRESULT hr) {
    std::string description = platform::TakeErrorDescription();
    if (description.empty()) description = wmitext::WbemDescription(static_cast<uint32_t>(hr));
    return wmitext::ComErrorText(static_cast<uint32_t>(hr), platform::HResultMessage(hr),
                                 description);
}

std::string DateText(DATE d) {
    SYSTEMTIME st{};
    if (!::VariantTimeToSystemTime(d, &st)) return "<nil>";
    return wmitext::PlainDate(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                              static_cast<uint32_t>(st.wMilliseconds) * 1000000u);
}

// The plain text of a value; nullopt for EMPTY and NULL. A uint32 property
// travels as a signed 32-bit VARIANT; its CIM type tells.
std::optional<std::string> PlainText(const VARIANT& v, CIMTYPE cim) {
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) return std::nullopt;
    if (v.vt & VT_ARRAY) return "<nil>";
    switch (v.vt) {
        case VT_I1:
            return std::to_string(static_cast<int>(v.cVal));
        case VT_UI1:
            return std::to_string(static_cast<unsigned>(v.bVal));
        case VT_I2:
            return std::to_string(v.iVal);
        case VT_UI2:
            return std::to_string(v.uiVal);
        case VT_I4:
            if (cim == CIM_UINT32) return std::to_string(static_cast<uint32_t>(v.lVal));
            return std::to_string(v.lVal);
        case VT_INT:
            return std::to_string(v.intVal);
        case VT_UI4:
            return std::to_string(v.ulVal);
        case VT_UINT:
            return std::to_string(v.uintVal);
        case VT_I8:
            return std::to_string(v.llVal);
        case VT_UI8:
            return std::to_string(v.ullVal);
        case VT_R4:
            return wmitext::PlainReal32(v.fltVal);
        case VT_R8:
            return wmitext::PlainReal(v.dblVal);
        case VT_BSTR:
            return Bstr::ToUtf8(v.bstrVal);
        case VT_BOOL:
            return std::string(v.boolVal != VARIANT_FALSE ? "true" : "false");
        case VT_DATE:
            return DateText(v.date);
        default:
            return "<nil>";
    }
}

// Reads one property; nullopt when the read fails or the value is EMPTY/NULL.
std::optional<std::string> Property(IWbemClassObject* obj, const std::string& name) {
    Variant value;
    CIMTYPE cim = 0;
    std::wstring w = platform::Widen(name);
    if (FAILED(obj->Get(w.c_str(), 0, value.Put(), &cim, nullptr))) return std::nullopt;
    return PlainText(value.Get(), cim);
}

// Calls each method on the object; the result of a call is its out-parameter
// object, whose property named by the column is the value.
void CallMethods(IWbemServices* services, IWbemClassObject* obj,
                 const std::vector<windata::MethodInvocation>& methods, windata::WMIRow& row) {
    if (methods.empty()) return;
    // The object's path within its namespace names it to ExecMethod.
    Variant path;
    if (FAILED(obj->Get(L"__RELPATH", 0, path.Put(), nullptr, nullptr)) ||
        path.Get().vt != VT_BSTR) {
        if (FAILED(obj->Get(L"__PATH", 0, path.Put(), nullptr, nullptr)) ||
            path.Get().vt != VT_BSTR)
            return;
    }
    for (const auto& m : methods) {
        Bstr method(m.MethodName);
        ComPtr<IWbemClassObject> out;
        HRESULT hr = services->ExecMethod(path.Get().bstrVal, method.Get(), 0, nullptr, nullptr,
                                          out.Put(), nullptr);
        if (FAILED(hr)) {
            platform::TakeErrorDescription();
            continue;
        }
        if (!out) continue;
        Variant value;
        CIMTYPE cim = 0;
        std::wstring column = platform::Widen(m.Column);
        if (FAILED(out->Get(column.c_str(), 0, value.Put(), &cim, nullptr))) continue;
        row[m.Column] = PlainText(value.Get(), cim).value_or("<nil>");
    }
}

}  // namespace

queryResult MethodRows(const windata::WMIQuery& query) {
    auto failed = [](std::string text) { return queryResult{result::Error(text), {}, {}}; };
    ComPtr<IWbemLocator> locator;
    HRESULT hr = ::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWbemLocator, locator.PutVoid());
    if (FAILED(hr) || !locator)
        return failed(gofmt::Sprintf("failed to create SWbemLocator: %v", ComText(hr)));

    const std::string nameSpace =
        query.Namespace.empty() ? "root\\cimv2" : "root\\" + query.Namespace;
    ComPtr<IWbemServices> services;
    Bstr resource(nameSpace);
    hr = locator->ConnectServer(resource.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                services.Put());
    if (FAILED(hr) || !services)
        return failed(
            gofmt::Sprintf("failed to connect to namespace %q: %v", nameSpace, ComText(hr)));
    // A failed blanket is named by the failure of the query it comes before.
    const std::string blanket = BlanketFailureText(SetProxySecurity(services.Get()));

    const std::string wql = MethodQueryText(query);
    RunQueryHook(wql);
    ComPtr<IEnumWbemClassObject> objects;
    Bstr language("WQL");
    Bstr text(wql);
    hr = services->ExecQuery(language.Get(), text.Get(),
                             WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                             objects.Put());
    if (FAILED(hr) || !objects)
        return failed(wmitext::AfterBlanketText(
            gofmt::Sprintf("failed to ExecQuery %q: %v", wql, ComText(hr)), blanket));
    // The method path reports no failure after its query: its enumeration
    // and method calls end or skip quietly, with or without the blanket.
    (void)SetProxySecurity(objects.Get());

    queryResult out;
    for (;;) {
        ComPtr<IWbemClassObject> obj;
        ULONG returned = 0;
        hr = objects->Next(static_cast<LONG>(WBEM_INFINITE), 1, obj.Put(), &returned);
        if (FAILED(hr) || returned == 0 || !obj) break;
        windata::WMIRow row;
        for (const auto& column : query.Columns) {
            if (auto value = Property(obj.Get(), column)) row[column] = std::move(*value);
        }
        CallMethods(services.Get(), obj.Get(), query.Methods, row);
        out.res.push_back(std::move(row));
    }
    return out;
}

}  // namespace quillet::connectors::wmidetail
