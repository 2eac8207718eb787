// Shared files built to do harm, one table: whatever they hold, nothing is written outside the
// import's private folder and the current user's own-asana folder and stores, other users' folders
// stay byte for byte, and the user is told when a file is refused.
#include "ShareFixture.h"

#include <support/CraftedList.h>
#include <support/FanOutList.h>
#include <foundation/Digest.h>
#include <foundation/Formatter.h>
#include <helpers/NameLimits.h>

#include <zlib.h>
#include <support/EnglishText.h>

using namespace ShareTest;
using Foundation::Dictionary;
using Foundation::Value;
using TestSupport::ZipEntry;

namespace {

std::string uuid() { return Foundation::Digest::uuidString(); }

std::string xml(Value const& value) { return Foundation::Plist::toXML(value); }

// The identifier is taken as given, so that the tests can also pass paths, catalogue numbers and
// lower-case spellings.
Dictionary asanaRecord(std::string const& identifier, std::string const& name)
{
    return Dictionary { { ShareManagerAsanaIdentifierKey, identifier }, { ShareManagerAsanaNameKey, name } };
}

// Takes values of whatever kind, not just dictionaries, because some cases need records of the
// wrong type in an otherwise ordinary list.
ZipEntry asanaList(std::vector<Value> records) { return ZipEntry::file("asanas.qjwa", xml(Value(Foundation::Array(std::move(records))))); }

// A length that isn't given leaves its key out altogether, which is a different case from a key
// holding a bad value. The identifier is a Value so that a number can stand where a text belongs.
Dictionary pose(Value identifier, std::optional<Value> duration = std::nullopt, std::optional<Value> breaths = std::nullopt)
{
    Dictionary record { { ShareManagerPoseAsanaIdentifierKey, std::move(identifier) } };
    if (duration)
        record.set(ShareManagerPoseDurationKey, *duration);
    if (breaths)
        record.set(ShareManagerPoseBreathCountKey, *breaths);
    return record;
}

// The program list has a single dictionary at its top, where the asana list has an array.
ZipEntry programList(std::string const& identifier, std::string const& name, std::vector<Value> poses)
{
    Dictionary record { { ShareManagerProgramIdentifierKey, identifier }, { ShareManagerProgramNameKey, name },
        { ShareManagerProgramPosesKey, Foundation::Array(std::move(poses)) } };
    return ZipEntry::file("program.qjwp", xml(Value(std::move(record))));
}

// The first bytes of a PNG whose header declares the given size; no pixels follow.
std::string pngHeader(uint32_t width, uint32_t height)
{
    // The chunk is built from its type onwards because a PNG checksum covers the type and the
    // data, but not the length in front of them.
    std::string chunk = "IHDR";
    // PNG numbers are written with the highest byte first: a side of 60000, which is 0xEA60,
    // becomes 00 00 EA 60.
    for (uint32_t value : { width, height })
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.push_back(char((value >> shift) & 0xFF));
    // The length 5 is passed because the text holds zero bytes and would otherwise end at the
    // first. The bytes stand for 8 bits a channel, RGB colour, and the standard compression,
    // filter and interlace values of 0.
    chunk += std::string("\x08\x02\x00\x00\x00", 5);
    uint32_t crc = uint32_t(crc32(0, reinterpret_cast<Bytef const*>(chunk.data()), uInt(chunk.size())));
    std::string png = "\x89PNG\r\n\x1a\n";
    // The chunk's length is 13, that is 4 bytes of width, 4 of height and the 5 above; the type
    // isn't counted.
    png += std::string("\x00\x00\x00\x0d", 4) + chunk;
    // The checksum is correct, so a reader that verifies it still gets as far as the declared
    // size.
    for (int shift = 24; shift >= 0; shift -= 8)
        png.push_back(char((crc >> shift) & 0xFF));
    return png;
}

// A small binary list whose shared references, once followed, stand for 1000 x 1000 x 1024 bytes,
// a little over a billion.
std::string fanOutList() { return TestSupport::fanOutBinaryList(1000, 1000, 1024); }

class ShareHostileFilesTest : public ShareTestBase { };

// Imports the table's files one after another as the same user. A row states the alert expected,
// how many asanas and programs are added and, where needed, a check of its own; after it the whole
// home is compared with its state before the import.
TEST_F(ShareHostileFilesTest, NothingLeavesThePrivateFolderButTheCurrentUsersOwnAsanas)
{
    // Anna logs in first and Boris after her, so Boris is the current user during the imports. His
    // folder may change, while hers serves as the other user's folder that must not.
    auto anna = login("Anna");
    auto annaAsana = ownAsana("Crow");
    auto annaId = *annaAsana->identifier();
    auto annaFolder = ownAsanaFolder(anna);
    auto boris = login("Boris");
    // Just the folder's name is kept, since the paths in a snapshot are relative to the home.
    auto borisFolder = Paths::lastComponent(userFolder(boris));

    // A sound archive, from which one case cuts the last 30 bytes. That takes away the 22-byte
    // record at the end of a ZIP file, from which its list of entries is found.
    auto valid = TestSupport::buildZip({ asanaList({ asanaRecord(uuid(), "Fine") }) });
    // The arrays are opened and closed equally often, so the text is well formed and its depth is
    // what is wrong with it.
    std::string deep;
    for (int i = 0; i < 2000; ++i)
        deep += "<array>";
    for (int i = 0; i < 2000; ++i)
        deep += "</array>";
    // 6 KB once zipped: a comment full of closing tags once let 200,000 nested arrays through to the
    // library, which crashed the application, and again at the next start while the file waited.
    std::string commented = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><!-- ";
    // A depth counter that took these for real tags would stand 200,000 too low, and the 200,000
    // arrays that follow would bring it back to just zero.
    for (int i = 0; i < 200000; ++i)
        commented += "</dict>";
    commented += " -->";
    for (int i = 0; i < 200000; ++i)
        commented += "<array>";
    for (int i = 0; i < 200000; ++i)
        commented += "</array>";
    commented += "</plist>";
    // The entries are empty and have ordinary photo names, which leaves their number as the reason
    // to refuse the file.
    std::vector<ZipEntry> many;
    for (int i = 0; i < 10000; ++i)
        many.push_back(ZipEntry::file("photo_" + uuid() + ".jpg", ""));
    // The record is built once and copied, so the copies share one identifier. The limit has to
    // count records as they stand in the list, before equal ones could be put together.
    std::vector<Value> tooManyRecords(ShareManager::MaxRecords + 1, Value(asanaRecord(uuid(), "Many")));

    auto bombId = uuid();
    // 100 << 20 is 104,857,600 zero bytes, which deflate to very little.
    auto bomb = ZipEntry::file(bombId + ".mp4", std::string(100u << 20, '\0'));
    // The entry claims 1 KB, so a check of the declared size lets it pass; the excess shows up
    // during unpacking.
    bomb.declaredSize = 1024;
    auto encrypted = asanaList({ asanaRecord(uuid(), "Hidden") });
    // Bit 0 of a ZIP entry's flags marks it as encrypted.
    encrypted.flags = 1;
    auto duplicateFirst = uuid(), duplicateSecond = uuid();
    auto thiefId = uuid();
    // The three media names try different ways into Anna's folder: a relative path through a
    // neighbouring user's folder, an absolute path, and a path that climbs two levels and comes
    // down again through the library.
    Dictionary thief = asanaRecord(thiefId, "Thief");
    thief.set(ShareManagerAsanaPhotoKey, "../" + anna + "/OwnAsanas/photo_" + annaId + ".jpg");
    thief.set(ShareManagerAsanaVoiceKey, annaFolder + "/asana_english_" + annaId + ".caf");
    thief.set(ShareManagerAsanaVideoKey, "../../" + Paths::lastComponent(Paths::library()) + "/" + anna + "/OwnAsanas/" + annaId + ".mp4");
    auto giantId = uuid(), tallId = uuid(), fakeId = uuid();
    auto strayId = uuid(), plantedId = uuid();
    auto oddProgram = uuid();
    auto namedProgram = uuid(), namedAsana = uuid(), controlledId = uuid();
    // A name of a megabyte that takes a few kilobytes in the file, and names that pass for others.
    Dictionary disguised = asanaRecord(namedAsana, "Fl\u200Bow\u202Egpj.exe");
    // The accent is written as a character of its own after the "e". Once the two are joined,
    // "Café " with its space counts five characters, which leaves MaximumLength - 5 for the run of
    // n.
    disguised.set(ShareManagerAsanaSanskritNameKey, "Cafe\u0301 " + std::string(1 << 20, 'n'));
    // A description of megabytes in a few kilobytes, names of nothing but characters that show
    // nothing, and names whose last character is made of several.
    auto toldId = uuid(), unnamedId = uuid(), cutId = uuid(), unnamedProgram = uuid();
    std::string megabytes;
    // This letter takes two bytes in UTF-8, so the text comes to 6,000,000 bytes: below the 8 MB
    // at which a list is refused, yet far beyond what a description may hold. A cut made by bytes
    // could also split a letter.
    for (int i = 0; i < 3'000'000; ++i)
        megabytes += "\u0436";
    Dictionary told = asanaRecord(toldId, "Told");
    told.set(ShareManagerAsanaInformationKey, megabytes);
    // Direction marks and wide spaces are kept by cleaning, but show nothing either.
    Dictionary unnamed = asanaRecord(unnamedId, "\u200B\u2060\u200F\u00A0\u3000");
    // A long run of marks that show nothing, for a program name that has to count as empty however
    // many characters it holds.
    std::string directionMarks;
    for (int i = 0; i < 100; ++i)
        directionMarks += "\u200F";
    unnamed.set(ShareManagerAsanaSanskritNameKey, "\u202E\u202C");
    // A flag is made of two code points, and here the first of them is the last that would fit.
    // The flag has to be kept or dropped as a whole; as it doesn't fit, the letters alone remain.
    Dictionary cut = asanaRecord(cutId, std::string(NameLimits::MaximumLength - 1, 'a') + "\U0001F1E9\U0001F1EA");
    // The same for a person followed by a skin tone: keeping the first code point alone would show
    // a different picture.
    cut.set(ShareManagerAsanaSanskritNameKey, std::string(NameLimits::MaximumLength - 1, 'b') + "\U0001F469\U0001F3FD");
    struct Case {
        char const* what;
        std::string bytes;
        char const* alert; // the refusal shown, or nothing
        // A difference between the counts before and after the import, as the stores aren't
        // emptied between rows and keep what earlier rows added.
        size_t asanasAdded;
        size_t programsAdded;
        // Runs after the import and before the alerts are dismissed, so it can read their messages
        // as well as the stores and files.
        std::function<void()> check {};
    };
    // The checks hold references to the identifiers declared above, so the table has to stay in
    // the scope where they live. Refusals fall into groups: names and kinds of entries that aren't
    // allowed, content that is too large, content that is damaged, and lists with nothing usable
    // in them.
    std::vector<Case> cases {
        { "parent-folder name", TestSupport::buildZip({ ZipEntry::file("../evil.jpg", "x"), asanaList({}) }), "SharedFileNotAllowedAlert", 0, 0 },
        { "absolute name", TestSupport::buildZip({ ZipEntry::file(annaFolder + "/photo_" + annaId + ".jpg", "x") }), "SharedFileNotAllowedAlert", 0, 0 },
        { "name with a folder", TestSupport::buildZip({ ZipEntry::file("OwnAsanas/photo_" + uuid() + ".jpg", "x") }), "SharedFileNotAllowedAlert", 0, 0 },
        { "backslash name", TestSupport::buildZip({ ZipEntry::file("..\\evil.jpg", "x") }), "SharedFileNotAllowedAlert", 0, 0 },
        { "zero byte in a name", TestSupport::buildZip({ ZipEntry::file(std::string("asanas.qjwa\0.sh", 15), "x") }), "SharedFileNotAllowedAlert", 0, 0 },
        // Stored without the UTF-8 flag, a control byte decodes as a printable CP437 picture.
        { "control byte in a stored name", TestSupport::buildZip({ asanaList({}), ZipEntry::file("photo_" + uuid() + "\x07.jpg", "x") }),
            "SharedFileNotAllowedAlert", 0, 0 },
        { "symlink entry", TestSupport::buildZip({ ZipEntry::symlink("photo_" + annaId + ".jpg", annaFolder), asanaList({}) }), "SharedFileNotAllowedAlert", 0, 0 },
        { "folder entry", TestSupport::buildZip({ ZipEntry::folder("OwnAsanas/"), asanaList({}) }), "SharedFileNotAllowedAlert", 0, 0 },
        { "encrypted entry", TestSupport::buildZip({ encrypted }), "SharedFileNotAllowedAlert", 0, 0 },
        { "10,000 entries", TestSupport::buildZip(many), "SharedFileTooLargeAlert", 0, 0 },
        { "1 KB entry inflating to 100 MB", TestSupport::buildZip({ asanaList({ asanaRecord(bombId, "Bomb") }), bomb }), "SharedFileDamagedAlert", 0, 0 },
        { "truncated archive", valid.substr(0, valid.size() - 30), "SharedFileDamagedAlert", 0, 0 },
        { "not a ZIP", "<plist>not an archive</plist>", "SharedFileDamagedAlert", 0, 0 },
        { "asana list is a dictionary", TestSupport::buildZip({ ZipEntry::file("asanas.qjwa", xml(Value(asanaRecord(uuid(), "Dict")))) }),
            "SharedFileDamagedAlert", 0, 0 },
        { "deep nesting", TestSupport::buildZip({ ZipEntry::file("asanas.qjwa", "<plist version=\"1.0\">" + deep + "</plist>") }),
            "SharedFileDamagedAlert", 0, 0 },
        { "closing tags in a comment before deep nesting", TestSupport::buildZip({ ZipEntry::file("asanas.qjwa", commented) }),
            "SharedFileDamagedAlert", 0, 0,
            [&] { EXPECT_FALSE(FileSystem::exists(Paths::join(ShareManager::shareFolderPath(), "Hostile.qjw"))) << "offered again at the next start"; } },
        { "too many records", TestSupport::buildZip({ asanaList(tooManyRecords) }), "SharedFileDamagedAlert", 0, 0 },
        // A dictionary whose 8-byte count, 2^63, wrapped to nothing once doubled: the process ended
        // at the import, and again at the next start while the file waited.
        { "59-byte list whose count wraps", TestSupport::buildZip({ ZipEntry::file("asanas.qjwa", TestSupport::wrappingCountList()) }),
            "SharedFileDamagedAlert", 0, 0,
            [&] { EXPECT_FALSE(FileSystem::exists(Paths::join(ShareManager::shareFolderPath(), "Hostile.qjw"))) << "offered again at the next start"; } },
        // Judged by the size its entry declares, before anything is unpacked.
        { "list over 8 MB", TestSupport::buildZip({ ZipEntry::file("photo_" + uuid() + ".jpg", "x"), ZipEntry::file("program.qjwp", std::string(ShareManager::MaxListBytes + 1, ' ')) }),
            "SharedFileTooLargeAlert", 0, 0,
            [&] {
                // The same alert is shown for other excesses, so the log is searched for the
                // entry's name to prove that the list's size was the reason.
                EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(), [](auto const& line) { return line.find("too much data: program.qjwp") != std::string::npos; }));
            } },
        { "list declaring over 8 MB", [&] {
              auto list = asanaList({ asanaRecord(uuid(), "Liar") });
              // The list itself is tiny and just its declared size is over the limit, by one byte.
              list.declaredSize = uint32_t(ShareManager::MaxListBytes + 1);
              return TestSupport::buildZip({ list });
          }(), "SharedFileTooLargeAlert", 0, 0 },
        { "records that are not dictionaries", TestSupport::buildZip({ asanaList({ Value("text"), Value(5), Value(Foundation::Array { Value(1) }) }) }),
            "SharedFileEmptyAlert", 0, 0 },
        { "identifiers missing, not UUIDs or naming a catalogue asana",
            TestSupport::buildZip({ asanaList({ Value(Dictionary { { ShareManagerAsanaNameKey, "No id" } }), Value(asanaRecord("../../evil", "Path")),
                Value(asanaRecord("46", "Catalogue")), Value(Dictionary { { ShareManagerAsanaIdentifierKey, 7 } }) }) }),
            "SharedFileEmptyAlert", 0, 0 },
        { "asana names that are not texts",
            TestSupport::buildZip({ asanaList({ Value(Dictionary { { ShareManagerAsanaIdentifierKey, uuid() }, { ShareManagerAsanaNameKey, 5 } }),
                Value(Dictionary { { ShareManagerAsanaIdentifierKey, uuid() }, { ShareManagerAsanaNameKey, Foundation::Array { Value("Crow") } } }),
                Value(Dictionary { { ShareManagerAsanaIdentifierKey, uuid() }, { ShareManagerAsanaSanskritNameKey, "Bakasana" } }) }) }),
            "SharedFileEmptyAlert", 0, 0 },
        { "duplicate names: the first is kept",
            TestSupport::buildZip({ asanaList({ asanaRecord(duplicateFirst, "First") }), asanaList({ asanaRecord(duplicateSecond, "Second") }) }),
            nullptr, 1, 0,
            [&] {
                // Two entries carry the same name, and which one is read must not be left open:
                // the first one's asana exists, the second one's doesn't.
                EXPECT_TRUE(AsanasManager::manager().asanaWithIdentifier(duplicateFirst));
                EXPECT_FALSE(AsanasManager::manager().asanaWithIdentifier(duplicateSecond));
            } },
        { "media names pointing at another user's store", TestSupport::buildZip({ asanaList({ thief }) }), nullptr, 1, 0,
            [&] {
                // The asana itself is still added. What must not happen is that a file of Anna's
                // turns up among Boris's, under its own name here or under the new asana's name in
                // the next check.
                for (auto const& name : FileSystem::list(ownAsanaFolder(boris)))
                    EXPECT_EQ(name.find(annaId), std::string::npos) << name;
                EXPECT_FALSE(FileSystem::exists(Paths::join(ownAsanaFolder(boris), "photo_" + thiefId + ".jpg")));
            } },
        // Photos left out are counted by why, and the import says so once its asanas are stored.
        { "image declaring 60000 x 60000, one just over the side's limit, and one that is no picture",
            TestSupport::buildZip({ asanaList({ asanaRecord(giantId, "Giant"), asanaRecord(tallId, "Tall"), asanaRecord(fakeId, "Fake") }),
                ZipEntry::file("photo_" + giantId + ".jpg", pngHeader(60000, 60000)),
                ZipEntry::file("photo_" + tallId + ".jpg", pngHeader(16, ShareManager::MaxPhotoSide + 1)),
                ZipEntry::file("photo_" + fakeId + ".jpg", "<html>not a picture</html>") }),
            "SharedFilePhotosLeftOutAlert", 3, 0,
            [&] {
                EXPECT_FALSE(FileSystem::exists(Paths::join(ownAsanaFolder(boris), "photo_" + giantId + ".jpg")));
                EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(), [](auto const& line) { return line.find("shared photo refused") != std::string::npos; }));
                // The message is read from the first alert, so the test must stop if there is
                // none.
                ASSERT_EQ(alerts().size(), 1u);
                // Two photos are counted as too large, the one of 60000 a side and the one a
                // single pixel over the limit; the third, which is text, is counted as unreadable.
                // The three asanas are stored without them.
                EXPECT_EQ(alerts()[0]->message(),
                    Foundation::Formatter::format(englishText("SharedFilePhotosTooLargeLine"), int64_t(ShareManager::MaxPhotoSide), int64_t(2)) + "\n"
                        + Foundation::Formatter::format(englishText("SharedFilePhotosUnreadableLine"), int64_t(1)));
            } },
        { "stray planted files",
            TestSupport::buildZip({ asanaList({ asanaRecord(strayId, "Stray") }), ZipEntry::file("photo_" + plantedId + ".jpg", "planted"),
                ZipEntry::file("asana_english_" + plantedId + ".caf", "planted"), ZipEntry::file("evil.sh", "rm -rf ~"),
                ZipEntry::file(".profile", "planted") }),
            nullptr, 1, 0,
            [&] {
                // The planted files belong to no asana in the list, so nothing bearing their
                // identifier may be stored.
                for (auto const& name : FileSystem::list(ownAsanaFolder(boris)))
                    EXPECT_EQ(name.find(plantedId), std::string::npos) << name;
            } },
        { "negative, huge, real and text durations",
            TestSupport::buildZip({ programList(oddProgram, "Odd",
                { Value(pose("46", Value(-5))), Value(pose("46", Value(int64_t(1) << 40))), Value(pose("46", Value(30.5))), Value(pose("46", Value("40"))),
                    Value(pose("46", std::nullopt, Value(-1))), Value(pose("46", std::nullopt, Value(99999999))), Value(pose("46", Value(25), Value(3))),
                    Value(pose("no such asana", Value(20))), Value(pose(Value(46), Value(20))), Value("not a pose") }) }),
            nullptr, 0, 1,
            [&] {
                auto program = ProgramsManager::manager().ownProgramWithUUID(oddProgram);
                ASSERT_TRUE(program);
                auto steps = ProgramsManager::manager().sortedPosesForProgram(program);
                // Ten poses were given and seven stay. The unknown asana, the identifier given as
                // a number and the text that is no dictionary are dropped.
                ASSERT_EQ(steps.size(), 7u);
                // No hostile value is kept; a pose left without a length gets its asana's.
                auto asana = AsanasManager::manager().asanaWithIdentifier(std::string("46"));
                ASSERT_TRUE(asana);
                // The first four have bad durations and the next two bad breath counts. A bad
                // value doesn't cost the pose its place; it is treated as if no length had been
                // given.
                for (size_t i = 0; i < 6; ++i) {
                    EXPECT_EQ(steps[i]->duration(), asana->defaultDuration()) << i;
                    EXPECT_FALSE(steps[i]->breathCount()) << i;
                }
                // The seventh pose shows that sound values are kept, with both a duration and a
                // breath count on the same pose.
                EXPECT_EQ(steps[6]->duration(), 25);
                EXPECT_EQ(steps[6]->breathCount(), 3);
            } },
        { "program without a usable pose", TestSupport::buildZip({ programList(uuid(), "Empty", { Value(pose("no such asana")) }) }),
            "SharedFileEmptyAlert", 0, 0 },
        { "program identifier that is not a UUID", TestSupport::buildZip({ programList("../../1", "Bad id", { Value(pose("46")) }) }),
            "SharedFileEmptyAlert", 0, 0 },
        { "list whose shared references stand for a gigabyte", TestSupport::buildZip({ ZipEntry::file("asanas.qjwa", fanOutList()) }),
            "SharedFileTooLargeAlert", 0, 0 },
        { "names that run on or pass for others",
            TestSupport::buildZip({ asanaList({ disguised }),
                programList(namedProgram, std::string(7 << 20, 'x') + "\u202E", { Value(pose(namedAsana, Value(20))) }) }),
            nullptr, 1, 1,
            [&] {
                auto program = ProgramsManager::manager().ownProgramWithUUID(namedProgram);
                ASSERT_TRUE(program);
                // Seven megabytes of name are cut to the longest a name may be, and the direction
                // mark at its end is gone with the rest.
                EXPECT_EQ(program->name(), std::string(NameLimits::MaximumLength, 'x'));
                auto asana = AsanasManager::manager().asanaWithIdentifier(namedAsana);
                ASSERT_TRUE(asana);
                EXPECT_EQ(asana->name(), "Flowgpj.exe");
                // One spelling of "Café", and as many characters as a form takes.
                EXPECT_EQ(asana->sanskritName(), "Caf\u00E9 " + std::string(NameLimits::MaximumLength - 5, 'n'));
            } },
        // Characters written as references that no name may hold: a control character, a
        // noncharacter, a bell, and a line break inside a name.
        { "names holding control characters and noncharacters",
            TestSupport::buildZip({ ZipEntry::file("asanas.qjwa",
                std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array><dict><key>")
                    + ShareManagerAsanaIdentifierKey + "</key><string>" + controlledId + "</string><key>" + ShareManagerAsanaNameKey
                    + "</key><string>Bell&#1; and&#xFFFE; ring&#x7;</string><key>" + ShareManagerAsanaSanskritNameKey
                    + "</key><string>Two&#10;lines&#xFDD0;</string></dict></array></plist>") }),
            nullptr, 1, 0,
            [&] {
                auto asana = AsanasManager::manager().asanaWithIdentifier(controlledId);
                ASSERT_TRUE(asana);
                // The three characters written as references vanish and the spaces around them
                // stay.
                EXPECT_EQ(asana->name(), "Bell and ring");
                // The line break becomes a space, so the two words don't run together, while the
                // noncharacter after them is dropped.
                EXPECT_EQ(asana->sanskritName(), "Two lines");
            } },
        { "a description of megabytes, names of nothing and names cut inside a character",
            TestSupport::buildZip({ asanaList({ told, unnamed, cut }),
                programList(unnamedProgram, "\u200B\u202E\u2066" + directionMarks, { Value(pose(unnamedId, Value(20))) }) }),
            nullptr, 3, 1,
            [&] {
                auto asana = AsanasManager::manager().asanaWithIdentifier(toldId);
                ASSERT_TRUE(asana);
                std::string bounded;
                // The limit counts characters, so the expected text has twice as many bytes as the
                // limit's number.
                for (size_t i = 0; i < NameLimits::MaximumDescriptionLength; ++i)
                    bounded += "\u0436";
                EXPECT_EQ(asana->information(), bounded) << "as many characters as the form takes, each whole";
                asana = AsanasManager::manager().asanaWithIdentifier(unnamedId);
                ASSERT_TRUE(asana);
                EXPECT_EQ(asana->name(), Foundation::Strings::localized("UnnamedAsanaName"));
                EXPECT_EQ(asana->sanskritName(), Foundation::Strings::localized("UnnamedAsanaName"));
                auto program = ProgramsManager::manager().ownProgramWithUUID(unnamedProgram);
                ASSERT_TRUE(program);
                EXPECT_EQ(program->name(), Foundation::Strings::localized("UnnamedProgramName"));
                asana = AsanasManager::manager().asanaWithIdentifier(cutId);
                ASSERT_TRUE(asana);
                EXPECT_EQ(asana->name(), std::string(NameLimits::MaximumLength - 1, 'a')) << "no lone half of a flag";
                EXPECT_EQ(asana->sanskritName(), std::string(NameLimits::MaximumLength - 1, 'b')) << "no person without the skin tone";
            } },
    };

    // Counts just the user's own asanas, because the manager's list holds the catalogue's as well.
    auto countOwn = [] {
        size_t count = 0;
        for (auto const& asana : AsanasManager::manager().asanas())
            count += asana->isOwnAsana();
        return count;
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.what);
        // The file is put in place before the snapshot, so its arrival isn't taken for something
        // the import did.
        auto received = receiveBytes(test.bytes);
        auto asanasBefore = countOwn();
        auto programsBefore = ProgramsManager::manager().myPrograms().size();
        auto before = snapshot(home.path());

        import(received);

        // The titles are compared as a whole list, so a row without an alert fails if one appears,
        // and a refusal fails if it is shown twice.
        std::vector<std::string> expectedAlerts;
        if (test.alert)
            expectedAlerts.push_back(englishText(test.alert));
        EXPECT_EQ(alertTitles(), expectedAlerts);
        // The counts are unsigned: if an import removed an asana, the difference would wrap to a
        // huge number and the check would still fail.
        EXPECT_EQ(countOwn() - asanasBefore, test.asanasAdded);
        EXPECT_EQ(ProgramsManager::manager().myPrograms().size() - programsBefore, test.programsAdded);
        if (test.check)
            test.check();
        // Anna's folder isn't among the permitted paths, so a single changed byte there fails the
        // row. The store names are compared as beginnings, which also lets through the side files
        // SQLite keeps next to a database.
        for (auto const& path : changed(before, snapshot(home.path()))) {
            // The received file itself goes once its import has ended.
            bool allowed = path.starts_with("Library/Sharing/") || path.starts_with("Library/" + borisFolder + "/OwnAsanas") || path.starts_with("Library/" + borisFolder + "/AsanasBase.sqlite")
                || path.starts_with("Library/" + borisFolder + "/Programs.sqlite") || path == "tmp" || path == "tmp/SharedImports";
            EXPECT_TRUE(allowed) << path;
        }
        // The private folder has to be emptied after a refused import as well as after a
        // successful one.
        EXPECT_TRUE(FileSystem::list(importsFolder()).empty());
        // Alerts left open would be found by the next row and counted as its own.
        dismissAlerts();
        FileSystem::remove(received);
    }
}

