// Command lines -> settings record, through the parser and the option steps.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "cmd/quillet/apply_options.h"
#include "cmd/quillet/lists.h"
#include "cmd/quillet/options.h"

namespace quillet::cmd {
namespace {

using namespace std::chrono_literals;

// Parses the arguments and applies the options to freshly initialised
// settings; the warnings about values not taken go to warnings.
settings::Settings Apply(const std::vector<std::string>& args, CommandLine& cl,
                         std::vector<std::string>& warnings) {
    // Parsing must succeed; on failure the parser's diagnostic is shown.
    EXPECT_EQ(cl.Parse(args), FlagSet::Outcome::Ok) << cl.Flags().Diagnostic();
    settings::Settings s;
    s.Init();
    // ApplyOptions runs first and returns its warnings, then ApplyExplicitOptions, the order the
    // run uses with check-in between them.
    warnings = ApplyOptions(cl.Get(), s);
    ApplyExplicitOptions(cl, s);
    return s;
}

// Each case gets a new CommandLine, because the options are bound to the record that the
// CommandLine owns.
TEST(Options, CommandLinesToSettings) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::function<void(const settings::Settings&)> check;
    };
    const std::vector<Case> cases = {
        {"defaults",
         {},
         [](const settings::Settings& s) {
             // With no arguments the port lists are empty, but each address list holds one empty
             // item.
             EXPECT_TRUE(s.Ignore.IgnoreLocalPorts.empty());
             EXPECT_TRUE(s.Ignore.IgnoreRemotePorts.empty());
             // An absent address option still contributes one empty item.
             EXPECT_EQ(s.Ignore.IgnoreLocalIps, std::vector<std::string>{""});
             EXPECT_EQ(s.Ignore.IgnoreRemoteIps, std::vector<std::string>{""});
             EXPECT_EQ(s.DiscoveryOptions.WMITimeout, 120s);
             EXPECT_EQ(s.DiscoveryOptions.DeviceNameFormat, 1);
             EXPECT_TRUE(s.GetElements.ProviderUniqueIdentifer);
             EXPECT_FALSE(s.GetElements.UseProviderToken);
             EXPECT_TRUE(s.GetElements.DatabaseInfo);
             EXPECT_TRUE(s.GetElements.CPUInfo);
             EXPECT_TRUE(s.GetElements.TpmInfo);
             EXPECT_TRUE(s.Ignore.UseServiceNames);
             EXPECT_TRUE(s.Ignore.UseServiceCmdArgs);
             EXPECT_FALSE(s.Ignore.UseSoftwareFile);
             ASSERT_TRUE(s.VServerTask.ExtraDetails);
             // The detail map always carries prioritize_dns_name, false unless the switch is
             // given.
             EXPECT_EQ(*s.VServerTask.ExtraDetails,
                       (settings::Details{{"prioritize_dns_name", settings::AnyValue(false)}}));
         }},
        {"port lists",
         {"-ignore-local-ports", "80, 443,8000-8002,x,9-7,10-12-14",
          "--ignore-remote-ports=1-3,"
          "65535,65536,65534-65537"},
         [](const settings::Settings& s) {
             // From "80, 443,8000-8002,x,9-7,10-12-14": blanks are trimmed, 8000-8002 expands to
             // three ports, "x" and the reversed 9-7 give nothing, and 10-12-14 keeps its first
             // two bounds, giving 10, 11 and 12.
             EXPECT_EQ(s.Ignore.IgnoreLocalPorts,
                       (std::vector<int>{80, 443, 8000, 8001, 8002, 10, 11, 12}));
             // A port or range outside 0-65535 is skipped like an unparsable item.
             EXPECT_EQ(s.Ignore.IgnoreRemotePorts, (std::vector<int>{1, 2, 3, 65535}));
         }},
        {"address lists in either order",
         {"-ignore-local-ips=127.0.0.1", "-ignore-remote-ips", "10.0.0.1, 10.0.0.2"},
         [](const settings::Settings& s) {
             // Separate-value and "=" forms both work, and the order in which the options are
             // given does not matter.
             EXPECT_EQ(s.Ignore.IgnoreRemoteIps,
                       (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
             EXPECT_EQ(s.Ignore.IgnoreLocalIps, std::vector<std::string>{"127.0.0.1"});
         }},
        {"wmi-timeout 90s",
         {"-wmi-timeout=90s"},
         [](const settings::Settings& s) { EXPECT_EQ(s.DiscoveryOptions.WMITimeout, 90s); }},
        {"wmi-timeout no limit",
         {"-wmi-timeout=0"},
         [](const settings::Settings& s) { EXPECT_EQ(s.DiscoveryOptions.WMITimeout, 0s); }},
        {"skip switches and provider options",
         {"-skip-cpu-info", "-skip-tpm-info", "-skip-database-info", "-skip-aws-instance-info",
          "-use-provider-token", "-skip-network=true", "-skip-software=false"},
         [](const settings::Settings& s) {
             // Each skip switch clears its element, explicit "=true" and "=false" work, GPUInfo
             // stays on because it is not named, and -skip-aws-instance-info clears
             // ProviderUniqueIdentifer.
             EXPECT_FALSE(s.GetElements.CPUInfo);
             EXPECT_FALSE(s.GetElements.TpmInfo);
             EXPECT_FALSE(s.GetElements.DatabaseInfo);
             EXPECT_FALSE(s.GetElements.NetworkInfo);
             EXPECT_TRUE(s.GetElements.SoftwareInfo);
             EXPECT_TRUE(s.GetElements.GPUInfo);
             EXPECT_FALSE(s.GetElements.ProviderUniqueIdentifer);
             EXPECT_TRUE(s.GetElements.UseProviderToken);
         }},
        {"second provider skip and token",
         {"-skip-provider-unique-identifier", "-use-aws-token"},
         [](const settings::Settings& s) {
             // -skip-provider-unique-identifier and -use-aws-token set the same two fields as the
             // case above.
             EXPECT_FALSE(s.GetElements.ProviderUniqueIdentifer);
             EXPECT_TRUE(s.GetElements.UseProviderToken);
         }},
        {"device defaults and plain switches",
         {"-device-tags=a,b", "-device-customer", "cust", "-device-service-level=gold",
          "-device-object-category=cat", "-new-device-object-category=new", "-ip-vrf-group=vrf",
          "-software-initial-group=grp", "-device-name-format=3", "-ignore-domain", "-ignore-ipv6",
          "-ignore-subnets", "-hostname-precedence", "-discover-last-login", "-capture-host-files",
          "-store-config-files", "-service-ports-only", "-prioritize-dns-name",
          "-sudo-password=pw"},
         [](const settings::Settings& s) {
             // Text options are copied unchanged; -ignore-domain sets StripDomainSuffix and
             // -software-initial-group sets InitialType.
             EXPECT_EQ(s.DefaultDevice.Tags, "a,b");
             EXPECT_EQ(s.DefaultDevice.Customer, "cust");
             EXPECT_EQ(s.DefaultDevice.ServiceLevel, "gold");
             EXPECT_EQ(s.DefaultDevice.ObjectCategory, "cat");
             EXPECT_EQ(s.DefaultDevice.NewObjectCategory, "new");
             EXPECT_EQ(s.DefaultIP.VRFGroup, "vrf");
             EXPECT_EQ(s.DefaultSoftware.InitialType, "grp");
             EXPECT_EQ(s.DiscoveryOptions.DeviceNameFormat, 3);
             EXPECT_TRUE(s.DiscoveryOptions.StripDomainSuffix);
             EXPECT_TRUE(s.Ignore.IgnoreIPv6);
             EXPECT_TRUE(s.Ignore.IgnoreSubnets);
             EXPECT_TRUE(s.DiscoveryOptions.GiveHostnamePrecedence);
             EXPECT_TRUE(s.DiscoveryOptions.DiscoverLastLogin);
             EXPECT_TRUE(s.DiscoveryOptions.CaptureHostFiles);
             EXPECT_TRUE(s.DiscoveryOptions.StoreApplicationsConfigFiles);
             EXPECT_TRUE(s.DiscoveryOptions.GetServicePortsOnly);
             EXPECT_EQ(s.AccessSettings.AlternativeSudoPassword, "pw");
             EXPECT_EQ(*s.VServerTask.ExtraDetails,
                       (settings::Details{{"prioritize_dns_name", settings::AnyValue(true)}}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandLine cl("quillet");
        std::vector<std::string> warnings;
        c.check(Apply(c.args, cl, warnings));
        // The message after << is built only when the expectation fails, so front() is read only
        // from a non-empty list.
        EXPECT_TRUE(warnings.empty()) << warnings.front();
    }
}

// A value that is no duration keeps the bound of every WMI query, and says
// so; zero and less are asked for and mean no limit.
TEST(Options, WmiTimeoutThatIsNoDurationKeepsTheDefault) {
    // Go-style durations are accepted, such as "1h30m", a bare "0" and negative values. A bare
    // number other than 0, an upper-case unit, inner blanks, an exponent and an empty text are all
    // refused.
    struct Case {
        std::string text;
        std::chrono::nanoseconds want;
        bool warned;
    };
    const Case cases[] = {
        {"90s", 90s, false},
        {"1h30m", 90min, false},
        {"0", 0s, false},
        {"0s", 0s, false},
        {"-1s", -1s, false},
        {"2562047h", 2562047h, false},
        {"10S", 120s, true},
        {"120", 120s, true},
        {"abc", 120s, true},
        {"", 120s, true},
        {"99999999999h", 120s, true},
        {"5 s", 120s, true},
        {"1e3s", 120s, true},
        {"9223372036854775808ns", 120s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CommandLine cl("quillet");
        std::vector<std::string> warnings;
        const settings::Settings s = Apply({"-wmi-timeout", c.text}, cl, warnings);
        EXPECT_EQ(s.DiscoveryOptions.WMITimeout, c.want);
        if (!c.warned) {
            EXPECT_TRUE(warnings.empty()) << warnings.front();
            continue;
        }
        // A refused value gives exactly one warning, which quotes the given text and names the
        // kept 120s.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], "-wmi-timeout \"" + c.text +
                                   "\" is not a valid duration (such as 90s, 2m or 1h30m, at "
                                   "most 2562047h): the WMI time-out stays 120s");
    }
    // The value is quoted, so that a control character cannot break the line.
    EXPECT_NE(WmiTimeoutFromOption("1s\n").warning.find("\"1s\\n\""), std::string::npos);
}

// The two software-file switches are set true between the two steps, as check-in would set them.
// Only an option that is given overrides them, and each switch is independent.
TEST(Options, ExplicitIgnoreSwitchWinsOverTheServer) {
    // The server's switches arrive at check-in, before the explicit options.
    auto run = [](const std::vector<std::string>& args) {
        CommandLine cl("quillet");
        EXPECT_EQ(cl.Parse(args), FlagSet::Outcome::Ok);
        settings::Settings s;
        s.Init();
        EXPECT_TRUE(ApplyOptions(cl.Get(), s).empty());
        s.Ignore.UseSoftwareFile = true;
        s.Ignore.UseSoftwarePatternFile = true;
        ApplyExplicitOptions(cl, s);
        return s;
    };
    settings::Settings given = run({"-use-global-ignore-software-file=false"});
    EXPECT_FALSE(given.Ignore.UseSoftwareFile);
    EXPECT_TRUE(given.Ignore.UseSoftwarePatternFile);
    // With no options, the values set by the server stay.
    settings::Settings absent = run({});
    EXPECT_TRUE(absent.Ignore.UseSoftwareFile);
    EXPECT_TRUE(absent.Ignore.UseSoftwarePatternFile);
    // The double-dash form is accepted and 0 reads as false.
    settings::Settings pattern = run({"--use-global-ignore-software-pattern-file=0"});
    EXPECT_FALSE(pattern.Ignore.UseSoftwarePatternFile);
}

TEST(Options, CheckForArgSeesOnlyGivenOptions) {
    CommandLine cl("quillet");
    // Both values equal the defaults, yet both count as given.
    ASSERT_EQ(cl.Parse({"-wmi-timeout=120s", "-debug=false"}), FlagSet::Outcome::Ok);
    EXPECT_TRUE(cl.CheckForArg("wmi-timeout"));
    EXPECT_TRUE(cl.CheckForArg("debug"));
    EXPECT_FALSE(cl.CheckForArg("quiet"));
    // The name must match exactly; a prefix such as "wmi" does not count.
    EXPECT_FALSE(cl.CheckForArg("wmi"));
}

TEST(Lists, AddressItemsAreTrimmedAndKept) {
    // Items are trimmed and empty items are kept, so an empty text gives one empty item.
    EXPECT_EQ(ParseAddressList(" a ,, b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(ParseAddressList(""), std::vector<std::string>{""});
}

TEST(Lists, PortItems) {
    // "+5" reads as 5, blanks around the dash are allowed, "-1" is dropped, and "1-2-3" keeps 1-2.
    EXPECT_EQ(ParsePortList("+5, 0, 3 - 4, -1, 1-2-3"), (std::vector<int>{5, 0, 3, 4, 1, 2}));
    // Each item here is out of range or overflows, so none is kept.
    EXPECT_TRUE(ParsePortList("70000,0-70000,99999999999999999999").empty());
    // The full range 0-65535 gives all 65536 ports.
    EXPECT_EQ(ParsePortList("0-65535").size(), 65536u);
    // Each port once, where it first appears.
    EXPECT_EQ(ParsePortList("8, 5-9, 1-6, 8"), (std::vector<int>{8, 5, 6, 7, 9, 1, 2, 3, 4}));
    std::string many;
    // Four hundred full ranges still give 65536 ports, since each repeat is dropped.
    for (int i = 0; i < 400; ++i) many += "0-65535,";
    EXPECT_EQ(ParsePortList(many).size(), 65536u);
}

}  // namespace
}  // namespace quillet::cmd
