/*
 * Tests that RegistryValues behaves as a std::map<std::string, std::string>. The same contents,
 * order, JSON and %v / %+v text are compared whether the values are built in bulk, by assignment
 * or from a list. The tests also check lookups of absent names, in-order insertion, and equality
 * based only on content.
 */
#include "pkg/agent-types/types/windata/registry_values.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "pkg/agent-types/types/windata/net_registry_data.h"
#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::windata {
namespace {

using Map = std::map<std::string, std::string>;
using Pairs = RegistryValues::Pairs;

// Copies the pairs out in iteration order, so a comparison with a map's Contents checks both the
// contents and their order.
Pairs Contents(const RegistryValues& v) {
    return Pairs(v.begin(), v.end());
}

Pairs Contents(const Map& m) {
    return Pairs(m.begin(), m.end());
}

// Assignments in the order a reader meets them; a name may come again (its
// last text wins, as with map[name] = text).
const Pairs kCases[] = {
    {},
    {{"", "default"}},
    {{"b", "2"}, {"a", "1"}, {"", "d"}, {"B", "upper"}, {"a", "again"}},
    // Bytes above 0x7F sort after ASCII (as unsigned), a prefix before its
    // extensions.
    {{"\xC3\xA9t\xC3\xA9", "x"}, {"z", "y"}, {"Display", "1"}, {"DisplayName", "2"}, {"_", "3"}},
    // Texts that JSON escapes or Go prints as they stand.
    {{"q\"uote", "a\\b"},
     {"tab\t", "line\nnext"},
     {"ctl", std::string("\x01\0x", 3)},
     {"html", "<a>&"},
     {"sp ace", " "}},
};

TEST(RegistryValuesTest, HoldsWhatAMapHoldsInItsOrder) {
    for (const Pairs& c : kCases) {
        Map want;
        // Map assignment lets the last text of a repeated name win, the same rule FromPairs
        // follows.
        for (const auto& [name, text] : c) want[name] = text;

        RegistryValues bulk = RegistryValues::FromPairs(c);
        EXPECT_EQ(Contents(bulk), Contents(want));
        EXPECT_EQ(bulk.size(), want.size());
        EXPECT_EQ(bulk.empty(), want.empty());

        RegistryValues assigned;
        for (const auto& [name, text] : c) assigned[name] = text;
        EXPECT_EQ(Contents(assigned), Contents(want));
        // Bulk building and one-by-one assignment must produce identical vectors, not merely the
        // same lookups.
        EXPECT_EQ(assigned, bulk);

        for (const auto& [name, text] : want) {
            EXPECT_EQ(bulk.count(name), 1u) << name;
            ASSERT_NE(bulk.find(name), bulk.end()) << name;
            EXPECT_EQ(bulk.find(name)->second, text);
            EXPECT_EQ(bulk.at(name), text);
        }
    }
}

TEST(RegistryValuesTest, TextsAreThoseOfTheMapInJsonAndGoFormat) {
    for (const Pairs& c : kCases) {
        // The range constructor keeps the first text of a repeated name, so values is filled from
        // map rather than from c to keep the two holding the same texts.
        Map map(c.begin(), c.end());  // the first text of a name, as both lists keep
        RegistryValues values;
        for (const auto& [name, text] : map) values[name] = text;
        EXPECT_EQ(json::Encode(values), json::Encode(map));
        EXPECT_EQ(gofmt::Arg::Value(values, false), gofmt::Arg::Value(map, false));
        EXPECT_EQ(gofmt::Arg::Value(values, true), gofmt::Arg::Value(map, true));
        EXPECT_EQ(gofmt::Sprintf("%+v", values), gofmt::Sprintf("%+v", map));

        // Inside a tree: the member is left out when empty, as for the map.
        NetRegistryData tree{"k", "HKLM\\k", values, {}};
        // An empty Properties member is left out of the JSON entirely, not written as {}.
        std::string props = map.empty() ? "" : ",\"Properties\":" + json::Encode(map);
        EXPECT_EQ(json::Encode(tree), "{\"Name\":\"k\",\"Path\":\"HKLM\\\\k\"" + props + "}");
        // Without the reference marker the tree prints as "{...}", and an empty Children vector
        // prints as "[]".
        EXPECT_EQ(tree.GoFormat(true), "{Name:k Path:HKLM\\k Properties:" +
                                           gofmt::Arg::Value(map, true) + " Children:[]}");
    }
}

TEST(RegistryValuesTest, ListBuiltValuesKeepTheFirstTextOfANameAsAMap) {
    RegistryValues values{{"b", "1"}, {"a", "2"}, {"b", "3"}, {"", "4"}};
    Map map{{"b", "1"}, {"a", "2"}, {"b", "3"}, {"", "4"}};
    // For example, b=1 then b=3 keeps "1", giving [("", "4"), ("a", "2"), ("b", "1")].
    EXPECT_EQ(Contents(values), Contents(map));
}

TEST(RegistryValuesTest, AbsentNamesAreNotFound) {
    const RegistryValues values{{"", "d"}, {"Name", "n"}, {"Version", "1"}};
    RegistryValues writable = values;
    // The probes differ from stored names only by case, a missing last letter, an extra letter or
    // a trailing space, or they sort after every stored name, which checks the equality test after
    // lower_bound.
    for (const char* name : {"name", "Nam", "Names", "V", "Versio", "Version ", "~", " "}) {
        EXPECT_EQ(values.find(name), values.end()) << name;
        EXPECT_EQ(writable.find(name), writable.end()) << name;
        EXPECT_EQ(values.count(name), 0u) << name;
        EXPECT_THROW(values.at(name), std::out_of_range) << name;
        EXPECT_THROW(writable.at(name), std::out_of_range) << name;
    }
    // Neither find nor at inserts, unlike operator[].
    EXPECT_EQ(writable, values);  // lookups add nothing

    const RegistryValues none;
    EXPECT_EQ(none.find(""), none.end());
    EXPECT_EQ(none.count(""), 0u);
    EXPECT_THROW(none.at(""), std::out_of_range);
}

TEST(RegistryValuesTest, IndexingInsertsInOrderOrReplaces) {
    RegistryValues values{{"b", "1"}, {"d", "2"}};
    // Reading through operator[] already inserts "c", which then shows up in the contents below.
    EXPECT_EQ(values["c"], "");  // inserted empty between its neighbours
    values["a"] = "0";
    values["e"] = "3";
    values["d"] = "replaced";
    values.at("b") = "changed";
    EXPECT_EQ(Contents(values),
              (Pairs{{"a", "0"}, {"b", "changed"}, {"c", ""}, {"d", "replaced"}, {"e", "3"}}));
}

// Pairs are sorted on construction, so the order of the list does not matter; only the names and
// texts decide equality.
TEST(RegistryValuesTest, EqualityIsThatOfTheWholeContent) {
    const RegistryValues base{{"", "d"}, {"a", "1"}};
    struct Case {
        RegistryValues other;
        bool equal;
    };
    const Case cases[] = {
        {{{"a", "1"}, {"", "d"}}, true},
        {{{"", "d"}, {"a", "2"}}, false},
        {{{"", "d"}, {"b", "1"}}, false},
        {{{"", "d"}}, false},
        {{{"", "d"}, {"a", "1"}, {"b", ""}}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base == c.other, c.equal) << gofmt::Arg::Value(c.other, false);
        EXPECT_EQ(c.other == base, c.equal);
    }
}

}  // namespace
}  // namespace quillet::windata
