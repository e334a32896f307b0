/*
 * Converts the wire records to and from JSON. The WriteJson methods emit each record as an object
 * with fixed member names, always writing some members and passing the rest through
 * FieldOmitEmpty. The Decode functions parse with json::Parse and fill a record through Members,
 * which keeps only the first member of the wrong kind; the caller checks that error after every
 * field has been read. Data members travel as JSON text in both directions and are never
 * interpreted here.
 */
#include "pkg/zwp/wire.h"

#include "pkg/nvx-shared/json/reader.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::zwp {

using json::Field;
using json::FieldOmitEmpty;

namespace {

// Raw JSON data written back as it was received; nothing when empty.
void RawOmitEmpty(json::Writer& w, const char* key, const std::string& raw) {
    // Empty stands for absent, because Members::Raw leaves Data empty for a missing or null
    // member; writing an empty raw text would leave the key with no value.
    if (raw.empty()) return;
    w.Key(key);
    w.Raw(raw);
}

// Member readers: an absent or null member leaves the field as it is; a
// member of another kind is an error naming it.
class Members {
  public:
    // Holds only a reference to the map, so a Members object must not outlive the parsed value it
    // reads.
    Members(const json::Value::Map& m, std::string record) : m_(m), record_(std::move(record)) {}

    void Text(const char* key, std::string& out) {
        const json::Value* v = Find(key);
        if (!v) return;
        if (const std::string* s = v->AsString()) {
            out = *s;
        } else {
            Wrong(key, "a string");
        }
    }
    void Bool(const char* key, bool& out) {
        const json::Value* v = Find(key);
        if (!v) return;
        if (const bool* b = v->AsBool()) {
            out = *b;
        } else {
            Wrong(key, "a boolean");
        }
    }
    void Int(const char* key, int64_t& out) {
        const json::Value* v = Find(key);
        if (!v) return;
        if (const int64_t* i = v->AsInt()) {
            out = *i;
        } else {
            Wrong(key, "an integer");
        }
    }
    // Any JSON value, kept as its JSON text.
    void Raw(const char* key, std::string& out) {
        const json::Value* v = Find(key);
        if (!v) return;
        json::Writer w;
        v->WriteJson(w);
        out = w.Take();
    }
    result::Error Err() const { return err_; }

  private:
    const json::Value* Find(const char* key) const {
        auto it = m_.find(key);
        // A null member counts as absent, so {"Error": null} leaves the field at its default
        // instead of raising a kind error.
        if (it == m_.end() || it->second.IsNull()) return nullptr;
        return &it->second;
    }
    void Wrong(const char* key, const char* want) {
        // Only the first wrong member is kept; later reads still run and still fill their fields,
        // but this first error is the one returned.
        if (!err_)
            err_ = result::Error("json: the member " + std::string(key) + " of " + record_ +
                                 " is not " + want);
    }
    const json::Value::Map& m_;
    std::string record_;
    result::Error err_;
};

// Used by DecodeRunResults for each list element and by DecodeRunResult for a single object.
result::Result<NetRunResult> RunResultFrom(const json::Value& v) {
    const json::Value::Map* m = v.AsMap();
    if (!m) return result::Error("json: a result is not an object");
    NetRunResult r;
    Members in(*m, "NetRunResult");
    in.Text("Type", r.Type);
    in.Text("Key", r.Key);
    in.Text("Command", r.Command);
    in.Text("Error", r.Error);
    in.Raw("Data", r.Data);
    // Checked once after all reads; on error the partly filled r is discarded.
    if (in.Err()) return in.Err();
    return r;
}

}  // namespace

// Type, Key and Command go through Field even when empty; every other member goes through
// FieldOmitEmpty.
void NetCommand::WriteJson(json::Writer& w) const {
    w.BeginObject();
    Field(w, "Type", Type);
    Field(w, "Key", Key);
    Field(w, "Command", Command);
    FieldOmitEmpty(w, "LinkedKey", LinkedKey);
    FieldOmitEmpty(w, "LinkedIgnore", LinkedIgnore);
    FieldOmitEmpty(w, "ShareSpec", ShareSpec);
    FieldOmitEmpty(w, "Columns", Columns);
    FieldOmitEmpty(w, "SystemCommand", SystemCommand);
    FieldOmitEmpty(w, "Depth", Depth);
    FieldOmitEmpty(w, "IgnoreSubtrees", IgnoreSubtrees);
    FieldOmitEmpty(w, "Properties", Properties);
    FieldOmitEmpty(w, "Namespace", Namespace);
    FieldOmitEmpty(w, "AdditionalSpec", AdditionalSpec);
    FieldOmitEmpty(w, "AuthenticationLevel", AuthenticationLevel);
    FieldOmitEmpty(w, "ConnectionString", ConnectionString);
    FieldOmitEmpty(w, "UseFQDN", UseFQDN);
    FieldOmitEmpty(w, "Methods", Methods);
    FieldOmitEmpty(w, "Port", Port);
    FieldOmitEmpty(w, "Scheme", Scheme);
    FieldOmitEmpty(w, "PowerShell", PowerShell);
    w.EndObject();
}

void NetRunResult::WriteJson(json::Writer& w) const {
    w.BeginObject();
    Field(w, "Type", Type);
    Field(w, "Key", Key);
    Field(w, "Command", Command);
    FieldOmitEmpty(w, "Error", Error);
    RawOmitEmpty(w, "Data", Data);
    w.EndObject();
}

// Results always goes through Field, so an empty list still produces a Results member.
void NetRunResults::WriteJson(json::Writer& w) const {
    w.BeginObject();
    Field(w, "Results", Results);
    w.EndObject();
}

