// The instance documents of the cloud providers' metadata services, reduced
// to the members the payload keeps.
//
// A document shape is written as a list of member names separated by
// commas; a name may be followed by "{...}" (a record), "[]" (a list of
// texts), "[]{...}" (a list of records), ":i" (a 64-bit integer), ":b" (a
// boolean), ":t" (a point in time), ":any" (any value kept as it is), "[]:any"
// (a list of any values) or ":{}" (a record always written empty). Other
// members are texts.
#pragma once

#include <string>
#include <string_view>

#include "pkg/nvx-shared/json/value.h"
#include "pkg/nvx-shared/result/result.h"

namespace quillet::common {

// The shapes of the documents, as the payload writes them back.
extern const char kAwsMachineInfo[];
extern const char kAzureMachineInfo[];
extern const char kGCPInstanceInfo[];
extern const char kGCPProjectInfo[];
extern const char kOracleInstanceInfo[];
extern const char kOracleVNic[];
extern const char kOracleVolume[];

// The document text read by a shape: members outside the shape dropped,
// every member of the shape present (an absent or null one with its empty
// value, lists as null). A member of
// another kind than its shape is an error; a number or a boolean where a text
// is expected is kept as its JSON text. list: the document is a list of
// records of the shape.
result::Result<json::Value> ReadDocument(std::string_view text, std::string_view shape, bool list);

// A member of a record of a read document; null when absent.
const json::Value* Member(const json::Value& record, std::string_view name);
// The text of a member; an integer as its decimal digits; "" otherwise.
std::string MemberText(const json::Value& record, std::string_view name);

}  // namespace quillet::common
