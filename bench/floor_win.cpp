// The floor of a pass: performs exactly the reads of the Windows module's
// request plan (the base list, then the detail list, with the run's default
// switches) with the plainest calls, and nothing else: one COM
// initialisation, one WMI connection per namespace, forward-only queries with
// every declared column read; registry keys opened once, values taken with
// their data in one enumeration, to the reader's depths; the same cmd.exe
// command lines through a pipe. It prints its read count, counted as the
// connector counts (one per batch item plus one per read), which equals the
// pass's total_cmds for the same plan on a host without Hyper-V guests. The
// Hyper-V query goes to the namespace that the pass chooses from the
// operating system's caption and version.
#include <windows.h>

#include <wbemcli.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "pkg/agent-types/connectors/command_win.h"
#include "pkg/agent-types/connectors/registry_path.h"
#include "pkg/agent-types/modules/windows/query_plan.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/platform/com_win.h"
#include "pkg/platform/handle_win.h"
#include "pkg/platform/registry_win.h"
#include "pkg/platform/utf16.h"

using namespace quillet;
using platform::Bstr;
using platform::ComPtr;
using platform::Variant;

namespace {

long long reads = 0;
// Caption and Version of the first Win32_OperatingSystem row.
std::string osCaption, osVersion;

// ---- WMI

class Wmi {
  public:
    Wmi() : apartment_(COINIT_MULTITHREADED) {
        ::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                           locator_.PutVoid());
    }

    void Read(const windata::WMIQuery& q) {
        ++reads;
        if (!locator_) return;
        const bool methods = !q.Methods.empty();
        std::string ns = q.Namespace.empty() ? (methods ? "root\\cimv2" : "ROOT\\CIMV2")
                                             : "root\\" + q.Namespace;
        IWbemServices* services = Connect(ns);
        if (!services) return;
        std::string wql = q.GenerateQuery();
        if (methods) {
            wql = "SELECT * FROM " + q.Table;
            if (!q.Condition.empty()) wql += " WHERE " + q.Condition;
        }
        ComPtr<IEnumWbemClassObject> objects;
        Bstr language("WQL"), text(wql);
        if (FAILED(services->ExecQuery(language.Get(), text.Get(), WBEM_FLAG_FORWARD_ONLY, nullptr,
                                       objects.Put())) ||
            !objects)
            return;
        std::vector<std::wstring> columns;
        for (const auto& c : q.Columns) columns.push_back(platform::Widen(c));
        const bool os = q.Table == "Win32_OperatingSystem";
        for (bool first = true;; first = false) {
            ComPtr<IWbemClassObject> obj;
            ULONG got = 0;
            objects->Next(static_cast<LONG>(WBEM_INFINITE), 1, obj.Put(), &got);
            if (got == 0 || !obj) break;
            for (const auto& c : columns) {
                Variant v;
                obj->Get(c.c_str(), 0, v.Put(), nullptr, nullptr);
                if (os && first && v.Get().vt == VT_BSTR && v.Get().bstrVal) {
                    if (c == L"Caption") osCaption = platform::Narrow(v.Get().bstrVal);
                    if (c == L"Version") osVersion = platform::Narrow(v.Get().bstrVal);
                }
            }
            if (methods) CallMethods(services, obj.Get(), q);
        }
    }

  private:
    IWbemServices* Connect(const std::string& ns) {
        auto it = services_.find(ns);
        if (it != services_.end()) return it->second.Get();
        ComPtr<IWbemServices> s;
        Bstr path(ns);
        if (FAILED(locator_->ConnectServer(path.Get(), nullptr, nullptr, nullptr, 0, nullptr,
                                           nullptr, s.Put())) ||
            !s)
            return nullptr;
        ::CoSetProxyBlanket(s.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                            RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                            EOAC_NONE);
        return services_.emplace(ns, std::move(s)).first->second.Get();
    }

    static void CallMethods(IWbemServices* services, IWbemClassObject* obj,
                            const windata::WMIQuery& q) {
        Variant path;
        if (FAILED(obj->Get(L"__PATH", 0, path.Put(), nullptr, nullptr)) ||
            path.Get().vt != VT_BSTR)
            return;
        for (const auto& m : q.Methods) {
            Bstr name(m.MethodName);
            ComPtr<IWbemClassObject> out;
            services->ExecMethod(path.Get().bstrVal, name.Get(), 0, nullptr, nullptr, out.Put(),
                                 nullptr);
        }
    }

    platform::ComApartment apartment_;
    ComPtr<IWbemLocator> locator_;
    std::map<std::string, ComPtr<IWbemServices>> services_;
};

// ---- registry

HKEY HiveKey(connectors::RegistryHive hive) {
    switch (hive) {
        case connectors::RegistryHive::Users:
            return HKEY_USERS;
        case connectors::RegistryHive::ClassesRoot:
            return HKEY_CLASSES_ROOT;
        case connectors::RegistryHive::CurrentUser:
            return HKEY_CURRENT_USER;
        case connectors::RegistryHive::CurrentConfig:
            return HKEY_CURRENT_CONFIG;
        case connectors::RegistryHive::LocalMachine:
            break;
    }
    return HKEY_LOCAL_MACHINE;
}

