// The COM work of one WMI query: connect to the namespace through the WMI
// locator, run the WQL text, and load every returned object's requested
// properties as text.
#include <windows.h>

#include <wbemcli.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "pkg/agent-types/connectors/wmi_client.h"
#include "pkg/agent-types/connectors/wmi_com_win.h"
#include "pkg/agent-types/connectors/wmi_value_text.h"
#include "pkg/agent-types/connectors/wmi_variant_win.h"
#include "pkg/platform/com_win.h"
#include "pkg/platform/utf16.h"

namespace quillet::connectors::wmidetail {

namespace {

using platform::Bstr;
using platform::ComPtr;
using platform::Variant;

using SubColumns = std::vector<std::string>;

queryResult ComFailure(HRESULT hr) {
    // WMI's own codes have fixed descriptions, which the failure rule reads;
    // other failures keep whatever description the call left.
    std::string left = platform::TakeErrorDescription();
    std::string description = wmitext::WbemDescription(static_cast<uint32_t>(hr));
    if (description.empty()) description = left;
    std::string text =
        wmitext::ComErrorText(static_cast<uint32_t>(hr), platform::HResultMessage(hr), description);
    return {result::Error(text), {}, description};
}

std::string Decimal(int64_t v) {
    return std::to_string(v);
}
std::string Decimal(uint64_t v) {
    return std::to_string(v);
}

// A uint32 property travels as a signed 32-bit VARIANT; its CIM type tells.
bool IsUint32(CIMTYPE cim) {
    return (cim & ~CIM_FLAG_ARRAY) == CIM_UINT32;
}

struct Loaded {
    windata::WMIRow row;
    std::optional<ErrFieldMismatch> mismatch;
};

Loaded LoadEntity(IWbemClassObject* obj, const std::vector<std::string>& columns,
                  const std::map<std::string, SubColumns>* subColumns, bool allowMissing);

// An object's JSON text, loaded with the given properties and no deeper ones.
std::optional<std::string> ObjectJson(IUnknown* unknown, const SubColumns& sub, bool allowMissing) {
    if (!unknown) return std::nullopt;
    ComPtr<IWbemClassObject> obj;
    if (FAILED(unknown->QueryInterface(IID_IWbemClassObject, obj.PutVoid())) || !obj) {
        return std::nullopt;
    }
    return wmitext::ObjectText(LoadEntity(obj.Get(), sub, nullptr, allowMissing).row);
}

std::string ConvertVariantToString(const VARIANT& v, CIMTYPE cim, const SubColumns& sub,
                                   bool allowMissing);

// One array element by the array's element kind; nullopt for a kind without value.
std::optional<wmitext::ListElement> Element(const void* p, VARTYPE type, CIMTYPE cim,
                                            const SubColumns& sub, bool allowMissing) {
    auto text = [](std::string s) { return wmitext::ListElement{false, std::move(s)}; };
    switch (type) {
        case VT_I1:
            return text(Decimal(int64_t{*static_cast<const signed char*>(p)}));
        case VT_UI1:
            return text(Decimal(uint64_t{*static_cast<const unsigned char*>(p)}));
        case VT_I2:
            return text(Decimal(int64_t{*static_cast<const SHORT*>(p)}));
        case VT_UI2:
            return text(Decimal(uint64_t{*static_cast<const USHORT*>(p)}));
        case VT_I4: {
            LONG v = *static_cast<const LONG*>(p);
            return text(IsUint32(cim) ? Decimal(uint64_t{static_cast<uint32_t>(v)})
                                      : Decimal(int64_t{v}));
        }
        case VT_UI4:
            return text(Decimal(uint64_t{*static_cast<const ULONG*>(p)}));
        case VT_I8:
            return text(Decimal(int64_t{*static_cast<const LONGLONG*>(p)}));
        case VT_UI8:
            return text(Decimal(uint64_t{*static_cast<const ULONGLONG*>(p)}));
        case VT_R4:
            return text(wmitext::Real32Text(*static_cast<const float*>(p)));
        case VT_R8:
            return text("");
        case VT_BOOL:
            return text(*static_cast<const VARIANT_BOOL*>(p) != VARIANT_FALSE ? "true" : "false");
        case VT_BSTR:
            return text(Bstr::ToUtf8(*static_cast<const BSTR*>(p)));
        case VT_UNKNOWN:
        case VT_DISPATCH: {
            IUnknown* unknown = *static_cast<IUnknown* const*>(p);
            if (auto json = ObjectJson(unknown, sub, allowMissing)) {
                return wmitext::ListElement{true, *json};
            }
            return text("");
        }
        case VT_VARIANT: {
            const VARIANT& inner = *static_cast<const VARIANT*>(p);
            VARTYPE vt = inner.vt;
            if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && !(vt & VT_ARRAY)) {
                if (auto json = ObjectJson(inner.punkVal, sub, allowMissing)) {
                    return wmitext::ListElement{true, *json};
                }
            }
            return text(ConvertVariantToString(inner, cim, sub, allowMissing));
        }
        default:
            return std::nullopt;
    }
}

size_t ElementSize(VARTYPE type) {
    switch (type) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_R4:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
            return 8;
        case VT_BSTR:
        case VT_UNKNOWN:
        case VT_DISPATCH:
            return sizeof(void*);
        case VT_VARIANT:
            return sizeof(VARIANT);
        default:
            return 0;
    }
}

