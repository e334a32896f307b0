// Installed software: Internet Explorer, the .NET Framework versions, the
// uninstall entries of the machine and of every user hive, the SQL Server
// completion and the hotfixes.
#include <optional>

#include "pkg/agent-types/modules/windows/row_text.h"
#include "pkg/agent-types/modules/windows/windows_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/types/time.h"
#include "pkg/agent-types/utils/datetime.h"
#include "pkg/agent-types/utils/regex.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::windows {

namespace {

using types::DiscoveryScoreStatus;
using windata::NetRegistryData;
using Values = std::map<std::string, std::string>;

// Returns the text after the last backslash, so "A\B\C" gives "C"; a name without a backslash is
// returned whole.
std::string LastPart(const std::string& name) {
    size_t at = name.rfind('\\');
    return at == std::string::npos ? name : name.substr(at + 1);
}

// A linear scan that compares ignoring letter case; an empty list never matches.
bool InListFold(const std::string& name, const std::vector<std::string>& list) {
    for (const std::string& item : list) {
        if (utils::EqualFold(name, item)) return true;
    }
    return false;
}

// With no property list every value is copied. With a list, only values whose names match an entry
// ignoring case are kept, so an empty list yields an empty map, which AddApp then drops.
Values Filtered(const windata::RegistryValues& values, const std::vector<std::string>* properties) {
    if (!properties) return Values(values.begin(), values.end());
    Values out;
    for (const auto& [name, text] : values) {
        if (InListFold(name, *properties)) out.emplace(name, text);
    }
    return out;
}

// An application without values is not listed. Map emplace keeps the first entry of a name, so a
// later key of the same name adds nothing.
void AddApp(const std::string& name, Values values, windowsModule::AppList& out) {
    if (values.empty()) return;
    out.emplace(name, std::move(values));
}

// Blank text and text that WindowsDateTime cannot read both give no date rather than a zero time.
std::optional<types::JSONTime> ReadDate(const std::string& text) {
    std::string t = utils::TrimSpace(text);
    if (t.empty()) return std::nullopt;
    auto when = utils::WindowsDateTime(t);
    if (!when) return std::nullopt;
    return types::JSONTime(
        types::Time::FromUnix(when->unixSeconds, when->nanosecond, when->offsetSeconds));
}

// .NET 4.5 and later: the "Release" value of the "Full" key.
std::string dotNetFourPlusCheck(const NetRegistryData& key) {
    // Only the "Full" sub-key carries the Release number this table reads; any other key gives an
    // empty version.
    if (key.Name != "Full") return std::string();
    const std::string& text = Col(key.Properties, "Release");
    // Text that does not parse gives empty. A negative number parses but falls below every
    // threshold, so it also gives empty.
    std::optional<int64_t> release =
        unicode::ParseInteger<int64_t>(text, {.sign = unicode::Sign::Minus});
    if (!release) return {};
    // The thresholds must stay in descending order because the loop returns the first one the
    // release reaches. For example, 461814 gives "4.7.2" (at least 461808 but under 528040), and
    // anything under 378389 gives empty.
    static const std::pair<int64_t, const char*> kReleases[] = {
        {528040, "4.8 or later"}, {461808, "4.7.2"}, {461308, "4.7.1"}, {460798, "4.7"},
        {394802, "4.6.2"},        {394254, "4.6.1"}, {393295, "4.6"},   {379893, "4.5.2"},
        {378675, "4.5.1"},        {378389, "4.5"},
    };
    for (const auto& [least, version] : kReleases) {
        if (*release >= least) return version;
    }
    return std::string();
}

// The versions before 4: "Version" and "SP" of the key or of its sub-keys.
std::string dotNetPreFour(const NetRegistryData& key) {
    std::string version = Col(key.Properties, "Version");
    std::string sp = Col(key.Properties, "SP");
    // Sub-keys are read only when the key has no Version value at all. Each child overwrites
    // version in turn, so the last child's Version stands. SP keeps the last non-empty child
    // value, or else the key's own.
    if (!key.Properties.count("Version")) {
        for (const NetRegistryData& child : key.Children) {
            version = Col(child.Properties, "Version");
            const std::string& childSp = Col(child.Properties, "SP");
            if (!childSp.empty()) sp = childSp;
        }
    }
    // For example, Version "2.0.50727.4927" with SP "2" gives "2.0.50727.4927 SP2"; with no SP the
    // bare version is returned.
    if (!version.empty() && !sp.empty()) return version + " SP" + sp;
    return version;
}

// Gives none when the key lacks PSParentPath, otherwise the last element of that path. This lets a
// child key such as "Full" be reported under its parent's name.
std::optional<std::string> dotNetParentName(const NetRegistryData& key) {
    if (!Has(key.Properties, "PSParentPath")) return std::nullopt;
    return LastPart(Col(key.Properties, "PSParentPath"));
}

// For "v4" with parent set, the key is itself a child of v4 and is checked directly. Otherwise the
// first child that yields a 4.5-or-later version wins. Any other name uses the pre-4 reading.
std::string dotNetVersion(const NetRegistryData& key, const std::string& name, bool parent) {
    if (name == "v4") {
        if (parent) return dotNetFourPlusCheck(key);
        for (const NetRegistryData& child : key.Children) {
            std::string v = dotNetFourPlusCheck(child);
            if (!v.empty()) return v;
        }
        return std::string();
    }
    return dotNetPreFour(key);
}

types::SoftwareData MicrosoftRecord(std::string package, std::string version,
                                    const settings::Settings* s) {
    types::SoftwareData d;
    d.Package = std::move(package);
    d.Version = std::move(version);
    d.Vendor = "Microsoft";
    d.Settings = s;
    return d;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The values of an uninstall entry that its record reads.
constexpr const char* kKnown[] = {
    "InstallLocation", "DisplayName", "ProductName",  "DisplayVersion",    "Version",
    "Publisher",       "InstallDate", "VersionMajor", "ParentDisplayName",
};

// An uninstall entry with any value takes its name in the list (the first
// entry of a name wins); only the values its record reads are kept, moved out
// of the tree (which is freed right after), since the list of a large machine
// holds thousands of entries at once.
void AddUninstallEntry(const std::string& name, windata::RegistryValues& values,
                       windowsModule::AppList& out) {
    // An entry without values is dropped before anything is moved.
    if (values.empty()) return;
    Values known;
    for (const char* n : kKnown) {
        // Only kKnown names that are present are moved out of the tree. The tree's strings are
        // left moved-from, so these values must not be read from the tree afterwards.
        if (auto it = values.find(n); it != values.end()) known.emplace(n, std::move(it->second));
    }
    // The key's block goes now, so the list's new entries can take its place.
    values = windata::RegistryValues();
    out.emplace(name, std::move(known));
}

// The entries of one view's uninstall key: the key itself, then its sub-keys.
void AddUninstallEntries(NetRegistryData& node, windowsModule::AppList& out) {
    // The view key is named by the last element of its name; its sub-keys are named exactly as
    // given.
    AddUninstallEntry(LastPart(node.Name), node.Properties, out);
    for (NetRegistryData& child : node.Children) {
        AddUninstallEntry(child.Name, child.Properties, out);
    }
}

// One record of an uninstall entry, or none when it carries nothing known.
std::optional<types::SoftwareData> UninstallRecord(const std::string& key, const Values& v,
                                                   const settings::Settings* s, Pairs& pairs) {
    bool known = false;
    // An entry counts as known when any kKnown value is non-blank; an entry whose values are all
    // blank gives no record.
    for (const char* name : kKnown) known = known || !utils::IsBlank(Col(v, name));
    if (!known) return std::nullopt;

    types::SoftwareData d;
    d.Settings = s;
    // The package name falls back from DisplayName to ProductName and then to the key name; if all
    // are blank there is no record.
    d.Package = utils::TrimSpace(Col(v, "DisplayName"));
    if (d.Package.empty()) d.Package = utils::TrimSpace(Col(v, "ProductName"));
    if (d.Package.empty()) d.Package = utils::TrimSpace(key);
    if (d.Package.empty()) return std::nullopt;
    d.InstallLocation = utils::ToLower(utils::TrimSpace(Col(v, "InstallLocation")));
    // The version falls back from DisplayVersion to Version; the install location is stored
    // lower-cased.
    d.Version = utils::TrimSpace(Col(v, "DisplayVersion"));
    if (d.Version.empty()) d.Version = utils::TrimSpace(Col(v, "Version"));
    d.Vendor = utils::TrimSpace(Col(v, "Publisher"));
    d.MajorVersion = utils::TrimSpace(Col(v, "VersionMajor"));
    d.Date = ReadDate(Col(v, "InstallDate"));
    std::string parent = utils::TrimSpace(Col(v, "ParentDisplayName"));
    // For example, an entry with ParentDisplayName "Suite X" adds the pair ("Suite X", its
    // package). CompleteByPairs later uses that pair to fill the parent record's empty fields from
    // this one.
    if (!parent.empty()) pairs.emplace_back(parent, d.Package);
    return d;
}

// One hotfix's record, or none when the row names no hotfix.
std::optional<types::SoftwareData> HotfixRecord(const windata::WMIRow& row,
                                                const settings::Settings* s) {
    const std::string& name = Col(row, "Name");
    const std::string& id = Col(row, "HotFixID");
    // A row with neither Name nor HotFixID gives no record.
    if (name.empty() && id.empty()) return std::nullopt;
    types::SoftwareData d;
    d.Settings = s;
    // Package is the Name when present, otherwise the id. Version is always the id. MajorVersion
    // prefers Caption and falls back to the id.
    d.Package = name.empty() ? id : name;
    d.Version = id;
    d.MajorVersion = Col(row, "Caption");
    if (d.MajorVersion.empty()) d.MajorVersion = id;
    // InstallDate is read first, with InstalledOn as the fallback; an unreadable text gives no
    // date.
    std::string date = Col(row, "InstallDate");
    if (date.empty()) date = Col(row, "InstalledOn");
    d.Date = ReadDate(date);
    d.Category = "MicrosoftHotFix";
    d.Vendor = "Microsoft";
    return d;
}

// For every pair, each record with the parent's name takes only its still-empty fields from each
// record with the child's name, so the first matching child fills them. The date is replaced only
// when the parent has a date whose value is zero, not when it has none. The cost grows with the
// number of pairs times the list size squared.
void CompleteByPairs(std::vector<types::SoftwareData>& list, const Pairs& pairs) {
    for (const auto& [parentName, childName] : pairs) {
        for (types::SoftwareData& parent : list) {
            if (parent.Package != parentName) continue;
            for (const types::SoftwareData& child : list) {
                if (child.Package != childName) continue;
                if (parent.Version.empty()) parent.Version = child.Version;
                if (parent.Vendor.empty()) parent.Vendor = child.Vendor;
                if (parent.MajorVersion.empty()) parent.MajorVersion = child.MajorVersion;
                if (parent.Date && parent.Date->Value.IsZero()) parent.Date = child.Date;
            }
        }
    }
}

}  // namespace

void windowsModule::appListFromTree(const NetRegistryData& node,
                                    const std::vector<std::string>* names,
                                    const std::vector<std::string>* properties, AppList& out) {
    // Without a name filter the node itself is listed under the last element of its name; with a
    // filter it is not.
    if (!names) AddApp(LastPart(node.Name), Filtered(node.Properties, properties), out);
    for (const NetRegistryData& child : node.Children) {
        // A non-null but empty names list admits every child, like null, but the node itself is
        // still left out.
        if (names && !names->empty() && !utils::InSlice(child.Name, *names)) continue;
        AddApp(child.Name, Filtered(child.Properties, properties), out);
    }
}

std::pair<windowsModule::AppList, DiscoveryScoreStatus> windowsModule::getAppListFromUninstall(
    bool keep, const std::string& path, const std::vector<std::string>* names,
    const std::vector<std::string>& properties) {
    AppList apps;
    windata::RegistryRequest req;
    req.Command = path;
    req.Depth = 0;
    req.Properties = properties;
    DiscoveryScoreStatus st =
        Connector->GetRegistryData(req, keep, [&](const NetRegistryData& root) {
            for (const NetRegistryData& child : root.Children) {
                appListFromTree(child, names, &properties, apps);
            }
            return DiscoveryScoreStatus(types::DiscoveryScoreOK);
        });
    return {std::move(apps), st};
}

std::pair<std::string, DiscoveryScoreStatus> windowsModule::getAppListFromInternetExplorer() {
    using Out = std::pair<std::string, DiscoveryScoreStatus>;
    return Guarded(Out{std::string(), types::DiscoveryScoreFailed}, [this] {
        Out out{std::string(), types::DiscoveryScoreFailed};
        out.second = Connector->CachedRegistryData(
            "InternetExplorer", false, [&](const NetRegistryData& tree) {
                // The first child with any version value wins, with the names tried in the order
                // below. If no child has one, the status is Partial and the text stays empty.
                for (const NetRegistryData& child : tree.Children) {
                    for (const char* name :
                         {"svcVersion", "svcUpdateVersion", "Version", "W2kVersion"}) {
                        const std::string& v = Col(child.Properties, name);
                        if (!v.empty()) {
                            out.first = v;
                            return DiscoveryScoreStatus(types::DiscoveryScoreOK);
                        }
                    }
                }
                return DiscoveryScoreStatus(types::DiscoveryScorePartial);
            });
        return out;
    });
}

std::pair<std::map<std::string, std::string>, DiscoveryScoreStatus>
windowsModule::getAppListFromDotNetFramework() {
    using Out = std::pair<std::map<std::string, std::string>, DiscoveryScoreStatus>;
    return Guarded(Out{{}, types::DiscoveryScoreFailed}, [this] {
        Out out{{}, types::DiscoveryScoreFailed};
        out.second = Connector->CachedRegistryData(
            "DotNetFramework", false, [&](const NetRegistryData& tree) {
                // Stays Partial unless at least one version is found.
                DiscoveryScoreStatus st = types::DiscoveryScorePartial;
                for (const NetRegistryData& view : tree.Children) {
                    for (const NetRegistryData& key : view.Children) {
                        // For example, key "Full" under a parent path ending in "\v4" is skipped
                        // under its own name, which lacks the "v" prefix, but is read as "v4" with
                        // the parent flag set.
                        std::vector<std::pair<std::string, bool>> tries = {{key.Name, false}};
                        if (auto parent = dotNetParentName(key)) tries.emplace_back(*parent, true);
                        for (const auto& [name, parent] : tries) {
                            if (!utils::HasPrefix(name, "v")) continue;
                            std::string version = dotNetVersion(key, name, parent);
                            if (version.empty()) continue;
                            // A later view or key with the same name overwrites the version found
                            // earlier.
                            out.first[name] = version;
                            st = types::DiscoveryScoreOK;
                        }
                    }
                }
                return st;
            });
        return out;
    });
}

windowsModule::AppList windowsModule::getAppListFromCurrentVersionUninstall() {
    return Guarded(AppList{}, [this] {
        AppList apps;
        // The list is the trees' only reader: each is taken from the batch
        // and freed once its entries are listed.
        DiscoveryScoreStatus machine = Connector->TakeCachedRegistryData(
            "CurrentVersionUninstall", false, [&](NetRegistryData& tree) {
                // A tree with no views, or with more than two, is scored Failed and adds nothing.
                if (tree.Children.empty() || tree.Children.size() > 2)
                    return DiscoveryScoreStatus(types::DiscoveryScoreFailed);
                for (NetRegistryData& view : tree.Children) AddUninstallEntries(view, apps);
                return DiscoveryScoreStatus(types::DiscoveryScoreOK);
            });
        DiscoveryScoreStatus users = Connector->TakeCachedRegistryData(
            "UserCurrentVersionUninstall", false, [&](NetRegistryData& tree) {
                if (tree.Children.empty() || tree.Children.size() > 2)
                    return DiscoveryScoreStatus(types::DiscoveryScoreFailed);
                // The user tree is nested one level deeper: views, then hives, then each hive's
                // uninstall keys. Each key is added itself along with its sub-keys.
                for (NetRegistryData& view : tree.Children) {
                    for (NetRegistryData& hive : view.Children) {
                        for (NetRegistryData& entry : hive.Children) {
                            AddUninstallEntries(entry, apps);
                        }
                    }
                }
                return DiscoveryScoreStatus(types::DiscoveryScoreOK);
            });
        // Both reads are scored under the software list key.
        AddScore(false, machine, {types::ScoreKeySoftwareList});
        AddScore(false, users, {types::ScoreKeySoftwareList});
        return apps;
    });
}

std::vector<types::SoftwareData> windowsModule::enhanceSqlServerSoftware(
    std::vector<types::SoftwareData> list) {
    auto products = softwareSqlServerProducts();
    // With no products the list is returned unchanged.
    if (products.empty()) return list;
    // Compiled once. It captures the four-digit year after the product prefix, so "Microsoft SQL
    // Server 2019 (64-bit)" gives "2019".
    static const utils::Regex kYear =
        utils::Regex::MustCompile(R"(Microsoft SQL Server (\d{4})\b)");
    for (types::SoftwareData& d : list) {
        auto m = kYear.Find(d.Package);
        if (!m) continue;
        std::string year = m->Str(1);
        // Every product of that year may fill fields that are still empty, so the first matching
        // product's values stand; null entries are skipped. Setting the edition also sets
        // AddSoftwareDetails.
        for (const auto& product : products) {
            if (!product || product->VersionYear != year) continue;
            if (d.Edition.empty()) {
                d.Edition = product->Edition;
                d.AddSoftwareDetails = true;
            }
            if (d.InstallLocation.empty()) d.InstallLocation = product->InstallPath;
            if (d.Version.empty()) d.Version = product->Version;
        }
    }
    return list;
}

std::vector<types::SoftwareData> windowsModule::hotfixRecords(DiscoveryScoreStatus& status) {
    std::vector<types::SoftwareData> out;
    status = Connector->CachedWMIData("Win32_QuickFixEngineering", false,
                                      [&](const windata::WMIRows& rows) {
                                          out.reserve(rows.size());
                                          for (const windata::WMIRow& row : rows) {
                                              if (auto d = HotfixRecord(row, Settings))
                                                  out.push_back(std::move(*d));
                                          }
                                          return DiscoveryScoreStatus(types::DiscoveryScoreOK);
                                      });
    // The cached rows are released right after the read, whatever its status.
    Connector->ReleaseCached("Win32_QuickFixEngineering");
    return out;
}

std::vector<types::SoftwareData> windowsModule::CollectSoftware() {
    return Guarded(std::vector<types::SoftwareData>{}, [this] {
        std::vector<types::SoftwareData> list;
        const auto key = std::vector<types::DiscoveryQualityField>{types::ScoreKeySoftwareList};

        // Internet Explorer is added first, then .NET, each scored under the software list key.
        auto [ie, ieStatus] = getAppListFromInternetExplorer();
        if (!ie.empty()) list.push_back(MicrosoftRecord("Internet Explorer", ie, Settings));
        AddScore(false, ieStatus, key);

        auto [dotNet, dotNetStatus] = getAppListFromDotNetFramework();
        for (const auto& [name, version] : dotNet) {
            list.push_back(MicrosoftRecord(".Net Framework " + name, version, Settings));
        }
        AddScore(false, dotNetStatus, key);

        // Each entry of the list is freed once its record is made; the
        // records, hotfixes last, are placed at once, not moved each time the
        // list grows.
        Pairs pairs;
        AppList uninstall = getAppListFromCurrentVersionUninstall();
        DiscoveryScoreStatus hotfixes;
        // The hotfix records are read before the reservation, so one reserve covers uninstall and
        // hotfix records together.
        std::vector<types::SoftwareData> hotfixList = hotfixRecords(hotfixes);
        list.reserve(list.size() + uninstall.size() + hotfixList.size());
        // erase returns the next iterator, so each uninstall entry is freed as soon as its record
        // is made.
        for (auto it = uninstall.begin(); it != uninstall.end(); it = uninstall.erase(it)) {
            if (auto d = UninstallRecord(it->first, it->second, Settings, pairs)) {
                list.push_back(std::move(*d));
            }
        }

        // SQL Server enrichment runs before the hotfixes are appended, so it matches only the
        // Internet Explorer, .NET and uninstall records.
        list = enhanceSqlServerSoftware(std::move(list));

        // Each hotfix completes the records of its own name.
        for (types::SoftwareData& d : hotfixList) {
            // A self-pair lets records of the hotfix's name fill one another's empty fields.
            pairs.emplace_back(d.Package, d.Package);
            list.push_back(std::move(d));
        }
        AddScore(false, hotfixes, key);

        // Completion runs over the whole list, hotfixes included, using both the uninstall parent
        // pairs and the hotfix self-pairs.
        CompleteByPairs(list, pairs);
        // Intended: the hotfix status is merged a second time after the pair completion.
        AddScore(false, hotfixes, key);
        return list;
    });
}

}  // namespace quillet::windows
