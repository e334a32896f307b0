// The parts both IIS discoverers use.
#include "pkg/agent-types/modules/windows/iis.h"

#include "pkg/agent-types/utils/secrets.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/json/reader.h"

namespace quillet::windows {

using types::DiscoveryScoreStatus;

namespace {

// A depth of 3 is enough for a list of objects with scalar fields.
constexpr size_t kObjectDepth = 3;
constexpr char kPasswordMask[] = "********";

// One field of a record: where the text goes, or the flag for a boolean.
struct Field {
    // Exactly one of text and flag is expected to be set. When neither is set, the field is
    // skipped.
    const char* name;
    std::string* text = nullptr;
    bool* flag = nullptr;
};

// Fields that are missing or null keep their previous value. The first field of the wrong type
// ends the read with an error, and the fields read before it stay written.
result::Error ReadObject(const json::Value& v, const std::vector<Field>& fields) {
    const json::Value::Map* map = v.AsMap();
    if (!map) return result::Error("not an object");
    for (const Field& f : fields) {
        auto it = map->find(f.name);
        if (it == map->end() || it->second.IsNull()) continue;
        if (f.text) {
            const std::string* s = it->second.AsString();
            if (!s) return result::Error(std::string("field ") + f.name + " is not a text");
            *f.text = *s;
        } else if (f.flag) {
            const bool* b = it->second.AsBool();
            if (!b) return result::Error(std::string("field ") + f.name + " is not a boolean");
            *f.flag = *b;
        }
    }
    return {};
}

// Reads a JSON list whose every element reads as T; bind names the fields of
// one element.
template <class T, class Bind>
result::Result<std::vector<T>> ReadList(std::string_view text, Bind bind) {
    auto v = json::Parse(text, kObjectDepth);
    if (!v.ok()) return v.error();
    // A JSON null reads as an empty list. A single object, not wrapped in a list, is an error.
    if (v.value().IsNull()) return std::vector<T>{};
    const json::Value::List* list = v.value().AsList();
    if (!list) return result::Error("not a list");
    std::vector<T> out;
    for (const json::Value& e : *list) {
        T item;
        // The first element that fails makes the whole list fail.
        if (auto err = ReadObject(e, bind(item))) return err;
        out.push_back(std::move(item));
    }
    return out;
}

template <class T, class Bind>
result::Result<T> ReadOne(std::string_view text, Bind bind) {
    auto v = json::Parse(text, kObjectDepth);
    if (!v.ok()) return v.error();
    T item;
    if (auto err = ReadObject(v.value(), bind(item))) return err;
    return item;
}

}  // namespace

const std::vector<std::string>& IisServiceNames() {
    static const std::vector<std::string> names = {"w3wp",    "aspnet_wp", "inetinfo",
                                                   "iissvcs", "IISADMIN",  "W3SVC"};
    return names;
}

std::vector<std::shared_ptr<types::ServiceData>> IisServices() {
    auto service = [](const char* name, const char* display) {
        // Each call returns new objects, so callers may change them.
        auto s = std::make_shared<types::ServiceData>();
        s->ServiceName = name;
        s->DisplayName = display;
        return s;
    };
    return {service("W3SVC", "World Wide Web Publishing Service"),
            service("IISADMIN", "IIS Admin Service")};
}

// Maps the codes 0 to 3 to logon method names, with the IIS 6 spelling for code 3. Any other value
// is returned unchanged.
std::string IisLogonMethod(const std::string& value, bool iis6) {
    if (value == "0") return "Interactive";
    if (value == "1") return "Batch";
    if (value == "2") return "Network";
    if (value == "3") return iis6 ? "Cleartext" : "ClearText";
    return value;
}

// Example: "Server=db;Password=x;" becomes "Server=db;Password=********;". Each item is copied up
// to its ";", and only the value of a password or pwd key is replaced.
std::string MaskConnectionPassword(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        // One "key=value" item up to its ";" (a quoted value may hold ";").
        size_t eq = text.find('=', i);
        size_t semi = text.find(';', i);
        // An item with no "=" before its ";" is copied unchanged.
        if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
            size_t end = semi == std::string_view::npos ? text.size() : semi + 1;
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        // The key is trimmed and lower-cased, so " PWD =" also counts as a password key.
        std::string key = utils::ToLower(utils::TrimSpace(text.substr(i, eq - i)));
        size_t v = eq + 1;
        while (v < text.size() && (text[v] == ' ' || text[v] == '\t')) ++v;
        // The value ends where the masked copies of captured texts end it
        // (quoted, braced or bare); the item goes on to its ";".
        const size_t end = utils::ConnectionValueEnd(text, v);
        size_t stop = text.find(';', end);
        if (stop == std::string_view::npos) stop = text.size();
        out.append(text.substr(i, eq + 1 - i));
        if (key == "password" || key == "pwd") {
            // Everything from after "=" up to the item's ";" is replaced, including any quotes.
            out += kPasswordMask;
        } else if (end > v + 1 && (text[v] == '"' || text[v] == '\'') &&
                   text.substr(v, end - v).find('=') != std::string_view::npos) {
            // A connection string nested in a quoted value (Entity Framework's
            // provider connection string="...;password=...") has its own
            // password masked.
            const bool closed = end - v >= 2 && text[end - 1] == text[v];
            out.append(text.substr(eq + 1, v + 1 - eq - 1));
            out += MaskConnectionPassword(text.substr(v + 1, end - v - (closed ? 2 : 1)));
            out.append(text.substr(closed ? end - 1 : end, stop - (closed ? end - 1 : end)));
        } else {
            out.append(text.substr(eq + 1, stop - eq - 1));
        }
        // The ";" is added back only where there was one, so a string without a final ";" stays
        // without it.
        if (stop < text.size()) out += ';';
        i = stop + 1;
    }
    return out;
}

