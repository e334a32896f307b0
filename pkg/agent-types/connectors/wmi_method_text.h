// The plain text of a value read on the WMI method path: integers in decimal,
// reals in their shortest form (exponent form for very small or large ones),
// dates as "2006-01-02 15:04:05 +0000 UTC".
#pragma once

#include <cstdint>
#include <string>

namespace quillet::connectors::wmitext {

// The shortest decimal that reads back as v; exponent form ("1.234567e+06")
// when the decimal exponent of the first digit is below -4 or at least 6.
std::string PlainReal(double v);
std::string PlainReal32(float v);

// A calendar time (UTC) with an optional fraction of a second in nanoseconds;
// the fraction is written only when it is not zero, without trailing zeros.
std::string PlainDate(int year, int month, int day, int hour, int minute, int second,
                      uint32_t nanos);

}  // namespace quillet::connectors::wmitext
