// The connectors' own connection strings and the small key=value readers
// that turn them into the ODBC driver's keywords.
#pragma once

#include <map>
#include <string>

#include "pkg/nvx-shared/result/result.h"

namespace quillet::database {

// Keys in lower case, values unquoted.
using ConnParams = std::map<std::string, std::string>;

// "key=value;key={va;lue};" (SQL Server form, "}}" inside braces).
result::Result<ConnParams> ParseSemicolonString(const std::string& text);
// "key=value key='va lue'" (PostgreSQL form, "\'" and "\\" inside quotes).
result::Result<ConnParams> ParseBlankString(const std::string& text);

// A value for the SQL Server form: braces when it holds ";", "{", "}" or a
// blank at either end.
std::string SqlServerValue(const std::string& value);
// A value for the PostgreSQL form: single quotes when it is empty or holds a
// blank, quote or backslash.
std::string PostgresValue(const std::string& value);

}  // namespace quillet::database