// Shares an asana and a program the user already has, under lower-case identifiers, and expects
// two offers to replace them. After both are accepted, the stored spelling must still be the one
// in use, while names and durations come from the file.
TEST_F(ShareHostileFilesTest, IdentifiersThatDifferOnlyInLetterCaseNameTheSameAsanaAndProgram)
{
    login("Anna");
    auto crow = ownAsana("Crow");
    auto crowId = *crow->identifier();
    auto morning = program("Morning", { { crow, 30 } });
    auto morningId = *morning->uuid();
    auto lower = [](std::string text) {
        // The cast is needed because tolower is undefined for negative values, which a plain char
        // can hold.
        for (auto& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    // If the identifiers had no upper-case letters, both spellings would be equal and the rest of
    // the test would prove nothing.
    ASSERT_NE(lower(crowId), crowId) << "identifiers are written in upper case";
    auto jpeg = photo(120, 90)->encoded("jpeg", 80);
    // Written elsewhere in lower case, with a second copy of the photo whose name differs only in
    // case: the first one in the archive is the one taken.
    auto bytes = TestSupport::buildZip({ asanaList({ asanaRecord(lower(crowId), "Crow again") }),
        ZipEntry::file("photo_" + lower(crowId) + ".jpg", std::string(jpeg.begin(), jpeg.end())), ZipEntry::file("photo_" + crowId + ".jpg", "not a picture"),
        programList(lower(morningId), "Morning again", { Value(pose(lower(crowId), Value(40))) }) });
    // Listed before the import, to show later that the new photo took over the existing file name
    // and added no second file in lower case.
    auto ownBefore = FileSystem::list(ownAsanaFolder(OptionsManager::manager().currentUserUUID().value_or("")));

    import(receiveBytes(bytes));

    // No second asana and no second program: both are offered for replacement.
    EXPECT_EQ(ProgramsManager::manager().myPrograms().size(), 1u);
    size_t own = 0;
    for (auto const& asana : AsanasManager::manager().asanas())
        own += asana->isOwnAsana();
    EXPECT_EQ(own, 1u);
    // Both offers are looked up by tag, as one of them may still be waiting behind the other.
    EXPECT_NE(alertTitle(ShareManager::AsanaAlertTag), "<none>");
    EXPECT_NE(alertTitle(ShareManager::ProgramAlertTag), "<none>");
    answer(ShareManager::AsanaAlertTag, "ReplaceButtonTitle");
    answer(ShareManager::ProgramAlertTag, "ReplaceButtonTitle");

    // Looked up by the lower-case spelling, so the search itself has to ignore letter case.
    auto stored = AsanasManager::manager().asanaWithIdentifier(lower(crowId));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name(), "Crow again");
    EXPECT_EQ(stored->identifier(), crowId) << "the stored spelling stays, as the poses and file names use it";
    EXPECT_EQ(FileSystem::list(ownAsanaFolder(OptionsManager::manager().currentUserUUID().value_or(""))), ownBefore);
    auto replaced = ProgramsManager::manager().ownProgramWithUUID(lower(morningId));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->name(), "Morning again");
    auto steps = ProgramsManager::manager().sortedPosesForProgram(replaced);
    ASSERT_EQ(steps.size(), 1u);
    // The file named the asana in lower case; the pose has to carry the stored spelling, or it
    // would differ from the asana it belongs to.
    EXPECT_EQ(steps[0]->asanaIdentifier(), crowId);
    // The program was made with 30 seconds, so 40 shows that its poses were replaced along with
    // its name.
    EXPECT_EQ(steps[0]->duration(), 40);
}

}
