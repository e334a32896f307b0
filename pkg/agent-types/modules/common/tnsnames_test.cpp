#include "pkg/agent-types/modules/common/tnsnames.h"

#include <gtest/gtest.h>

namespace quillet::common {
namespace {

TEST(ReadTnsNames, Layouts) {
    struct Case {
        const char* text;
        const char* alias;
        const char* keyword;
        bool complete;
        const char* service;
        const char* host;
        const char* port;
    };
    const Case cases[] = {
        // Keywords in any case; blanks anywhere; values keep their case.
        {"Db = ( Description = (Address=(Protocol=tcp)(Host = Db-Host)(Port=1521))"
         "(Connect_Data=(Service_Name = Db.Example)))",
         "Db", "DESCRIPTION", true, "Db.Example", "Db-Host", "1521"},
        // An alias list over two lines, a comment between its words.
        {"A, # first\n  A.world=(DESCRIPTION=(CONNECT_DATA=(SERVICE_NAME=a)))", "A, A.world",
         "DESCRIPTION", true, "a", "", ""},
        // The first PORT of digits; a quoted value keeps "(", ")" and "#".
        {"Q=(DESCRIPTION=(ADDRESS=(HOST=\"h(1)#\")(PORT=abc)(PORT = 15 21)(PORT=1530)))", "Q",
         "DESCRIPTION", true, "", "h(1)#", "1530"},
        // "=" inside a value; a value of several words.
        {"D=(DESCRIPTION=(SECURITY=(SSL_SERVER_CERT_DN=CN=x,O=y))(CONNECT_DATA=(SERVICE_NAME=a "
         "b)))",
         "D", "DESCRIPTION", true, "a b", "", ""},
        // Single quotes as well: the "(", ")" and "#" inside are text.
        {"S=(DESCRIPTION=(SECURITY=(SSL_SERVER_CERT_DN='CN=db, OU=DB (Prod) #1'))\n"
         "  (ADDRESS=(HOST='db(1)')(PORT=1522))(CONNECT_DATA=(SERVICE_NAME=s)))",
         "S", "DESCRIPTION", true, "s", "db(1)", "1522"},
        // A single quote inside a word is part of it.
        {"O=(DESCRIPTION=(HOST=o'brien)(CONNECT_DATA=(SERVICE_NAME=o)))", "O", "DESCRIPTION", true,
         "o", "o'brien", ""},
        {"U1=(DESCRIPTION=(HOST='open\n)(PORT=1)(CONNECT_DATA=(SERVICE_NAME=u)))", "U1",
         "DESCRIPTION", true, "u", "open", "1"},
        // An unclosed quote ends with its line.
        {"U=(DESCRIPTION=(HOST=\"open\n)(PORT=1)(CONNECT_DATA=(SERVICE_NAME=u)))", "U",
         "DESCRIPTION", true, "u", "open", "1"},
        // A plain value is an entry without a keyword.
        {"IFILE = C:\\oracle\\network\\admin\\other.ora\n", "IFILE", "", true, "", "", ""},
        // Parentheses that never close.
        {"X = (DESCRIPTION = (CONNECT_DATA = (SERVICE_NAME = x)", "X", "DESCRIPTION", false, "x",
         "", ""},
        // No value after "=".
        {"E =\n", "E", "", false, "", "", ""},
    };
    for (const auto& c : cases) {
        auto entries = ReadTnsNames(c.text);
        ASSERT_EQ(entries.size(), 1u) << c.text;
        const auto& e = entries[0];
        EXPECT_EQ(e.alias, c.alias) << c.text;
        EXPECT_EQ(e.keyword, c.keyword) << c.text;
        EXPECT_EQ(e.complete, c.complete) << c.text;
        EXPECT_EQ(e.serviceName, c.service) << c.text;
        EXPECT_EQ(e.host, c.host) << c.text;
        EXPECT_EQ(e.port, c.port) << c.text;
    }
}

TEST(ReadTnsNames, WhereEntriesBegin) {
    // One entry right after another on the same line, an indented one after
    // a complete one, and a word in the first column that ends an entry whose
    // parentheses are still open.
    auto entries = ReadTnsNames(
        "A=(DESCRIPTION=(CONNECT_DATA=(SERVICE_NAME=a)))B=(DESCRIPTION=(CONNECT_DATA=(SID=b)))\n"
        "   C =\n(DESCRIPTION=\n(CONNECT_DATA=\n(INSTANCE_NAME=c)\n)\n)\n"
        "BROKEN = (DESCRIPTION = (CONNECT_DATA = (SERVICE_NAME = broken)\n"
        "D = (DESCRIPTION = (CONNECT_DATA = (SERVICE_NAME = d)))\n"
        "(stray) text\n"
        "E = (DESCRIPTION = (CONNECT_DATA = (SERVICE_NAME = e))) (DESCRIPTION = (X = y))\n"
        "  F = (DESCRIPTION = (CONNECT_DATA = (SERVICE_NAME = f)))\n");
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].alias, "A");
    EXPECT_EQ(entries[0].serviceName, "a");
    EXPECT_EQ(entries[1].alias, "B");
    EXPECT_EQ(entries[1].sid, "b");
    EXPECT_EQ(entries[2].alias, "C");
    EXPECT_EQ(entries[2].instanceName, "c");
    EXPECT_TRUE(entries[2].complete);
    EXPECT_EQ(entries[3].alias, "BROKEN");
    EXPECT_FALSE(entries[3].complete);
    EXPECT_EQ(entries[4].alias, "D");
    EXPECT_TRUE(entries[4].complete);
    // A stray parenthesis and what follows it up to the next word in the
    // first column belong to no entry: "(stray) text", E's second value and
    // the indented F after it.
    EXPECT_EQ(entries[5].alias, "E");
    EXPECT_EQ(entries[5].serviceName, "e");

    EXPECT_TRUE(ReadTnsNames("").empty());
    EXPECT_TRUE(ReadTnsNames("# only\n#  comments\n\n  \n").empty());
}

TEST(ReadTnsNames, DeepNestingTakesNoStack) {
    std::string text = "DEEP = (DESCRIPTION = ";
    for (int i = 0; i < 200000; ++i) text += "(A = ";
    text += "(SERVICE_NAME = deep)";
    for (int i = 0; i < 200000; ++i) text += ")";
    text += ")\nNEXT = (DESCRIPTION = (CONNECT_DATA = (SERVICE_NAME = next)))\n";
    auto entries = ReadTnsNames(text);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].complete);
    EXPECT_EQ(entries[0].serviceName, "deep");
    EXPECT_EQ(entries[1].serviceName, "next");
}

}  // namespace
}  // namespace quillet::common
