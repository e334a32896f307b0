// WMI exists only on Windows: in the native build every query and method
// call fails, after the same worker and test seam as on Windows.
#include "pkg/agent-types/connectors/wmi_client.h"

namespace quillet::connectors::wmidetail {

namespace {

class NoWmi : public Session {
  public:
    queryResult Query(const QueryInput& in) override {
        RunQueryHook(in.wql);
        return Unavailable();
    }
    queryResult Methods(const windata::WMIQuery& query) override {
        RunQueryHook(MethodQueryText(query));
        return Unavailable();
    }

  private:
    static queryResult Unavailable() {
        return {result::Error("wmi: not available on this platform"), {}, {}};
    }
};

}  // namespace

std::unique_ptr<Session> NewSession() {
    return std::make_unique<NoWmi>();
}

}  // namespace quillet::connectors::wmidetail
