// The discovery module as the payload preparation and the agent core see it.
// A platform module implements it; the preparation step calls back into it
// for the command and fault counters, the sudo outcome and the name of the
// operating system.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::types {

struct DiscoveryTarget;
struct Payload;

class Module {
  public:
    virtual ~Module() = default;

    virtual void CloseConnection() = 0;
    // Writes the fault count into TotalParseWarnings and the connector's
    // command counts into TotalCmds, TotalCmdErrors and TotalCmdNotFound.
    virtual void FillErrorCounts(DiscoveryTarget& target) = 0;
    virtual result::Error GetLastConnectionError() = 0;
    virtual bool GetNoSudo() = 0;
    // The operating-system family name, for a device that has none.
    virtual std::string GetOSString() = 0;
    // Runs the collection; null when there is no payload to deliver.
    virtual std::shared_ptr<Payload> GetPayload() = 0;
    virtual int64_t GetSudoCmdCounter() = 0;
    virtual std::string GetSudoError() = 0;
    virtual bool GetSudoFailed() = 0;
    virtual bool GetSudoerStatus() = 0;
};

}  // namespace quillet::types
