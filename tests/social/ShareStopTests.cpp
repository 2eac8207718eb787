// Shared files stored while the application is stopped dead (killed) at each change of a file in turn:
// a "Replace all" of own asanas and the import of new ones. After the next start every asana is as it
// was or as the file has it, whole (record and files), an import is stored whole or not at all, and
// nothing hidden, half made or unrecorded is left in the user's folder or the imports' folder.
#include "ShareFixture.h"

#include <AsanaLevel.h>
#include <ImportUnit.h>
#include <support/StopPoints.h>
#include <support/ZipBuilder.h>

#include <cstdlib>
#include <set>

using namespace ShareTest;
using Foundation::Dictionary;
using Foundation::Value;
using TestSupport::StepEnd;
using TestSupport::ZipEntry;

namespace {

// Two asanas show every stop within one asana's change and between two; a run by hand can ask for
// more (ZELVO_STOP_ASANAS) and stop at every n-th change only (ZELVO_STOP_EVERY).
size_t fromEnvironment(char const* name, size_t fallback)
{
    char const* value = std::getenv(name);
    return value && std::atoi(value) > 0 ? size_t(std::atoi(value)) : fallback;
}

class ShareStopTest : public ShareTestBase {
protected:
    // What a person sees of an own asana: its record and the bytes of each of its files.
    using AsanaState = std::map<std::string, std::string>;

    AsanaState stateOf(std::string const& identifier)
    {
        AsanaState state;
        auto asana = AsanasManager::manager().asanaWithIdentifier(identifier);
        if (asana) {
            state["name"] = asana->name().value_or("-");
            state["sanskrit"] = asana->sanskritName().value_or("-");
            state["information"] = asana->information().value_or("-");
            for (auto const& level : asana->levels())
                state["level"] += std::to_string(level->identifier().value_or(0));
        } else {
            state["record"] = "none";
        }
        auto folder = ownAsanaFolder(user);
        for (auto const& name : { "photo_" + identifier + ".jpg", "photo_thumb_" + identifier + ".jpg", "asana_english_" + identifier + ".caf",
                 identifier + ".mp4" }) {
            auto bytes = FileSystem::readText(Paths::join(folder, name));
            state[name] = bytes ? std::to_string(std::hash<std::string> {}(*bytes)) : "missing";
        }
        return state;
    }
    static std::string describe(AsanaState const& state)
    {
        std::string text;
        for (auto const& [key, value] : state)
            text += key + "=" + value + " ";
        return text;
    }

    // Hidden files anywhere in the user's folder, the journals, and whatever lies in the imports'
    // folder: none of it may outlive the start after a stop.
    std::vector<std::string> leftovers()
    {
        std::vector<std::string> found;
        std::error_code error;
        auto folder = userFolder(user);
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error); !error && it != std::filesystem::end(it); it.increment(error)) {
            auto name = it->path().filename().string();
            if (name.starts_with(".") || name.find("Journal") != std::string::npos)
                found.push_back(std::filesystem::relative(it->path(), folder).string());
        }
        for (auto const& name : FileSystem::list(importsFolder()))
            found.push_back("SharedImports/" + name);
        return found;
    }

    void closeStores()
    {
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        ProgramsManager::update();
        AsanasManager::update();
        OptionsManager::update();
    }
    void reopen() { switchTo(user); }
    // What a start does for the user before anything else touches the stores.
    void nextStart()
    {
        reopen();
        ImportUnit::recover();
        ShareManager::finishStoppedImports();
        AsanasManager::update();
        ProgramsManager::update();
    }
    // The user's folder as it is now, put back before each run.
    void keepUserFolder()
    {
        kept = Paths::join(home.path(), "kept-user");
        FileSystem::remove(kept);
        ASSERT_TRUE(FileSystem::copyItem(userFolder(user), kept));
    }
    void restoreUserFolder()
    {
        ASSERT_TRUE(FileSystem::remove(userFolder(user)));
        ASSERT_TRUE(FileSystem::copyItem(kept, userFolder(user)));
        FileSystem::remove(importsFolder());
    }

    static std::string picture(int width, int height)
    {
        auto bytes = photo(width, height)->encoded("jpeg", 90);
        return std::string(bytes.begin(), bytes.end());
    }
    // A shared file with a record and media for each identifier (and a program of them, when asked).
    std::string sharedFile(std::vector<std::string> const& identifiers, std::string const& prefix, std::optional<std::string> programUUID = {})
    {
        Foundation::Array records;
        Foundation::Array poses;
        std::vector<ZipEntry> entries;
        for (auto const& identifier : identifiers) {
            records.emplace_back(Dictionary { { ShareManagerAsanaIdentifierKey, identifier }, { ShareManagerAsanaNameKey, prefix + " name" },
                { ShareManagerAsanaSanskritNameKey, prefix + " sanskrit" }, { ShareManagerAsanaInformationKey, prefix + " about" },
                { ShareManagerAsanaLevelKey, int64_t(3) }, { ShareManagerAsanaPositionTypeKey, int64_t(4) } });
            poses.emplace_back(Dictionary { { ShareManagerPoseAsanaIdentifierKey, identifier }, { ShareManagerPoseDurationKey, int64_t(30) } });
            entries.push_back(ZipEntry::file("photo_" + identifier + ".jpg", picture(90, 70)));
            entries.push_back(ZipEntry::file("asana_english_" + identifier + ".caf", prefix + " voice " + identifier));
            entries.push_back(ZipEntry::file(identifier + ".mp4", prefix + " video " + identifier));
        }
        entries.push_back(ZipEntry::file("asanas.qjwa", Foundation::Plist::toXML(Value(std::move(records)))));
        if (programUUID) {
            entries.push_back(ZipEntry::file("program.qjwp",
                Foundation::Plist::toXML(Value(Dictionary { { ShareManagerProgramIdentifierKey, *programUUID },
                    { ShareManagerProgramNameKey, prefix + " program" }, { ShareManagerProgramPosesKey, std::move(poses) } }))));
        }
        auto path = Paths::join(home.path(), prefix + ".qjw");
        EXPECT_TRUE(TestSupport::writeBytes(path, TestSupport::buildZip(entries)));
        return path;
    }

    std::string user;
    std::string kept;
};

