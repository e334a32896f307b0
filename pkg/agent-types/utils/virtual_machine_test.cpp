#include "pkg/agent-types/utils/virtual_machine.h"

#include <gtest/gtest.h>

#include <set>

namespace quillet::utils {
namespace {

TEST(IsVirtualMAC, EveryAddressMustCarryAKnownPrefix) {
    struct Case {
        std::vector<std::string> addresses;
        bool want;
        const char* hypervisor;
    } cases[] = {
        {{}, false, ""},
        {{"00:50:56:aa:bb:cc"}, true, "vmware"},
        // Windows reports upper-case digits.
        {{"00:15:5D:01:02:03"}, true, "hyperv"},
        {{"DC:B4:C4:01:02:03"}, true, "hyperv"},
        {{"7C:eD:8d:00:00:01"}, true, "hyperv"},
        // The hypervisor of the last address.
        {{"00:50:56:00:00:01", "08:00:27:00:00:02"}, true, "virtualbox"},
        // One address without a known prefix decides.
        {{"00:50:56:00:00:01", "3c:52:82:00:00:02"}, false, ""},
        {{"3c:52:82:00:00:02", "00:50:56:00:00:01"}, false, ""},
        // Too short, or another separator.
        {{"00:50:5"}, false, ""},
        {{""}, false, ""},
        {{"00-50-56-00-00-01"}, false, ""},
    };
    for (const Case& c : cases) {
        auto [ok, hypervisor] = IsVirtualMAC(c.addresses);
        EXPECT_EQ(ok, c.want) << (c.addresses.empty() ? "" : c.addresses[0]);
        EXPECT_EQ(hypervisor, c.hypervisor) << (c.addresses.empty() ? "" : c.addresses[0]);
    }
}

TEST(VirtualTables, SizesAndForms) {
    std::set<std::string_view> prefixes;
    for (const auto& row : VirtualMACPrefixes()) {
        EXPECT_EQ(row.prefix.size(), 8u) << row.prefix;
        prefixes.insert(row.prefix);
    }
    EXPECT_EQ(prefixes.size(), 26u);
    EXPECT_EQ(VirtualSubtypeRules()[4].subtype, "amazon ec2 Instance");
    EXPECT_EQ(VirtualSubtypeRules()[43].subtype, "amazon ec2 instance");
    EXPECT_EQ(VirtualSubtypeRules()[49].match, "google compute engine");
}

TEST(GetVirtualSubtype, Rules) {
    struct Case {
        const char* manufacturer;
        const char* model;
        const char* want;
    } cases[] = {
        {"", "", ""},
        {"  ", "\t", ""},
        {"Microsoft Corporation", "Virtual Machine", "hyper-v"},
        {"MICROSOFT CORPORATION", "Virtual Machine", "hyper-v"},
        // Row 2 is excluded by the model and nothing else matches.
        {"Microsoft Corporation", "Surface Pro 7", ""},
        {"QEMU", "", "qemu"},
        // Two rows match; the first word settles it.
        {"Xen KVM", "", "citrix/xen"},
        {"KVM Xen", "", "kvm"},
        {"VMware, Inc.", "VMware Virtual Platform", "vmware"},
        {"innotek GmbH", "VirtualBox", "virtualbox"},
        {"Amazon EC2", "", "amazon ec2 instance"},
        {"Google", "Google Compute Engine", "google compute engine"},
        {"Dell Inc.", "PowerEdge R740", ""},
        // Only the model names it.
        {"", "  Nutanix AHV ", "nutanix ahv"},
        // Two rows match, but no single word contains either of them.
        {"Rackspace VM", "SoftLayer VM", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetVirtualSubtype(c.manufacturer, c.model), c.want)
            << c.manufacturer << " / " << c.model;
    }
}

}  // namespace
}  // namespace quillet::utils
