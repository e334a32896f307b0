// The cloud instance identity of the host: the metadata services of Amazon
// Web Services, Microsoft Azure, Google Cloud and Oracle Cloud, asked in this
// order until one names the instance. Only an HTTP 200 answer counts, and
// metadata documents are never written to the log (their length is).
#include <memory>

#include "pkg/agent-types/modules/common/cloud_documents.h"
#include "pkg/agent-types/modules/common/common_module.h"
#include "pkg/agent-types/settings/settings.h"
#include "pkg/agent-types/utils/ostypes.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"
#include "pkg/nvx-shared/unicode/hex_text.h"
#include "pkg/nvx-shared/unicode/number_text.h"
#include "pkg/platform/guid_text.h"
#include "pkg/platform/http.h"
#include "pkg/platform/plain_http.h"

namespace quillet::common {

namespace {

using types::DiscoveryScoreStatus;

const std::vector<types::DiscoveryQualityField> kKey = {types::ScoreKeyDeviceCloudInstance};

DiscoveryScoreStatus Ok() {
    return types::DiscoveryScoreOK;
}

// A metadata document read in its shape. One that does not fit is logged by
// the error and its size, never its text.
result::Result<json::Value> Unmarshal(const nvxlogger::Logger& logger, const char* what,
                                      const std::string& text, std::string_view shape, bool list) {
    auto doc = ReadDocument(text, shape, list);
    if (!doc.ok() && logger) {
        logger->Errorf("%s unmarshal result error: %+v", what, doc.error());
        logger->Debugf("%s unmarshal result data: %d bytes", what, text.size());
    }
    return doc;
}

// Whether text is a number that is zero: after an optional sign, "0x" and
// hexadecimal digits, or a decimal number with an optional fraction and
// exponent (at least one digit before the exponent).
bool IsZeroNumber(std::string_view text) {
    if (const std::optional<double> real = unicode::ParseReal(text)) return *real == 0;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    if (!unicode::AsciiHasPrefixFold(text, "0x")) return false;
    return unicode::ParseInteger<uint64_t>(text.substr(2),
                                           {.sign = unicode::Sign::None, .base = 16}) == 0u;
}

// Whether text is the nil UUID: 32 zeros, in groups of 8-4-4-4-12 or not,
// in braces or not.
bool IsNilUuid(std::string_view text) {
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, text.size() - 2);
    const std::optional<std::string> bytes =
        text.size() == 32 ? unicode::DecodeHex(text)
                          : platform::GuidBytes(text, platform::GuidOrder::InOrder);
    return bytes == std::string(16, '\0');
}

// The instance identifier that a member names: a text or a JSON number (as
// its JSON text); empty when there is none. A zero in any number form ("0",
// " -0 ", "0x0", "0.0", "0e0") and the nil UUID name no instance either.
std::string Identifier(const json::Value& record, std::string_view name) {
    std::string id = MemberText(record, name);
    const std::string text = utils::TrimSpace(id);
    if (text.empty() || IsZeroNumber(text) || IsNilUuid(text)) return std::string();
    return id;
}

bool IsTokenCharacter(char c) {
    return unicode::AsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '+' ||
           c == '/' || c == '=';
}

// A session token as the metadata service issues it: letters, digits and the
// few marks of a Base64 text, nothing that could not stand in a header value.
// A plain word ("OK", "Forbidden") is the status text of an answer, not a
// token.
bool UsableToken(std::string_view token) {
    if (token.empty() || token.size() > 4096) return false;
    bool word = true;
    for (char c : token) {
        if (!IsTokenCharacter(c)) return false;
        word = word && unicode::AsciiLetter(c);
    }
    return !word;
}

// The device's cloud record of the instance with the provider's details,
// scored with st: the end of every provider's reading that names the
// instance. The record, for the facts that only one provider gives.
types::CloudInstance& KeepCloudInstance(CommonModule& module, types::Device& device, std::string id,
                                        json::Value details, DiscoveryScoreStatus st) {
    auto cloud = std::make_shared<types::CloudInstance>();
    cloud->InstanceID = std::move(id);
    cloud->Details = std::move(details);
    device.CloudInst = cloud;
    module.AddScore(false, st, kKey);
    return *cloud;
}

}  // namespace