std::string ListText(SAFEARRAY* array, CIMTYPE cim, const SubColumns& sub, bool allowMissing) {
    platform::SafeArrayReader reader(array);
    if (!reader.Ok()) return "";
    VARTYPE type = reader.ElementType();
    size_t want = ElementSize(type);
    if (reader.Count() > 0 && want != 0 && reader.ElementSize() != want) return "";
    std::vector<wmitext::ListElement> elements;
    elements.reserve(reader.Count());
    for (size_t i = 0; i < reader.Count(); i++) {
        std::optional<wmitext::ListElement> e;
        if (want != 0) e = Element(reader.Element(i), type, cim, sub, allowMissing);
        elements.push_back(e ? std::move(*e) : wmitext::ListElement{false, ""});
    }
    return wmitext::ListText(elements);
}

std::string ConvertVariantToString(const VARIANT& v, CIMTYPE cim, const SubColumns& sub,
                                   bool allowMissing) {
    if (v.vt & VT_ARRAY) {
        if (v.vt & VT_BYREF) return "";
        return ListText(v.parray, cim, sub, allowMissing);
    }
    switch (v.vt) {
        case VT_I1:
            return Decimal(int64_t{static_cast<signed char>(v.cVal)});
        case VT_I2:
            return Decimal(int64_t{v.iVal});
        case VT_I4:
            return IsUint32(cim) ? Decimal(uint64_t{static_cast<uint32_t>(v.lVal)})
                                 : Decimal(int64_t{v.lVal});
        case VT_I8:
            return Decimal(int64_t{v.llVal});
        case VT_INT:
            return Decimal(int64_t{v.intVal});
        case VT_UI1:
            return Decimal(uint64_t{v.bVal});
        case VT_UI2:
            return Decimal(uint64_t{v.uiVal});
        case VT_UI4:
            return Decimal(uint64_t{v.ulVal});
        case VT_UI8:
            return Decimal(uint64_t{v.ullVal});
        case VT_R4:
            return wmitext::Real32Text(v.fltVal);
        case VT_BSTR:
            return Bstr::ToUtf8(v.bstrVal);
        case VT_BOOL:
            return v.boolVal != VARIANT_FALSE ? "true" : "false";
        case VT_UNKNOWN:
        case VT_DISPATCH:
            if (sub.empty()) return "";
            return ObjectJson(v.punkVal, sub, allowMissing).value_or("");
        default:
            return "";
    }
}

