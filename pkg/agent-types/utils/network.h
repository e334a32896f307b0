// Address texts: parsing, endpoint splitting, IPv4 tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::utils {

// An address in its 16-byte form (IPv4 as the IPv4-mapped IPv6 address).
using IPBytes = std::array<uint8_t, 16>;

// Dotted IPv4 ("10.0.0.1", no leading zeros) or IPv6 text ("fe80::1",
// "::ffff:10.0.0.1"); no zone, no brackets.
std::optional<IPBytes> ParseIP(std::string_view text);
// Dotted form for IPv4-mapped addresses, RFC 5952 form otherwise.
std::string FormatIP(const IPBytes& ip);

// Address and port of an endpoint split at its last separator: brackets and
// the zone ("%12") removed from the address; port "*" is 0; an endpoint
// without separator or with a port that is not a number gives ("", 0).
std::pair<std::string, int> IpPort(std::string_view endpoint, char separator);

// The address-like pieces of a list text such as "{10.0.0.1, fe80::1}".
std::vector<std::string> ExtractIPs(std::string_view text);

// True for an IPv4 address, in dotted or IPv4-mapped IPv6 form.
bool TargetIsIPv4(std::string_view text);
// The last four bytes of an address text (a dotted mask gives its bytes).
std::optional<std::array<uint8_t, 4>> ParseIPv4Mask(std::string_view text);
bool IsValidIPAddress(std::string_view text);

// Every address of every network interface of the host, interface by
// interface; empty when the interfaces cannot be listed.
std::vector<std::string> GetAgentIPS();

}  // namespace quillet::utils
