#include <foundation/Json.h>

#include <gtest/gtest.h>

#include <cmath>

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

TEST(JsonTest, RepeatedKeysKeepTheFirstPlaceAndTheLastValue)
{
    auto v = Json::parse(R"({"a":1,"b":2,"a":3})");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->asDictionary().keys(), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ((*v)["a"], Value(3));
}

// The depth is counted on the reader's own tokens: brackets inside texts never count, and the 513th
// level ends the reading wherever it comes.
TEST(JsonTest, NestingIsCountedOnTokens)
{
    auto nested = [](int depth, std::string const& inner) { return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']'); };
    EXPECT_TRUE(Json::parse(nested(512, "")));
    EXPECT_FALSE(Json::parse(nested(513, "")));
    EXPECT_TRUE(Json::parse(nested(1, "\"" + std::string(1000, '[') + "\"")));
    EXPECT_FALSE(Json::parse(nested(1, "\"" + std::string(1000, ']') + "\"," + nested(600, ""))));
    EXPECT_FALSE(Json::parse("{\"a\":" + nested(200000, "") + "}"));
}

// A feed of a few megabytes holding one object of unique keys: each key goes into the dictionary's
// index as it is read, so the whole object reads in time linear in its size (it took minutes when
// every key was first searched among the ones before it).
TEST(JsonTest, ObjectOfManyUniqueKeysReadsWhole)
{
    constexpr int count = 160000;
    std::string text = "{\"status\":200,\"articles\":[],\"extra\":{";
    for (int i = 0; i < count; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    text += "}}";
    ASSERT_GT(text.size(), size_t(2) << 20);
    auto v = Json::parse(text);
    ASSERT_TRUE(v);
    auto const& extra = (*v)["extra"].asDictionary();
    ASSERT_EQ(extra.size(), size_t(count));
    EXPECT_EQ(extra.begin()->first, "k0");
    EXPECT_EQ((extra.end() - 1)->first, "k" + std::to_string(count - 1));
    EXPECT_EQ(extra.get("k123456"), Value(123456));
    EXPECT_EQ(*Json::parse(Json::write(*v)), *v);
}

// A number no real can hold refuses the whole text unless the reader is asked to keep it, as an
// infinite real in its place; texts that merely look like one are left alone.
TEST(JsonTest, NumbersOutOfRangeAreKeptInTheirPlaceWhenAskedFor)
{
    std::string digits400(400, '9');
    struct Case {
        std::string text;
        std::string path; // where the infinite real lies: key, then index
    };
    for (auto const& c : std::vector<Case> {
             { R"({"t":1e999,"n":2})", "t" },
             { R"({"t":-1E+400,"n":2})", "t" },
             { R"({"t":)" + digits400 + R"(,"n":2})", "t" },
             { R"({"t":[1,)" + digits400 + R"(.5e10],"n":2})", "t1" },
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(Json::parse(c.text));
        std::string why;
        EXPECT_FALSE(Json::parse(c.text, {}, &why));
        EXPECT_NE(why.find("number overflow"), std::string::npos) << why;
        auto kept = Json::parse(c.text, { .keepNumbersOutOfRange = true });
        ASSERT_TRUE(kept);
        Value const& t = (*kept)["t"];
        Value const& number = c.path.size() > 1 ? t.at(1) : t;
        EXPECT_TRUE(number.isReal());
        EXPECT_TRUE(std::isinf(number.toDouble()));
        EXPECT_EQ((*kept)["n"], Value(2));
    }
    // Text, small numbers and the underflow to zero read as they always did.
    auto plain = Json::parse(R"({"a":"1e999 \" 1e999","b":1e-999,"c":1.5e308})", { .keepNumbersOutOfRange = true });
    ASSERT_TRUE(plain);
    EXPECT_EQ((*plain)["a"].asString(), "1e999 \" 1e999");
    EXPECT_EQ((*plain)["b"].toDouble(), 0.0);
    EXPECT_EQ((*plain)["c"].toDouble(), 1.5e308);
    // What strtod reads as infinite but JSON does not write as a number stays a malformed text.
    // So is a number out of range where a key belongs, refused for what the plain reader says.
    for (std::string text : { "[01e999]", "[1.e999]", "[-01e999]", R"({"a":1,1e999:3})" }) {
        SCOPED_TRACE(text);
        std::string why, plainWhy;
        EXPECT_FALSE(Json::parse(text, { .keepNumbersOutOfRange = true }, &why));
        EXPECT_FALSE(Json::parse(text, {}, &plainWhy));
        EXPECT_EQ(why, plainWhy);
    }
    // A syntax error after a replaced number is placed in the text as it came.
    std::string why;
    EXPECT_FALSE(Json::parse("{\"a\":1e999,\n\"b\":tru}", { .keepNumbersOutOfRange = true }, &why));
    EXPECT_NE(why.find("at byte 20 (line 2, column 8)"), std::string::npos) << why;
}

TEST(JsonTest, ARefusalSaysWhatAndWhere)
{
    struct Case {
        std::string text;
        char const* said;
    };
    for (auto const& c : std::vector<Case> {
             { "<html>", "syntax error while parsing value - invalid literal; last read: '<' at byte 1 (line 1, column 1)" },
             { "{\"a\":1,\n  \"b\":}", "at byte 15 (line 2, column 7)" },
             { "{\"a\":\"\x01\"}", "control character U+0001 (SOH) must be escaped" },
             { "42", "a single value, not an object or an array" },
             { std::string(600, '['), "nested deeper than 512 levels" },
         }) {
        std::string why;
        EXPECT_FALSE(Json::parse(c.text, {}, &why));
        EXPECT_NE(why.find(c.said), std::string::npos) << why;
    }
}
