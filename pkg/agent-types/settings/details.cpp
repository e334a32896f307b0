/*
 * Gives a details scalar its JSON form and its Go-style text form, in each case by visiting
 * whichever alternative the variant currently holds.
 */
#include "pkg/agent-types/settings/details.h"

#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::settings {

void AnyValue::WriteJson(json::Writer& w) const {
    std::visit(
        [&w](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // The null alternative is written with an explicit Null() call instead of going
            // through json::WriteValue.
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                w.Null();
            } else {
                json::WriteValue(w, x);
            }
        },
        v);
}

std::string AnyValue::GoFormat(bool) const {
    // The plus flag is ignored, so every alternative is formatted with plain %v.
    return std::visit([](const auto& x) { return gofmt::Sprintf("%v", x); }, v);
}

}  // namespace quillet::settings
