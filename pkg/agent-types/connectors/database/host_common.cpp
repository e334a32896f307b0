/*
 * Name lookups for resource records go through CurrentResolver. It answers with the system
 * resolver unless SetResolverForTest has put another in place; passing null restores the system
 * one.
 */
#include "pkg/agent-types/connectors/database/host.h"
#include "pkg/agent-types/connectors/database/resources.h"

namespace quillet::database {

namespace {

struct SystemResolver : Resolver {
    std::vector<std::string> LookupHost(const std::string& name) override {
        return SystemLookupHost(name);
    }
    std::vector<std::string> LookupAddr(const std::string& address) override {
        return SystemLookupAddr(address);
    }
};

Resolver* testResolver = nullptr;

}  // namespace

Resolver& CurrentResolver() {
    static SystemResolver system;
    return testResolver ? *testResolver : system;
}

void SetResolverForTest(Resolver* r) {
    testResolver = r;
}

}  // namespace quillet::database
