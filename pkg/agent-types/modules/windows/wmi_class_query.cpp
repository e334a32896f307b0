/*
 * Builds a windata::WMIQuery by copying each argument into its matching field, so the key, class,
 * namespace, condition and authentication level are stored exactly as the caller passed them.
 */
#include "pkg/agent-types/modules/windows/wmi_class_query.h"

namespace quillet::windows {

windata::WMIQuery WmiClassQuery(const std::string& key, const std::string& table,
                                std::vector<std::string> columns, const std::string& ns,
                                const std::string& condition, const std::string& authentication) {
    windata::WMIQuery q;
    q.Key = key;
    q.Table = table;
    // Columns is taken by value and moved in, so a temporary list passed by the caller is not
    // copied a second time.
    q.Columns = std::move(columns);
    q.Namespace = ns;
    q.Condition = condition;
    q.AuthenticationLevel = authentication;
    return q;
}

}  // namespace quillet::windows
