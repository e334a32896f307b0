// The values of the column texts that ODBC drivers hand over for types the
// client reads as text: NUMERIC/DECIMAL numbers and SQL Server's
// datetimeoffset.
#pragma once

#include <string>

#include "pkg/agent-types/connectors/database/value.h"

namespace quillet::database {

// A NUMERIC or DECIMAL text: a signed 64-bit integer when it is one, else a
// real (leading blanks skipped, one sign, an optional fraction and exponent;
// a value beyond the range of double rounds to zero or infinity), else the
// text itself.
Value NumberFromText(const std::string& s);

// "2024-01-02 03:04:05.1234567 +01:00": the fields read as numbers of any
// width, each after optional blanks and sign; the fraction's first nine
// digits count; the offset is the one that follows the first blank after
// the date, a "-" before it making it negative (none: UTC). A text whose
// date and time do not read stays as it is.
Value TimeFromOffsetText(const std::string& s);

}  // namespace quillet::database
