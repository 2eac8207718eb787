// Shared program and asana files from one user to another on real stores: what the writer puts in,
// what the import stores, the replace prompts, the rewarded mark and the clean-ups.
#include "ShareFixture.h"

#include <ShellServices.h>
#include <media/FilmProbe.h>
#include <ZelvoAppDelegate.h>
#include <support/EnglishText.h>

using namespace ShareTest;

namespace {

// The helpers ask the managers afresh on each call, so their answer is for whoever is logged in at
// that moment: after a login as Boris, Anna's asanas and programs no longer count.
class ShareRoundTripTest : public ShareTestBase {
protected:
    std::vector<std::shared_ptr<Pose>> poses(std::shared_ptr<Program> const& program)
    {
        return ProgramsManager::manager().sortedPosesForProgram(program);
    }
    // Gives back every program of that name rather than the first, so a test can tell a program
    // that was rewritten in place from one that was added a second time beside it.
    std::vector<std::shared_ptr<Program>> programsNamed(std::string const& name)
    {
        std::vector<std::shared_ptr<Program>> found;
        for (auto const& program : ProgramsManager::manager().myPrograms()) {
            if (program->name() == name)
                found.push_back(program);
        }
        return found;
    }
    // The managers list catalogue asanas next to the user's own, so the count adds each isOwnAsana
    // answer as 0 or 1 instead of taking the size of the list.
    size_t ownAsanaCount()
    {
        size_t count = 0;
        for (auto const& asana : AsanasManager::manager().asanas())
            count += asana->isOwnAsana();
        return count;
    }
};

TEST_F(ShareRoundTripTest, ProgramGoesFromOneUserToAnotherWithItsOwnAsanaOnce)
{
    auto anna = login("Anna");
    auto crow = ownAsana("Crow");
    // Crow is used three times and the catalogue asana once, so the file can show what is written
    // once and what once per pose. The third step has no duration but 3 breaths, which checks that
    // both kinds of pose travel.
    auto shared = program("Morning", { { crow, 30 }, { catalogueAsana(), 20 }, { crow, 0, 3 }, { crow, 45 } });
    auto crowId = *crow->identifier();
    auto uuid = shared->uuid();

    auto archive = ShareManager::archiveForProgram(shared);
    ASSERT_EQ(archive, Paths::join(ShareManager::outgoingFolderPath(), "program.qjw"));
    // Media first, each once although three poses use the asana; then the two lists.
    EXPECT_EQ(entryNames(archive), (std::vector<std::string> { "photo_" + crowId + ".jpg", "asana_english_" + crowId + ".caf",
                                       crowId + ".mp4", "program.qjwp", "asanas.qjwa" }));
    // Three records for four poses: steps 0, 2 and 3 use Crow, and step 1 uses a catalogue asana,
    // which gets no record of its own.
    auto records = entryList(archive, "asanas.qjwa");
    ASSERT_EQ(records.size(), 3u) << "one record per pose of the own asana";
    EXPECT_EQ(records.at(0)[ShareManagerAsanaNameKey].asString(), "Crow");
    EXPECT_EQ(records.at(0)[ShareManagerAsanaLevelKey].toInt(), 2);
    auto programRecord = entryList(archive, "program.qjwp");
    EXPECT_EQ(programRecord[ShareManagerProgramIdentifierKey].asString(), *uuid);
    ASSERT_EQ(programRecord[ShareManagerProgramPosesKey].size(), 4u);
    // The catalogue asana travels as its identifier alone. The receiver finds it in his own
    // catalogue, so the file carries neither a record nor media for it.
    EXPECT_EQ(programRecord[ShareManagerProgramPosesKey].at(1)[ShareManagerPoseAsanaIdentifierKey].asString(), "46");
    EXPECT_EQ(programRecord[ShareManagerProgramPosesKey].at(2)[ShareManagerPoseBreathCountKey].toInt(), 3);

    // The file has to be received before the clean-up, which takes the outgoing folder and the
    // archive in it.
    auto received = receive(archive);
    ShareManager::cleanSharedFiles();
    EXPECT_FALSE(FileSystem::exists(ShareManager::outgoingFolderPath())) << "the share's own files go";
    EXPECT_TRUE(FileSystem::isFile(received)) << "a received file waiting in the sharing folder stays";

    auto boris = login("Boris");
    // Taken after Boris has logged in and before his import, so the comparison near the end shows
    // whether storing for him touched any file of Anna's.
    auto annaBefore = snapshot(userFolder(anna));
    import(received);
    EXPECT_TRUE(alerts().empty()) << ::testing::PrintToString(alertTitles());
    EXPECT_FALSE(FileSystem::exists(received)) << "a received file goes once its import has ended";

    // The copy keeps the identifier it had with Anna. That is what lets a later import of the same
    // asana recognise it and ask before replacing it.
    auto copy = AsanasManager::manager().asanaWithIdentifier(crowId);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isOwnAsana());
    EXPECT_EQ(copy->name(), "Crow");
    EXPECT_EQ(copy->information(), "About Crow");
    EXPECT_EQ(ownAsanaCount(), 1u);
    // Four files although the archive brought three: the thumbnail is not among the archive's
    // entries, so it is made on the receiving side from the photo.
    auto media = FileSystem::list(ownAsanaFolder(boris));
    EXPECT_EQ(media, (std::vector<std::string> { crowId + ".mp4", "asana_english_" + crowId + ".caf", "photo_" + crowId + ".jpg",
                         "photo_thumb_" + crowId + ".jpg" }));
    EXPECT_EQ(FileSystem::readText(Paths::join(ownAsanaFolder(boris), crowId + ".mp4")), "video of Crow");
    EXPECT_EQ(FileSystem::readText(*copy->englishVoicePath()), "voice of Crow");

