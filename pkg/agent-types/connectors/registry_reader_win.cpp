// The registry reader of the local connector: key trees to a depth, the view
// marker that reads a path in both views, and the wildcard that repeats a
// read under every sub-key of a key (every user hive under HKU).
#include <windows.h>

#include <exception>
#include <string_view>

#include "pkg/agent-types/connectors/local_machine.h"
#include "pkg/agent-types/connectors/registry_path.h"
#include "pkg/agent-types/connectors/wmi_connector.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/platform/registry_win.h"
#include "pkg/platform/utf16.h"

namespace quillet::connectors {

namespace {

using windata::NetRegistryData;
using TreeResult = result::Result<NetRegistryData>;

HKEY HiveKey(RegistryHive hive) {
    switch (hive) {
        case RegistryHive::Users:
            return HKEY_USERS;
        case RegistryHive::ClassesRoot:
            return HKEY_CLASSES_ROOT;
        case RegistryHive::CurrentUser:
            return HKEY_CURRENT_USER;
        case RegistryHive::CurrentConfig:
            return HKEY_CURRENT_CONFIG;
        case RegistryHive::LocalMachine:
            break;
    }
    return HKEY_LOCAL_MACHINE;
}

bool SameName(const std::string& a, const std::string& b) {
    std::wstring wa = platform::Widen(a), wb = platform::Widen(b);
    return ::CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(),
                                  static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
}

bool Ignored(const std::string& name, const std::vector<std::string>& ignore) {
    for (const auto& i : ignore)
        if (SameName(name, i)) return true;
    return false;
}

// Built at its exact size: a tree of HKLM\SOFTWARE holds thousands of paths
// for the whole run.
std::string JoinPath(const std::string& parent, const std::string& name) {
    if (parent.empty()) return name;
    const bool sep = parent.back() != '\\';
    std::string out;
    out.reserve(parent.size() + (sep ? 1 : 0) + name.size());
    out += parent;
    if (sep) out += '\\';
    out += name;
    return out;
}

// Every value of the key that has a text; the others are left out. The
// values are gathered in the key's order and sorted once.
void ReadValues(const std::vector<platform::NamedRegistryValue>& values, NetRegistryData& node) {
    windata::RegistryValues::Pairs pairs;
    pairs.reserve(values.size());
    for (const auto& v : values) {
        auto text = RegistryValueText(v.value.type, v.value.data);
        if (!text.ok()) continue;
        pairs.emplace_back(v.name, std::move(text).value());
    }
    node.Properties = windata::RegistryValues::FromPairs(std::move(pairs));
}

nvxlogger::Logger LoggerOf(const WMIConnector& c) {
    return c.Settings && c.Settings->Logger ? c.Settings->Logger : c.Logger;
}

class RegistryReader {
  public:
    RegistryReader(LocalMachineOperations& ops, WMIConnector& c) : ops_(ops), c_(c) {}

    // One key tree through the connector's slot (this reader when unbound).
    TreeResult KeyTree(const std::string& path, const std::vector<std::string>& ignore, int depth) {
        if (c_.getRegistryDataImpl) return c_.getRegistryDataImpl(path, ignore, depth);
        return ops_.readRegistryKeyTree(c_, path, ignore, depth);
    }

    result::Error Format(const result::Error& err) {
        if (c_.formatError) return c_.formatError(err);
        return ops_.formatError(err);
    }

    // A path read as it stands; a failure is logged and formatted.
    TreeResult Plain(const std::string& path, const std::vector<std::string>& ignore, int depth) {
        auto tree = KeyTree(path, ignore, depth);
        if (tree.ok()) return tree;
        if (auto log = LoggerOf(c_))
            log->Errorf("RegistryData OpenKey: %s, error: %+v", path, tree.error());
        return {std::move(tree).value(), Format(tree.error())};
    }

    // The view-marker reader: a path with "%s" is read in both views under a
    // "multi" node; it fails only when both views fail.
    TreeResult Views(const std::string& path, const std::vector<std::string>& ignore, int depth) {
        if (path.find(kRegistryViewMarker) == std::string::npos) return Plain(path, ignore, depth);
        auto native = KeyTree(RegistryPathInView(path, false), ignore, depth);
        auto wow = KeyTree(RegistryPathInView(path, true), ignore, depth);
        NetRegistryData multi;
        multi.Name = "multi";
        multi.Children.push_back(std::move(native).value());
        multi.Children.push_back(std::move(wow).value());
        if (native.ok() || wow.ok()) return multi;
        return {std::move(multi),
                result::Error(Format(native.error()).Text() + wow.error().Text())};
    }

    // The wildcard reader of batch items.
    TreeResult Wildcard(const windata::RegistryRequest& req) {
        const std::string& path = req.Command;
        size_t at = path.find(kRegistryWildcard);
        if (at == std::string::npos ||
            path.find(kRegistryWildcard, at + kRegistryWildcard.size()) != std::string::npos)
            return Views(path, req.IgnoreSubtrees, req.Depth);
        const std::string before = path.substr(0, at);
        const std::string after = path.substr(at + kRegistryWildcard.size());
        if (before.find(kRegistryViewMarker) != std::string::npos)
            return Format(result::Error(gofmt::Sprintf(
                "registry path %q: a view marker before the wildcard is not supported", path)));
        auto parent = Views(before, {}, 0);
        if (!parent.ok()) return parent;

        NetRegistryData multi;
        multi.Name = "multi";
        multi.Children.resize(2);
        const bool bothViews = after.find(kRegistryViewMarker) != std::string::npos;
        for (const auto& sub : parent->Children) {
            auto read = Views(before + sub.Name + "\\" + after, req.IgnoreSubtrees, req.Depth);
            if (!read.ok()) continue;
            for (int view = 0; view < 2; ++view) {
                NetRegistryData entry;
                entry.Name = sub.Name;
                entry.Path = sub.Path;
                if (bothViews) {
                    entry.Children = read->Children[static_cast<size_t>(view)].Children;
                } else if (view == 0) {
                    // A path without the marker has only the native view.
                    entry.Children = read->Children;
                } else {
                    continue;
                }
                multi.Children[static_cast<size_t>(view)].Children.push_back(std::move(entry));
            }
        }
        return multi;
    }