Loaded LoadEntity(IWbemClassObject* obj, const std::vector<std::string>& columns,
                  const std::map<std::string, SubColumns>* subColumns, bool allowMissing) {
    static const SubColumns kNone;
    Loaded out;
    for (const auto& column : columns) {
        Variant value;
        CIMTYPE cim = 0;
        std::wstring name = platform::Widen(column);
        if (FAILED(obj->Get(name.c_str(), 0, value.Put(), &cim, nullptr))) {
            if (!allowMissing) out.mismatch = ErrFieldMismatch{"", column, "no such struct field"};
            continue;
        }
        const SubColumns* sub = &kNone;
        if (subColumns) {
            auto it = subColumns->find(column);
            if (it != subColumns->end()) sub = &it->second;
        }
        out.row[column] = ConvertVariantToString(value.Get(), cim, *sub, allowMissing);
    }
    return out;
}

}  // namespace

namespace {

std::atomic<HRESULT> blanketFailureForTesting{S_OK};

}  // namespace

HRESULT SetProxySecurity(IUnknown* object) {
    HRESULT hr = ::CoSetProxyBlanket(object, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                     RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                                     EOAC_NONE);
    // An in-process object has no proxy and so no IClientSecurity.
    if (hr == E_NOINTERFACE) hr = S_OK;
    if (HRESULT forced = blanketFailureForTesting.load(); FAILED(forced)) hr = forced;
    return hr;
}

std::string BlanketFailureText(HRESULT hr) {
    if (!FAILED(hr)) return "";
    return wmitext::ComErrorText(static_cast<uint32_t>(hr), platform::HResultMessage(hr), "");
}

void SetProxyBlanketFailureForTesting(HRESULT hr) {
    blanketFailureForTesting.store(hr);
}

std::string VariantText(const VARIANT& value, CIMTYPE cim,
                        const std::vector<std::string>& subColumns, bool allowMissingFields) {
    return ConvertVariantToString(value, cim, subColumns, allowMissingFields);
}

namespace {

// Failures after which a cached connection is of no further use.
bool Disconnected(HRESULT hr) {
    switch (static_cast<uint32_t>(hr)) {
        case 0x80010108u:  // RPC_E_DISCONNECTED
        case 0x800706BAu:  // RPC_S_SERVER_UNAVAILABLE
        case 0x800706BEu:  // RPC_S_CALL_FAILED
        case 0x80041015u:  // WBEM_E_TRANSPORT_FAILURE
            return true;
        default:
            return false;
    }
}

// COM state of the worker thread: the thread's initialisation (the
// multithreaded apartment, for the queries and the method calls), the
// locator and the connections made, each kept once it succeeded.
class ComSession : public Session {
  public:
    queryResult Query(const QueryInput& in) override {
        if (HRESULT hr = StartCom(); FAILED(hr)) return ComFailure(hr);
        if (!locator_) {
            HRESULT hr = ::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IWbemLocator, locator_.PutVoid());
            if (FAILED(hr)) {
                locator_.Reset();
                return ComFailure(hr);
            }
            if (!locator_) return {result::Error("wmi: create object returned nil"), {}, {}};
        }
        const Connection* connection = nullptr;
        const std::string key = in.connect.Server + "\n" + in.connect.Namespace;
        auto cached = connections_.find(key);
        if (cached != connections_.end()) {
            connection = &cached->second;
        } else {
            Connection made;
            if (auto failed = Connect(in.connect, made)) return std::move(*failed);
            connection = &connections_.emplace(key, std::move(made)).first->second;
        }
        HRESULT hr = S_OK;
        queryResult out = Run(*connection, in, hr);
        if (FAILED(hr) && Disconnected(hr)) connections_.erase(key);
        return out;
    }

    // The method path makes its own locator and connection; it goes on
    // whatever the thread's initialisation answers.
    queryResult Methods(const windata::WMIQuery& query) override {
        (void)StartCom();  // a failure shows as the locator's
        return MethodRows(query);
    }

  private:
    // A connection and the failure of its proxy blanket ("" when it was set),
    // which the failures of the queries made on it name.
    struct Connection {
        ComPtr<IWbemServices> services;
        std::string blanket;
    };

    // The thread's COM, initialised once it succeeds.
    HRESULT StartCom() {
        if (apartment_) return S_OK;
        auto apartment = std::make_unique<platform::ComApartment>(COINIT_MULTITHREADED);
        if (!apartment->Ok()) return apartment->Result();
        apartment_ = std::move(apartment);
        return S_OK;
    }

