// The task scheduler's listings: one task cut out of the XML listing, one row
// of the verbose CSV listing, and a task's XML definition as far as the
// inventory reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pkg/agent-types/types/trigger.h"
#include "pkg/nvx-shared/result/result.h"

namespace quillet::types {

struct XMLTask {
    std::string Name;       // the task's path from the comment line before it
    std::string XMLString;  // its definition, lines joined without separators
};

struct TaskCsv {
    std::string URI;          // the task's path
    std::string Description;  // the task's comment
};

struct TaskPrincipal {
    std::string Id;
    std::string UserId;
    std::string RunLevel;
    std::string LogonType;
};

struct Task {
    std::string URI;  // RegistrationInfo/URI
    std::string Description;
    std::vector<TaskPrincipal> Principals;
    std::string Enabled;            // Settings/Enabled
    std::string MaintenancePeriod;  // Settings/MaintenanceSettings/Period
    std::vector<Trigger> Triggers;
    std::string Command;    // Actions/Exec/Command
    std::string Arguments;  // Actions/Exec/Arguments

    // A task definition; an error for text that is not one (no "Task" root,
    // malformed XML, a number that does not read).
    static result::Result<Task> Parse(const std::string& xml);
};

}  // namespace quillet::types