    auto imported = ProgramsManager::manager().ownProgramWithUUID(uuid);
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->name(), "Morning");
    // This import was started without the rewarded argument. A mark that was never set reads as
    // false here, just like one that was set to false.
    EXPECT_FALSE(imported->facebookRewarded().value_or(false));
    auto steps = poses(imported);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0]->asanaIdentifier(), crowId);
    EXPECT_EQ(steps[0]->duration(), 30);
    EXPECT_EQ(steps[1]->asanaIdentifier(), "46");
    EXPECT_EQ(steps[2]->breathCount(), 3);
    EXPECT_EQ(steps[3]->duration(), 45);

    EXPECT_EQ(changed(annaBefore, snapshot(userFolder(anna))), std::vector<std::string> {});
    EXPECT_TRUE(FileSystem::list(importsFolder()).empty()) << "the private folder goes when the import is done";
}

// A received film is read as a picked one is, by its probe (in a process of its own where the media
// engine has one): the import is stored once every film's probe has answered, with the length it
// read; a film its probe could not read is stored all the same, without a length, as before.
TEST_F(ShareRoundTripTest, AReceivedFilmsLengthIsWhatItsProbeRead)
{
    login("Anna");
    auto crow = ownAsana("Crow");
    auto tree = ownAsana("Tree");
    auto archive = ShareManager::archiveForProgram(program("Balance", { { crow, 30 }, { tree, 40 } }));
    std::vector<std::string> identifiers { *crow->identifier(), *tree->identifier() };
    // A received file is removed once its import has ended, and two users import this one. Each
    // therefore receives a new file from this kept one, which lies outside the sharing folder.
    auto kept = Paths::join(home.path(), "Balance.qjw");
    ASSERT_TRUE(FileSystem::copyFile(archive, kept));
    Media::ScriptedBackend::Entry film;
    // 77 differs from the steps' 30 and 40, so a copy that lasts 77 can only have got its length
    // from the film's probe.
    film.duration = 77;
    film.hasVideo = true;
    media->setEntryForExtension(".mp4", film);

    login("Boris");
    // The hold must be in place before the import starts, or a probe could answer before the
    // checks below have looked at the waiting state.
    media->holdProbes(true);
    ShareManager::addContentFromArchiveWithPath(receive(kept), false);
    // Both probes are held at the same time, which shows that the second film's probe is started
    // without waiting for the first one's answer. The limit ends the wait if the second never
    // comes.
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return media->heldProbes() == 2; }, 60));
    // Whatever is already queued on the run loop gets its turn first, so an import that stored too
    // early would be seen by the checks that follow.
    Foundation::RunLoop::main().drain();
    EXPECT_TRUE(ShareManager::isImporting());
    EXPECT_EQ(ownAsanaCount(), 0u) << "nothing is stored before every film is read";
    // The probes have to be let go before the imports are finished, since the import cannot be
    // stored while any answer is outstanding.
    media->holdProbes(false);
    finishImports();
    for (auto const& identifier : identifiers) {
        auto copy = AsanasManager::manager().asanaWithIdentifier(identifier);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->duration(), 77);
    }
    // Counted before Clara's import, which probes the same films again and would add to the log.
    // One line for each of the two films means that none was probed twice.
    size_t probes = 0;
    for (auto const& line : media->log())
        probes += line.starts_with("film-probe ") && line.ends_with(".mp4");
    EXPECT_EQ(probes, 2u);

    login("Clara");
    // From here on a probe answers that it could not read the film, until the failure is cleared
    // at the end of the test. The scripted length of 77 must then not appear.
    media->setProbeFailure(Media::FilmProbeResult::Outcome::NotRead);
    import(receive(kept));
    auto copy = AsanasManager::manager().asanaWithIdentifier(identifiers[0]);
    ASSERT_TRUE(copy);
    EXPECT_EQ(FileSystem::readText(copy->videoPath().value_or("")), "video of Crow");
    EXPECT_EQ(copy->duration(), 40) << "the voice's length, or the pose's own";
    media->setProbeFailure(std::nullopt);
}

