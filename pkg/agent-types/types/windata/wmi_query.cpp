/*
 * Gives the WMI descriptors their two outside forms, JSON with snake_case names and the Go-style
 * record text, and builds the WQL text a query runs.
 */
#include "pkg/agent-types/types/windata/wmi_query.h"

#include "pkg/agent-types/types/windata/gofmt_fields.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::windata {

// Field names are the snake_case ones, written in declaration order.
void MethodInvocation::WriteJson(json::Writer& w) const {
    w.BeginObject();
    json::Field(w, "method_name", MethodName);
    json::Field(w, "args", Args);
    json::Field(w, "column", Column);
    w.EndObject();
}

std::string MethodInvocation::GoFormat(bool plus) const {
    // The false leaves off the & that the WMIQuery record, built with true, carries, so a method
    // prints as a bare {...} inside the query's Methods list.
    return detail::RecordText(plus, false)
        .Field("MethodName", MethodName)
        .Field("Args", Args)
        .Field("Column", Column)
        .Done();
}

std::string WMIQuery::GenerateQuery() const {
    if (!WQLQuery.empty()) return WQLQuery;
    // Table Win32_BIOS with condition Name = 'x' gives select * from Win32_BIOS  where Name = 'x'
    // , two blanks before where and one at the end.
    std::string where = Condition.empty() ? "" : gofmt::Sprintf(" where %s ", Condition);
    return gofmt::Sprintf("select * from %s %s", Table, where);
}

std::string WMIQuery::GoFormat(bool plus) const {
    return detail::RecordText(plus, true)
        .Field("Key", Key)
        .Field("WQLQuery", WQLQuery)
        .Field("Table", Table)
        .Field("Columns", Columns)
        .Field("Expressions", Expressions)
        .Field("Maps", Maps)
        .Field("Methods", Methods)
        .Field("Namespace", Namespace)
        .Field("Condition", Condition)
        .Field("AuthenticationLevel", AuthenticationLevel)
        .Field("LinkedKey", LinkedKey)
        .Field("LinkedIgnore", LinkedIgnore)
        .Field("PersistenceKey", PersistenceKey)
        .Done();
}

}  // namespace quillet::windata
