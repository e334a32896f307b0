// Address texts: parsing (a parsed address must read back from its written
// form), endpoints, lists and masks.
#include "fuzz/fuzz_support.h"
#include "pkg/agent-types/utils/network.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillet;
    std::string_view text = fuzz::Text(data, size);
    if (auto ip = utils::ParseIP(text)) {
        auto again = utils::ParseIP(utils::FormatIP(*ip));
        if (!again || *again != *ip) __builtin_trap();
    }
    (void)utils::IpPort(text, ':');
    (void)utils::IpPort(text, '.');
    (void)utils::ExtractIPs(text);
    (void)utils::TargetIsIPv4(text);
    (void)utils::ParseIPv4Mask(text);
    (void)utils::IsValidIPAddress(text);
    return 0;
}
