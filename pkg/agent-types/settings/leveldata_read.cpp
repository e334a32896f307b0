/*
 * Turns level-data JSON text into a LevelDataTask. The text is size-checked and parsed with a
 * depth limit, then walked by Reader objects, one per JSON object, each carrying the dotted path
 * to that object. All Readers of one parse share a single error string, and only the first fault
 * is kept there; lists stop reading once a fault is kept, while other reads go on. A key that is
 * absent or null leaves its field as it was, and keys that are not asked for are never looked at.
 */
#include "pkg/agent-types/settings/leveldata_read.h"

#include <limits>
#include <string>

#include "pkg/nvx-shared/json/reader.h"

namespace quillet::settings {

namespace {

// Level data nests five levels deep; anything much deeper is not level data.
constexpr size_t kMaxDepth = 16;

using Map = json::Value::Map;

// Reads the members of one object; the first fault is kept with its path.
class Reader {
  public:
    // The Reader holds a reference to the map, so it must not outlive the parsed value it reads.
    // err must point to a string that outlives every Reader made from this one.
    Reader(const Map& m, std::string path, std::string* err)
        : m_(m), path_(std::move(path)), err_(err) {}

    const json::Value* Find(const char* key) const {
        auto it = m_.find(key);
        // A null value is treated like a missing key, so "ssh_key": null or "level_data": null
        // gives the same result as leaving the key out.
        return it == m_.end() || it->second.IsNull() ? nullptr : &it->second;
    }
    std::string Where(const char* key) const { return path_ + "." + key; }
    void Fail(const std::string& where, const std::string& what) const {
        // Only the first fault is written. A later call from any Reader sharing err_ is dropped,
        // so the reported path is the first bad key in reading order.
        if (err_->empty()) *err_ = where + ": " + what;
    }

    template <class Int>
    void Integer(const char* key, Int& out) const {
        const json::Value* v = Find(key);
        if (!v) return;
        // AsInt yields values that fit int64, and the range is then checked against the target
        // type. For an int field, 4294967296 fits int64 but exceeds the int maximum, so it is out
        // of range.
        if (const int64_t* i = v->AsInt()) {
            if (*i >= std::numeric_limits<Int>::min() && *i <= std::numeric_limits<Int>::max()) {
                out = static_cast<Int>(*i);
                return;
            }
            Fail(Where(key), "the number is out of range");
            return;
        }
        // A value that only AsUint yields, such as 18446744073709551615, is too large for int64
        // and reports out of range. Anything else, such as 1.5 or "3", is not an integer.
        Fail(Where(key), v->AsUint() ? "the number is out of range" : "not an integer");
    }
    void Bool(const char* key, bool& out) const {
        const json::Value* v = Find(key);
        if (!v) return;
        if (const bool* b = v->AsBool()) {
            out = *b;
        } else {
            Fail(Where(key), "not true or false");
        }
    }
    void Text(const char* key, std::string& out) const {
        const json::Value* v = Find(key);
        if (!v) return;
        if (const std::string* s = v->AsString()) {
            out = *s;
        } else {
            Fail(Where(key), "not a text");
        }
    }
    const Map* Object(const char* key) const {
        const json::Value* v = Find(key);
        if (!v) return nullptr;
        if (const Map* m = v->AsMap()) return m;
        Fail(Where(key), "not an object");
        return nullptr;
    }
    // The list under key, each element read by each(element, its path).
    template <class F>
    void List(const char* key, F each) const {
        const json::Value* v = Find(key);
        if (!v) return;
        const json::Value::List* l = v->AsList();
        if (!l) {
            Fail(Where(key), "not a list");
            return;
        }
        // The loop stops as soon as any fault is recorded, including one raised while reading an
        // earlier element, so no element after the fault is read.
        for (size_t i = 0; i < l->size() && err_->empty(); ++i) {
            // Each element path is the list path plus its index, for example "level
            // data.db_unpwd[0]".
            each((*l)[i], Where(key) + "[" + std::to_string(i) + "]");
        }
    }
    // The child shares err_, so a fault deep inside still lands in the one string the caller
    // checks.
    Reader Sub(const Map& m, std::string path) const { return Reader(m, std::move(path), err_); }
    // An element that must be an object, read by read(reader).
    template <class F>
    void Element(const json::Value& v, const std::string& path, F read) const {
        const Map* m = v.AsMap();
        if (!m) {
            Fail(path, "not an object");
            return;
        }
        // The child's path is the element path, so keys inside it read as "...db[1].type".
        read(Reader(*m, path, err_));
    }