TextAndStatus CommonModule::ReadMetadataURL(const std::string& url, const std::string& method,
                                            const utils::SimpleHeader* header) {
    if (ReadMetadata) return ReadMetadata(url, method, header);
    TextAndStatus out{std::string(), types::DiscoveryScoreFailed};
    platform::HttpRequest req;
    req.method = method.empty() ? "GET" : method;
    req.url = url;
    req.direct = true;
    req.connectTimeout = CloudMetadata.Limit;
    req.totalTimeout = CloudMetadata.Limit;
    req.maxBodyBytes = 4u * 1024 * 1024;
    if (header) req.headers.emplace_back(header->Key, header->Value);
    // The metadata services answer plain HTTP on the local link: such a read
    // needs neither the system's HTTP stack nor its proxy discovery.
    const bool plain = url.size() >= 7 && utils::EqualFold(url.substr(0, 7), "http://");
    auto resp = plain ? platform::PlainHttpDo(req) : platform::HttpDo(req);
    if (!resp.ok()) {
        if (Logger) Logger->Debugf("cloud metadata %s: %+v", url, resp.error());
        return out;
    }
    if (resp->status != 200) {
        if (Logger) Logger->Debugf("cloud metadata %s: HTTP status %d", url, resp->status);
        return out;
    }
    out.Text = std::move(resp).value().body;
    out.Status = Ok();
    return out;
}

void CommonModule::GetProviderUniqueIdentifer(types::Device& device) {
    if (getAWSUniqueIdentifer(device)) return;
    if (getAzureUniqueIdentifer(device)) return;
    if (getGCPUniqueIdentifer(device)) return;
    getOracleUniqueIdentifer(device);
}

bool CommonModule::getAWSUniqueIdentifer(types::Device& device) {
    return Guarded(false, [&] {
        const std::string base = CloudMetadata.Endpoint;
        utils::SimpleHeader tokenHeader;
        bool haveToken = false;
        if (Settings && Settings->GetElements.UseProviderToken) {
            utils::SimpleHeader ttl{"X-aws-ec2-metadata-token-ttl-seconds", "21600"};
            TextAndStatus token = ReadMetadataURL(base + "/latest/api/token", "PUT", &ttl);
            const std::string text = utils::TrimSpace(token.Text);
            const std::string lower = utils::ToLower(text);
            if (text.empty()) {
                if (Logger) Logger->Debug("AWS token of zero length");
                AddScore(false, types::DiscoveryScoreFailed, kKey);
            } else if (lower.find("exception") != std::string::npos ||
                       lower.find("error") != std::string::npos || !UsableToken(text)) {
                // An answer that is no token (a page, a document of another
                // service, a status word) is a failed step, not an "ok" one.
                if (Logger) Logger->Errorf("AWS token bad return [%d bytes]", token.Text.size());
                AddScore(false, types::DiscoveryScoreFailed, kKey);
            } else {
                // A token alone names no instance: "ok" is merged only with
                // the cloud record that the identity document gives.
                tokenHeader = {"X-aws-ec2-metadata-token", text};
                haveToken = true;
            }
        }
        TextAndStatus doc = ReadMetadataURL(base + "/latest/dynamic/instance-identity/document",
                                            "GET", haveToken ? &tokenHeader : nullptr);
        if (utils::TrimSpace(doc.Text).empty()) {
            if (Logger) Logger->Debug("No data returned for AWS ID");
            return false;
        }
        auto info = Unmarshal(Logger, "AWS ID", doc.Text, kAwsMachineInfo, false);
        if (!info.ok()) return false;
        const json::Value& d = info.value();
        std::string id = Identifier(d, "instanceId");
        if (id.empty()) return false;
        types::CloudInstance& cloud = KeepCloudInstance(*this, device, std::move(id), d, Ok());
        cloud.InstanceType = MemberText(d, "instanceType");
        cloud.ImageID = MemberText(d, "imageId");
        cloud.Region = MemberText(d, "region");
        return true;
    });
}

