// Where each content file of an entity lives, locally and on the content server, and the texts and
// lengths derived from the entities.
#include "ContentTestSupport.h"

#include <Asana.h>
#include <ContentEnvironment.h>
#include <ContentModels.h>
#include <EditItem.h>
#include <Pose.h>
#include <Program.h>
#include <ProgramLevel.h>
#include <ProgramStyle.h>
#include <RelaxTrack.h>
#include <Track.h>
#include <data/HXDataBaseManager.h>
#include <foundation/DeviceInfo.h>
#include <foundation/Paths.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>
#include <foundation/UserDefaults.h>

#include <gtest/gtest.h>

using Foundation::Paths;

namespace {

// Has no closing slash, so expected addresses are formed by appending "/folder/file". Bases that
// do end in a slash have their own test.
char const* const Base = "http://content.test/zelvo";
// Serves both as the name of the user's folder and as the identifier of the user's own asana.
char const* const OwnIdentifier = "3F2A7C1E-0B4D-4C59-8E61-2D7A9B0C5E43";

// Runs each test once per language, the parameter being the language code. Most of what SetUp
// changes is process-wide, so TearDown has to undo it or the next test would inherit it.
class ContentPaths : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // The home folder moves to the temporary one before defaults, language and stores are
        // touched.
        Paths::setHome(home.path());
        Foundation::UserDefaults::resetStandard();
        setLanguage(GetParam());
        Foundation::Settings::setOverride("ContentServerBaseURL", std::string(Base));
        // The callback captures this fixture, so it must not outlive it; the environment reset in
        // TearDown removes it.
        ContentEnvironment::setCurrentUserDirectory([this] { return userFolder(); });
        ContentModels::registerModels();
        asanas = std::make_unique<HXDataBaseManager>(home.path() + "/AsanasBase.sqlite", ContentModels::AsanasModelName);
        programs = std::make_unique<HXDataBaseManager>(home.path() + "/Programs.sqlite", ContentModels::ProgramsModelName);
    }
    void TearDown() override
    {
        // The stores go first, while the home folder and the environment they were opened under
        // are still in place.
        programs.reset();
        asanas.reset();
        ContentEnvironment::reset();
        Foundation::Settings::removeOverride("ContentServerBaseURL");
        Foundation::Strings::setPreferredLanguages({});
        Foundation::Strings::clearCache();
        // SetUp does not touch the device settings, but the picture test changes idiom, scale and
        // system version, so they are put back here for every test.
        Foundation::DeviceInfo::reset();
        Foundation::UserDefaults::resetStandard();
        Paths::setHome({});
    }

    void setLanguage(std::string const& language)
    {
        // The language is recorded in the user defaults and handed to the string lookup. The cache
        // is cleared last, so that no text loaded for an earlier language is reused.
        Foundation::UserDefaults::standard().set(Foundation::UserDefaults::AppleLanguagesKey, Foundation::Array { language });
        Foundation::Strings::setPreferredLanguages({ language });
        Foundation::Strings::clearCache();
    }

    std::string language() const { return GetParam(); }
    std::string userFolder() const { return home.path() + "/Library/" + OwnIdentifier; }
    // The expected paths are put together by hand here instead of being asked from the entities
    // under test. Pictures, videos and music lie directly in this folder, voices in a subfolder
    // per language.
    std::string content() const { return Paths::caches() + "/content.bundle"; }
    std::string own() const { return userFolder() + "/OwnAsanas"; }

    // Fills in only the file names a catalogue entry stores. Duration, name and fullscreen photo
    // stay unset, which the tests on defaults and absent paths rely on, and muscle, English and
    // Sanskrit names are left for the entity to derive from the identifier.
    std::shared_ptr<Asana> catalogueAsana(std::string const& identifier, bool breathing = false)
    {
        auto asana = std::dynamic_pointer_cast<Asana>(asanas->insertObjectWithName(Asana::EntityName));
        asana->setIdentifier(identifier);
        asana->setPhoto("photo_" + identifier + ".jpg");
        asana->setThumb("asana_thumb_" + identifier + ".png");
        asana->setVoice("asana_voice_" + identifier + ".mp3");
        asana->setIsBreathing(breathing);
        // A breathing asana gets only the breathing video and any other only the ordinary one, as
        // in the compiled catalogue.
        if (breathing)
            asana->setBreathingVideo("breathing_" + identifier + ".mp4");
        else
            asana->setVideo(identifier + ".mp4");
        return asana;
    }

    // The identifier is placed unchanged into each media name, which lets a test pass one that is
    // no plain file name. No voice is set, and the thumbnail name follows another pattern than in
    // the catalogue.
    std::shared_ptr<Asana> ownAsana(std::string const& identifier)
    {
        auto asana = std::dynamic_pointer_cast<Asana>(asanas->insertObjectWithName(Asana::EntityName));
        asana->setIdentifier(identifier);
        asana->setIsOwn(true);
        asana->setName("My stretch");
        asana->setSanskritName("Svakiya");
        asana->setInformation("Reach up.");
        asana->setPhoto("photo_" + identifier + ".jpg");
        asana->setFullscreenPhoto("photo_" + identifier + ".jpg");
        asana->setThumb("photo_thumb_" + identifier + ".jpg");
        asana->setVideo(identifier + ".mp4");
        return asana;
    }

    // Inserts an object of any entity in the programs model. The manager returns a general type,
    // so the cast gives null if the entity's class is not T.
    template<typename T>
    std::shared_ptr<T> insertProgramObject()
    {
        return std::dynamic_pointer_cast<T>(programs->insertObjectWithName(T::EntityName));
    }

    ContentTest::TemporaryFolder home;
    std::unique_ptr<HXDataBaseManager> asanas;
    std::unique_ptr<HXDataBaseManager> programs;
};

}

