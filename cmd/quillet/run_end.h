// The ways a pass ends once the command line has been parsed, and the result
// line each of them leaves on standard output.
#pragma once

#include <string>
#include <vector>

namespace quillet::cmd {

enum class RunEnd {
    NoAddressOrKey,         // neither the configuration nor the environment gives both
    CheckInFailed,          // the server's lists could not be fetched
    UpdateApplied,          // the new executable carries on
    UpdateRefused,          // the offered update has no signature, or it does not verify
    NoIdentity,             // the agent identity could not be made
    NoJobId,                // the job identifier could not be made
    NoPayload,              // the payload builder returned nothing
    HostDeliveryFailed,     // the host's payload was not delivered
    ClusterDeliveryFailed,  // the cluster node's payload was not delivered
    Delivered,              // every payload delivered (or printed in the dry-run mode)
    DeliveredOffline,       // every payload printed as an envelope
};

// The result line of an ending. The quiet option silences every one of them.
struct EndLine {
    bool printed = false;
    bool connection = false;
    bool collected = false;
    bool queued = false;
    std::vector<std::string> extra;
};

EndLine EndLineOf(RunEnd end);

}  // namespace quillet::cmd