TEST_F(ShareStopTest, AReplaceAllStoppedAtAnyChangeLeavesEveryAsanaWholeBeforeOrAfter)
{
    user = login("Anna");
    std::vector<std::string> identifiers;
    for (size_t i = 0; i < fromEnvironment("ZELVO_STOP_ASANAS", 2); ++i)
        identifiers.push_back(*ownAsana("Asana " + std::to_string(i))->identifier());
    auto file = sharedFile(identifiers, "New");
    std::vector<AsanaState> before;
    for (auto const& identifier : identifiers)
        before.push_back(stateOf(identifier));
    closeStores();
    keepUserFolder();

    // The import runs before the counting starts; the stops fall inside the replacement.
    auto prepare = [&] {
        reopen();
        import(file);
    };
    auto replaceAll = [&] {
        if (alertTitle(ShareManager::AsanaAlertTag) == "<none>")
            return false;
        answer(ShareManager::AsanaAlertTag, "ReplaceAllButtonTitle");
        return true;
    };
    ASSERT_EQ(TestSupport::runStoppedAt(0, prepare, replaceAll), StepEnd::Finished);
    reopen();
    std::vector<AsanaState> after;
    for (auto const& identifier : identifiers) {
        after.push_back(stateOf(identifier));
        EXPECT_EQ(after.back()["name"], "New name");
    }
    EXPECT_NE(after, before);
    closeStores();

    size_t stops = 0, torn = 0, leftBehind = 0;
    std::string report;
    for (size_t change = 1; change < 100'000; change += fromEnvironment("ZELVO_STOP_EVERY", 1)) {
        restoreUserFolder();
        auto end = TestSupport::runStoppedAt(change, prepare, replaceAll);
        ASSERT_NE(end, StepEnd::Failed) << "stop " << change;
        if (end == StepEnd::Finished)
            break;
        ++stops;
        nextStart();
        bool whole = true;
        for (size_t i = 0; i < identifiers.size(); ++i) {
            auto state = stateOf(identifiers[i]);
            if (state != before[i] && state != after[i]) {
                whole = false;
                report += "stop " + std::to_string(change) + ": " + describe(state) + "\n";
            }
        }
        torn += !whole;
        auto left = leftovers();
        if (!left.empty()) {
            ++leftBehind;
            report += "stop " + std::to_string(change) + " left " + ::testing::PrintToString(left) + "\n";
        }
        closeStores();
    }
    RecordProperty("stops", int(stops));
    RecordProperty("torn", int(torn));
    RecordProperty("leftBehind", int(leftBehind));
    EXPECT_GE(stops, 20u) << "each asana's change is several changes of files";
    EXPECT_EQ(torn, 0u) << report;
    EXPECT_EQ(leftBehind, 0u) << report;
    std::printf("replace all: %zu stops, %zu torn, %zu leaving files behind\n", stops, torn, leftBehind);
}

TEST_F(ShareStopTest, AnImportStoppedAtAnyChangeIsStoredWholeOrNotAtAll)
{
    user = login("Boris");
    std::vector<std::string> identifiers;
    for (size_t i = 0; i < fromEnvironment("ZELVO_STOP_ASANAS", 2); ++i)
        identifiers.push_back(Foundation::Digest::uuidString());
    auto programUUID = Foundation::Digest::uuidString();
    auto file = sharedFile(identifiers, "Shared", programUUID);
    closeStores();
    keepUserFolder();

    auto prepare = [&] { reopen(); };
    auto importAll = [&] {
        import(file);
        return alerts().empty();
    };
    size_t stops = 0, half = 0, orphans = 0;
    std::string report;
    for (size_t change = 1; change < 100'000; change += fromEnvironment("ZELVO_STOP_EVERY", 1)) {
        restoreUserFolder();
        auto end = TestSupport::runStoppedAt(change, prepare, importAll);
        ASSERT_NE(end, StepEnd::Failed) << "stop " << change;
        if (end == StepEnd::Finished)
            break;
        ++stops;
        nextStart();
        size_t stored = 0;
        for (auto const& identifier : identifiers)
            stored += AsanasManager::manager().asanaWithIdentifier(identifier) != nullptr;
        bool program = ProgramsManager::manager().ownProgramWithUUID(programUUID) != nullptr;
        auto files = FileSystem::list(ownAsanaFolder(user));
        bool whole = program && stored == identifiers.size() && files.size() == 4 * identifiers.size();
        bool nothing = !program && stored == 0;
        if (!whole && !nothing) {
            ++half;
            report += "stop " + std::to_string(change) + ": " + std::to_string(stored) + " asanas, program " + std::to_string(program) + "\n";
        }
        auto left = leftovers();
        if (nothing && !files.empty())
            left.insert(left.end(), files.begin(), files.end());
        if (!left.empty()) {
            ++orphans;
            report += "stop " + std::to_string(change) + " left " + ::testing::PrintToString(left) + "\n";
        }
        closeStores();
    }
    RecordProperty("stops", int(stops));
    EXPECT_GE(stops, 20u);
    EXPECT_EQ(half, 0u) << report;
    EXPECT_EQ(orphans, 0u) << report;
    std::printf("import: %zu stops, %zu half stored, %zu leaving files behind\n", stops, half, orphans);
}

}
