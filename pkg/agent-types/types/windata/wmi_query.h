// The descriptor of one WMI read, as the discovery modules declare it, and the
// shape of its result: rows of column name to value text.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace quillet::json {
class Writer;
}

namespace quillet::windata {

// One row of a WMI result: requested column name to the value's text.
using WMIRow = std::map<std::string, std::string>;
using WMIRows = std::vector<WMIRow>;

// A method called on each object of a query; its result lands in Column.
struct MethodInvocation {
    std::string MethodName;         // "method_name"
    std::vector<std::string> Args;  // "args"; the local connector never passes them
    std::string Column;             // "column"

    void WriteJson(json::Writer& w) const;
    std::string GoFormat(bool plus) const;
};

struct WMIQuery {
    std::string Key;       // cache key; required and unique within a batch
    std::string WQLQuery;  // complete WQL text; when set it is the query
    std::string Table;     // class read when WQLQuery is empty
    std::vector<std::string> Columns;
    std::map<std::string, std::string> Expressions;
    // For a column holding an object (or a list of objects): the properties
    // read from that object.
    std::map<std::string, std::vector<std::string>> Maps;
    std::vector<MethodInvocation> Methods;
    std::string Namespace;  // below "root\"; empty is the default namespace
    std::string Condition;  // WQL condition used with Table
    std::string AuthenticationLevel;
    std::string LinkedKey;
    std::string LinkedIgnore;
    std::string PersistenceKey;

    // WQLQuery when set; otherwise "select * from <Table> " with
    // " where <Condition> " spliced in when there is a condition.
    std::string GenerateQuery() const;
    // The record as %v / %+v show it (a reference: "&{...}").
    std::string GoFormat(bool plus) const;
};

}  // namespace quillet::windata
