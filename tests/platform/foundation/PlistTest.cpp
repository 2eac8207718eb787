#include "TempHome.h"

#include <foundation/Digest.h>
#include <foundation/Plist.h>

#include <support/BinaryList.h>
#include <support/CraftedList.h>
#include <support/FanOutList.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// A binary list whose root is one ASCII-marked text holding the given bytes (fewer than 15).
std::string binaryText(std::string const& bytes)
{
    std::string bin = "bplist00";
    bin += char(0x50 | bytes.size());
    bin += bytes;
    size_t table = bin.size();
    bin += char(8);
    std::string trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 1;
    trailer[31] = char(table);
    return bin + trailer;
}

std::string xmlDocument(std::string const& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

}

TEST(PlistTest, TextsThatAreNotUTF8AreMalformed)
{
    // Read as they stood, these came back from the binary form as other texts.
    for (std::string bad : { "a\xff", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "a\xe2\x82", "\x80", "\xfe\xff" }) {
        EXPECT_FALSE(Plist::parse(binaryText(bad))) << "binary";
        EXPECT_FALSE(Plist::parse(xmlDocument("<string>" + bad + "</string>"))) << "xml text";
        EXPECT_FALSE(Plist::parse(xmlDocument("<dict><key>" + bad + "</key><true/></dict>"))) << "xml key";
    }
    // Found by fuzzing: a zero character inside an XML text was kept, and written it cut the text.
    EXPECT_FALSE(Plist::parse(xmlDocument(std::string("<string>ju\0\0\0st a text</string>", 31))));
    for (std::string good : { "plain", "\xc3\xa9t\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xef\xbf\xbd" }) {
        auto binary = Plist::parse(binaryText(good));
        ASSERT_TRUE(binary) << good;
        EXPECT_EQ(*binary, Value(good));
        EXPECT_EQ(Plist::parse(Plist::toBinary(*binary)), binary);
        EXPECT_EQ(Plist::parse(xmlDocument("<string>" + good + "</string>")), binary);
    }
}

TEST(PlistTest, WrittenListsAlwaysReadBackEqual)
{
    TempHome home;
    auto path = Paths::join(home.path, "x.plist");
    ASSERT_TRUE(Plist::writeFile(path, everyKind()));
    Value bad = Dictionary { { "name", "caf\xe9" } };
    Value badKey = Dictionary { { "caf\xe9", 1 } };
    for (auto format : { Plist::Format::XML, Plist::Format::Binary }) {
        // A value that could only be written changed is not written; the file stays as it was.
        EXPECT_FALSE(Plist::writeFile(path, bad, format));
        EXPECT_FALSE(Plist::writeFile(path, badKey, format));
        EXPECT_EQ(Plist::readFile(path), everyKind());
    }
    // The forms themselves mark the byte, and what they hold always reads.
    Value marked = Dictionary { { "name", "caf\xef\xbf\xbd" } };
    EXPECT_EQ(Plist::parse(Plist::toBinary(bad)), marked);
    EXPECT_EQ(Plist::parse(Plist::toXML(bad)), marked);
}

TEST(PlistTest, BinaryDatesKeepTheirMicrosecondBothSidesOf2001)
{
    // A binary list whose root is one date of the given seconds since 2001.
    auto binaryDate = [](double seconds) {
        std::string bin = "bplist00\x33";
        uint64_t bits;
        std::memcpy(&bits, &seconds, sizeof bits);
        for (int shift = 56; shift >= 0; shift -= 8)
            bin += char((bits >> shift) & 0xff);
        std::string trailer(32, '\0');
        trailer[6] = 1;
        trailer[7] = 1;
        trailer[15] = 1;
        trailer[31] = char(bin.size());
        return bin + char(8) + trailer;
    };
    for (double seconds : { -1.5, -86400.25, 5.999999, 0.000001, 2147483000.999999, -2147483000.999999 }) {
        auto read = Plist::parse(binaryDate(seconds));
        ASSERT_TRUE(read) << seconds;
        // The library cuts the stored fraction, so another writer's date may read a microsecond early;
        // what we write reads back to the microsecond.
        auto micro = std::llround(read->asDate()->referenceSeconds() * 1e6);
        EXPECT_LE(std::llabs(micro - std::llround(seconds * 1e6)), 1) << seconds;
        auto again = Plist::parse(Plist::toBinary(*read));
        ASSERT_TRUE(again);
        EXPECT_EQ(std::llround(again->asDate()->referenceSeconds() * 1e6), micro) << seconds;
    }
    for (double outside : { 1e300, -1e300, std::nan("") })
        EXPECT_FALSE(Plist::parse(binaryDate(outside))) << outside;
}

