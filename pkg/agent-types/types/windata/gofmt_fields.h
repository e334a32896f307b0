// Helper for the %v / %+v text of the descriptors: "&{Key:value ...}" with
// field names, "&{value ...}" without.
#pragma once

#include <string>
#include <type_traits>

#include "pkg/nvx-shared/gofmt/gofmt.h"

namespace quillet::windata::detail {

class RecordText {
  public:
    RecordText(bool plus, bool reference) : plus_(plus), out_(reference ? "&{" : "{") {}

    template <class T>
    RecordText& Field(const char* name, const T& value) {
        if (!first_) out_ += ' ';
        first_ = false;
        if (plus_) {
            out_ += name;
            out_ += ':';
        }
        // %+v names the fields of records; numbers inside get no sign.
        out_ += gofmt::Arg::Value(value, std::is_arithmetic_v<T> ? false : plus_);
        return *this;
    }
    std::string Done() { return out_ + "}"; }

  private:
    bool plus_;
    bool first_ = true;
    std::string out_;
};

}  // namespace quillet::windata::detail