TEST_F(ShareRoundTripTest, APoseRecordWithoutAUsableLengthLastsAsLongAsANewPoseOfItsAsana)
{
    login("Anna");
    auto asana = AsanasManager::manager().asanaWithIdentifier(std::string("1"));
    ASSERT_TRUE(asana);
    // Builds one pose record. A null argument leaves its key out altogether, so a missing value
    // and an unusable one can be tried separately.
    auto pose = [](Foundation::Value duration, Foundation::Value breaths) {
        Foundation::Dictionary record { { ShareManagerPoseAsanaIdentifierKey, Foundation::Value(std::string("1")) } };
        if (!duration.isNull())
            record.set(ShareManagerPoseDurationKey, duration);
        if (!breaths.isNull())
            record.set(ShareManagerPoseBreathCountKey, breaths);
        return Foundation::Value(std::move(record));
    };
    Foundation::Value none;
    // Five records: no length at all, a negative one, text together with zero breaths, a usable
    // 45, and 4 breaths without a duration. Only the last two say how long the pose lasts.
    Foundation::Dictionary program { { ShareManagerProgramPosesKey,
        Foundation::Value(Foundation::Array { pose(none, none), pose(Foundation::Value(int64_t(-5)), none),
            pose(Foundation::Value(std::string("abc")), Foundation::Value(int64_t(0))), pose(Foundation::Value(int64_t(45)), none),
            pose(none, Foundation::Value(int64_t(4))) }) } };
    auto items = ShareManager::asanaEditItemsForDictionary(program);
    ASSERT_EQ(items.size(), 5u);
    // The missing length, the -5 and the text all fall back to the asana's default. The third
    // record also shows that zero breaths do not make a pose counted in breaths, or it would have
    // no duration, like the last one.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(items[i].duration(), asana->defaultDuration()) << i;
    EXPECT_EQ(items[3].duration(), 45);
    EXPECT_FALSE(items[4].duration()) << "a pose counted in breaths keeps its own length";
    EXPECT_EQ(items[4].breathCount(), 4);
}