void NetCommandLegacy::WriteJson(json::Writer& w) const {
    w.BeginObject();
    Field(w, "Type", Type);
    Field(w, "Key", Key);
    Field(w, "Command", Command);
    FieldOmitEmpty(w, "Error", Error);
    FieldOmitEmpty(w, "Status", Status);
    RawOmitEmpty(w, "Data", Data);
    FieldOmitEmpty(w, "Address", Address);
    FieldOmitEmpty(w, "UserID", UserID);
    FieldOmitEmpty(w, "Username", Username);
    FieldOmitEmpty(w, "Password", Password);
    FieldOmitEmpty(w, "UseServiceAccount", UseServiceAccount);
    FieldOmitEmpty(w, "UseLAPS", UseLAPS);
    FieldOmitEmpty(w, "LDAPServer", LDAPServer);
    w.EndObject();
}

void NetCredential::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "UserID", UserID);
    // The key here is "UserName", while NetCommandLegacy uses "Username"; JSON treats them as
    // distinct keys.
    FieldOmitEmpty(w, "UserName", Username);
    FieldOmitEmpty(w, "Password", Password);
    FieldOmitEmpty(w, "UseServiceAccount", UseServiceAccount);
    FieldOmitEmpty(w, "UseLAPS", UseLAPS);
    FieldOmitEmpty(w, "LAPSUsername", LAPSUsername);
    FieldOmitEmpty(w, "LDAPServer", LDAPServer);
    w.EndObject();
}

void NetCredentialResult::WriteJson(json::Writer& w) const {
    w.BeginObject();
    FieldOmitEmpty(w, "UserID", UserID);
    FieldOmitEmpty(w, "UserName", Username);
    FieldOmitEmpty(w, "Password", Password);
    FieldOmitEmpty(w, "UseServiceAccount", UseServiceAccount);
    FieldOmitEmpty(w, "UseLAPS", UseLAPS);
    FieldOmitEmpty(w, "LAPSUsername", LAPSUsername);
    FieldOmitEmpty(w, "LDAPServer", LDAPServer);
    FieldOmitEmpty(w, "Address", Address);
    FieldOmitEmpty(w, "Status", Status);
    FieldOmitEmpty(w, "Error", Error);
    w.EndObject();
}

void NetCredentialResults::WriteJson(json::Writer& w) const {
    w.BeginObject();
    Field(w, "Results", Results);
    w.EndObject();
}

std::string EncodeCommands(const std::vector<NetCommand>& commands) {
    return json::Encode(commands);
}

result::Result<NetRunResults> DecodeRunResults(const std::string& text, bool* listed) {
    auto parsed = json::Parse(text);
    if (!parsed.ok()) return parsed.error();
    const json::Value::Map* m = parsed.value().AsMap();
    if (!m) return result::Error("json: the answer is not an object");
    NetRunResults out;
    auto it = m->find("Results");
    // listed is set before the null check, so {"Results": null} reports true yet decodes to no
    // results, while {} reports false.
    if (listed) *listed = it != m->end();
    if (it == m->end() || it->second.IsNull()) return out;
    const json::Value::List* list = it->second.AsList();
    if (!list) return result::Error("json: the member Results is not a list");
    for (const json::Value& v : *list) {
        auto r = RunResultFrom(v);
        // One bad element fails the whole decode, and the elements already decoded are dropped.
        if (!r.ok()) return r.error();
        out.Results.push_back(std::move(r.value()));
    }
    return out;
}

result::Result<NetRunResult> DecodeRunResult(const std::string& text) {
    auto parsed = json::Parse(text);
    if (!parsed.ok()) return parsed.error();
    return RunResultFrom(parsed.value());
}

result::Result<std::vector<NetCommandLegacy>> DecodeLegacyList(const std::string& text) {
    auto parsed = json::Parse(text);
    if (!parsed.ok()) return parsed.error();
    std::vector<NetCommandLegacy> out;
    // A bare JSON null decodes to an empty list, not an error.
    if (parsed.value().IsNull()) return out;
    const json::Value::List* list = parsed.value().AsList();
    if (!list) return result::Error("json: the answer is not a list");
    for (const json::Value& v : *list) {
        const json::Value::Map* m = v.AsMap();
        if (!m) return result::Error("json: a legacy result is not an object");
        NetCommandLegacy r;
        Members in(*m, "NetCommandLegacy");
        in.Text("Type", r.Type);
        in.Text("Key", r.Key);
        in.Text("Command", r.Command);
        in.Text("Error", r.Error);
        // Status is read as text, so a numeric Status is a kind error, whereas UserID below must
        // be an integer.
        in.Text("Status", r.Status);
        in.Raw("Data", r.Data);
        in.Text("Address", r.Address);
        in.Int("UserID", r.UserID);
        in.Text("Username", r.Username);
        in.Text("Password", r.Password);
        in.Bool("UseServiceAccount", r.UseServiceAccount);
        in.Bool("UseLAPS", r.UseLAPS);
        in.Text("LDAPServer", r.LDAPServer);
        if (in.Err()) return in.Err();
        out.push_back(std::move(r));
    }
    return out;
}

// Missing members keep their defaults, so {} decodes to a non-fatal refusal with an empty message.
result::Result<NetServiceError> DecodeServiceError(const std::string& text) {
    auto parsed = json::Parse(text);
    if (!parsed.ok()) return parsed.error();
    const json::Value::Map* m = parsed.value().AsMap();
    if (!m) return result::Error("json: the refusal is not an object");
    NetServiceError e;
    Members in(*m, "NetServiceError");
    in.Bool("IsFatalError", e.IsFatalError);
    in.Text("ErrorMessage", e.ErrorMessage);
    if (in.Err()) return in.Err();
    return e;
}

}  // namespace quillet::zwp
