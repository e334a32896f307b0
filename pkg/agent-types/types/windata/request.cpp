/*
 * Applies a cache key reading and a %v / %+v formatting to whichever request kind a Request holds,
 * and handles null references uniformly.
 */
#include "pkg/agent-types/types/windata/request.h"

namespace quillet::windata {

std::string KeyOf(const Request& item) {
    // A null reference of any of the three kinds gives an empty key.
    return std::visit([](const auto& p) { return p ? p->Key : std::string(); }, item);
}

std::string GoFormatOf(const Request& item, bool plus) {
    return std::visit([plus](const auto& p) { return p ? p->GoFormat(plus) : "<nil>"; }, item);
}

}  // namespace quillet::windata
