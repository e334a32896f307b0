/*
 * Produces a JSON dump of the settings with configured secrets masked. MaskedDump serializes the
 * whole record, and QuotedSecrets collects passwords and keys as quoted literals built with
 * json::Quoted. MaskSecrets then replaces each matching string token with a fixed mask.
 * ConfiguredSecrets separately gathers raw secret texts from its own set of fields.
 */
#include "pkg/agent-types/settings/dump.h"

#include <unordered_set>

#include "pkg/agent-types/settings/settings.h"
#include "pkg/nvx-shared/json/writer.h"
#include "pkg/platform/crypto.h"

namespace quillet::settings {
namespace {

void AddText(std::vector<std::string>& out, const std::string& secret) {
    // Empty secrets are skipped, so an unset field adds no entry that could match unrelated
    // tokens.
    if (!secret.empty()) out.push_back(json::Quoted(secret));
}

void AddBytes(std::vector<std::string>& out, const Bytes& secret) {
    // Byte secrets are matched in Base64 form because WriteBytes in json_util.h serializes bytes
    // that way.
    if (!secret.empty()) out.push_back(json::Quoted(platform::crypto::Base64Encode(secret)));
}

}  // namespace

std::vector<std::string> ConfiguredSecrets(const Settings& s) {
    std::vector<std::string> out;
    auto add = [&out](const std::string& secret) {
        if (!secret.empty()) out.push_back(secret);
    };
    const auto& a = s.AccessSettings;
    add(a.AlternativeSudoPassword);
    for (const auto& cred : a.Credentials) {
        add(cred.Password);
        add(cred.LDAPPassword);
    }
    add(a.KeyFilePassphrase);
    const auto& t = s.VServerTask;
    for (const auto& cred : t.Credentials) add(cred.Password);
    for (const auto& cred : t.DBCredentials) add(cred.Password);
    add(t.Password);
    add(t.LDAPPassword);
    add(t.AlternativeSudoPassword);
    for (const auto& d : t.DeviceDiscovery) add(d.Password);
    add(s.LDAP.Password);
    return out;
}

std::vector<std::string> QuotedSecrets(const Settings& s) {
    std::vector<std::string> out;
    const auto& t = s.VServerTask;
    for (const auto& c : t.Credentials) {
        AddText(out, c.Password);
        AddBytes(out, c.SSHKey);
    }
    for (const auto& c : t.DBCredentials) {
        AddText(out, c.Password);
        AddBytes(out, c.SSHKey);
    }
    AddText(out, t.Password);
    AddText(out, t.LDAPPassword);
    AddText(out, t.AlternativeSudoPassword);
    AddText(out, s.AccessSettings.AlternativeSudoPassword);
    AddText(out, s.LDAP.Password);
    for (const auto& d : t.DeviceDiscovery) {
        AddText(out, d.Password);
        AddText(out, d.SSHKey);
    }
    return out;
}

std::string MaskSecrets(std::string_view json, const std::vector<std::string>& quotedSecrets) {
    static constexpr std::string_view kMask = "\"<secret>\"";
    // The set holds views into quotedSecrets, which stays alive for the whole call, and gives
    // average constant-time lookup per token.
    const std::unordered_set<std::string_view> secrets(quotedSecrets.begin(), quotedSecrets.end());
    std::string out;
    out.reserve(json.size());
    size_t i = 0;
    while (i < json.size()) {
        // Everything outside string tokens, such as braces, commas, numbers and literals, is
        // copied unchanged.
        if (json[i] != '"') {
            out += json[i++];
            continue;
        }
        // A string token runs to the next quote that is not escaped.
        size_t end = i + 1;
        while (end < json.size() && json[end] != '"') end += json[end] == '\\' ? 2 : 1;
        // end now points at the closing quote, so adding 1 includes it in the token. If the input
        // ends inside a string, end is clipped to the input size; this also covers a trailing
        // backslash that pushed end past the size.
        end = end < json.size() ? end + 1 : json.size();
        const std::string_view token = json.substr(i, end - i);
        // Whole-token comparison: with the secret abc, the token "abc" becomes "<secret>" while
        // "xabc" is copied as is.
        if (secrets.count(token)) {
            out += kMask;
        } else {
            out += token;
        }
        i = end;
    }
    return out;
}

std::string MaskedDump(const Settings& s) {
    json::Writer w;
    s.WriteJson(w);
    // Masking runs in one pass over the complete compact serialization returned by Text().
    return MaskSecrets(w.Text(), QuotedSecrets(s));
}

}  // namespace quillet::settings
