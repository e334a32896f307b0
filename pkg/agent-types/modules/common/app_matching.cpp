// The services and processes that belong to an application.
#include <string_view>

#include "pkg/agent-types/modules/common/common_module.h"
#include "pkg/agent-types/utils/convert.h"
#include "pkg/agent-types/utils/strings.h"

namespace quillet::common {

using types::ServiceData;
using ServiceList = std::vector<std::shared_ptr<ServiceData>>;

namespace {

// An empty value on either side counts as agreement, so "" fits "Svc", while "svc" and "other" do
// not fit each other.
bool Compatible(const std::string& a, const std::string& b) {
    return a.empty() || b.empty() || a == b;
}

// Only blanks are filled; a value already present is kept.
void Fill(std::string& mine, const std::string& theirs) {
    if (mine.empty()) mine = theirs;
}

// True when any name is a case-insensitive prefix of a word of a or of b; an empty names list, or
// names that are all empty, give false.
bool AnyName(const std::vector<std::string>& names, const std::string& a, const std::string& b) {
    for (const auto& name : names) {
        if (CommonModule::checkServiceMatch(name, a, true) ||
            CommonModule::checkServiceMatch(name, b, true))
            return true;
    }
    return false;
}

}  // namespace

bool CommonModule::checkServiceMatch(const std::string& pattern, const std::string& text,
                                     bool byWords) {
    // An empty pattern or text never matches, so FindAndMarkServices with an empty path matches by
    // names alone.
    if (pattern.empty() || text.empty()) return false;
    std::string p = utils::ToLower(pattern);
    std::string t = utils::ToLower(text);
    if (!byWords) return utils::HasPrefix(t, p);
    // Word mode: the text is split at blanks, apostrophes, slashes and commas, and some word must
    // start with the pattern. A pattern holding one of these separators, such as "sql server", can
    // therefore never match.
    for (const auto& word : utils::SplitAndTrim(t, " '/,")) {
        if (utils::HasPrefix(word, p)) return true;
    }
    return false;
}

// The list is taken by value and handed back, so callers move it in and reassign. A record merges
// into an entry whose display name, service name, user and PID each agree or are blank (PID 0) on
// one side; otherwise the record's own pointer is appended.
ServiceList CommonModule::combineAddService(ServiceList list,
                                            const std::shared_ptr<ServiceData>& record) {
    if (!record) return list;
    for (auto& entry : list) {
        if (!entry) continue;
        if (!Compatible(entry->DisplayName, record->DisplayName) ||
            !Compatible(entry->ServiceName, record->ServiceName) ||
            !Compatible(entry->User, record->User) ||
            !(entry->PID == 0 || record->PID == 0 || entry->PID == record->PID))
            continue;
        Fill(entry->DisplayName, record->DisplayName);
        Fill(entry->ServiceName, record->ServiceName);
        Fill(entry->User, record->User);
        if (entry->PID == 0) entry->PID = record->PID;
        Fill(entry->CommandName, record->CommandName);
        Fill(entry->Path, record->Path);
        // A state replaces an empty one, or any state but "Running" when the record has one:
        // Stopped then Running gives Running, while Running then Stopped stays Running.
        if (entry->State.empty() || (entry->State != "Running" && !record->State.empty()))
            entry->State = record->State;
        // Only the first compatible entry absorbs the record, even if later entries would fit too.
        return list;
    }
    list.push_back(record);
    return list;
}

std::shared_ptr<ServiceData> CommonModule::GetServiceFromProcess(const std::string& line) {
    // Fields are user, name, PID and then the command; a tab and a run of blanks both separate,
    // and the command's pieces are joined back with single blanks.
    auto pieces = utils::SplitAndTrim(line, " \t");
    if (pieces.size() < 3) return nullptr;
    auto service = std::make_shared<ServiceData>();
    service->User = pieces[0];
    service->DisplayName = pieces[1];
    service->PID = utils::ParseInt64(pieces[2]).value_or(0);
    // With no command, the name also serves as the service name: "root mongod abc" gives
    // ServiceName "mongod".
    if (pieces.size() == 3) {
        service->ServiceName = pieces[1];
    } else {
        std::vector<std::string> rest(pieces.begin() + 3, pieces.end());
        service->ServiceName = utils::Join(rest, " ");
    }
    service->State = "Running";
    return service;
}

// Services, Processes and RawProcesses are searched in that order. A path must prefix a whole
// path, command line or raw line, while names match word by word. Each hit goes through
// combineAddService, so one program found in two sources can end up as one entry.
ServiceList CommonModule::FindAndMarkServices(const std::string& path,
                                              const std::vector<std::string>& names) const {
    std::string lowPath = utils::ToLower(path);
    ServiceList out;
    for (const auto& service : Services) {
        // Each service is copied into a new object before merging, so the results never share the
        // module's own records.
        if (checkServiceMatch(lowPath, service.Path, false) ||
            AnyName(names, service.ServiceName, service.DisplayName))
            out = combineAddService(std::move(out), std::make_shared<ServiceData>(service));
    }
    for (const auto& process : Processes) {
        if (checkServiceMatch(lowPath, process.ExecutablePath, false) ||
            checkServiceMatch(lowPath, process.Cmd, false) ||
            AnyName(names, process.Command, process.Caption))
            out = combineAddService(std::move(out), process.ToService());
    }
    for (const auto& line : RawProcesses) {
        if (checkServiceMatch(lowPath, line, false) || AnyName(names, line, std::string())) {
            if (auto service = GetServiceFromProcess(line))
                out = combineAddService(std::move(out), service);
        }
    }
    return out;
}

// Searches the service name, then the display name, case-sensitively; the first that holds text
// gives that name and the byte offset, and a null service or no hit gives an empty name and -1.
std::pair<std::string, int64_t> CommonModule::GetServiceFromSpecServiceProc(
    const std::shared_ptr<ServiceData>& service, const std::string& text) {
    if (!service) return {std::string(), -1};
    for (const std::string* name : {&service->ServiceName, &service->DisplayName}) {
        if (name->empty()) continue;
        size_t at = name->find(text);
        if (at != std::string::npos) return {*name, static_cast<int64_t>(at)};
    }
    return {std::string(), -1};
}

std::vector<AppProcess> CommonModule::GetServiceFromSpecs(const ServiceList& services,
                                                          const std::string& text) {
    std::vector<AppProcess> out;
    for (const auto& service : services) {
        if (!service) continue;
        if (service->ServiceName.find(text) == std::string::npos &&
            service->DisplayName.find(text) == std::string::npos)
            continue;
        auto [command, index] = GetServiceFromSpecServiceProc(service, text);
        out.push_back(AppProcess{service, command, index});
    }
    return out;
}

std::shared_ptr<ServiceData> CommonModule::GetServiceFromSpec(const ServiceList& services,
                                                              const std::string& text,
                                                              std::string& fullCommand,
                                                              int64_t& specIndex) {
    // The last match wins; with none, fullCommand and specIndex keep whatever the caller put in
    // them.
    auto found = GetServiceFromSpecs(services, text);
    if (found.empty()) return nullptr;
    fullCommand = found.back().fullCommand;
    specIndex = found.back().specIndex;
    return found.back().service;
}

}  // namespace quillet::common