TEST_F(ShareRoundTripTest, ReplacePromptsComeLastRecordFirstAndOnlyANewProgramIsRewarded)
{
    login("Anna");
    auto crow = ownAsana("Crow", false);
    auto tree = ownAsana("Tree", false);
    auto shared = program("Balance", { { crow, 30 }, { tree, 40 } });
    auto uuid = shared->uuid();
    auto crowId = crow->identifier();
    auto treeId = tree->identifier();
    auto archive = ShareManager::archiveForProgram(shared);
    ASSERT_FALSE(archive.empty());

    login("Boris");
    import(receive(archive), true);
    // The same object is held through all the rounds below, so that a replace can be checked to
    // rewrite this program and not to put another in its place.
    auto stored = ProgramsManager::manager().ownProgramWithUUID(uuid);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->facebookRewarded().value_or(false)) << "a newly added program carries the rewarded mark";

    // Boris changes his copies; each later import offers them back.
    auto& asanas = AsanasManager::manager();
    auto rename = [&](std::optional<std::string> const& identifier, std::string const& name) {
        AsanaInfo info;
        info.name = name;
        asanas.updateAsana(asanas.asanaWithIdentifier(identifier), info);
    };
    // Makes Boris's copies differ from the file before each round, so that a kept item and a
    // replaced one can be told apart by name.
    auto renameAll = [&] {
        rename(crowId, "My crow");
        rename(treeId, "My tree");
        auto items = ShareManager::asanaEditItemsForDictionary(*ShareManager::dictionaryForProgram(stored));
        // Drops the last step, so the number of steps also shows a replace. The program goes from
        // 2 steps to 1 in the first round, and from 1 to 0 in the second because No kept it;
        // Replace then brings back 2.
        items.pop_back();
        ProgramsManager::manager().updateMyProgram(stored, "My balance", items);
        ProgramsManager::manager().updateMyProgram(stored, false);
    };
    auto nameOf = [&](std::optional<std::string> const& identifier) { return asanas.asanaWithIdentifier(identifier)->name(); };
    auto asanaTitle = [](std::string const& name) {
        return Foundation::Formatter::format(englishText("AsanaAlreadyExistsAlert"), name);
    };

    // Replace All on the first prompt replaces both; No on the program prompt keeps the program.
    renameAll();
    import(receive(archive), true);
    // Tree is the later record in the file and is asked about first. The titles carry the names
    // Boris gave, not those in the file, and Crow's prompt does not show yet: one asana prompt is
    // up at a time, next to the program's.
    EXPECT_EQ(alertTitles(), (std::vector<std::string> { asanaTitle("My tree"),
                                 Foundation::Formatter::format(englishText("ProgramAlreadyExistsAlert"), "My balance") }));
    EXPECT_FALSE(FileSystem::list(importsFolder()).empty()) << "the private folder stays while prompts wait";
    answer(ShareManager::AsanaAlertTag, "ReplaceAllButtonTitle");
    EXPECT_EQ(nameOf(crowId), "Crow");
    EXPECT_EQ(nameOf(treeId), "Tree");
    answer(ShareManager::ProgramAlertTag, "NoButtonTitle");
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(stored->name(), "My balance");
    EXPECT_TRUE(FileSystem::list(importsFolder()).empty()) << "the private folder goes with the last prompt";

    // No on the first prompt keeps both; Replace on the program prompt rewrites it, unrewarded.
    renameAll();
    import(receive(archive), true);
    answer(ShareManager::AsanaAlertTag, "NoButtonTitle");
    EXPECT_EQ(alertTitles().size(), 1u) << "no further asana prompt after No";
    answer(ShareManager::ProgramAlertTag, "ReplaceButtonTitle");
    EXPECT_EQ(nameOf(crowId), "My crow");
    EXPECT_EQ(nameOf(treeId), "My tree");
    auto replaced = ProgramsManager::manager().ownProgramWithUUID(uuid);
    // The replace rewrites the program object already held, so pointers to it stay good and no
    // second program with the same UUID appears.
    EXPECT_EQ(replaced, stored);
    EXPECT_EQ(replaced->name(), "Balance");
    EXPECT_EQ(poses(replaced).size(), 2u);
    // This import too was started as rewarded, yet the mark stays off: it goes to a program that
    // is added, not to one that is replaced. Otherwise importing the same file again would earn it
    // again.
    EXPECT_FALSE(replaced->facebookRewarded().value_or(false));
    EXPECT_EQ(programsNamed("Balance").size(), 1u);

    // Replace takes one asana and asks again for the next.
    renameAll();
    import(receive(archive));
    answer(ShareManager::AsanaAlertTag, "ReplaceButtonTitle");
    EXPECT_EQ(nameOf(treeId), "Tree");
    EXPECT_EQ(alertTitle(ShareManager::AsanaAlertTag), asanaTitle("My crow"));
    answer(ShareManager::AsanaAlertTag, "NoButtonTitle");
    EXPECT_EQ(nameOf(crowId), "My crow");
    // The program prompt of this round is still waiting, since only the asana prompts were
    // answered.
    dismissAlerts();
}