// The sub-keys of an open key with their values, and deeper while depth > 0.
void Below(const platform::RegistryKey& key, int depth, std::vector<std::string>* names) {
    auto subs = key.SubKeyNames();
    if (!subs.ok()) return;
    for (const auto& name : subs.value()) {
        if (names) names->push_back(name);
        REGSAM access = KEY_QUERY_VALUE | (depth > 0 ? KEY_ENUMERATE_SUB_KEYS : 0);
        auto sub = platform::RegistryKey::Open(key.Get(), name, access);
        if (!sub.ok()) continue;
        if (!sub->Values().ok()) continue;
        if (depth > 0) {
            ++reads;
            Below(sub.value(), depth - 1, nullptr);
        }
    }
}

// One key tree; names receives the key's sub-key names.
bool KeyTree(const std::string& path, int depth, std::vector<std::string>* names = nullptr) {
    ++reads;
    auto where = connectors::ParseRegistryPath(path);
    auto key = platform::RegistryKey::Open(HiveKey(where.hive), where.subPath,
                                           KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS);
    if (!key.ok()) return false;
    (void)key->Values();  // read for the figures only
    Below(key.value(), depth, names);
    return true;
}

bool Views(const std::string& path, int depth, std::vector<std::string>* names = nullptr) {
    if (path.find(connectors::kRegistryViewMarker) == std::string::npos)
        return KeyTree(path, depth, names);
    bool native = KeyTree(connectors::RegistryPathInView(path, false), depth);
    bool wow = KeyTree(connectors::RegistryPathInView(path, true), depth);
    return native || wow;
}

void ReadRegistry(const windata::RegistryRequest& r) {
    const std::string& path = r.Command;
    const auto wild = connectors::kRegistryWildcard;
    size_t at = path.find(wild);
    if (at == std::string::npos || path.find(wild, at + wild.size()) != std::string::npos) {
        Views(path, r.Depth);
        return;
    }
    const std::string before = path.substr(0, at), after = path.substr(at + wild.size());
    std::vector<std::string> subs;
    if (!Views(before, 0, &subs)) return;
    for (const auto& s : subs) Views(before + s + "\\" + after, r.Depth);
}

// ---- commands

void RunCommand(const windata::WinExec& e) {
    ++reads;
    bool empty = e.Command.empty();
    for (const auto& a : e.Args) empty = empty && a.text().empty();
    if (empty) return;
    auto launch = connectors::PrepareExec(e);
    if (!launch.ok()) return;
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    if (!::CreatePipe(&r, &w, &sa, 0)) return;
    platform::UniqueHandle read(r), write(w);
    ::SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = w;
    si.hStdError = w;
    const bool console = ::GetConsoleWindow() != nullptr || ::GetConsoleOutputCP() != 0;
    std::wstring app = platform::Widen(launch->program);
    std::wstring line = platform::Widen(launch->commandLine);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, TRUE,
                          console ? 0 : CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        return;
    platform::UniqueHandle process(pi.hProcess), thread(pi.hThread);
    write.Reset();
    std::string out;
    char buf[65536];
    DWORD got = 0;
    while (::ReadFile(r, buf, sizeof(buf), &got, nullptr) && got > 0) out.append(buf, got);
    ::WaitForSingleObject(pi.hProcess, INFINITE);
}

void Run(const std::vector<windata::Request>& plan, Wmi& wmi) {
    for (const auto& item : plan) {
        ++reads;
        if (auto* q = std::get_if<std::shared_ptr<windata::WMIQuery>>(&item)) {
            wmi.Read(**q);
        } else if (auto* r = std::get_if<std::shared_ptr<windata::RegistryRequest>>(&item)) {
            ReadRegistry(**r);
        } else if (auto* e = std::get_if<std::shared_ptr<windata::WinExec>>(&item)) {
            RunCommand(**e);
        }
    }
}

}  // namespace

int main() {
    settings::Settings s;
    s.Init();
    s.SetOverrideOptions();
    Wmi wmi;
    Run(windows::BaseRequests(s), wmi);
    // The local connector resolves no security identifiers itself.
    Run(windows::DetailRequests(s, false), wmi);
    // The Hyper-V collector asks for the host's virtual machines outside the
    // plan, the rest of its queries only when that one answers; the floor
    // makes the first read, all there is on a host without Hyper-V (as under
    // Wine). The namespace: "virtualization\v2" for a 2012 or 2016 caption or
    // a major version above 8, else "virtualization" (Windows 7 is 6.1).
    const size_t dot = osVersion.find('.');
    const int major = std::atoi(osVersion.substr(0, dot).c_str());
    const bool v2 = osCaption.find("2012") != std::string::npos ||
                    osCaption.find("2016") != std::string::npos || major > 8;
    windata::WMIQuery guests;
    guests.Key = guests.Table = "Msvm_ComputerSystem";
    guests.Columns = {"Caption", "Name", "ElementName", "EnabledState", "EnhancedSessionModeState"};
    guests.Namespace = v2 ? "virtualization\\v2" : "virtualization";
    wmi.Read(guests);
    std::printf("reads: %lld\n", reads);
    return 0;
}
