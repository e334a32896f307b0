/*
 * Tests ParseLevelDataTask end to end. The cases cover a full document read and written back,
 * empty and null inputs giving default values, and each kind of fault refused with the dotted path
 * of the bad key. They also cover malformed JSON refused with an offset and path but none of its
 * text, and the size bound checked at and one past its limit. Error texts are compared exactly or
 * by prefix, so any change to a message or path format in the reader must be matched in these
 * strings.
 */
#include "pkg/agent-types/settings/leveldata_read.h"

#include <gtest/gtest.h>

#include <string>

#include "pkg/nvx-shared/json/writer.h"

namespace quillet::settings {
namespace {

TEST(LevelDataRead, WholeDocument) {
    // The document holds every key the reader reads, plus a null ssh_key and an "unknown" object
    // that must both be ignored. appcomp_id 9007199254740993 is above 2^53, so it survives only if
    // it is kept as an exact integer and not as a double.
    const char* text = R"({
      "level_data": {"state": {"level": 3, "discover": {
        "db": [{"type": 3, "appcomp_id": 9007199254740993, "instance_id": 4, "device_id": 5,
                "stop_on_success": true,
                "conn_string_data": [[{"address": "127.0.0.1", "port": 5432, "database": "app",
                                       "instance": "main", "domain": "D", "cluster": true,
                                       "Last": false},
                                      {"address": "localhost"}], []]}],
        "appcomp_cfg": [{"appcomp_id": 7, "directory": "C:\\app", "file": "*.conf",
                         "recursion": true}]}}},
      "collect_db_info": true, "collect_db_users": true, "ignore_login_names": true,
      "max_timeout": 12,
      "db_unpwd": [{"un_id": 11, "un": "probe", "pwd": "s3cr\"et", "ssh_key": null}],
      "unknown": {"ignored": [1, 2]}
    })";
    auto r = ParseLevelDataTask(text);
    // On failure, the parse error text is printed with the assertion.
    ASSERT_TRUE(r.ok()) << r.error().Text();
    const LevelDataTask& t = r.value();
    EXPECT_TRUE(t.CollectDBInfo);
    EXPECT_TRUE(t.CollectDBUsers);
    EXPECT_TRUE(t.IgnoreLoginNames);
    EXPECT_EQ(t.MaxTimeout, 12);
    ASSERT_EQ(t.DBCredentials.size(), 1u);
    EXPECT_EQ(t.DBCredentials[0].UserID, 11);
    EXPECT_EQ(t.DBCredentials[0].Username, "probe");
    // The escaped quote in the JSON comes back as a plain quote character in the password.
    EXPECT_EQ(t.DBCredentials[0].Password, "s3cr\"et");
    // What was read writes back as the level data's own JSON, exact integers kept.
    EXPECT_EQ(json::Encode(t.Data),
              R"({"state":{"level":3,"discover":{"db":[{"type":3,"appcomp_id":9007199254740993,)"
              R"("instance_id":4,"device_id":5,"stop_on_success":true,"conn_string_data":)"
              R"([[{"address":"127.0.0.1","port":5432,"database":"app","instance":"main",)"
              R"("domain":"D","cluster":true,"Last":false},{"address":"localhost","Last":false}],)"
              R"([]]}],"appcomp_cfg":[{"appcomp_id":7,"directory":"C:\\app","file":"*.conf",)"
              R"("recursion":true}]}}})");
}

// The inputs are an empty object, white space around it, a UTF-8 byte order mark before it,
// explicit nulls (read as absent), and a state whose discover object is empty.
TEST(LevelDataRead, MissingKeysAndNullsGiveEmptyValues) {
    // White space around the document is no part of it.
    for (const char* text :
         {"{}", " {} \r\n\t", "\xEF\xBB\xBF{}\r\n", R"({"level_data": null, "db_unpwd": null})",
          R"({"level_data": {"state": {"discover": {}}}})"}) {
        auto r = ParseLevelDataTask(text);
        ASSERT_TRUE(r.ok()) << text << ": " << r.error().Text();
        // None of the inputs sets a level, so each must leave it at zero.
        EXPECT_EQ(r.value().Data.State.Level, 0) << text;
        EXPECT_FALSE(r.value().CollectDBInfo) << text;
        EXPECT_TRUE(r.value().DBCredentials.empty()) << text;
    }
}

