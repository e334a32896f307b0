// Rows of WMI results as the discovery service sends them (a JSON list of
// objects) turned into the local form: column name to the value's text.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::utils {

// Each object of the list becomes a row. A value that is an object holding a
// "Properties" list of {Name, Value} entries (or a list of such objects)
// becomes the JSON object of each name to its value's text; a list of texts
// stays a JSON list of texts; anything else becomes its plain text (numbers in
// the shortest form, in exponent form from 1e+06 and below 1e-04, "<nil>" for
// null). Text that is not a JSON list of objects gives no rows and the error.
// The rows are the connectors' windata::WMIRows, spelled out here because
// windata comes after this package.
using JsonRow = std::map<std::string, std::string>;
result::Result<std::vector<JsonRow>> GenericJson(std::string_view bytes);

}  // namespace quillet::utils
