#include <foundation/Json.h>

#include <gtest/gtest.h>

using namespace Foundation;

TEST(JsonTest, ReadsDictionariesAndArraysInOrder)
{
    auto v = Json::parse(R"({"z":1,"a":[true,null,2.5,"t\u00e9xt",-7,18446744073709551615],"m":{}})");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->asDictionary().keys(), (std::vector<std::string> { "z", "a", "m" }));
    auto const& a = (*v)["a"];
    EXPECT_TRUE(a.at(0).isBool());
    EXPECT_TRUE(a.at(1).isNull());
    EXPECT_EQ(a.at(2), Value(2.5));
    EXPECT_EQ(a.at(3), Value("t\xc3\xa9xt"));
    EXPECT_EQ(a.at(4), Value(-7));
    EXPECT_TRUE(a.at(5).isReal());
    EXPECT_TRUE((*v)["m"].isDictionary());
    EXPECT_EQ(*Json::parse("[]"), Value(Array {}));
}

TEST(JsonTest, MalformedOrScalarTopLevelReadsAsNothing)
{
    for (std::string text : std::vector<std::string> { "", "   ", "{", "{\"a\":}", "[1,]", "{'a':1}", "\"text\"", "42", "null", "true",
             "[1] trailing", "{\"a\":1}}", "\xff\xfe", std::string(100000, '['), std::string("[\"\0\"]", 5) })
        EXPECT_FALSE(Json::parse(text)) << text.substr(0, 40);
}

TEST(JsonTest, WritesCompactText)
{
    Value v = Dictionary { { "b", Array { 1, 2.5, "x\"y", Value(), false } }, { "a", Dictionary {} } };
    EXPECT_EQ(Json::write(v), R"({"b":[1,2.5,"x\"y",null,false],"a":{}})");
    EXPECT_EQ(*Json::parse(Json::write(v)), v);
    EXPECT_EQ(Json::write(Array { Data { 'h', 'i' } }), R"(["aGk="])");
    // Broken UTF-8 never throws out of the writer.
    EXPECT_FALSE(Json::write(Array { "\xff" }).empty());
}
