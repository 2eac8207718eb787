// The readable catalogue and the bundle's text resources: the rules the application relies on.
#include "ContentTestSupport.h"

#include <CatalogueCompiler.h>
#include <CatalogueSource.h>
#include <Figure.h>
#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/Plist.h>
#include <foundation/Strings.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

using namespace CatalogueSource;
using Foundation::FileSystem;

namespace {

// Loads the readable catalogue and the resource files from the source tree and checks them against
// the application's rules and against each other. The catalogue goes through its own loader and
// validator; the language folders are checked mostly by holding each one against the English one.
// Two helpers feed the tests: one keeps the loaded catalogue for the whole run, the other reads a
// strings table afresh on each call. Broken input is made from copies, in memory or in a temporary
// folder. This list drives the language loops; English is part of it, so the loops check English
// too and skip it just where the wording has to differ.
std::vector<std::string> const Languages { "en", "ru", "de", "es", "it", "fr" };

Catalogue const& catalogue()
{
    // The lambda runs at the first call, so the files are read and parsed once, and a load error
    // is reported in whichever test asks first. Later callers get the same object and must copy it
    // before changing anything.
    static Catalogue const loaded = [] {
        std::string error;
        auto result = load(ContentTest::catalogueDir(), &error);
        EXPECT_TRUE(result) << error;
        // A failed load leaves an empty catalogue. The check above has to be an EXPECT, since an
        // ASSERT returns without a value and this lambda must return one.
        return result.value_or(Catalogue {});
    }();
    return loaded;
}

// Gives the table by value, so a caller may look keys up with the inserting [] without touching
// what another test sees.
Foundation::Strings::Table table(std::string const& language, std::string const& name)
{
    auto text = FileSystem::readText(ContentTest::sourceDir() + "/resources/" + language + ".lproj/" + name + ".strings");
    // A missing file and one that does not parse both come back as an empty table. Callers notice
    // it by a size comparison or by a key that is not there.
    if (!text)
        return {};
    return Foundation::Strings::parse(*text).value_or(Foundation::Strings::Table {});
}

}

TEST(Catalogue, HoldsWhatTheApplicationNeeds)
{
    auto const& c = catalogue();
    // These counts are lower limits, so the catalogue can grow without a change here.
    EXPECT_GE(c.asanas.size(), 40u);
    EXPECT_GE(c.programs.size(), 12u);
    EXPECT_GE(c.relaxTracks.size(), 2u);
    EXPECT_GE(c.quotes.size(), 30u);
    // The application needs this very identifier, so renaming the asana in the catalogue breaks
    // the test even if the pose itself stays.
    ASSERT_NE(c.asana("110"), nullptr) << "the relax pose";

    // Both conditions have to hold: a breathing asana with a breath count of 0 is not counted.
    auto breathCounted = std::count_if(c.asanas.begin(), c.asanas.end(),
        [](Asana const& a) { return a.isBreathing && a.breathCount > 0; });
    EXPECT_GE(breathCounted, 3);

    // The union over all programs: levels {1, 2} and {2, 3} together give {1, 2, 3}. Comparing it
    // with the full set demands that each level from 1 to 5 has a program and that no program
    // names another level.
    std::set<int> programLevels;
    for (auto const& program : c.programs)
        programLevels.insert(program.levels.begin(), program.levels.end());
    EXPECT_EQ(programLevels, (std::set<int> { 1, 2, 3, 4, 5 }));

    for (auto const& playlist : c.playlists)
        EXPECT_EQ(playlist.tracks.size(), 1u) << "built-in playlist " << playlist.identifier;
    // A set of bool holds at most two values, so a size of 2 means that both a fixed and a
    // variable length occur.
    std::set<bool> fixedLengths;
    for (auto const& track : c.relaxTracks)
        fixedLengths.insert(track.isFixedLength);
    EXPECT_EQ(fixedLengths.size(), 2u) << "both kinds of relax track";
}