namespace {

std::string fanOut(uint16_t outer, uint16_t inner, uint16_t textBytes) { return TestSupport::fanOutBinaryList(outer, inner, textBytes); }

long peakResidentKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}

TEST(PlistTest, SharedReferencesCountAsOftenAsTheyAreNamed)
{
    // Small fan-outs read as the tree they stand for.
    auto small = Plist::parse(fanOut(3, 4, 5));
    ASSERT_TRUE(small);
    ASSERT_EQ(small->size(), 3u);
    EXPECT_EQ(small->at(2).size(), 4u);
    EXPECT_EQ(small->at(2).at(3).asString(), "aaaaa");

    // 6 KB of file standing for a million texts of 1 KB: refused before the library copies anything.
    auto bomb = fanOut(1000, 1000, 1024);
    ASSERT_LT(bomb.size(), 8000u);
    auto before = peakResidentKilobytes();
    Plist::Error error {};
    EXPECT_FALSE(Plist::parse(bomb, Plist::Limits(), &error));
    EXPECT_EQ(error, Plist::Error::TooLarge);
    EXPECT_LT(peakResidentKilobytes() - before, 64 * 1024) << "kilobytes added to the peak";

    // The limits hold at their edge, for values and for bytes alike: 1 + 3 x (1 + 4) values and
    // 12 x 5 bytes.
    EXPECT_TRUE(Plist::parse(fanOut(3, 4, 5), Plist::Limits { 16, 60 }));
    EXPECT_FALSE(Plist::parse(fanOut(3, 4, 5), Plist::Limits { 15, 60 }, &error));
    EXPECT_EQ(error, Plist::Error::TooLarge);
    EXPECT_FALSE(Plist::parse(fanOut(3, 4, 5), Plist::Limits { 16, 59 }));
    // Malformed stays malformed.
    EXPECT_FALSE(Plist::parse(std::string("bplist00 broken"), Plist::Limits(), &error));
    EXPECT_EQ(error, Plist::Error::Malformed);
}

