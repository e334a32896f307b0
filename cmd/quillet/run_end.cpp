/*
 * Maps each RunEnd to its result line: the endings before the server's lists arrive print the
 * all-false line, and a failed delivery prints connection and collection without queued. Update,
 * identity, payload and offline endings print none.
 */
#include "cmd/quillet/run_end.h"

namespace quillet::cmd {

EndLine EndLineOf(RunEnd end) {
    switch (end) {
        case RunEnd::NoAddressOrKey:
        case RunEnd::CheckInFailed:
            return {true, false, false, false, {}};
        case RunEnd::UpdateApplied:
        case RunEnd::UpdateRefused:
        case RunEnd::NoIdentity:
        case RunEnd::NoJobId:
        case RunEnd::NoPayload:
        case RunEnd::DeliveredOffline:
            return {};
        case RunEnd::HostDeliveryFailed:
            return {true, true, true, false, {}};
        case RunEnd::ClusterDeliveryFailed:
            return {true, true, true, false, {"cluster"}};
        case RunEnd::Delivered:
            return {true, true, true, true, {}};
    }
    return {};
}

}  // namespace quillet::cmd