    std::optional<queryResult> Connect(const ConnectArgs& connect, Connection& out) {
        // The service refuses an empty namespace; its default is ROOT\CIMV2.
        std::string nameSpace = connect.Namespace.empty() ? "ROOT\\CIMV2" : connect.Namespace;
        std::string path =
            connect.Server.empty() ? nameSpace : "\\\\" + connect.Server + "\\" + nameSpace;
        Bstr resource(path);
        HRESULT hr = locator_->ConnectServer(resource.Get(), nullptr, nullptr, nullptr, 0, nullptr,
                                             nullptr, out.services.Put());
        if (FAILED(hr)) return ComFailure(hr);
        if (!out.services)
            return queryResult{result::Error("wmi: connect returned no service"), {}, {}};
        out.blanket = BlanketFailureText(SetProxySecurity(out.services.Get()));
        return std::nullopt;
    }

    // The query on a connection; hr receives the failure of the query call.
    // Every failure of a call names the proxy blankets that had failed before.
    static queryResult Run(const Connection& connection, const QueryInput& in, HRESULT& hr) {
        IWbemServices* services = connection.services.Get();
        std::string blankets = connection.blanket;
        auto failure = [&blankets](HRESULT code) {
            queryResult r = ComFailure(code);
            if (!blankets.empty())
                r.err = result::Error(wmitext::AfterBlanketText(r.err.Text(), blankets));
            return r;
        };
        RunQueryHook(in.wql);

        // A synchronous query: the whole result set is ready, or its error
        // known, when the call returns.
        ComPtr<IEnumWbemClassObject> objects;
        Bstr language("WQL");
        Bstr text(in.wql);
        hr = services->ExecQuery(language.Get(), text.Get(), WBEM_FLAG_FORWARD_ONLY, nullptr,
                                 objects.Put());
        if (FAILED(hr)) return failure(hr);
        if (!objects) return {result::Error("can't get IEnumVARIANT, enum is nil"), {}, {}};
        if (std::string b = BlanketFailureText(SetProxySecurity(objects.Get())); !b.empty())
            blankets = blankets.empty() ? b : blankets + "; " + b;

        queryResult out;
        for (;;) {
            ComPtr<IWbemClassObject> obj;
            ULONG returned = 0;
            HRESULT next = objects->Next(static_cast<LONG>(WBEM_INFINITE), 1, obj.Put(), &returned);
            // The end of the set; an error reported together with it is ignored.
            if (returned == 0 || !obj) break;
            if (FAILED(next)) return failure(next);
            Loaded loaded =
                LoadEntity(obj.Get(), in.columns, &in.subColumns, in.allowMissingFields);
            if (loaded.mismatch) {
                out.err = result::Error(loaded.mismatch->Error());
                continue;
            }
            out.res.push_back(std::move(loaded.row));
        }
        // A query of a class that does not exist fails on Windows; some WMI
        // services answer it with an empty set instead. Tell the two apart.
        if (out.res.empty() && !out.err) {
            std::string cls = wmitext::QueriedClass(in.wql);
            if (!cls.empty()) {
                ComPtr<IWbemClassObject> definition;
                Bstr name(cls);
                HRESULT got =
                    services->GetObject(name.Get(), 0, nullptr, definition.Put(), nullptr);
                if (got == static_cast<HRESULT>(WBEM_E_NOT_FOUND) ||
                    got == static_cast<HRESULT>(WBEM_E_INVALID_CLASS)) {
                    platform::TakeErrorDescription();
                    return failure(static_cast<HRESULT>(WBEM_E_INVALID_CLASS));
                }
            }
        }
        return out;
    }

    // Released before COM is uninitialised: members go in reverse order.
    std::unique_ptr<platform::ComApartment> apartment_;
    ComPtr<IWbemLocator> locator_;
    std::map<std::string, Connection> connections_;
};

}  // namespace

std::unique_ptr<Session> NewSession() {
    return std::make_unique<ComSession>();
}

}  // namespace quillet::connectors::wmidetail
