// Joins the failures of several attempts of one step into one error value.
#pragma once

#include <string>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::types {

struct ErrorCollector {
    // The collected error; nil while nothing failed.
    result::Error Err;

    // A nil error changes nothing; the first failure is kept as it is, its
    // kind too, each later one is appended to its text after a line feed,
    // verbatim.
    void Collect(const result::Error& err) {
        if (!err) return;
        if (!Err) {
            Err = err;
            return;
        }
        Err = result::Error(Err.Text() + "\n" + err.Text(), Err.Kind());
    }
};

}  // namespace quillet::types