TEST_P(ContentPaths, CatalogueAsana)
{
    auto asana = catalogueAsana("6");
    std::string voices = content() + "/" + language() + "/";
    EXPECT_EQ(asana->photoPath(), content() + "/photo_6.jpg");
    // No muscle name was set, so this one comes from the identifier: "6" gives "muscle_6.jpg". The
    // English and Sanskrit voice names below arise the same way.
    EXPECT_EQ(asana->musclePath(), content() + "/muscle_6.jpg");
    EXPECT_EQ(asana->videoPath(), content() + "/6.mp4");
    EXPECT_EQ(asana->fullscreenPhotoPath(), std::nullopt);
    EXPECT_EQ(asana->breathingVideoPath(), std::nullopt);
    EXPECT_EQ(asana->voicePath(), voices + "asana_voice_6.mp3");
    EXPECT_EQ(asana->englishVoicePath(), voices + "asana_english_6.mp3");
    EXPECT_EQ(asana->sanskritVoicePath(), voices + "asana_sanskrit_6.mp3");
    // The thumbnail is expected in the application bundle, unlike the other pictures, which belong
    // to the content folder.
    EXPECT_EQ(asana->thumbPath(), std::string(std::getenv("ZELVO_BUNDLE")) + "/asana_thumb_6.png");

    // On the server, files are sorted into folders by kind, and only voices have a further level
    // for the language. The file name itself is the same as in the local path.
    EXPECT_EQ(asana->serverPathForImageWithName(asana->photo()), std::string(Base) + "/ipad_image/photo_6.jpg");
    EXPECT_EQ(asana->serverPathForImageWithName(std::nullopt), std::nullopt);
    EXPECT_EQ(asana->videoServerPath(), std::string(Base) + "/ipad_video/6.mp4");
    std::string serverVoices = std::string(Base) + "/iphone_voice/" + language() + "/";
    EXPECT_EQ(asana->voiceServerPath(), serverVoices + "asana_voice_6.mp3");
    EXPECT_EQ(asana->englishVoiceServerPath(), serverVoices + "asana_english_6.mp3");
    EXPECT_EQ(asana->sanskritVoiceServerPath(), serverVoices + "asana_sanskrit_6.mp3");

    // Lists the voice file for every supported language whatever the current one is, so the result
    // is the same in both runs. The order is fixed: English is first and French sixth, and the
    // pose test finds Russian second.
    auto all = asana->voiceAllLocalizationsPathes();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0], content() + "/en/asana_voice_6.mp3");
    EXPECT_EQ(all[5], content() + "/fr/asana_voice_6.mp3");

    auto breathing = catalogueAsana("46", true);
    EXPECT_EQ(breathing->breathingVideoPath(), content() + "/breathing_46.mp4");
    EXPECT_EQ(breathing->breathingVideoServerPath(), std::string(Base) + "/ipad_video/breathing_46.mp4");
    // The identifier alone would be enough to form a muscle name, but for a breathing asana the
    // name is withheld, and the path with it.
    EXPECT_EQ(breathing->muscleName(), std::nullopt);
    EXPECT_EQ(breathing->videoName(), std::nullopt);
    EXPECT_EQ(breathing->musclePath(), std::nullopt);
}