TEST_F(ShareRoundTripTest, AsanaFileReplaceKeepsThePhotoWhenTheFileBringsNone)
{
    login("Anna");
    auto crow = ownAsana("Crow");
    auto archive = ShareManager::archiveForAsana(crow);
    ASSERT_EQ(archive, Paths::join(ShareManager::outgoingFolderPath(), "asana.qjw"));
    auto crowId = *crow->identifier();
    // An asana file has its list first and the media after it, the other way round from a program
    // file, where the lists come last.
    EXPECT_EQ(entryNames(archive), (std::vector<std::string> { "asanas.qjwa", "photo_" + crowId + ".jpg",
                                       "asana_english_" + crowId + ".caf", crowId + ".mp4" }));
    // The first file is received under a name of its own before the next archive is made, because
    // an asana's archive goes to asana.qjw in the outgoing folder.
    auto received = receive(archive, "asana.qjw");

    // The same asana without its photo: Boris keeps the photo he has.
    FileSystem::remove(*crow->photoPath());
    auto withoutPhoto = ShareManager::archiveForAsana(crow);
    // The list, the voice and the film remain. A missing photo does not stop the asana from being
    // shared.
    EXPECT_EQ(entryNames(withoutPhoto).size(), 3u);
    auto second = receive(withoutPhoto, "again.qjw");

    auto boris = login("Boris");
    import(received);
    auto copy = AsanasManager::manager().asanaWithIdentifier(crowId);
    ASSERT_TRUE(copy);
    auto photoBefore = FileSystem::readText(*copy->photoPath());
    // The text is compared as an optional further down, where two unreadable photos would count as
    // equal. This makes sure that there was a photo to keep.
    ASSERT_TRUE(photoBefore);
    import(second);
    answer(ShareManager::AsanaAlertTag, "ReplaceButtonTitle");
    EXPECT_EQ(FileSystem::readText(*copy->photoPath()), photoBefore);
    EXPECT_EQ(FileSystem::readText(*copy->videoPath()), "video of Crow");

    // Nothing is written for what cannot be shared, and no half file stays.
    ShareManager::cleanSharedFiles();
    // An empty path is the refusal. It is given for a catalogue asana and, below, for a program
    // that was added from a quick receipt one.
    EXPECT_TRUE(ShareManager::archiveForAsana(catalogueAsana()).empty());
    auto readOnly = ProgramsManager::manager().quickReceiptPrograms().front();
    ProgramsManager::manager().addMyProgramWithQuickReceiptProgram(readOnly);
    auto added = ProgramsManager::manager().userProgramWithId(*readOnly->identifier());
    ASSERT_TRUE(added);
    EXPECT_TRUE(ShareManager::archiveForProgram(added).empty());
    EXPECT_FALSE(ShareManager::lastArchiveWasTooLarge()) << "refused for what it is, not for its size";
    EXPECT_FALSE(ShareManager::dictionaryForProgram(added));
    EXPECT_FALSE(FileSystem::exists(ShareManager::outgoingFolderPath()));

    // What a share may write is what receiving and the import take: a sparse file at the limit
    // passes, one byte more does not, and the import refuses it for its size.
    auto limitFile = receiveBytes("PK", "Large.qjw");
    // The order of the sizes matters: the loop leaves the file one byte over the limit, which is
    // the state the import below has to refuse.
    for (uint64_t size : { ShareManager::MaxArchiveBytes, ShareManager::MaxArchiveBytes + 1 }) {
        std::filesystem::resize_file(limitFile, size);
        EXPECT_EQ(ShareManager::isReceivable(limitFile), size == SharedFileMaximumBytes) << size;
    }
    dismissAlerts();
    import(limitFile);
    EXPECT_EQ(alertTitles(), (std::vector<std::string> { englishText("SharedFileTooLargeAlert") }));
}