std::string WqlKey(std::string_view value) {
    // Puts a backslash before each backslash or double quote. For example, C:\a"b becomes
    // C:\\a\"b.
    std::string out;
    for (char c : value) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

std::pair<std::string, DiscoveryScoreStatus> getAppListFromIIS(windowsModule& m) {
    static const std::vector<std::string> values = {"VersionString", "MajorVersion", "SetupString"};
    // Only the InetStp key is read, with the three values that may hold the version.
    auto [apps, status] =
        m.getAppListFromUninstall(true, R"(HKLM\SOFTWARE\%sMicrosoft\InetStp)", nullptr, values);
    std::string version;
    if (!apps.empty()) {
        const auto& found = apps.begin()->second;
        // VersionString comes first, then MajorVersion, then SetupString; key names are compared
        // without regard to case. An empty value is passed over for the next name.
        for (const auto& name : values) {
            for (const auto& [key, text] : found) {
                if (utils::EqualFold(key, name)) {
                    version = text;
                    break;
                }
            }
            if (!version.empty()) break;
        }
    }
    return {version, status};
}

DiscoveryScoreStatus StoreIisConfig(AppDiscovery& d, types::BaseData& record,
                                    const std::string& name, const std::string& text) {
    // When configs are not being stored, the result reports OK and nothing is read.
    if (!d.StoringConfigs()) return types::DiscoveryScoreOK;
    return d.StoreConfig(record, name, text, true);
}

void getWebConfig(AppDiscovery& d, types::WebVirtualData& virt) {
    if (!d.StoringConfigs()) return;
    // The directory as IIS resolves it: a "%" left in it is refused by the
    // command builder, so the file of such a directory is not read.
    std::string dir = virt.PhysicalPath;
    // ExpandPath is optional. When expansion fails, the raw path is kept.
    if (d.m.ExpandPath) {
        auto expanded = d.m.ExpandPath(dir);
        if (expanded.ok()) dir = expanded.value();
    }
    // The file is read and stored under the name "web.config" on the virtual directory's record.
    d.TypeFile(dir + "\\web.config",
               [&](const std::string& out) { return StoreIisConfig(d, virt, "web.config", out); });
}

result::Result<std::vector<IIsWebServerSetting_ServerBindings>> ReadServerBindings(
    std::string_view text) {
    // A binding field of the wrong type makes the whole list fail, through ReadList.
    return ReadList<IIsWebServerSetting_ServerBindings>(text, [](auto& b) {
        return std::vector<Field>{{"IP", &b.IP}, {"Port", &b.Port}, {"Hostname", &b.Hostname}};
    });
}

result::Result<std::vector<IIsWebServerSetting_SecureBindings>> ReadSecureBindings(
    std::string_view text) {
    return ReadList<IIsWebServerSetting_SecureBindings>(text, [](auto& b) {
        return std::vector<Field>{{"IP", &b.IP}, {"Port", &b.Port}};
    });
}

result::Result<std::vector<BindingInformation>> ReadBindingInformation(std::string_view text) {
    return ReadList<BindingInformation>(text, [](auto& b) {
        return std::vector<Field>{{"BindingInformation", &b.BindingInformation},
                                  {"CertificateStoreName", &b.CertificateStoreName},
                                  {"Host", &b.Host},
                                  {"Protocol", &b.Protocol}};
    });
}

result::Result<ApplicationDefault> ReadApplicationDefault(std::string_view text) {
    // The three boolean fields are bound through flag, so a text value in any of them is an error.
    return ReadOne<ApplicationDefault>(text, [](auto& a) {
        return std::vector<Field>{
            {"ApplicationPool", &a.ApplicationPool},
            {"EnabledProtocols", &a.EnabledProtocols},
            {"Path", &a.Path},
            {"PreloadEnabled", nullptr, &a.PreloadEnabled},
            {"ServiceAutoStartEnabled", nullptr, &a.ServiceAutoStartEnabled},
            {"ServiceAutoStartProvider", nullptr, &a.ServiceAutoStartProvider}};
    });
}

result::Result<ApplicationDefaultAlt> ReadApplicationDefaultAlt(std::string_view text) {
    return ReadOne<ApplicationDefaultAlt>(text, [](auto& a) {
        // Every field here is bound as text, so a boolean value in any of them is an error.
        return std::vector<Field>{{"ApplicationPool", &a.ApplicationPool},
                                  {"EnabledProtocols", &a.EnabledProtocols},
                                  {"Path", &a.Path},
                                  {"PreloadEnabled", &a.PreloadEnabled},
                                  {"ServiceAutoStartEnabled", &a.ServiceAutoStartEnabled},
                                  {"ServiceAutoStartProvider", &a.ServiceAutoStartProvider}};
    });
}

// Unlike ReadList, this never fails. Text that cannot be parsed, or that is not a list, gives an
// empty result.
std::vector<ConnectionString> ReadConnectionStrings(std::string_view text) {
    std::vector<ConnectionString> out;
    auto v = json::Parse(text, kObjectDepth);
    if (!v.ok() || !v.value().AsList()) return out;
    for (const json::Value& e : *v.value().AsList()) {
        ConnectionString c;
        if (ReadObject(e, {{"ConnectionString", &c.ConnectionString},
                           {"Name", &c.Name},
                           {"ProviderName", &c.ProviderName}}))
            break;
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace quillet::windows