TEST_P(ContentPaths, OwnAsanaKeepsItsMediaInTheUsersFolderAndHasNoServerCopies)
{
    auto asana = ownAsana(OwnIdentifier);
    std::string id = OwnIdentifier;
    EXPECT_EQ(Asana::directoryPathToOwnAsanasResources(), own());
    EXPECT_EQ(asana->photoPath(), own() + "/photo_" + id + ".jpg");
    EXPECT_EQ(asana->thumbPath(), own() + "/photo_thumb_" + id + ".jpg");
    EXPECT_EQ(asana->videoPath(), own() + "/" + id + ".mp4");
    // The English voice is the one recording an own asana can have. Its name is derived from the
    // identifier and ends in .caf, where the catalogue uses .mp3.
    EXPECT_EQ(asana->englishVoicePath(), own() + "/asana_english_" + id + ".caf");
    EXPECT_EQ(asana->voicePath(), std::nullopt);
    EXPECT_EQ(asana->sanskritVoicePath(), std::nullopt);
    EXPECT_EQ(asana->videoServerPath(), std::nullopt);
    EXPECT_EQ(asana->breathingVideoServerPath(), std::nullopt);
    EXPECT_EQ(asana->englishVoiceServerPath(), std::nullopt);
    EXPECT_EQ(asana->sanskritVoiceServerPath(), std::nullopt);
    // No list at all, which differs from the empty list a catalogue asana gives once its pictures
    // are present.
    EXPECT_EQ(asana->imagesToDownload(), std::nullopt);
    // Own texts come back as the user entered them, the same in both languages, with no lookup by
    // identifier.
    EXPECT_EQ(asana->localizedName(), "My stretch");
    EXPECT_EQ(asana->localizedSanskritName(), "Svakiya");
    EXPECT_EQ(asana->localizedInformation(), "Reach up.");
}

TEST_P(ContentPaths, NamesThatAreNoPlainFileNamesGiveNoLocalPath)
{
    // The identifier ends up inside the names: the photo becomes "photo_../../escape.jpg" and the
    // video "../../escape.mp4". Both contain path separators, so no path is formed, and the same
    // holds for the voice name derived from the identifier.
    auto asana = ownAsana("../../escape");
    EXPECT_EQ(asana->photoPath(), std::nullopt);
    EXPECT_EQ(asana->videoPath(), std::nullopt);
    EXPECT_EQ(asana->englishVoicePath(), std::nullopt);
    auto track = insertProgramObject<Track>();
    track->setFileName("../secret.mp3");
    EXPECT_EQ(track->filePath(), std::nullopt);
}

