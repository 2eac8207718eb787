#include "TempHome.h"

#include <foundation/Digest.h>
#include <foundation/Plist.h>

#include <gtest/gtest.h>

using namespace Foundation;

namespace {

Value everyKind()
{
    Dictionary inner { { "empty array", Array {} }, { "empty dict", Dictionary {} } };
    return Dictionary {
        { "yes", true },
        { "no", false },
        { "zero", 0 },
        { "big", int64_t(9007199254740993LL) },
        { "negative", -5 },
        { "min", std::numeric_limits<int64_t>::min() },
        { "real", 2.5 },
        { "whole real", 2.0 },
        { "negative real", -1e-300 },
        { "text", "Ünïcode <&> \"quoted\" ]]>" },
        { "empty text", "" },
        { "data", Data { 0, 1, 2, 0xff, 0x80 } },
        { "empty data", Data {} },
        { "date", Date { 1700000000.0 } },
        { "date before 2001", Date { 86400.0 * 365 } },
        { "array", Array { 1, "two", 3.5, Array { true }, inner } },
        { "nested", inner },
    };
}

}

TEST(PlistTest, RoundTripOfEveryKindInBothFormats)
{
    auto original = everyKind();
    auto fromXML = Plist::parse(Plist::toXML(original));
    ASSERT_TRUE(fromXML);
    EXPECT_EQ(*fromXML, original);
    auto fromBinary = Plist::parse(Plist::toBinary(original));
    ASSERT_TRUE(fromBinary);
    EXPECT_EQ(*fromBinary, original);
    // Keys keep the order they were written in.
    EXPECT_EQ(fromXML->asDictionary().keys(), original.asDictionary().keys());
}

TEST(PlistTest, DateSubsecondsSurviveOnlyInBinary)
{
    Value date = Date { 1700000000.25 };
    EXPECT_EQ(Plist::parse(Plist::toBinary(Array { date }))->at(0), date);
    EXPECT_EQ(Plist::parse(Plist::toXML(Array { date }))->at(0), Value(Date { 1700000000.0 }));
}

TEST(PlistTest, XmlFormIsTheStandardOne)
{
    auto xml = Plist::toXML(Dictionary { { "b", 1 }, { "a", Value() }, { "c", Array {} } });
    EXPECT_NE(xml.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), std::string::npos);
    EXPECT_NE(xml.find("<!DOCTYPE plist"), std::string::npos);
    EXPECT_NE(xml.find("\t<key>b</key>\n\t<integer>1</integer>\n\t<key>c</key>\n\t<array/>"), std::string::npos) << xml;
    // Nulls are left out; a null root becomes an empty dictionary.
    EXPECT_EQ(xml.find("<key>a</key>"), std::string::npos);
    EXPECT_EQ(*Plist::parse(Plist::toXML(Value())), Value(Dictionary {}));
}

TEST(PlistTest, MalformedInputGivesNothing)
{
    std::string valid = Plist::toXML(Dictionary { { "k", Array { 1, 2 } } });
    auto binary = Plist::toBinary(Dictionary { { "k", Array { 1, 2 } } });
    std::vector<std::string> inputs = {
        "",
        "not a plist",
        "<?xml version=\"1.0\"?><plist><dict><key>a</key>",
        valid.substr(0, valid.size() / 2),
        std::string(binary.begin(), binary.begin() + long(binary.size() / 2)),
        "bplist00garbagegarbagegarbagegarbagegarbage",
        std::string(100000, '<'),
    };
    for (auto const& input : inputs)
        EXPECT_FALSE(Plist::parse(input)) << input.substr(0, 60);
}

TEST(PlistTest, FilesAreWrittenAtomicallyAndReadBack)
{
    TempHome home;
    auto path = Paths::join(home.path, "x.plist");
    EXPECT_FALSE(Plist::readFile(path));
    ASSERT_TRUE(Plist::writeFile(path, everyKind(), Plist::Format::Binary));
    EXPECT_EQ(*Plist::readFile(path), everyKind());
    ASSERT_TRUE(Plist::writeFile(path, everyKind()));
    EXPECT_EQ(*Plist::readFile(path), everyKind());
}

TEST(PlistTest, BinaryTextWithZeroCharacterIsRefusedNotFatal)
{
    // Found by fuzzing: a UTF-16 text holding U+0000 made the library abort.
    auto input = Digest::base64Decode("YnBsaXN0MDBtAAAAAAAAAAMEBQYHCAkQARP//////////iJAIAAAUXhCAQI0QXSwGAAAAAAJUWTRDA1Ra1F2CA0PFxkiJyksNTY4"
                                      "Oz0AAAAAAAABAQAAAAAAAAAOAAAAAAAAAAAAAAAAAAAAPw==");
    ASSERT_TRUE(input);
    EXPECT_FALSE(Plist::parse(*input));
    // An ASCII text with a zero byte, built by hand: ["a\0b"].
    std::string bin("bplist00\xa1\x01\x53" "a\0b", 14);
    std::string trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 2;
    trailer[31] = char(bin.size());
    bin += std::string("\x08\x0a", 2) + trailer;
    EXPECT_FALSE(Plist::parse(bin));
}

TEST(PlistTest, NestingIsLimitedBeforeTheLibraryRecurses)
{
    auto nested = [](int depth) {
        Value v = Array {};
        for (int i = 1; i < depth; ++i)
            v = Array { v };
        return v;
    };
    auto fine = nested(500);
    EXPECT_EQ(Plist::parse(Plist::toXML(fine)), fine);
    EXPECT_EQ(Plist::parse(Plist::toBinary(fine)), fine);
    auto deep = nested(600);
    EXPECT_FALSE(Plist::parse(Plist::toXML(deep)));
    EXPECT_FALSE(Plist::parse(Plist::toBinary(deep)));

    // Far deeper texts that would overflow the stack inside the library.
    std::string xml = "<plist version=\"1.0\">";
    for (int i = 0; i < 100000; ++i)
        xml += "<array>";
    EXPECT_FALSE(Plist::parse(xml));

    // A binary list whose array contains itself.
    std::string bin("bplist00\xa1\x00", 10);
    std::string trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 1;
    trailer[31] = char(bin.size());
    bin += std::string("\x08", 1) + trailer;
    EXPECT_FALSE(Plist::parse(bin));
}
