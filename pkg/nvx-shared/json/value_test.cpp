#include "pkg/nvx-shared/json/value.h"

#include <gtest/gtest.h>

namespace quillet::json {
namespace {

struct Rec {
    std::string name;
    int n = 0;
    void WriteJson(Writer& w) const {
        w.BeginObject();
        Field(w, "name", name);
        FieldOmitEmpty(w, "n", n);
        w.EndObject();
    }
};

TEST(Value, WritesWhatItHolds) {
    Value::Map m;
    m["z"] = Value(1.5);
    m["a"] = Value(std::string("<x>"));
    m["list"] = Value(Value::List{Value(true), Value(), Value(int64_t{-3}), Value(uint64_t{7})});
    m["rec"] = Value::Record(Rec{"r", 0});
    m["empty"] = Value(Value::Map{});
    EXPECT_EQ(Encode(Value(m)),
              "{\"a\":\"\\u003cx\\u003e\",\"empty\":{},\"list\":[true,null,-3,7],"
              "\"rec\":{\"name\":\"r\"},\"z\":1.5}");
    EXPECT_EQ(Encode(Value()), "null");
    EXPECT_EQ(Encode(Value(static_cast<const char*>(nullptr))), "null");
    EXPECT_EQ(Encode(Value(2.0)), "2");
}

TEST(Value, OnlyNothingIsEmpty) {
    Writer w;
    w.BeginObject();
    FieldOmitEmpty(w, "null", Value());
    FieldOmitEmpty(w, "text", Value(""));
    FieldOmitEmpty(w, "zero", Value(0));
    FieldOmitEmpty(w, "list", Value(Value::List{}));
    w.EndObject();
    EXPECT_EQ(w.Text(), "{\"text\":\"\",\"zero\":0,\"list\":[]}");
}

TEST(Value, PrintedForm) {
    Value::Map m{{"b", Value(Value::List{Value("x"), Value(2)})}, {"a", Value()}};
    EXPECT_EQ(Value(m).GoFormat(false), "map[a:<nil> b:[x 2]]");
    EXPECT_EQ(Value::Record(Rec{"q", 1}).GoFormat(false), "{\"name\":\"q\",\"n\":1}");
    EXPECT_EQ(Value(m), Value(m));
    EXPECT_FALSE(Value(1) == Value(uint64_t{1}));
}

}  // namespace
}  // namespace quillet::json