TEST_P(ContentPaths, PoseTrackAndRelaxTrack)
{
    auto pose = insertProgramObject<Pose>();
    // Until a voice is set there is no path, rather than a path that ends at the language folder.
    EXPECT_EQ(pose->voicePath(), std::nullopt);
    EXPECT_EQ(pose->voiceServerPath(), std::nullopt);
    pose->setVoice("qr_4_2.mp3");
    EXPECT_EQ(pose->voicePath(), content() + "/" + language() + "/qr_4_2.mp3");
    EXPECT_EQ(pose->voiceServerPath(), std::string(Base) + "/iphone_voice/" + language() + "/qr_4_2.mp3");
    EXPECT_EQ(pose->voiceAllLocalizationsPathes().at(1), content() + "/ru/qr_4_2.mp3");

    auto track = insertProgramObject<Track>();
    track->setFileName("river_flow.mp3");
    EXPECT_EQ(track->filePath(), content() + "/river_flow.mp3");
    EXPECT_EQ(track->fileServerPath(), std::string(Base) + "/music/river_flow.mp3");
    // The static helpers pass an absent name through as an absent path, so callers need not check
    // first.
    EXPECT_EQ(Track::localPathForTrackWithName(std::nullopt), std::nullopt);
    EXPECT_EQ(Track::serverPathForTrackWithName(std::nullopt), std::nullopt);

    // Created directly, without a store. File name, paths and title all follow from the identifier
    // alone.
    RelaxTrack relax;
    relax.setIdentifier("2");
    EXPECT_EQ(relax.filename(), "relax_2.mp3");
    EXPECT_EQ(relax.filePath(), content() + "/relax_2.mp3");
    EXPECT_EQ(relax.serverPath(), std::string(Base) + "/relax/relax_2.mp3");
    EXPECT_EQ(relax.title(), language() == "de" ? "Morgen im Wald" : "Forest morning");
    RelaxTrack unknown;
    unknown.setIdentifier("unlisted");
    // With no text for the identifier, the lookup returns its key, here "Track_" plus the
    // identifier, so the title is never empty.
    EXPECT_EQ(unknown.title(), "Track_unlisted");
}

TEST_P(ContentPaths, ABaseWithAClosingSlashGivesNoDoubleSlash)
{
    // A server base as it may be configured, and the full address that has to come out of it.
    struct Case {
        char const* base;
        char const* expected;
    };
    for (auto const& c : { Case { "http://127.0.0.1:8080/", "http://127.0.0.1:8080/relax/relax_2.mp3" },
             Case { "http://content.test/zelvo//", "http://content.test/zelvo/relax/relax_2.mp3" },
             Case { "file:///srv/content/", "file:///srv/content/relax/relax_2.mp3" } }) {
        Foundation::Settings::setOverride("ContentServerBaseURL", std::string(c.base));
        RelaxTrack relax;
        relax.setIdentifier("2");
        EXPECT_EQ(relax.serverPath(), std::string(c.expected)) << c.base;
    }
    Foundation::Settings::setOverride("ContentServerBaseURL", std::string(Base));
}

TEST_P(ContentPaths, LocalizedTextsOfCatalogueEntities)
{
    bool german = language() == "de";
    auto asana = catalogueAsana("6");
    // The helper stored no name, so both names can only come from the texts for identifier 6. The
    // Sanskrit one is the same in either language.
    EXPECT_EQ(asana->localizedName(), german ? "Dreieckshaltung" : "Triangle Pose");
    EXPECT_EQ(asana->localizedSanskritName(), "Utthita Trikonasana");

    auto readyMade = insertProgramObject<Program>();
    readyMade->setIdentifier(4);
    readyMade->setIsReadonly(true);
    readyMade->setIsQuickReceipt(true);
    // For a ready-made program the text belonging to its identifier wins over the stored name.
    readyMade->setName("stored name is not shown");
    EXPECT_EQ(readyMade->localizedName(), german ? "Fest im Stand" : "Standing Strong");
    ASSERT_TRUE(readyMade->localizedInfo());
    // A search limited to position 0 works as a test for the beginning: it gives 0 on a match and
    // npos otherwise.
    EXPECT_EQ(readyMade->localizedInfo()->rfind(german ? "Die klassischen" : "The classic", 0), 0u);

    // A copy lacks the quick-receipt flag and has no stored name, yet still shows the ready-made
    // program's title through the shared identifier.
    auto copy = insertProgramObject<Program>();
    copy->setIdentifier(4);
    copy->setIsReadonly(true);
    EXPECT_EQ(copy->localizedName(), readyMade->localizedName());

    // Without an identifier there is nothing to look up, so the stored name is used and there is
    // no description.
    auto mine = insertProgramObject<Program>();
    mine->setName("Lunch break");
    EXPECT_EQ(mine->localizedName(), "Lunch break");
    EXPECT_EQ(mine->localizedInfo(), std::nullopt);

    auto unknown = insertProgramObject<Program>();
    unknown->setIdentifier(999);
    unknown->setIsQuickReceipt(true);
    EXPECT_EQ(unknown->localizedInfo(), std::nullopt) << "a missing entry reads as its key, which holds no description";

    auto level = insertProgramObject<ProgramLevel>();
    // Without an identifier the title is absent, not a key with a gap in it.
    EXPECT_EQ(level->localizedTitle(), std::nullopt);
    level->setIdentifier(5);
    EXPECT_EQ(level->localizedTitle(), german ? "Alle Stufen" : "All levels");
    auto style = insertProgramObject<ProgramStyle>();
    style->setIdentifier(2);
    EXPECT_EQ(style->localizedTitle(), german ? "Vinyasa Flow" : "Vinyasa flow");
}