bool CommonModule::getAzureUniqueIdentifer(types::Device& device) {
    return Guarded(false, [&] {
        utils::SimpleHeader h{"Metadata", "true"};
        TextAndStatus doc = ReadMetadataURL(
            CloudMetadata.Endpoint + "/metadata/instance?api-version=2021-02-01", "GET", &h);
        if (utils::TrimSpace(doc.Text).empty()) {
            if (Logger) Logger->Debug("No data returned for Azure ID");
            return false;
        }
        auto info = Unmarshal(Logger, "Azure ID", doc.Text, kAzureMachineInfo, false);
        if (!info.ok()) return false;
        const json::Value* compute = Member(info.value(), "compute");
        std::string vmId = compute ? Identifier(*compute, "vmId") : std::string();
        if (vmId.empty()) return false;
        KeepCloudInstance(*this, device, std::move(vmId), std::move(info).value(), Ok());
        return true;
    });
}

bool CommonModule::getGCPUniqueIdentifer(types::Device& device) {
    return Guarded(false, [&] {
        utils::SimpleHeader h{"Metadata-Flavor", "Google"};
        const std::string base = CloudMetadata.GCPEndpoint + "/computeMetadata/v1/";
        TextAndStatus doc = ReadMetadataURL(base + "instance/?recursive=true", "GET", &h);
        if (utils::TrimSpace(doc.Text).empty()) {
            if (Logger) Logger->Debug("No data returned GCP AWS ID");
            return false;
        }
        auto instance = Unmarshal(Logger, "GCP instance", doc.Text, kGCPInstanceInfo, false);
        if (!instance.ok()) return false;
        std::string id = Identifier(instance.value(), "id");
        if (id.empty()) return false;

        json::Value::Map details;
        details["instance"] = std::move(instance).value();
        TextAndStatus projectDoc = ReadMetadataURL(base + "project/?recursive=true", "GET", &h);
        DiscoveryScoreStatus st = projectDoc.Status;
        auto project = Unmarshal(Logger, "GCP project", projectDoc.Text, kGCPProjectInfo, false);
        if (!project.ok()) {
            st = types::DiscoveryScorePartial;
        } else {
            details["project"] = std::move(project).value();
        }
        KeepCloudInstance(*this, device, std::move(id), json::Value(std::move(details)), st);
        return true;
    });
}

bool CommonModule::getOracleUniqueIdentifer(types::Device& device) {
    const std::string v1 = CloudMetadata.Endpoint + "/opc/v1/";
    if (getOracleInfo(device, v1 + "instance/", v1 + "vnics/", v1 + "volumeAttachments/", nullptr))
        return true;
    const std::string v2 = CloudMetadata.Endpoint + "/opc/v2/";
    utils::SimpleHeader auth{"Authorization", "Bearer Oracle"};
    return getOracleInfo(device, v2 + "instance/", v2 + "vnics/", v2 + "volumeAttachments/", &auth);
}

bool CommonModule::getOracleInfo(types::Device& device, const std::string& instanceUrl,
                                 const std::string& vnicsUrl, const std::string& volumesUrl,
                                 const utils::SimpleHeader* header) {
    return Guarded(false, [&] {
        TextAndStatus doc = ReadMetadataURL(instanceUrl, "GET", header);
        if (utils::TrimSpace(doc.Text).empty()) {
            if (Logger) Logger->Debug("No data returned for Oracle instance");
            return false;
        }
        auto instance = Unmarshal(Logger, "Oracle instance", doc.Text, kOracleInstanceInfo, false);
        if (!instance.ok()) return false;
        std::string id = Identifier(instance.value(), "id");
        if (id.empty()) return false;

        json::Value::Map details;
        details["instance"] = std::move(instance).value();
        TextAndStatus vnicsDoc = ReadMetadataURL(vnicsUrl, "GET", header);
        auto vnics = Unmarshal(Logger, "Oracle vnics", vnicsDoc.Text, kOracleVNic, true);
        if (vnics.ok()) details["vnic"] = std::move(vnics).value();
        TextAndStatus volumesDoc = ReadMetadataURL(volumesUrl, "GET", header);
        DiscoveryScoreStatus st = volumesDoc.Status;
        auto volumes = Unmarshal(Logger, "Oracle volume", volumesDoc.Text, kOracleVolume, true);
        if (!volumes.ok()) {
            st = types::DiscoveryScorePartial;
        } else {
            details["volume"] = std::move(volumes).value();
        }
        KeepCloudInstance(*this, device, std::move(id), json::Value(std::move(details)), st);
        return true;
    });
}

}  // namespace quillet::common