TEST_F(ShareRoundTripTest, PromptsBelongToTheUserWhoStartedTheImport)
{
    login("Anna");
    auto crow = ownAsana("Crow", false);
    auto archive = ShareManager::archiveForAsana(crow);
    auto boris = login("Boris");
    import(receive(archive));
    import(receive(archive));
    // The first import stored the asana without asking, as Boris had none. The second found it
    // there, so just one prompt is waiting.
    ASSERT_EQ(alerts().size(), 1u);

    // Boris's prompt is still open when Carla logs in. Both snapshots are taken after her login,
    // so what the login itself writes is not mistaken for an effect of the answer.
    auto carla = login("Carla");
    auto carlaBefore = snapshot(userFolder(carla));
    auto borisBefore = snapshot(userFolder(boris));
    // The answer that would change the most is given, and neither Carla's files nor Boris's may
    // change. The private folder still has to go, because no prompt needs it any more.
    answer(ShareManager::AsanaAlertTag, "ReplaceAllButtonTitle");
    EXPECT_EQ(changed(carlaBefore, snapshot(userFolder(carla))), std::vector<std::string> {});
    EXPECT_EQ(changed(borisBefore, snapshot(userFolder(boris))), std::vector<std::string> {});
    EXPECT_TRUE(FileSystem::list(importsFolder()).empty());

    // And with nobody logged in nothing is imported at all.
    OptionsManager::update();
    AsanasManager::update();
    ProgramsManager::update();
    auto received = receive(archive);
    // Taken once the file has arrived, so its arrival does not count as a change. The refusal may
    // only show an alert and must leave the files under the home folder as they were.
    auto before = snapshot(home.path());
    import(received);
    EXPECT_EQ(alertTitles(), (std::vector<std::string> { englishText("SharedFileNoUserAlert") }));
    EXPECT_EQ(changed(before, snapshot(home.path())), std::vector<std::string> {});
}

// The shell's services with the real sharing component behind them, as the application wires them.
class SharingShellServices final : public ShellServices {
public:
    std::string shareFolderPath() override { return ShareManager::shareFolderPath(); }
    void addContentFromArchive(std::string const& path, bool rewarded) override { ShareManager::addContentFromArchiveWithPath(path, rewarded); }
    // Leads to cleanReceivedFiles and not to the ShareManager method of the same name, which
    // removes the outgoing files and leaves received ones waiting. A decline has to clear the
    // received ones.
    void cleanSharedFiles() override { ShareManager::cleanReceivedFiles(); }
};

TEST_F(ShareRoundTripTest, TwoWaitingFilesAreBothImportedAndADeclineClearsTheSharingFolder)
{
    login("Anna");
    auto crow = ownAsana("Crow", false);
    auto crowId = crow->identifier();
    auto first = program("First", { { crow, 30 } });
    auto second = program("Second", { { catalogueAsana(), 20 } });
    // The first archive is received before the second is made, since a program's archive goes to
    // program.qjw in the outgoing folder. Names of their own keep both files waiting side by side.
    auto firstFile = ShareManager::archiveForProgram(first);
    receive(firstFile, "First.qjw");
    receive(ShareManager::archiveForProgram(second), "Second.qjw");

    login("Boris");
    // The delegate reaches the sharing component through these services, so they have to be
    // installed before it is asked to add the content.
    ShellServices::install(std::make_unique<SharingShellServices>());
    ZelvoAppDelegate delegate;
    delegate.addContent();
    finishImports();
    EXPECT_EQ(ProgramsManager::manager().myPrograms().size(), 2u);
    EXPECT_TRUE(AsanasManager::manager().asanaWithIdentifier(crowId));
    EXPECT_TRUE(alerts().empty());
    // Both received files are gone after their imports. Only the outgoing folder is left, which an
    // import does not clear.
    EXPECT_EQ(FileSystem::list(ShareManager::shareFolderPath()), (std::vector<std::string> { "out" }));

    // Declined files go, with the folders and lists; other files stay.
    receive(firstFile, "Declined.qjw");
    FileSystem::writeFileAtomically(Paths::join(ShareManager::shareFolderPath(), "stale.qjwa"), std::string_view("x"));
    FileSystem::writeFileAtomically(Paths::join(ShareManager::shareFolderPath(), "keep.jpg"), std::string_view("x"));
    ShellServices::shared().cleanSharedFiles();
    // The declined file, the loose list and the outgoing folder have gone. The photo stays, so the
    // clean-up chooses what it removes and does not empty the folder.
    EXPECT_EQ(FileSystem::list(ShareManager::shareFolderPath()), (std::vector<std::string> { "keep.jpg" }));
    // Takes the services out again, so that they do not stay installed after this test.
    ShellServices::install(nullptr);
}

}