TEST_P(ContentPaths, ProgramLength)
{
    auto withDuration = [&](char const* identifier, std::optional<int64_t> seconds) {
        auto asana = catalogueAsana(identifier);
        asana->setDuration(seconds);
        return asana;
    };
    auto second = withDuration("A", 45);
    auto third = withDuration("B", std::nullopt);
    // Captures the two asanas by reference, so it may be called only while this test body runs.
    // TearDown removes it.
    ContentEnvironment::setAsanaLookup([&](std::string const& identifier) -> std::shared_ptr<Asana> {
        if (identifier == "A")
            return second;
        if (identifier == "B")
            return third;
        return nullptr;
    });

    auto program = insertProgramObject<Program>();
    struct Step {
        char const* asana;
        std::optional<int64_t> duration;
    };
    int position = 0;
    // Each step takes its length from a different source. The first has its own 30 seconds, the
    // second has none and takes the asana's 45, and the third has 0, which counts as unset, while
    // its asana has no duration either, so the default of 40 applies.
    for (Step step : { Step { "A", 30 }, Step { "A", std::nullopt }, Step { "B", 0 } }) {
        auto pose = insertProgramObject<Pose>();
        pose->setAsanaIdentifier(std::string(step.asana));
        pose->setDuration(step.duration);
        pose->setPosition(position++);
        program->addPosesObject(pose);
    }
    program->reloadDurations();
    EXPECT_EQ(program->duration(), 30 + 45 + 40);
    // Minutes are rounded up: 115 seconds read as 2, and so do the 61 seconds further down, where
    // rounding to the nearest minute would give 1.
    EXPECT_EQ(program->durationString(), language() == "de" ? "2 Min." : "2 min");

    auto missing = insertProgramObject<Pose>();
    missing->setAsanaIdentifier(std::string("no-such-asana"));
    // The lookup returns nullptr for this identifier. The step adds nothing, not even the default
    // of 40, so the total stays at 115.
    program->addPosesObject(missing);
    program->reloadDurations();
    EXPECT_EQ(program->duration(), 115) << "a step whose asana is gone counts 0";

    program->setDuration(0);
    // A length of zero gives no text at all instead of "0 min".
    EXPECT_EQ(program->durationString(), std::nullopt);
    program->setDuration(61);
    EXPECT_EQ(program->durationString(), language() == "de" ? "2 Min." : "2 min");
}