// The expected messages stop after the path and reason, and the comparison below checks only that
// prefix, so parser detail appended after "not JSON" does not matter here.
TEST(LevelDataRead, FaultsAreRefusedWithWhereTheyAre) {
    struct Case {
        std::string text;
        std::string error;
    };
    // 4294967296 fits int64 but not the int MaxTimeout, and 18446744073709551615 fits only
    // unsigned, so both are out of range. The last case nests forty brackets, past the depth limit
    // of 16.
    const Case cases[] = {
        {"", "level data: not JSON"},
        {"{\"level_data\": ", "level data: not JSON"},
        {"[1]", "level data: not a JSON object"},
        {R"({"collect_db_info": "yes"})", "level data.collect_db_info: not true or false"},
        {R"({"max_timeout": 1.5})", "level data.max_timeout: not an integer"},
        {R"({"max_timeout": 4294967296})", "level data.max_timeout: the number is out of range"},
        {R"({"max_timeout": 18446744073709551615})",
         "level data.max_timeout: the number is out of range"},
        {R"({"level_data": []})", "level data.level_data: not an object"},
        {R"({"level_data": {"state": {"level": "3"}}})",
         "level data.level_data.state.level: not an integer"},
        {R"({"level_data": {"state": {"discover": {"db": {}}}}})",
         "level data.level_data.state.discover.db: not a list"},
        {R"({"level_data": {"state": {"discover": {"db": [{}, 5]}}}})",
         "level data.level_data.state.discover.db[1]: not an object"},
        {R"({"level_data": {"state": {"discover": {"db": [{"conn_string_data": [{}]}]}}}})",
         "level data.level_data.state.discover.db[0].conn_string_data[0]: not a list"},
        {R"({"level_data": {"state": {"discover": {"db": [{"conn_string_data": [[{"port": 70000}]]}]}}}})",
         "level data.level_data.state.discover.db[0].conn_string_data[0][0].port: not a port "
         "number"},
        {R"({"level_data": {"state": {"discover": {"db": [{"conn_string_data": [[{"address": 1}]]}]}}}})",
         "level data.level_data.state.discover.db[0].conn_string_data[0][0].address: not a text"},
        {R"({"level_data": {"state": {"discover": {"appcomp_cfg": [{"recursion": 1}]}}}})",
         "level data.level_data.state.discover.appcomp_cfg[0].recursion: not true or false"},
        {R"({"db_unpwd": [{"un_id": 1, "pwd": 7}]})", "level data.db_unpwd[0].pwd: not a text"},
        {std::string(40, '[') + std::string(40, ']'), "level data: not JSON"},
    };
    for (const Case& c : cases) {
        auto r = ParseLevelDataTask(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        // Only the first c.error.size() characters of the message are compared.
        EXPECT_EQ(r.error().Text().substr(0, c.error.size()), c.error) << c.text;
    }
}

// The file holds passwords: a file that is not JSON is refused with where it
// breaks, never with the text read there.
TEST(LevelDataRead, NotJSONIsRefusedWithoutWhatTheFileHolds) {
    // The error text is compared whole here, including offset and path.
    struct Case {
        std::string text;
        std::string error;
    };
    // Offsets count bytes from zero: the raw tab in the password sits at 41 and the bad escape's
    // "p" at 42. The path names the key being read, never its value.
    const Case cases[] = {
        {"{\"db_unpwd\": [{\"un\": \"sa\", \"pwd\": \"Sekr1t\tpart\"}]}",
         "level data: not JSON: syntax error at offset 41, near level data.db_unpwd[0].pwd"},
        {"{\"db_unpwd\": [{\"un\": \"sa\", \"pwd\": \"Sekr1t\\part\"}]}",
         "level data: not JSON: syntax error at offset 42, near level data.db_unpwd[0].pwd"},
        {"{\"db_unpwd\": [{\"pwd\" \"Sekr1t\"}]}",
         "level data: not JSON: syntax error at offset 28, near level data.db_unpwd[0].pwd"},
        {"{\"level_data\": ",
         "level data: not JSON: unexpected end of input at offset 15, near "
         "level data.level_data"},
        {"", "level data: not JSON: unexpected end of input at offset 0"},
        // A whole document and then a NUL byte (as a supplier that writes a C
        // string with its end), or anything after it.
        {std::string("{\"db_unpwd\": [{\"un\": \"sa\", \"pwd\": \"Sekr1t\"}]}\0", 46),
         "level data: not JSON: syntax error at offset 45"},
        {std::string("{\"db_unpwd\": [{\"un\": \"sa\", \"pwd\": \"Sekr1t\"}]}\n\0{}", 49),
         "level data: not JSON: syntax error at offset 46"},
        {"{\"db_unpwd\": [{\"un\": \"sa\", \"pwd\": \"Sekr1t\"}]} x",
         "level data: not JSON: syntax error at offset 46"},
        {std::string(40, '[') + std::string(40, ']'),
         "level data: not JSON: nesting is too deep, near level data" +
             [] {
                 // The expected path holds sixteen "[0]" parts, one per level allowed by the depth
                 // limit of 16.
                 std::string p;
                 for (int i = 0; i < 16; ++i) p += "[0]";
                 return p;
             }()},
    };
    for (const Case& c : cases) {
        auto r = ParseLevelDataTask(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().Text(), c.error) << c.text;
        // No part of the password may appear in the message, whatever the fault.
        EXPECT_EQ(r.error().Text().find("Sekr1t"), std::string::npos) << r.error().Text();
    }
}

TEST(LevelDataRead, TextOverTheBoundIsRefusedUnread) {
    // The text is one byte over the bound: a brace, spaces, and a brace. It would be valid JSON at
    // any size, so the refusal comes from the size check alone.
    std::string big(kMaxLevelDataBytes + 1, ' ');
    big.front() = '{';
    big.back() = '}';
    auto r = ParseLevelDataTask(big);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().Text().find("larger than"), std::string::npos);
    // Dropping one byte and restoring the closing brace leaves text of exactly kMaxLevelDataBytes,
    // which must be accepted.
    big.pop_back();
    big.back() = '}';
    EXPECT_TRUE(ParseLevelDataTask(big).ok());
}

}  // namespace
}  // namespace quillet::settings
