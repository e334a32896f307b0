/*
 * Reads a cloud metadata document into only the members its shape string lists. ReadDocument
 * parses the JSON and turns the shape into a tree of Field values with ParseShape. It checks that
 * the top value is a list or a record as asked, then walks the tree with ReadField, ReadOne and
 * ReadRecord, which call one another for lists and nested records. Each step builds a new value:
 * members outside the shape are dropped, absent ones get a default, scalars become text where text
 * is wanted, and a value of the wrong kind ends the read with an error naming the member.
 */
#include "pkg/agent-types/modules/common/cloud_documents.h"

#include <memory>
#include <vector>

#include "pkg/agent-types/types/time.h"
#include "pkg/nvx-shared/json/reader.h"

namespace quillet::common {

// Shape strings in the syntax that cloud_documents.h describes; ReadDocument parses the one it is
// given anew on every call.
const char kAwsMachineInfo[] =
    "accountId,architecture,availabilityZone,billingProducts:any,devpayProductCodes:any,"
    "marketplaceProductCodes[],imageId,instanceId,instanceType,kernelId:any,pendingTime:t,"
    "privateIp,ramdiskId:any,region,version";

const char kAzureMachineInfo[] =
    "compute{azEnvironment,additionalCapabilities{hibernationEnabled},hostGroup{id},"
    "extendedLocation{type,name},evictionPolicy,isHostCompatibilityLayerVm,licenseType,location,"
    "name,offer,osProfile{adminUsername,computerName,disablePasswordAuthentication},osType,"
    "placementGroupId,plan{name,product,publisher},platformFaultDomain,platformSubFaultDomain,"
    "platformUpdateDomain,priority,publicKeys[]{keyData,path},publisher,resourceGroupName,"
    "resourceId,securityProfile{secureBootEnabled,virtualTpmEnabled,encryptionAtHost,"
    "securityType},sku,storageProfile{dataDisks[]{bytesPerSecondThrottle,caching,createOption,"
    "diskCapacityBytes,diskSizeGB,image{uri},isSharedDisk,isUltraDisk,lun,managedDisk{id,"
    "storageAccountType},name,opsPerSecondThrottle,vhd{uri},writeAcceleratorEnabled},"
    "imageReference{id,offer,publisher,sku,version,communityGalleryImageId,sharedGalleryImageId,"
    "exactVersion},osDisk{caching,createOption,diskSizeGB,diffDiskSettings{option},"
    "encryptionSettings{enabled,diskEncryptionKey{sourceVault{id},secretUrl},"
    "keyEncryptionKey{sourceVault{id},keyUrl}},image{uri},managedDisk{id,storageAccountType},"
    "name,osType,vhd{uri},writeAcceleratorEnabled},resourceDisk{size}},subscriptionId,tags,"
    "version,virtualMachineScaleSet{id},vmId,vmScaleSetName,vmSize,zone},"
    "network{interface[]{ipv4{ipAddress[]{privateIpAddress,publicIpAddress},"
    "subnet[]{address,prefix}},ipv6{ipAddress[]:any},macAddress}}";

const char kGCPInstanceInfo[] =
    "attributes{ssh-keys,startup-script,stop-state},cpuPlatform,description,"
    "disks[]{deviceName,index:i,interface,mode,type},guestAttributes:{},hostname,id:i,image,"
    "licenses[]{id},machineType,maintenanceEvent,name,"
    "networkInterfaces[]{accessConfigs[]{externalIp,type},dnsServers[],forwardedIps[],gateway,"
    "ip,ipAliases[],mac,mtu,network,subnetmask,targetInstanceIps[]},partnerAttributes:{},"
    "preempted,remainingCpuTime:i,scheduling{automaticRestart,onHostMaintenance,preemptible},"
    "serviceAccounts:{},tags[],virtualClock{driftToken},zone";

const char kGCPProjectInfo[] = "attributes{ssh-keys},numericProjectId:i,projectId";

const char kOracleInstanceInfo[] =
    "availabilityDomain,faultDomain,compartmentId,displayName,hostname,id,image,"
    "metadata{ssh_authorized_keys},region,canonicalRegionName,ociAdName,"
    "regionInfo{realmKey,realmDomainComponent,regionKey,regionIdentifier},shape,state,"
    "timeCreated:i,agentConfig{monitoringDisabled:b,managementDisabled:b,allPluginsDisabled:b,"
    "pluginsConfig[]{name,desiredState}},freeformTags{Department},"
    "definedTags{Operations{CostCenter}}";

const char kOracleVNic[] =
    "vnicId,privateIp,vlanTag:i,macAddr,virtualRouterIp,subnetCidrBlock,nicIndex:i";

const char kOracleVolume[] =
    "id,instanceId,volumeId,ipv4,iqn,port:i,multipathDevices[]{ipv4,iqn,port}";

namespace {

// One member of a shape.
struct Field {
    // Text is the default; Empty marks a ":{}" member, Record a "{...}" one, and Any keeps
    // whatever value is found.
    enum class Kind { Text, Int, Bool, Time, Any, Empty, Record };
    std::string name;
    Kind kind = Kind::Text;
    // Set by a "[]" after the name; each element is then read as this same field with list
    // cleared.
    bool list = false;
    std::vector<Field> members;  // of a record
};

using Fields = std::vector<Field>;

// Parses the members at text[at] up to "}" or the end.
Fields ParseShape(std::string_view text, size_t& at) {
    // at is shared with the caller: on return it points at the closing '}' of a record, or at the
    // end of text.
    Fields out;
    while (at < text.size() && text[at] != '}') {
        Field f;
        // A name runs up to the first comma, brace, '[' or ':'.
        size_t end = text.find_first_of(",{}[:", at);
        if (end == std::string_view::npos) end = text.size();
        f.name = std::string(text.substr(at, end - at));
        at = end;
        if (text.compare(at, 2, "[]") == 0) {
            f.list = true;
            at += 2;
        }
        // The nested call stops on the record's '}', which the increment below steps over.
        if (at < text.size() && text[at] == '{') {
            ++at;
            f.kind = Field::Kind::Record;
            f.members = ParseShape(text, at);
            ++at;  // "}"
        } else if (at < text.size() && text[at] == ':') {
            // The kind text runs to the next comma; "i", "b" and "t" pick Int, Bool and Time, and
            // any other text gives Any.
            size_t stop = text.find(',', at);
            if (stop == std::string_view::npos) stop = text.size();
            std::string_view kind = text.substr(at + 1, stop - at - 1);
            // A ":{}" ends right after its braces.
            if (kind.substr(0, 2) == "{}") {
                f.kind = Field::Kind::Empty;
                at += 3;
            } else {
                f.kind = kind == "i"   ? Field::Kind::Int
                         : kind == "b" ? Field::Kind::Bool
                         : kind == "t" ? Field::Kind::Time
                                       : Field::Kind::Any;
                at = stop;
            }
        }
        out.push_back(std::move(f));
        // Skips the comma between members; a '}' is left for the enclosing record.
        if (at < text.size() && text[at] == ',') ++at;
    }
    return out;
}

result::Error Mismatch(const std::string& name) {
    return result::Error("json: cannot read member " + name + ": value of another kind");
}

result::Result<json::Value> ReadRecord(const json::Value* v, const Fields& members,
                                       const std::string& name);

result::Result<json::Value> ReadOne(const json::Value* v, const Field& f) {
    // A missing member and a JSON null are treated alike.
    const bool absent = !v || v->IsNull();
    switch (f.kind) {
        case Field::Kind::Any:
            return absent ? json::Value() : *v;
        case Field::Kind::Empty:
            // Always written as an empty record, whatever the present map holds; only a non-record
            // value is an error.
            if (!absent && !v->AsMap()) return Mismatch(f.name);
            return json::Value(json::Value::Map{});
        case Field::Kind::Record:
            return ReadRecord(v, f.members, f.name);
        case Field::Kind::Int:
            if (absent) return json::Value(int64_t{0});
            // An absent integer reads as 0; a present one must be a signed or unsigned integer
            // value, and is kept unchanged.
            if (v->AsInt() || v->AsUint()) return *v;
            return Mismatch(f.name);
        case Field::Kind::Bool:
            if (absent) return json::Value(false);
            if (v->AsBool()) return *v;
            return Mismatch(f.name);
        case Field::Kind::Time:
            if (absent) return json::Value("0001-01-01T00:00:00Z");
            // A time must be a string that types::Time::ParseRFC3339 accepts, and it is kept as
            // the original text.
            if (v->AsString() && types::Time::ParseRFC3339(*v->AsString()).ok()) return *v;
            return Mismatch(f.name);
        case Field::Kind::Text:
            if (absent) return json::Value(std::string());
            if (v->AsString()) return *v;
            // Numbers and booleans become text: 42 gives "42", true gives "true", and a double is
            // written out by json::Writer.
            if (v->AsInt()) return json::Value(std::to_string(*v->AsInt()));
            if (v->AsUint()) return json::Value(std::to_string(*v->AsUint()));
            if (v->AsBool()) return json::Value(*v->AsBool() ? "true" : "false");
            if (const double* d = v->AsDouble()) {
                json::Writer w;
                w.Double(*d);
                return json::Value(w.Take());
            }
            return Mismatch(f.name);
    }
    // Every kind returns inside the switch, so only a kind value outside the enum reaches here.
    return Mismatch(f.name);
}

result::Result<json::Value> ReadField(const json::Value* v, const Field& f) {
    if (!f.list) return ReadOne(v, f);
    // An absent list reads as null, not as an empty list.
    if (!v || v->IsNull()) return json::Value();
    const json::Value::List* items = v->AsList();
    if (!items) return Mismatch(f.name);
    Field element = f;
    element.list = false;
    json::Value::List out;
    for (const json::Value& item : *items) {
        auto read = ReadOne(&item, element);
        if (!read.ok()) return read.error();
        out.push_back(std::move(read).value());
    }
    return json::Value(std::move(out));
}

result::Result<json::Value> ReadRecord(const json::Value* v, const Fields& members,
                                       const std::string& name) {
    const json::Value::Map* map = nullptr;
    // A missing or null record still yields every member with its default, since map stays null
    // and each lookup finds nothing.
    if (v && !v->IsNull()) {
        map = v->AsMap();
        if (!map) return Mismatch(name);
    }
    json::Value::Map out;
    for (const Field& f : members) {
        const json::Value* member = nullptr;
        if (map) {
            auto it = map->find(f.name);
            if (it != map->end()) member = &it->second;
        }
        auto read = ReadField(member, f);
        if (!read.ok()) return read.error();
        // Only the shape's members are written, so extra input members are dropped; a name listed
        // twice keeps the later read.
        out[f.name] = std::move(read).value();
    }
    return json::Value(std::move(out));
}

}  // namespace

result::Result<json::Value> ReadDocument(std::string_view text, std::string_view shape, bool list) {
    auto parsed = json::Parse(text);
    if (!parsed.ok()) return parsed.error();
    size_t at = 0;
    Field top;
    top.name = "document";
    top.kind = Field::Kind::Record;
    top.list = list;
    top.members = ParseShape(shape, at);
    // The document itself must be what the shape says (Go reads a list
    // document into a list and a record document into a record).
    if (list ? !parsed->AsList() : !parsed->AsMap()) return Mismatch(top.name);
    return ReadField(&parsed.value(), top);
}

// Null when record is not a map or lacks the name.
const json::Value* Member(const json::Value& record, std::string_view name) {
    const json::Value::Map* map = record.AsMap();
    if (!map) return nullptr;
    auto it = map->find(std::string(name));
    return it != map->end() ? &it->second : nullptr;
}

std::string MemberText(const json::Value& record, std::string_view name) {
    const json::Value* v = Member(record, name);
    if (!v) return std::string();
    if (const std::string* s = v->AsString()) return *s;
    // Booleans, doubles, null, lists and records give an empty text. In a read document, Text
    // members are already strings, so integers come from ":i" members.
    if (const int64_t* i = v->AsInt()) return std::to_string(*i);
    if (const uint64_t* u = v->AsUint()) return std::to_string(*u);
    return std::string();
}

}  // namespace quillet::common