TEST_P(ContentPaths, AsanaDurationsAndNames)
{
    auto asana = catalogueAsana("X");
    // 40 seconds stand in when the duration is unset, and also when it is 0 as set next.
    EXPECT_EQ(asana->defaultDuration(), 40);
    asana->setDuration(0);
    EXPECT_EQ(asana->defaultDuration(), 40);
    asana->setDuration(45);
    EXPECT_EQ(asana->defaultDuration(), 45);
    EXPECT_EQ(asana->breathingVideoDuration(), 0.0);

    auto breathing = catalogueAsana("Y", true);
    breathing->setDuration(72);
    breathing->setBreathCount(12);
    // The video length is the time of one breath: 72 seconds over 12 breaths give 6. An asana that
    // is not a breathing one gives 0, as checked above.
    EXPECT_DOUBLE_EQ(breathing->breathingVideoDuration(), 6.0);

    // Has no identifier and no file names. Derived names have to be absent then, not shaped like
    // "muscle_.jpg".
    auto anonymous = std::dynamic_pointer_cast<Asana>(asanas->insertObjectWithName(Asana::EntityName));
    EXPECT_EQ(anonymous->sanskritVoiceName(), std::nullopt);
    EXPECT_EQ(anonymous->englishVoiceName(), std::nullopt);
    EXPECT_EQ(anonymous->voiceName(), std::nullopt);
    EXPECT_EQ(anonymous->videoName(), std::nullopt);
    EXPECT_EQ(anonymous->muscleName(), std::nullopt);
    EXPECT_EQ(anonymous->sanskritVoicePath(), std::nullopt);
    EXPECT_EQ(anonymous->englishVoicePath(), std::nullopt);

    EXPECT_EQ(asana->voiceName(), "asana_voice_X.mp3");
    EXPECT_EQ(asana->videoName(), "X.mp4");
    EXPECT_EQ(asana->muscleName(), "muscle_X.jpg");
}

TEST_P(ContentPaths, ImagesToDownloadListsOnlyMissingPictures)
{
    auto asana = catalogueAsana("6");
    // The content folder is still empty, so both pictures are missing. The order is photo first,
    // then muscle picture.
    EXPECT_EQ(asana->imagesToDownload(), (std::vector<std::string> { "photo_6.jpg", "muscle_6.jpg" }));
    // Creating a file is enough to take its name off the list, because only its presence under the
    // expected name counts.
    ContentTest::touch(content() + "/muscle_6.jpg");
    EXPECT_EQ(asana->imagesToDownload(), (std::vector<std::string> { "photo_6.jpg" }));
    ContentTest::touch(content() + "/photo_6.jpg");
    EXPECT_EQ(asana->imagesToDownload(), (std::vector<std::string> {}));

    auto breathing = catalogueAsana("46", true);
    // A breathing asana has no muscle picture, so only the photo can be missing.
    EXPECT_EQ(breathing->imagesToDownload(), (std::vector<std::string> { "photo_46.jpg" }));

    // A retina phone takes the "@2x" pictures, which are still missing.
    Foundation::DeviceInfo::setIdiom(Foundation::DeviceInfo::Idiom::Phone);
    Foundation::DeviceInfo::setScale(2.0);
    Foundation::DeviceInfo::setSystemVersion("6.0");
    // The suffix goes before the extension. The plain files created above do not stand in for the
    // larger ones, so both are listed again.
    EXPECT_EQ(asana->imagesToDownload(), (std::vector<std::string> { "photo_6@2x.jpg", "muscle_6@2x.jpg" }));
    // The tablet always takes the plain ones.
    Foundation::DeviceInfo::setIdiom(Foundation::DeviceInfo::Idiom::Pad);
    // Scale and system version still have the phone's values, so the idiom alone brings back the
    // plain names, and those files exist.
    EXPECT_EQ(asana->imagesToDownload(), (std::vector<std::string> {}));
}

TEST_P(ContentPaths, EditItemStartsEmpty)
{
    EditItem item;
    EXPECT_FALSE(item.asana());
    EXPECT_FALSE(item.duration());
    EXPECT_FALSE(item.breathCount());
    auto asana = catalogueAsana("6");
    item.setAsana(asana);
    // The item receives the default of 40, since the asana has no duration of its own. The breath
    // count has no such default and is handed over as absent.
    item.setDuration(asana->defaultDuration());
    item.setBreathCount(asana->breathCount());
    // Compares pointers, so the item has to hand back the very same object and not an equal copy.
    EXPECT_EQ(item.asana(), asana);
    EXPECT_EQ(item.duration(), 40);
    EXPECT_FALSE(item.breathCount()) << "nil stays nil";
}

// The tests expect German texts for "de" and English ones for any other value, so adding a third
// language here also means extending those expectations.
INSTANTIATE_TEST_SUITE_P(Languages, ContentPaths, ::testing::Values("en", "de"));