TEST(Catalogue, KeepsItsRules)
{
    auto const& c = catalogue();
    std::string error;
    EXPECT_TRUE(CatalogueCompiler::validate(c, &error)) << error;

    // The same rules spelled out, so a fault in the validator cannot hide one in the catalogue.
    int expectedIdentifier = 1;
    for (auto const& program : c.programs) {
        // The expected number advances with each program, whatever was found: identifiers 1, 2, 4,
        // 5 fail at the 4 and at the 5, so the first failure marks the gap.
        EXPECT_EQ(program.identifier, expectedIdentifier++) << "program identifiers count from 1";
        int total = 0;
        for (auto const& pose : program.poses) {
            auto const* asana = c.asana(pose.asanaIdentifier);
            // The asana is dereferenced below, so a missing one ends the test here.
            ASSERT_NE(asana, nullptr) << "program " << program.identifier << " names asana " << pose.asanaIdentifier;
            // A pose without a positive duration of its own lasts as long as its asana. Poses of
            // 30 and 0, the second on an asana of 60, add up to 90, and the program has to state
            // exactly that.
            total += pose.duration > 0 ? pose.duration : asana->duration;
            // A pose may count breaths only on an asana marked as breathing; a count of 0 asks
            // nothing of the asana.
            if (pose.breathCount > 0) {
                EXPECT_TRUE(asana->isBreathing) << "program " << program.identifier;
            }
        }
        EXPECT_EQ(program.duration, total) << "program " << program.identifier;
    }
    for (auto const& asana : c.asanas) {
        EXPECT_FALSE(asana.levels.empty()) << asana.identifier;
        EXPECT_FALSE(asana.positionTypes.empty()) << asana.identifier;
        // An ASSERT, because the figure is dereferenced on the next line.
        ASSERT_TRUE(asana.figure) << "asana " << asana.identifier << " has no pose";
        auto const& figure = *asana.figure;
        EXPECT_TRUE(Figure::viewNamed(figure.view)) << asana.identifier;
        // An empty text from the fault check means that the angles are accepted; otherwise the
        // text says what is wrong and shows up in the failure.
        EXPECT_EQ(Figure::fault(figure.angles), "") << "asana " << asana.identifier;
        EXPECT_FALSE(figure.muscles.empty()) << "asana " << asana.identifier << " names no muscle groups";
        for (auto const& muscle : figure.muscles)
            EXPECT_TRUE(Figure::isMuscleGroup(muscle)) << asana.identifier << ": " << muscle;
        // A figure starts either from a named starting position or from another asana that has a
        // figure itself. The asana is told from itself by address, which relies on the lookup
        // handing out elements of this same list.
        auto const* other = c.asana(figure.from);
        EXPECT_TRUE(Figure::startingPosition(figure.from) || (other && other->figure && other != &asana))
            << asana.identifier << " starts from " << figure.from;
    }
    // The starting positions have angles too, and asanas build on them, so they pass the same
    // check as the asanas' own figures.
    for (auto const& name : Figure::startingPositions())
        EXPECT_EQ(Figure::fault(*Figure::startingPosition(name)), "") << name;
    // Collected over all asanas and compared for equality: a level or position type that no asana
    // uses fails just like an unknown one. Asanas stop at level 4, while programs go up to 5.
    std::set<int> levels, types;
    for (auto const& asana : c.asanas) {
        levels.insert(asana.levels.begin(), asana.levels.end());
        types.insert(asana.positionTypes.begin(), asana.positionTypes.end());
    }
    EXPECT_EQ(levels, (std::set<int> { 1, 2, 3, 4 }));
    EXPECT_EQ(types, (std::set<int> { 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
}

TEST(Catalogue, ValidatorRejectsBrokenCatalogues)
{
    // One way to spoil the catalogue. The function gets a copy of the loaded catalogue, which must
    // be valid before the change, or the refusal would prove nothing about the rule in the name.
    struct Case {
        char const* name;
        std::function<void(Catalogue&)> breakIt;
    };
    Case const cases[] = {
        { "pose names a missing asana", [](Catalogue& c) { c.programs[0].poses[0].asanaIdentifier = "no-such-asana"; } },
        { "duration is not the sum", [](Catalogue& c) { c.programs[1].duration += 1; } },
        { "gap in the levels", [](Catalogue& c) { c.levels = { 1, 2, 4 }; } },
        { "asana without position type", [](Catalogue& c) { c.asanas[0].positionTypes.clear(); } },
        { "asana at an unknown level", [](Catalogue& c) { c.asanas[0].levels = { 7 }; } },
        { "duplicate asana", [](Catalogue& c) { c.asanas.push_back(c.asanas[0]); } },
        { "position type without asanas", [](Catalogue& c) {
             // Type 6 is turned into 1 rather than removed, so no asana ends up without a position
             // type and the case does not repeat the one above. An asana with {6} becomes {1}, and
             // type 6 is left without asanas.
             for (auto& a : c.asanas)
                 std::replace(a.positionTypes.begin(), a.positionTypes.end(), 6, 1);
         } },
        { "program level 6", [](Catalogue& c) { c.programs[0].levels = { 6 }; } },
        { "missing playlist", [](Catalogue& c) { c.programs[0].playlist = 99; } },
        { "asana without figure", [](Catalogue& c) { c.asanas[3].figure.reset(); } },
        { "joint angle above its range", [](Catalogue& c) { c.asanas[0].figure->angles["kneeL"] = 175; } },
        { "joint angle below its range", [](Catalogue& c) { c.asanas[0].figure->angles["elbowR"] = -5; } },
        { "joint the figure lacks", [](Catalogue& c) { c.asanas[0].figure->angles["tail"] = 10; } },
        { "no muscle groups", [](Catalogue& c) { c.asanas[1].figure->muscles.clear(); } },
        { "unknown muscle group", [](Catalogue& c) { c.asanas[1].figure->muscles.push_back("wings"); } },
        { "unknown view", [](Catalogue& c) { c.asanas[2].figure->view = "below"; } },
        { "starts from itself", [](Catalogue& c) { c.asanas[2].figure->from = c.asanas[2].identifier; } },
        { "starts nowhere known", [](Catalogue& c) { c.asanas[2].figure->from = "floating"; } },
    };
    for (auto const& testCase : cases) {
        // A fresh copy for each case keeps the changes from adding up; otherwise the first fault
        // would make every later case pass.
        Catalogue broken = catalogue();
        testCase.breakIt(broken);
        std::string error;
        // The validator must refuse and give a reason, but the reason's wording is not compared. A
        // new case should therefore change one thing only.
        EXPECT_FALSE(CatalogueCompiler::validate(broken, &error)) << testCase.name;
        EXPECT_FALSE(error.empty()) << testCase.name;
    }
}

TEST(Catalogue, MalformedSourceIsReportedNotThrown)
{
    ContentTest::TemporaryFolder folder;
    // The files that a load needs are copied, so the fault can be planted without touching the
    // source tree.
    for (auto const* name : { "asanas.json", "programs.json", "relax_tracks.json", "quotes.json" })
        FileSystem::copyFile(ContentTest::catalogueDir() + "/" + name, folder.path() + "/" + name);
    // The subfolder has to exist before a file is copied into it.
    FileSystem::createDirectories(folder.path() + "/strings");
    FileSystem::copyFile(ContentTest::catalogueDir() + "/strings/Localizable_Asanas.json",
        folder.path() + "/strings/Localizable_Asanas.json");
    // The untouched copy must load first. Without this, a file missing from the copy would make
    // the load below fail too, and the test would pass for the wrong reason.
    ASSERT_TRUE(load(folder.path()));

    // The text ends inside the array, so neither the array nor the object is closed. The load has
    // to answer with an empty result; an exception would fail the test.
    FileSystem::writeFileAtomically(folder.path() + "/programs.json", std::string_view("{\"levels\": [1, 2"));
    std::string error;
    EXPECT_FALSE(load(folder.path(), &error));
    // The message must name the file at fault, since the folder holds several that could be
    // broken.
    EXPECT_NE(error.find("programs.json"), std::string::npos) << error;
}

TEST(StringsTables, EveryLanguageHasEveryKeyWithTheSamePlaceholders)
{
    for (auto const* name : { "Localizable", "Localizable_iPad", "Localizable_Asanas", "Localizable_Programs",
             "RelaxLocalizable", "Localizable_HXFacebook", "Localizable_HXTwitter", "Localizable_HXZendesk",
             "HXMagazineLocalization", "HXAlertsLocalization" }) {
        auto english = table("en", name);
        // A table that cannot be read is empty, and two empty tables would agree with each other,
        // so the English one must have content before it serves as the measure.
        ASSERT_FALSE(english.empty()) << name;
        for (auto const& language : Languages) {
            auto translated = table(language, name);
            // Equal sizes together with the search below mean equal keys. With English {a, b} and
            // a translation {a, c} the sizes match, but b is not found; a key too many in the
            // translation shows in the size.
            EXPECT_EQ(translated.size(), english.size()) << language << "/" << name;
            for (auto const& [key, text] : english) {
                auto found = translated.find(key);
                ASSERT_NE(found, translated.end()) << language << "/" << name << ": " << key;
                // The number of arguments is compared, not their order: a translation that drops a
                // placeholder or adds one fails here.
                EXPECT_EQ(Foundation::Formatter::argumentCount(found->second), Foundation::Formatter::argumentCount(text))
                    << language << "/" << name << ": " << key;
            }
        }
    }
}

TEST(StringsTables, CatalogueTextsAreTranslated)
{
    auto const& c = catalogue();
    auto english = table("en", "Localizable_Asanas");
    for (auto const& language : Languages) {
        auto asanas = table(language, "Localizable_Asanas");
        auto programs = table(language, "Localizable_Programs");
        for (auto const& asana : c.asanas) {
            EXPECT_TRUE(asanas.count("AsanaName_" + asana.identifier)) << language << " " << asana.identifier;
            EXPECT_TRUE(asanas.count("AsanaSanskritName_" + asana.identifier)) << language << " " << asana.identifier;
            // Looking up a missing key this way yields an empty text, so the next check covers
            // both a missing and an empty description.
            auto info = asanas["AsanaInfo_" + asana.identifier];
            EXPECT_FALSE(info.empty()) << language << " " << asana.identifier;
            if (language != "en") {
                // A text equal to the English one counts as untranslated. The names above are
                // checked for presence alone, so they may be the same in two languages.
                EXPECT_NE(info, english["AsanaInfo_" + asana.identifier]) << language << " " << asana.identifier;
            }
        }
        // These ranges repeat the sets of levels and types that the catalogue test expects; a new
        // level or type has to be added in both places and in each language.
        for (int level = 1; level <= 4; ++level)
            EXPECT_TRUE(asanas.count("AsanaLevel_" + std::to_string(level))) << language;
        for (int type = 1; type <= 9; ++type)
            EXPECT_TRUE(asanas.count("AsanaPositionType_" + std::to_string(type))) << language;
        for (auto const& program : c.programs) {
            auto value = programs[std::to_string(program.identifier)];
            // A program's text consists of two parts with one bar between them. A missing key
            // gives an empty text with no bar and fails as well.
            EXPECT_EQ(std::count(value.begin(), value.end(), '|'), 1) << language << " program " << program.identifier;
        }
        for (int level = 1; level <= 5; ++level)
            EXPECT_TRUE(programs.count("Level_" + std::to_string(level))) << language;
        auto relax = table(language, "RelaxLocalizable");
        for (auto const& track : c.relaxTracks)
            EXPECT_TRUE(relax.count("Track_" + track.identifier)) << language;
        for (auto const& playlist : c.playlists) {
            auto name = programs["Playlist_" + std::to_string(playlist.identifier)];
            // The title stands both in the catalogue and in the strings table, and the two have to
            // agree for each language.
            EXPECT_EQ(name, text(playlist.title, language)) << language << " playlist " << playlist.identifier;
            if (language != "en") {
                EXPECT_NE(name, text(playlist.title, "en")) << language << " playlist " << playlist.identifier;
            }
        }
        // The like bonus playlist has no identifier and is known by its English title.
        EXPECT_FALSE(programs["Playlist_Sunrise Song"].empty()) << language;
    }
}

namespace {

// The words a text names in bold are the screens' own: the exact titles of that language's tables.
std::vector<std::string> boldNames(std::string const& html)
{
    std::vector<std::string> names;
    // Finds the exact tag without attributes, so a <br> or a <b class> is passed over. The search
    // goes on one character after the last hit, which is enough because the tag cannot overlap
    // itself.
    for (size_t at = html.find("<b>"); at != std::string::npos; at = html.find("<b>", at + 1)) {
        auto end = html.find("</b>", at);
        // A tag that is never closed ends the scan; the names found before it are kept.
        if (end == std::string::npos)
            break;
        // The 3 is the length of the opening tag. In "Tap <b>Start</b>" the tag is at 4 and its
        // end at 12, so 5 characters from position 7 are taken: "Start".
        names.push_back(html.substr(at + 3, end - at - 3));
    }
    return names;
}

// The page's renderer may break a line between a bold name or a link and a mark that follows it at
// once ("Start," would leave the comma alone at the start of a line): such names stand before a space.
std::string markGluedToAName(std::string const& html)
{
    // All bold names are looked at before the links, so the first hit returned need not be the
    // first in the page.
    for (auto const* closing : { "</b>", "</a>" }) {
        for (size_t at = html.find(closing); at != std::string::npos; at = html.find(closing, at + 1)) {
            // The position right after the closing tag. The end of the text, a space, a line break
            // or a further tag may follow; anything else is glued to the name. "</b>, then tap"
            // gives "</b>, then t", enough to find the place in the page.
            auto next = at + std::string_view(closing).size();
            if (next < html.size() && html[next] != ' ' && html[next] != '\n' && html[next] != '<')
                return html.substr(at, 12);
        }
    }
    // Nothing glued was found; callers compare with the empty text.
    return {};
}

// Holds if the name equals a whole text of one of the two tables, letter for letter; a different
// case or an extra space is no match. Each call reads the tables from disk again.
bool isButtonTitle(std::string const& language, std::string const& name)
{
    for (auto const* tableName : { "Localizable", "Localizable_iPad" }) {
        for (auto const& [key, text] : table(language, tableName)) {
            if (text == name)
                return true;
        }
    }
    return false;
}

}

TEST(BundleResources, ListsHaveTheirFormats)
{
    std::string resources = ContentTest::sourceDir() + "/resources/";
    // The quotes lie in each language folder, translated, with their authors, in the same order.
    for (auto const* moved : { "quotes.plist", "quotesNew.txt", "ZelvoHelp.plist", "credits.html", "download.html", "print_program_template.html" })
        EXPECT_FALSE(FileSystem::isFile(resources + moved)) << moved << " outside the language folders is found first";
    // The English quotes are kept for the whole loop, to compare each translation with them by
    // position.
    auto english = Foundation::Plist::readFile(resources + "en.lproj/quotes.plist");
    ASSERT_TRUE(english && english->isArray());
    for (auto const& language : Languages) {
        auto folder = resources + language + ".lproj/";
        auto quotes = Foundation::Plist::readFile(folder + "quotes.plist");
        ASSERT_TRUE(quotes && quotes->isArray()) << language;
        // Ends the test on a wrong count, since the loop below uses the same index in the English
        // list. English comes first in the language list, so its own count has been checked before
        // any other language relies on it.
        ASSERT_EQ(quotes->asArray().size(), catalogue().quotes.size()) << language;
        for (size_t i = 0; i < quotes->asArray().size(); ++i) {
            auto const& quote = quotes->asArray()[i];
            EXPECT_FALSE(quote["text"].asString().empty()) << language << " " << i;
            EXPECT_FALSE(quote["author"].asString().empty()) << language << " " << i;
            if (language != "en") {
                EXPECT_NE(quote["text"].asString(), english->asArray()[i]["text"].asString()) << language << " " << i;
            }
        }

        auto seed = FileSystem::readText(folder + "quotesNew.txt");
        ASSERT_TRUE(seed) << language;
        size_t records = 0;
        size_t start = 0;
        // The start may equal the size, so a bar at the end of the file opens one more, empty
        // record. "a^b|" gives "a^b" and "", and the second fails for want of its "^". An empty
        // file counts as one such record.
        while (start <= seed->size()) {
            auto end = seed->find('|', start);
            // The last record has no bar after it and runs to the end of the file.
            auto record = seed->substr(start, end == std::string::npos ? std::string::npos : end - start);
            EXPECT_EQ(std::count(record.begin(), record.end(), '^'), 1) << language << ": " << record;
            ++records;
            if (end == std::string::npos)
                break;
            // Continues behind the bar. With "a^b|c^d" the bar is at 3, the second record starts
            // at 4, and the count is 2.
            start = end + 1;
        }
        EXPECT_EQ(records, catalogue().quotes.size()) << language;

        // The content page is used as a format with one argument, the content link, and names the
        // language's own buttons.
        auto page = FileSystem::readText(folder + "download.html");
        ASSERT_TRUE(page) << language;
        EXPECT_EQ(Foundation::Formatter::argumentCount(*page), 1u) << language;
        // No percent sign may be left once the link is filled in, so a width such as 50% in the
        // page's styles is refused even if it is escaped.
        EXPECT_EQ(Foundation::Formatter::format(*page, std::string("LINK")).find("%"), std::string::npos) << language;
        EXPECT_NE(page->find("<html lang=\"" + language + "\">"), std::string::npos) << language;
        auto buttons = boldNames(*page);
        // Without this, a page with no bold names would pass the loop below unchecked.
        EXPECT_FALSE(buttons.empty()) << language;
        for (auto const& name : buttons)
            EXPECT_TRUE(isButtonTitle(language, name)) << language << " download.html names \"" << name << "\"";
        EXPECT_EQ(markGluedToAName(*page), "") << language << " download.html";

        // The program sheet's page names its language and keeps every marker the sheet fills.
        auto sheet = FileSystem::readText(folder + "print_program_template.html");
        ASSERT_TRUE(sheet) << language;
        EXPECT_NE(sheet->find("<html lang=\"" + language + "\">"), std::string::npos) << language;
        EXPECT_EQ(sheet->find("{{sheet."), std::string::npos) << language;
        // Each marker has to occur somewhere; neither the order nor the number of occurrences is
        // looked at.
        for (auto const* marker : { "{{program.name}}", "{{program.description}}", "{{program.length}}", "{{program.picture}}", "<!--pose-->",
                 "{{pose.number}}", "{{pose.sanskritName}}", "{{pose.name}}", "{{pose.length}}", "{{pose.thumbnail}}", "<!--/pose-->" })
            EXPECT_NE(sheet->find(marker), std::string::npos) << language << " " << marker;

        auto credits = FileSystem::readText(folder + "credits.html");
        ASSERT_TRUE(credits) << language;
        EXPECT_NE(credits->find("<html lang=\"" + language + "\">"), std::string::npos) << language;
        EXPECT_NE(credits->find("href=\"https://www.sqlite.org/\""), std::string::npos) << language;
        EXPECT_EQ(markGluedToAName(*credits), "") << language << " credits.html";
    }

    auto relax = Foundation::Plist::readFile(resources + "relax_tracks.plist");
    ASSERT_TRUE(relax && relax->isArray());
    ASSERT_EQ(relax->asArray().size(), catalogue().relaxTracks.size());
    // The value types matter, not just the keys: the identifier is a text even if it looks like a
    // number, and the flag is a real boolean. The first record stands for the list.
    EXPECT_TRUE(relax->asArray()[0]["identifier"].isString());
    EXPECT_TRUE(relax->asArray()[0]["is_fixed_length"].isBool());
}

// Every language has the same help topics with the same badges, in its own words, naming its own
// buttons.
TEST(BundleResources, HelpTopicsInEveryLanguage)
{
    std::string resources = ContentTest::sourceDir() + "/resources/";
    auto english = Foundation::Plist::readFile(resources + "en.lproj/ZelvoHelp.plist");
    ASSERT_TRUE(english && english->isArray() && !english->asArray().empty());
    for (auto const& language : Languages) {
        auto help = Foundation::Plist::readFile(resources + language + ".lproj/ZelvoHelp.plist");
        ASSERT_TRUE(help && help->isArray()) << language;
        ASSERT_EQ(help->asArray().size(), english->asArray().size()) << language;
        // Starts empty for each language, so a title may occur in two languages but not twice in
        // one.
        std::set<std::string> titles;
        for (size_t i = 0; i < help->asArray().size(); ++i) {
            auto const& topic = help->asArray()[i];
            ASSERT_TRUE(topic["title"].isString() && topic["text"].isString()) << language << " " << i;
            // Badges are compared by position, so the topics must keep the English order in each
            // language.
            EXPECT_EQ(topic["badge"].toInt(), english->asArray()[i]["badge"].toInt()) << language << " " << i;
            // The title names the topic's "read" flag: two topics of one language may not share it.
            EXPECT_TRUE(titles.insert(topic["title"].asString()).second) << language << " " << i;
            if (language != "en") {
                EXPECT_NE(topic["title"].asString(), english->asArray()[i]["title"].asString()) << language << " " << i;
                EXPECT_NE(topic["text"].asString(), english->asArray()[i]["text"].asString()) << language << " " << i;
            }
            for (auto const& name : boldNames(topic["text"].asString()))
                EXPECT_TRUE(isButtonTitle(language, name)) << language << " topic " << i << " names \"" << name << "\"";
            EXPECT_EQ(markGluedToAName(topic["text"].asString()), "") << language << " topic " << i;
        }
    }
}

// A reader keeps one of two declarations of a key without a word, so a second one could quietly
// stand in for the first: every default is declared once.
TEST(BundleResources, SettingsDeclareEachKeyOnce)
{
    // Read as plain text, because after parsing a repeated key could no longer be seen.
    auto text = FileSystem::readText(ContentTest::sourceDir() + "/resources/Settings.plist");
    ASSERT_TRUE(text);
    std::map<std::string, int> declared;
    for (size_t at = text->find("<key>"); at != std::string::npos; at = text->find("<key>", at + 1)) {
        auto end = text->find("</key>", at);
        ASSERT_NE(end, std::string::npos);
        // The 5 is the length of the opening tag: in "<key>volume</key>" the end is at 11, and 6
        // characters from position 5 give "volume". A repeated key raises its count to 2.
        ++declared[text->substr(at + 5, end - at - 5)];
    }
    // Guards the loop below, which would pass without a single check if the scan found no keys.
    EXPECT_GE(declared.size(), 40u);
    for (auto const& [key, count] : declared)
        EXPECT_EQ(count, 1) << key;
    auto settings = Foundation::Plist::readFile(ContentTest::sourceDir() + "/resources/Settings.plist");
    ASSERT_TRUE(settings && settings->isDictionary());
    // The scan counts keys at any depth, the parsed dictionary only those at the top. A key that
    // holds a dictionary with one key gives two declarations but one entry, so nesting shows as a
    // difference.
    EXPECT_EQ(settings->asDictionary().size(), declared.size()) << "one flat dictionary";
}

TEST(BundleResources, GeneratedFilesMatchTheCatalogue)
{
    // The check needs an interpreter. Where none runs, the test is skipped rather than failed,
    // with the command's output thrown away.
    if (std::system("python3 --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    // The path stands in quotes so that a folder name with spaces reaches the script as one
    // argument.
    std::string command = "python3 '" + ContentTest::sourceDir() + "/tools/catalogue/build-sources.py' --check";
    EXPECT_EQ(std::system(command.c_str()), 0) << "run tools/catalogue/build-sources.py after changing the catalogue";
}

TEST(BundleResources, OtherListsHaveTheirShapes)
{
    std::string resources = ContentTest::sourceDir() + "/resources/";
    auto ranges = Foundation::Plist::readFile(resources + "TimeSearchOptions.plist");
    ASSERT_TRUE(ranges && ranges->isArray() && !ranges->asArray().empty());
    // Equal limits are allowed: a range may consist of a single value.
    for (auto const& range : ranges->asArray())
        EXPECT_LE(range["min"].toInt(), range["max"].toInt());

    auto messages = Foundation::Plist::readFile(resources + "LanguageChangeMessages.plist");
    ASSERT_TRUE(messages);
    for (auto const& language : Languages)
        EXPECT_TRUE((*messages)[language].isString()) << language;

    // Post texts are formats in every language: each key's placeholders are what its caller fills in.
    // They lie only in the language folders, where the bundle looks after its top folder.
    struct Posts {
        char const* file;
        char const* key;
        // How many values the caller fills in; 0 means that the text must have no placeholder.
        size_t arguments;
    };
    for (auto const& posts : { Posts { "facebook_messages.plist", "training", 1 }, Posts { "facebook_messages.plist", "training_duration", 1 },
             Posts { "facebook_messages.plist", "magazine_article", 1 }, Posts { "facebook_messages.plist", "magazine_recipe", 1 },
             Posts { "twitter_messages.plist", "training_duration", 3 }, Posts { "twitter_messages.plist", "magazine_article", 0 },
             Posts { "twitter_messages.plist", "magazine_recipe", 0 } }) {
        EXPECT_FALSE(FileSystem::isFile(resources + posts.file)) << posts.file;
        for (auto const& language : Languages) {
            auto list = Foundation::Plist::readFile(resources + language + ".lproj/" + posts.file);
            ASSERT_TRUE(list) << language << " " << posts.file;
            auto const& texts = (*list)[posts.key];
            ASSERT_TRUE(texts.isArray() && !texts.asArray().empty()) << language << " " << posts.file << " " << posts.key;
            // Each text in the list is checked, not just the first, as they all share the key's
            // number of arguments.
            for (auto const& text : texts.asArray())
                EXPECT_EQ(Foundation::Formatter::argumentCount(text.asString()), posts.arguments) << language << " " << posts.file << " " << posts.key;
        }
    }

    // The request form's questions lie in each language folder: the same groups and items with the
    // same types, first answers and number of choices as the English ones, in the language's words.
    EXPECT_FALSE(FileSystem::isFile(resources + "RequestProgram.plist")) << "outside the language folders it is found first";
    auto english = Foundation::Plist::readFile(resources + "en.lproj/RequestProgram.plist");
    ASSERT_TRUE(english && english->isArray() && !english->asArray().empty());
    for (auto const& language : Languages) {
        SCOPED_TRACE(language);
        auto questionnaire = Foundation::Plist::readFile(resources + language + ".lproj/RequestProgram.plist");
        ASSERT_TRUE(questionnaire && questionnaire->isArray());
        ASSERT_EQ(questionnaire->asArray().size(), english->asArray().size());
        for (size_t g = 0; g < questionnaire->asArray().size(); ++g) {
            auto const& group = questionnaire->asArray()[g];
            auto const& englishGroup = english->asArray()[g];
            ASSERT_TRUE(group["title"].isString()) << g;
            if (language != "en") {
                EXPECT_NE(group["title"].asString(), englishGroup["title"].asString()) << g;
            }
            // Ends the test on a difference, since the items below are read from both lists with
            // the same index.
            ASSERT_EQ(group["items"].asArray().size(), englishGroup["items"].asArray().size()) << g;
            for (size_t i = 0; i < group["items"].asArray().size(); ++i) {
                auto const& item = group["items"].asArray()[i];
                auto const& englishItem = englishGroup["items"].asArray()[i];
                auto type = item["type"].toInt();
                // The accepted types are spelled out, and 3 is not among them.
                EXPECT_TRUE(type == 0 || type == 1 || type == 2 || type == 4) << item["title"].asString();
                EXPECT_EQ(type, englishItem["type"].toInt()) << item["title"].asString();
                // The first answer must not depend on the language: it is compared unchanged with
                // the English one, while titles and comments have to differ.
                EXPECT_EQ(item["value"], englishItem["value"]) << item["title"].asString();
                EXPECT_FALSE(item["title"].asString().empty()) << g << " " << i;
                if (language != "en") {
                    EXPECT_NE(item["title"].asString(), englishItem["title"].asString()) << g << " " << i;
                }
                if (type == 4) {
                    EXPECT_EQ(item["items"].asArray().size(), englishItem["items"].asArray().size()) << item["title"].asString();
                    // For a choice the value is a position counted from 0: with 3 choices, 2 is
                    // the last one allowed. The size is cast so that both sides of the comparison
                    // are signed.
                    EXPECT_LT(item["value"].toInt(), static_cast<int64_t>(item["items"].asArray().size()));
                }
                if (type == 0) {
                    EXPECT_FALSE(item["comment"].asString().empty()) << item["title"].asString();
                    if (language != "en") {
                        EXPECT_NE(item["comment"].asString(), englishItem["comment"].asString()) << item["title"].asString();
                    }
                }
            }
        }
    }

    auto page = FileSystem::readText(resources + "hxads.html");
    ASSERT_TRUE(page);
    // Like the content page, this one is used as a format with one argument, but it exists once
    // for all languages.
    EXPECT_EQ(Foundation::Formatter::argumentCount(*page), 1u);
}

// The README walks a newcomer through the first screens by their labels. It quotes the English
// ones and says that another desktop language shows others, with an example: every label it quotes
// there is a text of the English tables, and its example is the German table's own text.
TEST(Readme, TheFirstMinutesQuoteTheScreensOwnLabels)
{
    auto readme = FileSystem::readText(ContentTest::sourceDir() + "/README.md");
    ASSERT_TRUE(readme);
    auto start = readme->find("## The first five minutes");
    ASSERT_NE(start, std::string::npos);
    // The section runs from its heading to this sentence, searched from the heading on. Rewording
    // either of them in the README means changing it here too.
    auto end = readme->find("\nWhat a newcomer looks for", start);
    ASSERT_NE(end, std::string::npos);
    std::string steps = readme->substr(start, end - start);
    auto english = table("en", "Localizable");
    auto german = table("de", "Localizable");
    std::set<std::string> englishTexts;
    // Gathers the texts of all English tables in the folder, so a label may come from any of them
    // and a new table is included by itself. The file name without its extension is the table's
    // name.
    for (auto const& entry : std::filesystem::directory_iterator(ContentTest::sourceDir() + "/resources/en.lproj")) {
        if (entry.path().extension() != ".strings")
            continue;
        for (auto const& [key, text] : table("en", entry.path().stem().string()))
            englishTexts.insert(text);
    }
    // The whole phrase must stand in the README, with both labels taken from the tables; changing
    // either label there calls for a change to the README.
    EXPECT_NE(steps.find("\"" + german["QuickRecipes"] + "\" where they say \"" + english["QuickRecipes"] + "\""), std::string::npos)
        << "the German example is not the German table's";
    // The program's name is the catalogue's, the German label the example's.
    std::set<std::string> const notLabels { "Gentle Back Care", german["QuickRecipes"], "Language" };
    size_t quoted = 0;
    for (size_t open = steps.find('"'); open != std::string::npos; open = steps.find('"', open + 1)) {
        size_t close = steps.find('"', open + 1);
        // An odd number of quotation marks leaves the last one without a partner and ends the
        // test.
        ASSERT_NE(close, std::string::npos);
        std::string label = steps.substr(open + 1, close - open - 1);
        // Moves on to the closing mark, so the next search starts behind it. Otherwise, in "Start"
        // and "Stop", the words between the two labels would be taken for a label.
        open = close;
        if (notLabels.count(label))
            continue;
        EXPECT_TRUE(englishTexts.count(label)) << "\"" << label << "\" is no English label";
        ++quoted;
    }
    // Counts the labels that were checked, repeats included and exceptions left out. It keeps the
    // test from passing on a section that hardly quotes anything.
    EXPECT_GT(quoted, 10u);
}
