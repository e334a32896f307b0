/*
 * Recognizes virtual machines from two kinds of evidence: MAC addresses, matched against a table
 * of hypervisor prefixes, and manufacturer and model texts, matched against a table of substring
 * rules. Both tables are function-local statics built on first use and returned by reference.
 * IsVirtualMAC needs every address to match a prefix, while GetVirtualSubtype counts how many
 * rules match the lower-cased texts and, when more than one does, lets the first word that
 * contains a rule decide.
 */
#include "pkg/agent-types/utils/virtual_machine.h"

#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/unicode/ascii_case.h"

namespace quillet::utils {

// Each prefix is eight lower-case characters, so FindPrefix lowers the head of an address before
// comparing; several prefixes map to one hypervisor.
const std::array<VirtualMACPrefix, 26>& VirtualMACPrefixes() {
    static const std::array<VirtualMACPrefix, 26> table = {{
        {"00:05:69", "vmware"},    {"00:0c:29", "vmware"},     {"00:1c:14", "vmware"},
        {"00:50:56", "vmware"},    {"08:00:27", "virtualbox"}, {"00:0f:4f", "virtualbox"},
        {"00:16:3e", "xen"},       {"54:52:00", "kvm"},        {"52:54:00", "kvm"},
        {"00:15:5d", "hyperv"},    {"00:03:ff", "hyperv"},     {"00:0d:3a", "hyperv"},
        {"00:21:f6", "oracle_vm"}, {"00:1d:d8", "hyperv"},     {"00:12:5a", "hyperv"},
        {"00:17:fa", "hyperv"},    {"00:22:48", "hyperv"},     {"00:25:ae", "hyperv"},
        {"00:50:f2", "hyperv"},    {"28:18:78", "hyperv"},     {"50:1a:c5", "hyperv"},
        {"60:45:bd", "hyperv"},    {"7c:1e:52", "hyperv"},     {"7c:ed:8d", "hyperv"},
        {"dc:b4:c4", "hyperv"},    {"00:1a:4a", "ovirt"},
    }};
    return table;
}

// Rows are tried in table order, which decides what FirstByWord returns when one word contains
// several match texts; an empty exclude never excludes.
const std::array<VirtualSubtypeRule, 50>& VirtualSubtypeRules() {
    static const std::array<VirtualSubtypeRule, 50> table = {{
        {"azure virtual machine", "azure virtual machine", ""},
        {"microsoft corporation", "hyper-v", "surface"},
        {"digitalocean instance", "digitalocean instance", ""},
        {"openstack foundation", "openstack", ""},
        {"amazon ec2 instance", "amazon ec2 Instance", ""},
        {"azure cloud service", "azure cloud Service", ""},
        {"outscale instance", "outscale instance", ""},
        {"docker container", "docker container", ""},
        {"azure sql server", "azure sql server", ""},
        {"linode instance", "linode instance", ""},
        {"joyent instance", "joyent instance", ""},
        {"openstack nova", "openstack", ""},
        {"lxc container", "lxc container", ""},
        {"azure_storage", "azure storage", ""},
        {"azure_service", "azure cloud service", ""},
        {"azure storage", "azure storage", ""},
        {"softlayer_vm", "softlayer vm", ""},
        {"rackspace_vm", "rackspace vm", ""},
        {"rackspace vm", "rackspace vm", ""},
        {"softlayer vm", "softlayer vm", ""},
        {"innotek gmbh", "kvm", ""},
        {"vmware, inc.", "vmware", ""},
        {"digitalocean", "digitalocean instance", ""},
        {"citrix/xen", "citrix/xen", ""},
        {"virtualbox", "virtualbox", ""},
        {"azure_sql", "azure sql server", ""},
        {"oracle_vm", "oracle vm", ""},
        {"joyent_vm", "joyent instance", ""},
        {"oracle vm", "oracle vm", ""},
        {"openstack", "openstack", ""},
        {"ibm-as400", "lpar", ""},
        {"azure_vm", "azure virtual machine", ""},
        {"outscale", "outscale instance", ""},
        {"ibm-zos", "lpar", ""},
        {"hyper-v", "hyper-v", ""},
        {"hyperv", "hyper-v", ""},
        {"docker", "docker container", ""},
        {"vmware", "vmware", ""},
        {"linode", "linode instance", ""},
        {"citrix", "citrix/xen", ""},
        {"bochs", "kvm", ""},
        {"ovirt", "qemu", ""},
        {"qemu", "qemu", ""},
        {"ec2", "amazon ec2 instance", ""},
        {"xen", "citrix/xen", ""},
        {"kvm", "kvm", ""},
        {"lxc", "lxc container", ""},
        {"ahv", "nutanix ahv", ""},
        {"ahv", "nutanix ahv", ""},
        {"google compute engine", "google compute engine", ""},
    }};
    return table;
}

namespace {

// The length of "xx:xx:xx", three octets and two colons.
constexpr size_t kPrefixLength = 8;

// Windows reports MAC addresses with upper-case digits; the table is lower
// case, so the prefix is compared without regard to case.
const VirtualMACPrefix* FindPrefix(std::string_view address) {
    // Shorter addresses, the empty one included, cannot hold a prefix; an address with another
    // separator such as "-" is compared as it is and matches no row.
    if (address.size() < kPrefixLength) return nullptr;
    const std::string head = unicode::AsciiLower(address.substr(0, kPrefixLength));
    for (const VirtualMACPrefix& row : VirtualMACPrefixes()) {
        if (row.prefix == head) return &row;
    }
    return nullptr;
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool Excluded(const VirtualSubtypeRule& rule, std::string_view model) {
    // The exclusion applies only when both the model and the rule's exclude text are non-empty; in
    // the table only the "microsoft corporation" row has one, "surface".
    return !model.empty() && !rule.exclude.empty() && Contains(model, rule.exclude);
}

// The first rule that one of the words (in order) contains.
const VirtualSubtypeRule* FirstByWord(const std::string& text, std::string_view model) {
    // Words are cut at single blanks, and the outer loop over words lets the earliest word win
    // over table order: "xen kvm" gives the "xen" row and "kvm xen" the "kvm" row.
    for (const std::string& word : Split(text, " ")) {
        for (const VirtualSubtypeRule& rule : VirtualSubtypeRules()) {
            if (Contains(word, rule.match) && !Excluded(rule, model)) return &rule;
        }
    }
    return nullptr;
}

}  // namespace

std::pair<bool, std::string> IsVirtualMAC(const std::vector<std::string>& addresses) {
    if (addresses.empty()) return {false, ""};
    std::string hypervisor;
    for (const std::string& address : addresses) {
        const VirtualMACPrefix* row = FindPrefix(address);
        // One address without a known prefix makes the whole list non-virtual, whatever its
        // position.
        if (row == nullptr) return {false, ""};
        // Each match overwrites the name, so the hypervisor of the last address is returned.
        hypervisor = std::string(row->hypervisor);
    }
    return {true, hypervisor};
}

std::string GetVirtualSubtype(std::string_view manufacturerText, std::string_view modelText) {
    // Both texts are trimmed and lower-cased so that they compare with the lower-case match texts.
    const std::string manufacturer = ToLower(TrimSpace(manufacturerText));
    const std::string model = ToLower(TrimSpace(modelText));
    if (manufacturer.empty() && model.empty()) return "";

    const VirtualSubtypeRule* first = nullptr;
    size_t candidates = 0;
    // Counts the rows that either text contains and keeps the first; "vmware, inc." with "vmware
    // virtual platform" matches the rows "vmware, inc." and "vmware", so FirstByWord decides, and
    // the word "vmware," picks "vmware".
    for (const VirtualSubtypeRule& rule : VirtualSubtypeRules()) {
        if (Excluded(rule, model)) continue;
        if (Contains(manufacturer, rule.match) || Contains(model, rule.match)) {
            if (candidates++ == 0) first = &rule;
        }
    }
    // A single match settles it directly, even when its match text spans several words, as "google
    // compute engine" does.
    if (candidates == 1) return std::string(first->subtype);
    if (candidates > 1) {
        // With several matches the manufacturer's words are tried first, then the model's; the
        // model is the exclude text in both calls.
        const VirtualSubtypeRule* rule = FirstByWord(manufacturer, model);
        if (rule == nullptr) rule = FirstByWord(model, model);
        if (rule != nullptr) return std::string(rule->subtype);
    }
    // No match, or several with no single word containing one, gives empty: "rackspace vm" with
    // "softlayer vm" ends here.
    return "";
}

}  // namespace quillet::utils