namespace {

std::string repeated(std::string const& text, int count)
{
    std::string out;
    out.reserve(text.size() * size_t(count));
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

}

// A comment, a processing instruction or a CDATA section full of closing tags once lowered the count
// that kept deep lists away from the library, and 6 KB of shared file crashed the application. The
// levels are now counted on the tags that build the tree, by a reader that knows where such parts
// end: whatever comes before them, 200,000 nested arrays are refused.
TEST(PlistTest, NestingIsCountedOnTheTagsThatBuildTheTree)
{
    auto deep = repeated("<array>", 200000) + repeated("</array>", 200000);
    std::vector<std::pair<char const*, std::string>> cases = {
        { "comment", "<!-- " + repeated("</dict>", 200000) + " -->" + deep },
        { "processing instruction", "<?note " + repeated("</array>", 200000) + "?>" + deep },
        { "CDATA", "<array><string><![CDATA[" + repeated("</array>", 200000) + "]]></string>" + deep + "</array>" },
        { "escaped text", "<array><string>" + repeated("&lt;/array&gt;", 200000) + "</string>" + deep + "</array>" },
        { "no closing tags", repeated("<array>", 200000) },
    };
    for (auto const& [name, body] : cases)
        EXPECT_FALSE(Plist::parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>")) << name;

    // Nor does what such parts hold count the other way.
    auto read = Plist::parse("<plist version=\"1.0\"><array><!-- " + repeated("<array>", 600) + " --><?note <dict><dict> ?><string><![CDATA["
        + repeated("<dict>", 600) + "]]>&lt;&#x263A;</string></array></plist>");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->at(0).asString(), repeated("<dict>", 600) + "<\xE2\x98\xBA");

    // A document type that could declare entities is refused; quoted identifiers are skipped whole.
    EXPECT_FALSE(Plist::parse("<!DOCTYPE plist [ <!ENTITY e \"x\"> ]><plist version=\"1.0\"><string>&e;</string></plist>"));
    EXPECT_TRUE(Plist::parse("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" 'x\"y'><plist version=\"1.0\"><true/></plist>"));
}

// Dictionaries of many keys and arrays of many elements read in one pass: each key goes into the
// dictionary's index as it comes (it was searched among the keys before it, and again on the way into
// the value tree), and a binary array is read by walking its references (reading its elements by
// position walked the library's list from its start each time).
TEST(PlistTest, ListsOfManyKeysAndElementsReadWhole)
{
    constexpr int count = 128 * 1024;
    Dictionary keyed;
    Array listed;
    keyed.reserve(count);
    listed.reserve(count);
    for (int i = 0; i < count; ++i) {
        keyed.set("key " + std::to_string(i), i);
        listed.push_back("element " + std::to_string(i));
    }
    Value both = Dictionary { { "keyed", keyed }, { "listed", listed } };
    for (auto const& bytes : { Plist::toXML(both), TestSupport::binaryList(both) }) {
        auto read = Plist::parse(bytes);
        ASSERT_TRUE(read);
        auto const& readKeyed = (*read)["keyed"].asDictionary();
        ASSERT_EQ(readKeyed.size(), size_t(count));
        EXPECT_EQ(readKeyed.begin()->first, "key 0");
        EXPECT_EQ((readKeyed.end() - 1)->first, "key " + std::to_string(count - 1));
        EXPECT_EQ(readKeyed.get("key 100000"), Value(100000));
        auto const& readListed = (*read)["listed"];
        ASSERT_EQ(readListed.size(), size_t(count));
        EXPECT_EQ(readListed.at(count - 1), Value("element " + std::to_string(count - 1)));
        EXPECT_EQ(*read, both);
    }
}

namespace {

using TestSupport::bigEndian;
using TestSupport::CraftedList;
using TestSupport::longMarker;

constexpr uint64_t kBit31 = uint64_t(1) << 31;
constexpr uint64_t kBit32 = uint64_t(1) << 32;
constexpr uint64_t kBit63 = uint64_t(1) << 63;
constexpr uint64_t kAllOnes = ~uint64_t(0);

// {"k": 1}: a dictionary, its key and its value.
CraftedList oneKey(std::string const& dictionaryMarker, unsigned refSize = 1)
{
    return CraftedList({ dictionaryMarker + bigEndian(1, refSize) + bigEndian(2, refSize), "\x51k", std::string("\x10\x01", 2) }, 1, refSize);
}

}

// Counts, offsets and references are read from the file: each is held to the bytes there are before
// it takes part in any sum or product. A dictionary whose 8-byte count was 2^63 once passed every
// check (twice its count wrapped to nothing) and ended the process as its tree was reserved.
TEST(PlistTest, CountsOffsetsAndReferencesAtTheirBoundsAreRefused)
{
    // The layout itself is sound: with a count that fits, in any width, the same list reads.
    for (unsigned width : { 1u, 2u, 4u, 8u }) {
        auto read = Plist::parse(oneKey(longMarker(0xD, 1, width)).bytes());
        ASSERT_TRUE(read) << width;
        EXPECT_EQ(*read, Value(Dictionary { { "k", 1 } }));
    }
    for (unsigned size : { 2u, 4u, 8u }) {
        auto list = oneKey(std::string(1, '\xd1'), size);
        list.offsetSize = size;
        EXPECT_EQ(Plist::parse(list.bytes()), Value(Dictionary { { "k", 1 } })) << size;
    }

    struct Case {
        std::string what;
        std::string bytes;
        Plist::Error error { Plist::Error::Malformed };
        Plist::Limits limits {};
    };
    std::vector<Case> cases;
    for (uint64_t count : { kBit63, kBit63 + 1, kBit63 + 2, kAllOnes, kBit32, kBit31 })
        cases.push_back({ "dictionary of " + std::to_string(count), TestSupport::wrappingCountList(count) });
    EXPECT_EQ(TestSupport::wrappingCountList().size(), 59u);
    // Every width of count, at the largest it holds and where a product by 2 or 8 wraps.
    for (auto [count, width] : std::vector<std::pair<uint64_t, unsigned>> { { 0xff, 1 }, { 0xffff, 2 }, { 0xffffffff, 4 }, { kBit31, 4 },
             { kBit63, 8 }, { kAllOnes / 2 + 1, 8 }, { kAllOnes / 8 + 1, 8 }, { kAllOnes, 8 } }) {
        for (int type : { 0xA, 0xC, 0xD, 0x4, 0x5, 0x6 }) {
            auto list = oneKey(longMarker(type, count, width) + std::string(3, '\x01'));
            list.refSize = 8;
            cases.push_back({ "type " + std::to_string(type) + " of " + std::to_string(count) + " in " + std::to_string(width), list.bytes() });
        }
    }
    cases.push_back({ "count in 16 bytes", oneKey(std::string("\xdf\x14", 2) + std::string(15, '\0') + char(1)).bytes() });
    cases.push_back({ "count that is no number", oneKey(std::string("\xdf\x21", 2) + std::string(2, '\0')).bytes() });
    cases.push_back({ "count past the table", oneKey(std::string("\xdf\x13", 2)).bytes() });
    // References past the object table, in every width.
    for (auto [reference, size] : std::vector<std::pair<uint64_t, unsigned>> { { 3, 1 }, { 0xff, 1 }, { 0xffff, 2 }, { kBit31, 4 }, { 0xffffffff, 4 },
             { kBit32, 8 }, { kBit63, 8 }, { kAllOnes, 8 } }) {
        cases.push_back({ "reference " + std::to_string(reference), CraftedList({ "\xa1" + bigEndian(reference, size), std::string("\x10\x01", 2) }, 1, size).bytes() });
    }
    // Offsets in the table past the objects, in every width.
    for (auto [offset, size] : std::vector<std::pair<uint64_t, unsigned>> { { 0, 1 }, { 7, 1 }, { 0xff, 1 }, { 0xffff, 2 }, { kBit31, 4 }, { 0xffffffff, 4 },
             { kBit32, 8 }, { kBit63, 8 }, { kAllOnes, 8 } }) {
        auto list = oneKey(std::string(1, '\xd1'));
        list.offsetSize = size;
        list.lastOffset = offset;
        cases.push_back({ "offset " + std::to_string(offset), list.bytes() });
    }
    // Every field of the trailer at its bounds.
    auto trailer = [&](std::string what, auto change) {
        auto list = oneKey(std::string(1, '\xd1'));
        change(list);
        cases.push_back({ "trailer: " + what, list.bytes() });
    };
    for (uint8_t size : { 0, 9, 16, 255 }) {
        trailer("offset size " + std::to_string(size), [&](CraftedList& list) { list.offsetSizeField = size; });
        trailer("reference size " + std::to_string(size), [&](CraftedList& list) { list.refSizeField = size; });
    }
    for (uint64_t count : { uint64_t(0), uint64_t(4), kBit31, kBit32, kBit63, kAllOnes / 8 + 1, kAllOnes })
        trailer("object count " + std::to_string(count), [&](CraftedList& list) { list.objectCount = count; });
    for (uint64_t top : { uint64_t(3), kBit31, kBit32, kBit63, kAllOnes })
        trailer("top object " + std::to_string(top), [&](CraftedList& list) { list.topObject = top; });
    for (uint64_t table : { uint64_t(0), uint64_t(7), uint64_t(16), kBit31, kBit32, kBit63, kAllOnes })
        trailer("table offset " + std::to_string(table), [&](CraftedList& list) { list.tableOffset = table; });
    // A table of more objects than the tree may hold values is too large before anything is kept.
    cases.push_back({ "more objects than values", oneKey(std::string(1, '\xd1')).bytes(), Plist::Error::TooLarge, Plist::Limits { 2, 1024 } });
    // XML has no counts; what it spells out is held the same way.
    cases.push_back({ "character reference past U+10FFFF", "<plist><string>&#99999999999999999999;</string></plist>" });
    cases.push_back({ "data with three pads", "<plist><data>AA===</data></plist>" });
    cases.push_back({ "data of a million pads", "<plist><data>AA" + std::string(1 << 20, '=') + "</data></plist>" });

    for (auto const& c : cases) {
        Plist::Error error {};
        EXPECT_FALSE(Plist::parse(c.bytes, c.limits, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

// A file larger than any list, or one that is not a regular file, is refused without being read.
TEST(PlistTest, FilesThatAreNoListsAreRefusedUnread)
{
    TempHome home;
    auto huge = Paths::join(home.path, "huge.plist");
    {
        auto bytes = TestSupport::wrappingCountList();
        ASSERT_TRUE(FileSystem::writeFileAtomically(huge, std::string_view(bytes)));
        // Sparse: 4 GB that take no room and would take seconds to read.
        ASSERT_EQ(::truncate(huge.c_str(), off_t(Plist::MaxListBytes) + 1), 0);
    }
    auto pipe = Paths::join(home.path, "pipe.plist");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (auto const& path : { huge, pipe, home.path }) {
        Plist::Error error {};
        EXPECT_FALSE(Plist::readFile(path, {}, &error)) << path;
        EXPECT_EQ(error, Plist::Error::Malformed) << path;
    }
}