  private:
    const Map& m_;
    std::string path_;
    std::string* err_;
};

ConnectionStringData ReadConnection(const Reader& r) {
    ConnectionStringData c;
    r.Text("address", c.Address);
    r.Integer("port", c.Port);
    // Integer accepts 70000 because it fits an int, and this check then refuses it as "not a port
    // number". If Integer already failed on port, Fail keeps that earlier message.
    if (c.Port < 0 || c.Port > 65535) r.Fail(r.Where("port"), "not a port number");
    r.Text("database", c.Database);
    r.Text("instance", c.Instance);
    r.Text("domain", c.Domain);
    r.Bool("cluster", c.Cluster);
    r.Bool("Last", c.Last);
    return c;
}

LevelDataDiscoveryDB ReadDB(const Reader& r) {
    LevelDataDiscoveryDB d;
    r.Integer("type", d.DBType);
    r.Integer("appcomp_id", d.AppCompID);
    r.Integer("instance_id", d.InstanceID);
    r.Integer("device_id", d.DeviceID);
    r.Bool("stop_on_success", d.StopOnSuccess);
    // conn_string_data is a list of groups, and each group is a list of alternative connections.
    // [[{...},{...}],[]] gives two groups: the first holds two connections and the second is
    // empty.
    r.List("conn_string_data", [&](const json::Value& group, const std::string& path) {
        const json::Value::List* l = group.AsList();
        if (!l) {
            r.Fail(path, "not a list");
            return;
        }
        std::vector<ConnectionStringData> alternatives;
        for (size_t i = 0; i < l->size(); ++i) {
            r.Element((*l)[i], path + "[" + std::to_string(i) + "]",
                      [&](const Reader& e) { alternatives.push_back(ReadConnection(e)); });
        }
        // Groups are appended in JSON order, so group indexes match the input positions.
        d.ConnStringData.push_back(std::move(alternatives));
    });
    return d;
}

LevelData ReadLevelData(const Reader& r) {
    LevelData data;
    const Map* state = r.Object("state");
    // Without "state", the default LevelData comes back. Level is read before "discover" is
    // checked, so it is kept when "discover" is missing.
    if (!state) return data;
    const Reader s = r.Sub(*state, r.Where("state"));
    s.Integer("level", data.State.Level);
    const Map* discover = s.Object("discover");
    if (!discover) return data;
    const Reader d = s.Sub(*discover, s.Where("discover"));
    LevelDataDiscovery& out = data.State.Discoveries;
    // Every db element must be an object. In [{}, 5], the 5 fails as "db[1]: not an object".
    d.List("db", [&](const json::Value& v, const std::string& path) {
        d.Element(v, path, [&](const Reader& e) { out.DBs.push_back(ReadDB(e)); });
    });
    d.List("appcomp_cfg", [&](const json::Value& v, const std::string& path) {
        d.Element(v, path, [&](const Reader& e) {
            LevelDataDiscoveryAppCompCfg c;
            e.Integer("appcomp_id", c.AppCompId);
            e.Text("directory", c.Directory);
            e.Text("file", c.File);
            e.Bool("recursion", c.Recursion);
            out.AppCompCfgs.push_back(std::move(c));
        });
    });
    return data;
}

}  // namespace

result::Result<LevelDataTask> ParseLevelDataTask(std::string_view text) {
    // The size is checked before parsing, so oversized text is never parsed. The bound is 4 MiB
    // (4194304 bytes), and text of exactly that size is still read.
    if (text.size() > kMaxLevelDataBytes) {
        return result::Error("level data: larger than " + std::to_string(kMaxLevelDataBytes) +
                             " bytes");
    }
    json::ParseFault fault;
    // kMaxDepth is 16, and deeper nesting comes back from the parser as a fault rather than a
    // value.
    auto parsed = json::Parse(text, kMaxDepth, fault);
    if (!parsed.ok())
        return result::Error("level data: not JSON: " + json::FaultText(fault, "level data"));
    const Map* top = parsed.value().AsMap();
    if (!top) return result::Error("level data: not a JSON object");
    std::string err;
    // err starts empty, so any text in it after reading means a fault was found.
    const Reader r(*top, "level data", &err);
    LevelDataTask task;
    // level_data is read before the task fields, so a fault inside it is reported ahead of any
    // fault in the task fields.
    if (const Map* level = r.Object("level_data")) {
        task.Data = ReadLevelData(r.Sub(*level, r.Where("level_data")));
    }
    r.Bool("collect_db_info", task.CollectDBInfo);
    r.Bool("collect_db_users", task.CollectDBUsers);
    r.Bool("ignore_login_names", task.IgnoreLoginNames);
    r.Integer("max_timeout", task.MaxTimeout);
    r.List("db_unpwd", [&](const json::Value& v, const std::string& path) {
        r.Element(v, path, [&](const Reader& e) {
            VServerCredential c;
            e.Integer("un_id", c.UserID);
            e.Text("un", c.Username);
            e.Text("pwd", c.Password);
            task.DBCredentials.push_back(std::move(c));
        });
    });
    // On any fault the partly filled task is discarded and only the first message is returned.
    if (!err.empty()) return result::Error(err);
    return task;
}

}  // namespace quillet::settings
