// The ignore filters applied to a payload before delivery: software by
// pattern and exact name (with de-duplication of one name and version),
// services by name and command arguments, captured configuration files.
#include <exception>
#include <string>
#include <vector>

#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/types/payload.h"
#include "pkg/agent-types/utils/regex.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/nvxlogger/output.h"

namespace quillet::types {
namespace {

// The form compared on both sides: VerifyIgnored applies it to each list entry and its callers
// apply it to the value, so " Foo " matches "foo".
std::string Key(const std::string& text) {
    return utils::ToLower(utils::TrimSpace(text));
}

bool HasDate(const SoftwareData& s) {
    return s.Date.has_value();
}

// Keeps the elements for which keep answers true, in order.
template <class T, class Keep>
void KeepIf(std::vector<T>& list, Keep keep) {
    std::vector<T> kept;
    kept.reserve(list.size());
    for (T& item : list) {
        if (keep(item)) kept.push_back(std::move(item));
    }
    list = std::move(kept);
}

// Services held by reference: an empty slot is left as it is.
template <class Keep>
void KeepServices(std::vector<std::shared_ptr<ServiceData>>& list, Keep keep) {
    KeepIf(list, [&](const std::shared_ptr<ServiceData>& s) { return !s || keep(*s); });
}

}  // namespace

bool Payload::VerifyIgnored(const std::vector<std::string>& values,
                            const std::vector<std::string>& list) {
    // An empty value list matches nothing, and so does an empty list; the first entry equal to any
    // value ends the search.
    if (values.empty()) return false;
    for (const std::string& entry : list) {
        const std::string key = Key(entry);
        for (const std::string& value : values) {
            if (key == value) return true;
        }
    }
    return false;
}

// Answers whether the service is kept. On Windows the display name is checked against names and
// the service name against cmdArgs; elsewhere the service name is checked against names and the
// command name against cmdArgs, and a service with no command name cannot be dropped by cmdArgs.
bool Payload::ClearServiceData(const ServiceData& service, const std::vector<std::string>& names,
                               const std::vector<std::string>& cmdArgs, bool windows) {
    if (windows) {
        return !VerifyIgnored({Key(service.DisplayName)}, names) &&
               !VerifyIgnored({Key(service.ServiceName)}, cmdArgs);
    }
    if (VerifyIgnored({Key(service.ServiceName)}, names)) return false;
    return service.CommandName.empty() || !VerifyIgnored({Key(service.CommandName)}, cmdArgs);
}

bool Payload::ClearDbServiceData(const DbServiceData& service,
                                 const std::vector<std::string>& names,
                                 const std::vector<std::string>& cmdArgs) {
    return !VerifyIgnored({Key(service.DisplayName)}, names) &&
           !VerifyIgnored({Key(service.Name)}, cmdArgs);
}

void Payload::ClearServices(const std::vector<std::string>& names,
                            const std::vector<std::string>& cmdArgs,
                            const settings::Settings& settings) {
    // Whether the platform text contains "windows" chooses which service fields ClearServiceData
    // compares.
    const bool windows = utils::InStringIC(settings.VServerTask.Platform, "windows");
    auto keep = [&](const ServiceData& s) { return ClearServiceData(s, names, cmdArgs, windows); };

    KeepIf(Services, keep);
    KeepIf(ServicePorts, [&](const ServicePortsData& p) {
        return !VerifyIgnored({Key(p.ServiceDisplayName)}, names) &&
               !VerifyIgnored({Key(p.ServiceName)}, cmdArgs);
    });
    // Database services are handled two ways: AllServices entries are removed like other services,
    // while Services entries stay and only have Ignored set.
    for (const std::shared_ptr<DataBaseData>& db : AppDatabase) {
        if (!db) continue;
        KeepServices(db->AllServices, keep);
        for (const std::shared_ptr<DbServiceData>& s : db->Services) {
            if (s) s->Ignored = !ClearDbServiceData(*s, names, cmdArgs);
        }
    }
    for (GenericApplicationData& app : AppGeneric) KeepServices(app.Services, keep);
    for (WebServerData& web : AppWebServer) KeepServices(web.Services, keep);
}

void Payload::ClearSoftware(const std::vector<std::string>& patterns,
                            const std::vector<std::string>& names) {
    std::vector<utils::Regex> compiled;
    compiled.reserve(patterns.size());
    for (const std::string& pattern : patterns) {
        result::Result<utils::Regex> re = utils::Regex::Compile(pattern);
        // A pattern that fails to compile is reported and skipped; the remaining patterns and the
        // exact names still apply.
        if (!re.ok()) {
            // Diagnostics stay off standard output, which carries the report.
            nvxlogger::WriteStderr("Pattern error:  " + re.error().Text() + "\n");
            continue;
        }
        compiled.push_back(std::move(re).value());
    }

    std::vector<SoftwareData> kept;
    kept.reserve(Software.size());
    for (SoftwareData& record : Software) {
        // A record is ignored when its package equals a listed name or any compiled pattern
        // matches it.
        bool ignored = utils::InSlice(record.Package, names);
        for (size_t i = 0; !ignored && i < compiled.size(); ++i) {
            ignored = compiled[i].MatchString(record.Package);
        }
        if (ignored) continue;

        bool drop = false;
        // De-duplication against kept records with the same package and version: if both have
        // dates and the new one is as late or later, the old one is erased and the new one
        // appended at the end, so order can change. Otherwise, including when either date is
        // missing, the new record is dropped. For Unix times 100 then 500 the 500 record survives;
        // with equal times the later record does.
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            if (it->Package != record.Package || it->Version != record.Version) continue;
            if (HasDate(*it) && HasDate(record) &&
                record.Date->Value.Unix() >= it->Date->Value.Unix()) {
                kept.erase(it);  // the later-installed record replaces it
            } else {
                drop = true;
            }
            break;
        }
        if (!drop) kept.push_back(std::move(record));
    }
    Software = std::move(kept);
}

void Payload::ClearAppConfigs(const settings::Settings& settings) {
    try {
        const bool keepHosts = settings.DiscoveryOptions.CaptureHostFiles;
        for (GenericApplicationData& app : AppGeneric) {
            // Applications whose name contains "Hosts File" keep their configuration only when
            // host files are captured; every other application is cleared.
            if (keepHosts && app.Name.find("Hosts File") != std::string::npos) continue;
            app.ClearConfigs();
        }
        for (const std::shared_ptr<DataBaseData>& db : AppDatabase) {
            if (db) db->ClearConfigs();
        }
        for (WebServerData& web : AppWebServer) web.ClearConfigs();
    } catch (...) {
        if (settings.Logger)
            (void)settings.Logger->HandlePanic(std::current_exception());  // logged; goes on
    }
}

}  // namespace quillet::types
