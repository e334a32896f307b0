// Address arithmetic of the network collector: the subnet of an interface
// address and the choice of the default interface among default routes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pkg/agent-types/types/network.h"

namespace quillet::windows {

// The subnet of an address with its subnet entry: a prefix length ("64") or
// a dotted IPv4 mask ("255.255.255.0"). None when the entry is neither, the
// mask is not a contiguous run of ones, or the prefix does not fit the
// address. A zone ("%12") does not take part.
std::optional<types::Subnet> SubnetOf(const std::string& address, const std::string& entry);

// The address list or subnet list of an adapter configuration: a JSON list
// of texts, or the address-like pieces of any other text.
std::vector<std::string> AddressList(const std::string& text);

// The interface that alone holds the lowest default-route metric.
class DefaultRoute {
  public:
    void Offer(int64_t interfaceIndex, int64_t metric);
    // None when no route was offered or two interfaces share the lowest metric.
    std::optional<int64_t> Interface() const;

  private:
    std::optional<int64_t> candidate_;
    int64_t lowest_ = 0;
    bool tie_ = false;
};

}  // namespace quillet::windows
