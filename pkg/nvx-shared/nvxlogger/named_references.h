// The named character references of HTML and XML: HTML 4's table of 252
// (its Latin-1 set, &nbsp; to &yuml;, its special set, &euro; &ndash;
// &mdash; &lsquo; &rsquo; &ldquo; &rdquo; &OElig; and the others, and its
// symbols, &hellip; &bull; &trade; and the Greek letters among them) and
// XML's &apos;. Names match with their letter case as the table writes
// them; HTML5's longer table and its references without a semicolon are
// not read.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillet::nvxlogger {

// The longest name of the table (&thetasym;).
constexpr size_t kLongestReferenceName = 8;

// The character that the reference "&name;" stands for, or 0 for a name
// that the table does not hold.
char32_t NamedReference(std::string_view name);

}  // namespace quillet::nvxlogger