    // A fault of a read is its error, never a success without a tree.
    template <class F>
    TreeResult Guard(F&& read) {
        try {
            return read();
        } catch (...) {
            result::Error err;
            if (auto log = LoggerOf(c_)) err = log->HandlePanic(std::current_exception());
            if (!err) err = result::Error("unexpected fault while reading the registry");
            return Format(err);
        }
    }

  private:
    LocalMachineOperations& ops_;
    WMIConnector& c_;
};

}  // namespace

namespace {

// The sub-keys of an open key, with their values and, while depth is above
// 0, their own sub-keys. Each key is opened once, relative to its parent,
// and its values are taken with their data in one enumeration. A sub-key's
// own tree counts as one read, as when it is read by its path.
class KeyWalk {
  public:
    KeyWalk(WMIConnector& c, const std::vector<std::string>& ignore) : c_(c), ignore_(ignore) {}

    // node.Path names key; subPath is its path below the hive (for the log).
    result::Error Children(const platform::RegistryKey& key, const std::string& subPath,
                           NetRegistryData& node, int depth) {
        auto subKeys = key.SubKeyNames();
        if (!subKeys.ok()) {
            if (auto log = LoggerOf(c_))
                log->Errorf("RegistryData SubKeys: %s, error: %+v", subPath, subKeys.error());
            return subKeys.error();
        }
        node.Children.reserve(subKeys->size());
        for (const auto& name : subKeys.value()) {
            if (Ignored(name, ignore_)) continue;
            NetRegistryData child;
            child.Name = name;
            child.Path = JoinPath(node.Path, name);
            // The values need only the right to query them; the deeper tree
            // also lists sub-keys.
            const REGSAM full = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS;
            LONG code = ERROR_SUCCESS;
            auto sub =
                platform::RegistryKey::Open(key.Get(), name, depth > 0 ? full : KEY_QUERY_VALUE,
                                            platform::RegistryView::Native, &code);
            result::Error deeperOpen;
            if (!sub.ok() && depth > 0 && code == ERROR_ACCESS_DENIED) {
                deeperOpen = sub.error();
                sub = platform::RegistryKey::Open(key.Get(), name, KEY_QUERY_VALUE);
            }
            if (!sub.ok()) {
                if (depth == 0) node.Children.push_back(std::move(child));
                continue;
            }
            auto values = sub->Values();
            if (!values.ok()) continue;
            ReadValues(values.value(), child);
            if (depth > 0)
                Deeper(sub.value(), JoinPath(subPath, name), child, depth - 1, deeperOpen);
            node.Children.push_back(std::move(child));
        }
        if (node.Children.size() < node.Children.capacity()) node.Children.shrink_to_fit();
        return {};
    }

  private:
    // The sub-key's own tree: its values are the ones just read.
    void Deeper(const platform::RegistryKey& key, const std::string& subPath,
                NetRegistryData& child, int depth, const result::Error& openError) {
        c_.totalCmds++;
        result::Error err = openError;
        NetRegistryData tree;
        tree.Path = child.Path;
        if (!err) err = Children(key, subPath, tree, depth);
        if (err) {
            if (auto log = LoggerOf(c_))
                log->Errorf("RegistryData OpenKey: %s, error: %+v", child.Path, err);
            return;
        }
        child.Children = std::move(tree.Children);
    }

    WMIConnector& c_;
    const std::vector<std::string>& ignore_;
};

}  // namespace

result::Result<NetRegistryData> LocalMachineOperations::readRegistryKeyTree(
    WMIConnector& c, const std::string& path, const std::vector<std::string>& ignoreSubtrees,
    int depth) {
    c.totalCmds++;
    const RegistryPath where = ParseRegistryPath(path);
    NetRegistryData node;
    node.Name = where.name;
    node.Path = path;
    auto key = platform::RegistryKey::Open(HiveKey(where.hive), where.subPath,
                                           KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS);
    if (!key.ok()) return {std::move(node), key.error()};
    if (auto values = key->Values(); values.ok()) ReadValues(values.value(), node);
    KeyWalk walk(c, ignoreSubtrees);
    if (auto err = walk.Children(key.value(), where.subPath, node, depth))
        return {std::move(node), err};
    return node;
}

result::Result<NetRegistryData> LocalMachineOperations::getRegistryData(
    WMIConnector& c, const windata::RegistryRequest& request) {
    RegistryReader reader(*this, c);
    return reader.Guard(
        [&] { return reader.Views(request.Command, request.IgnoreSubtrees, request.Depth); });
}

result::Result<NetRegistryData> LocalMachineOperations::getRegistryTree(
    WMIConnector& c, const windata::RegistryRequest& request) {
    RegistryReader reader(*this, c);
    return reader.Guard([&] { return reader.Wildcard(request); });
}

}  // namespace quillet::connectors
