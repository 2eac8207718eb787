/*
 * Drives the form for a user's own asana through the window: names are typed, photos and films
 * picked from a library folder, a voice recorded, and the result saved or cancelled, then compared
 * with what the store holds. Saving is deferred, so a test triggers it, lets the clock run, and
 * reads and answers the alert before it looks at the delegate's counters. The form, the test
 * driver, the scripted media and those counters come from the base fixture. What a film holds is
 * mostly scripted by file extension, so its bytes can be plain filler.
 */
#include "AsanasFixture.h"

#include <foundation/RunLoop.h>
#include <AsanaLevel.h>
#include <AsanaPositionType.h>
#include <foundation/FileSystem.h>
#include <media/FilmProbe.h>
#include <media/ScriptedBackend.h>
#include <ui/SystemWords.h>
#include <programs/PersonalTeacherCell.h>
#include <support/LabelFit.h>
#include <ui/BarButtonItem.h>
#include <asanas/PhotoPickerController.h>
#include <foundation/Paths.h>
#include <helpers/NameLimits.h>
#include <ui/ImagePickerController.h>
#include <ui/LayoutCheck.h>
#include <ui/NavigationBar.h>

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <support/EnglishText.h>

using namespace AsanasTest;
using Foundation::FileSystem;

namespace {

std::string localized(char const* key)
{
    return Foundation::Strings::localized(key);
}

// Copies the bytes as they are, with no terminator, so file sizes equal text lengths: 3000 letters
// make a file of 3000 bytes, and an empty text an empty file.
Foundation::Data bytesOf(std::string const& text)
{
    return Foundation::Data(text.begin(), text.end());
}

// Puts the least significant byte first: 10 B1 02 00 reads as 0x0002B110, or 176400, one second of
// the recorder's sound. The offset is not checked, so the data must hold at least four bytes from
// it.
uint32_t le32(Foundation::Data const& data, size_t offset)
{
    return uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 | uint32_t(data[offset + 2]) << 16 | uint32_t(data[offset + 3]) << 24;
}

class OwnAsanaFormTest : public AsanasTestBase {
protected:
    void SetUp() override
    {
        AsanasTestBase::SetUp();
        // The leading digits place the files in the library's grid, where a tile's tag is 1000
        // plus its index. A test that adds files starting with 0 puts them ahead of these two.
        writeLibraryFile("1-photo.jpg", jpeg(300, 400, UI::Color::rgb(0.8, 0.3, 0.2)));
        writeLibraryFile("2-other.jpg", jpeg(200, 200, UI::Color::rgb(0.2, 0.3, 0.8)));
    }

    // The navigation bar's buttons, as a tap on them does (nothing while disabled).
    void save()
    {
        ASSERT_TRUE(saveItem());
        // Goes through the bar item, so it respects the disabled state. Tests that want to get
        // past a disabled button call the form's own handler, such as rightNavigationButtonTapped,
        // instead.
        saveItem()->trigger();
    }

    void cancel()
    {
        ASSERT_TRUE(cancelItem());
        cancelItem()->trigger();
    }

    std::shared_ptr<UI::BarButtonItem> saveItem() { return form->navigationItem().rightBarButtonItem(); }
    std::shared_ptr<UI::BarButtonItem> cancelItem() { return form->navigationItem().leftBarButtonItem(); }

    // Enters the least a new asana can be saved with: both names and a photo. The level and the
    // position type are left alone, so they stay on the first row. Field 0 is the Sanskrit name,
    // field 1 the name.
    void fillNewAsana(std::string const& sanskrit = "Vrksasana", std::string const& name = "Tree")
    {
        typeName(0, sanskrit);
        typeName(1, name);
        pickLibraryFile("1-photo.jpg");
        ASSERT_TRUE(form->image());
    }
};

}

// The editing step frames the photo in the shape the asana stores it in (upright 2:3): a standing
// figure photographed so is kept whole, head to feet, in the photo stored; on a taller picture the
// frame moved up to the head is the photo the form takes.
TEST_F(OwnAsanaFormTest, ThePhotoIsFramedInTheShapeItIsStoredIn)
{
    // Three bands, red over rows 0 to 59, green to 239 and blue to 299, in a picture that is
    // already 2:3. A frame of any other shape would cut into the red at the head or the blue at
    // the feet, which the rows read from the stored photo would show.
    auto standing = UI::Painter::renderImage({ 200, 300 }, 1, [](UI::Painter& p) {
        p.fillRect({ 0, 0, 200, 60 }, UI::Color::rgb(1, 0, 0));
        p.fillRect({ 0, 60, 200, 180 }, UI::Color::rgb(0, 1, 0));
        p.fillRect({ 0, 240, 200, 60 }, UI::Color::rgb(0, 0, 1));
    });
    writeLibraryFile("0-standing.png", standing->encoded("png"));
    // At 2:3 a picture 80 wide keeps 80 * 3 / 2 = 120 of its 200 rows. A frame in the middle would
    // cover rows 40 to 159 and hold only 20 red ones; moved to the top it covers rows 0 to 119 and
    // holds all 60.
    auto tall = UI::Painter::renderImage({ 80, 200 }, 1, [](UI::Painter& p) {
        p.fillRect({ 0, 0, 80, 60 }, UI::Color::rgb(1, 0, 0));
        p.fillRect({ 0, 60, 80, 140 }, UI::Color::rgb(0, 1, 0));
    });
    writeLibraryFile("0-tall.png", tall->encoded("png"));
    // Reads one pixel of the middle column. The tolerance of 0.05 on each channel absorbs the
    // small shifts that scaling and encoding bring, and is far too narrow to confuse two of the
    // bands.
    auto is = [](UI::Image const& photo, int y, double red, double green, double blue) {
        UI::Color c = photo.pixel(photo.pixelWidth() / 2, y);
        return std::abs(c.red - red) < 0.05 && std::abs(c.green - green) < 0.05 && std::abs(c.blue - blue) < 0.05;
    };

    openForm();
    typeName(0, "Tadasana");
    typeName(1, "Mountain");
    pickLibraryFile("0-standing.png");
    ASSERT_TRUE(form->image());
    EXPECT_EQ(form->image()->pixelWidth(), 200);
    EXPECT_EQ(form->image()->pixelHeight(), 300);
    save();
    driver.wait(1);
    auto stored = ownAsanaNamed("Tadasana");
    ASSERT_TRUE(stored);
    auto photo = UI::Image::imageWithContentsOfFile(stored->photoPath().value_or(""));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->pixelWidth(), AsanasManager::OwnAsanaPhotoWidth);
    EXPECT_EQ(photo->pixelHeight(), AsanasManager::OwnAsanaPhotoHeight);
    EXPECT_TRUE(is(*photo, 2, 1, 0, 0));
    EXPECT_TRUE(is(*photo, 240, 0, 1, 0));
    EXPECT_TRUE(is(*photo, 477, 0, 0, 1));
    ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    driver.wait(1);

    openForm();
    // The picker is opened step by step here because the test has to stop in the editing step and
    // move the frame before it chooses.
    ASSERT_TRUE(driver.tap(&form->addPhotoButton()));
    driver.wait(0.5);
    ASSERT_TRUE(driver.answerActionSheet(englishText("PhotoLibrary")));
    driver.wait(1);
    ASSERT_TRUE(form->imagePickerPopoverController());
    auto* picker = dynamic_cast<UI::ImagePickerController*>(form->imagePickerPopoverController()->contentViewController().get());
    // The popover lets the picker go once its pick is done.
    std::weak_ptr<UI::ViewController> pickerAlive = form->imagePickerPopoverController()->contentViewController();
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->libraryItems()[1].name, "0-tall.png");
    ASSERT_TRUE(driver.tapTag(1001));
    // expired() has to come first: once the popover has let the picker go, the raw pointer must
    // not be followed, and the short circuit keeps the second half from doing so.
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return pickerAlive.expired() || !picker->isPicking(); }, 30));
    driver.wait(1);
    auto* crop = picker->cropView();
    ASSERT_TRUE(crop);
    // Picking a tile gives the form nothing yet; the photo arrives with Choose.
    EXPECT_FALSE(form->image());
    // Converted to the window's coordinates, in which the driver drags. The 300 points upwards are
    // meant to carry the frame as far as the top of the picture lets it go.
    UI::Rect kept = crop->convertRect(crop->cropRectInView(), nullptr);
    driver.drag(kept.center(), { kept.midX(), kept.midY() - 300 });
    ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("Choose", "ImagePicker")));
    driver.wait(1);
    EXPECT_FALSE(form->imagePickerPopoverController());
    ASSERT_TRUE(form->image());
    EXPECT_EQ(form->image()->pixelWidth(), 80);
    EXPECT_EQ(form->image()->pixelHeight(), 120);
    // Rows 59 and 60 pin the frame to the picture's very top: one row lower, and row 59 would
    // already be green.
    EXPECT_TRUE(is(*form->image(), 0, 1, 0, 0));
    EXPECT_TRUE(is(*form->image(), 59, 1, 0, 0));
    EXPECT_TRUE(is(*form->image(), 60, 0, 1, 0));
    EXPECT_TRUE(is(*form->image(), 119, 0, 1, 0));
}

// In edit mode the stored photo's preview fills its square and is cropped as a picked photo's is,
// made on a decode worker rather than on the window's thread.
TEST_F(OwnAsanaFormTest, TheStoredPhotosPreviewFillsItsSquareAsAPickedPhotosDoes)
{
    // Upright 2:3, as photos are stored, with bands at the top and bottom that the square leaves out.
    auto banded = UI::Painter::renderImage({ 200, 300 }, 1, [](UI::Painter& p) {
        // The middle square of a 200 by 300 picture covers rows 50 to 249. The red band ends at
        // row 40 and the blue one starts at row 260, so each stays 10 rows outside it, and a
        // preview that fitted the whole photo or slid its crop further than that would show a
        // band.
        p.fillRect({ 0, 0, 200, 300 }, UI::Color::rgb(0, 1, 0));
        p.fillRect({ 0, 0, 200, 40 }, UI::Color::rgb(1, 0, 0));
        p.fillRect({ 0, 260, 200, 40 }, UI::Color::rgb(0, 0, 1));
    });
    AsanaInfo info;
    info.sanskritName = "Tadasana";
    info.name = "Mountain";
    info.levels = { 1 };
    info.positionTypes = { 1 };
    info.photo = banded;
    auto asana = AsanasManager::manager().addOwnAsanaWithAsanaInfo(info);
    ASSERT_TRUE(asana);
    AsanasManager::manager().resetAsanas();

    openForm(true, asana);
    auto& preview = form->photoPreviewImageView();
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return preview.image() != nullptr; }, 30));
    // Asked again, the window's thread hands the decode on and shows it when it comes.
    form->showTakenPicturePreview();
    // Checked before the run loop turns again: had the photo been decoded on this thread, the
    // preview would already have its picture back.
    EXPECT_FALSE(preview.image());
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return preview.image() != nullptr; }, 30));
    auto stored = preview.image();
    EXPECT_EQ(stored->pixelWidth(), 64);
    EXPECT_EQ(stored->pixelHeight(), 64);

    // The same photo picked: the preview add mode shows.
    auto photo = UI::Image::imageWithContentsOfFile(asana->photoPath().value_or(""));
    ASSERT_TRUE(photo);
    // A picked photo's preview is there as soon as the call returns, so it is read without running
    // the loop.
    form->didTakePicture(photo);
    auto picked = preview.image();
    ASSERT_TRUE(picked);
    // Corners, edge middles and centre of the 64 by 64 preview, each one pixel in from the
    // outermost rows and columns, 0 and 63.
    for (int y : { 1, 32, 62 }) {
        for (int x : { 1, 32, 62 }) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            UI::Color shown = stored->pixel(x, y);
            UI::Color added = picked->pixel(x, y);
            // Green to the square's edges: no band of the photo, no empty strip beside it.
            EXPECT_NEAR(shown.alpha, 1, 0.02);
            EXPECT_NEAR(shown.green, 1, 0.1);
            EXPECT_NEAR(shown.red, 0, 0.1);
            EXPECT_NEAR(shown.blue, 0, 0.1);
            EXPECT_NEAR(shown.green, added.green, 0.05);
            EXPECT_NEAR(shown.alpha, added.alpha, 0.02);
        }
    }
}

// Goes through incomplete entries in the order the form checks them: Sanskrit name, name, photo.
// The first case lacks all three and the second lacks the name and the photo, yet each expects one
// alert, that of the earliest gap.
TEST_F(OwnAsanaFormTest, ChecksNamesThenPhotoAndReportsOnlyTheFirstProblem)
{
    // One set of entries and the string key of the alert it must bring; photo says whether a
    // picture is picked at all.
    struct Case {
        char const* sanskrit;
        char const* name;
        bool photo;
        char const* alert;
    };
    Case const cases[] = {
        { "   ", "", false, "RequiredSanskritNameFieldEmptyAlert" },
        { "Tadasana", " \n\t", false, "RequiredNameFieldEmptyAlert" },
        { "Tadasana", "Mountain", false, "RequiredImageFieldEmptyAlert" },
        { "", "Mountain", true, "RequiredSanskritNameFieldEmptyAlert" },
        // Names that show nothing count as none.
        { "\u200F\u200F\u200E", "Mountain", true, "RequiredSanskritNameFieldEmptyAlert" },
        { "Tadasana", "\u00A0\u3000", true, "RequiredNameFieldEmptyAlert" },
    };
    for (auto const& c : cases) {
        openForm();
        typeName(0, c.sanskrit);
        typeName(1, c.name);
        if (c.photo)
            pickLibraryFile("1-photo.jpg");
        save();
        driver.wait(1);
        EXPECT_EQ(alertText(), englishText(c.alert)) << c.alert;
        ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
        driver.wait(1);
        // The form keeps what was entered, on one line as a name is, and stores nothing.
        EXPECT_EQ(nameField(*form, 1).text(), NameLimits::typedName(c.name));
        EXPECT_EQ(ownAsanaCount(), 0u);
        EXPECT_FALSE(form->isSavePending());
        EXPECT_EQ(formDelegate.dismissed, 0);
        // A refused form stays open, so the test takes it off the menu and releases it itself; the
        // next case then opens a fresh one without the names typed here.
        menu->dismissModalViewControllerAnimated(false);
        form.reset();
        driver.wait(1);
    }
}

// What the name fields take is cleaned before it is cut: 300 overrides leave room for the name.
TEST_F(OwnAsanaFormTest, NamesAreCleanedBeforeTheyAreCut)
{
    openForm();
    // Each of these marks shows nothing and takes three bytes in UTF-8, 900 in all. Cutting to the
    // name's bound before removing them could spend the room on the marks and lose the visible
    // name behind them.
    std::string overrides;
    for (int i = 0; i < 300; ++i)
        overrides += "\u202E";
    fillNewAsana(overrides + "Tadasana", "Moun\u200Btain");
    EXPECT_EQ(nameField(*form, 0).text(), "Tadasana");
    EXPECT_EQ(nameField(*form, 1).text(), "Mountain");
    save();
    driver.wait(1);
    ASSERT_TRUE(ownAsanaNamed("Tadasana"));
    EXPECT_EQ(ownAsanaNamed("Tadasana")->name(), "Mountain");
}

// Follows one save from the tap to the closed form and tries to disturb it on the way: with a
// second save, with a cancel while it is pending, and with two more saves under the success alert.
// One asana, one post and one call of each kind to the opener must come out of it.
TEST_F(OwnAsanaFormTest, ANewAsanaIsStoredWithTheFirstRowsPostedAndTheOpenerToldOnce)
{
    openForm();
    // Outer spaces are stored as typed, which is why the lookup below needs them too. Spaces only
    // make a name invalid when nothing else is in it, and a description of spaces alone is
    // accepted.
    fillNewAsana(" Vrksasana ", "Tree ");
    form->descriptionTextView().setText("   ");
    // Save twice before the store step runs: one asana.
    save();
    save();
    // The run loop has not turned since the taps, so the store step is still to come. Both buttons
    // stay off until then.
    EXPECT_TRUE(form->isSavePending());
    EXPECT_FALSE(saveItem()->isEnabled());
    EXPECT_FALSE(cancelItem()->isEnabled());
    // Cancel while the save is pending does nothing, even when it gets through.
    cancel();
    // Calls the handler directly, past the disabled button: the handler has to refuse by itself
    // while a save is pending, or the form would close under it.
    form->leftNavigationButtonTapped();
    EXPECT_EQ(formDelegate.dismissed, 0);
    driver.wait(1);

    EXPECT_EQ(alertText(), englishText("OwnAsanaAddedSuccessfullyAlert"));
    ASSERT_EQ(ownAsanaCount(), 1u);
    auto stored = ownAsanaNamed(" Vrksasana ");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name(), "Tree ");
    EXPECT_EQ(stored->information(), "   ");
    ASSERT_EQ(stored->levels().size(), 1u);
    // No level or position type was chosen, so both are stored as identifier 1, the first row.
    EXPECT_EQ(stored->levels().front()->identifier(), 1);
    ASSERT_EQ(stored->positionTypes().size(), 1u);
    EXPECT_EQ(stored->positionTypes().front()->identifier(), 1);
    EXPECT_TRUE(FileSystem::isFile(stored->photoPath().value_or("")));
    // No recording: no voice file.
    EXPECT_FALSE(FileSystem::exists(stored->englishVoicePath().value_or("/nonexistent")));
    // The post carries the stored asana's identifier, so it can only be made once the asana is in
    // the store.
    ASSERT_EQ(social->calls().size(), 1u);
    EXPECT_EQ(social->calls().front(), "postToTimelineAsanaCreate: " + stored->identifier().value_or(""));

    // A save while the success alert is up stores nothing more.
    save();
    // Called directly as well, so the refusal does not rest on the button's state alone.
    form->rightNavigationButtonTapped();
    driver.wait(1);
    ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    driver.wait(1);
    EXPECT_EQ(ownAsanaCount(), 1u);
    EXPECT_EQ(formDelegate.changed, 1);
    EXPECT_EQ(formDelegate.dismissed, 1);
}

// Makes one save fail on the disk and the next succeed from the same form. The failure must leave
// no asana, no post and no word to the opener, and must hand the Save button back.
TEST_F(OwnAsanaFormTest, AStoreThatCannotWriteShowsTheFailureAlertAndKeepsTheForm)
{
    // A file where the own-asana folder belongs: nothing can be written there.
    auto folder = Asana::directoryPathToOwnAsanasResources();
    // The parent has to exist before a file can be written into it. The last component is left
    // out, since a real folder there would let the save succeed.
    FileSystem::createDirectories(Foundation::Paths::deletingLastComponent(folder));
    ASSERT_TRUE(FileSystem::writeFileAtomically(folder, std::string_view("in the way")));
    openForm();
    fillNewAsana();
    save();
    driver.wait(1);
    EXPECT_EQ(alertText(), englishText("OwnAsanaSaveFailedAlert"));
    EXPECT_EQ(ownAsanaCount(), 0u);
    EXPECT_TRUE(social->calls().empty());
    ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    driver.wait(1);
    EXPECT_EQ(formDelegate.changed, 0);
    EXPECT_EQ(formDelegate.dismissed, 0);
    // Saving again is possible once the way is clear.
    EXPECT_TRUE(saveItem()->isEnabled());
    ASSERT_TRUE(FileSystem::remove(folder));
    // Nothing is entered again: the form still holds the names and the photo from the failed
    // attempt.
    save();
    driver.wait(1);
    EXPECT_EQ(alertText(), englishText("OwnAsanaAddedSuccessfullyAlert"));
    EXPECT_EQ(ownAsanaCount(), 1u);
}

// Saves without stopping the recorder first. The save has to end the recording before it takes the
// file, because the sizes in a wave header are right only once the sound is complete.
TEST_F(OwnAsanaFormTest, SavingWhileRecordingStoresTheFinishedWave)
{
    openForm();
    fillNewAsana();
    // Before there is a voice only recording is possible. While it runs, Play and Stop stay off
    // and the idle timer is disabled, so the screen does not go to sleep on a recording.
    ASSERT_TRUE(form->startRecordingButton().isEnabled());
    EXPECT_FALSE(form->startPlayingButton().isEnabled());
    ASSERT_TRUE(driver.tap(&form->startRecordingButton()));
    EXPECT_TRUE(UI::Application::shared().isIdleTimerDisabled());
    EXPECT_FALSE(form->startPlayingButton().isEnabled());
    EXPECT_FALSE(form->stopPlayingButton().isEnabled());
    driver.wait(2);
    EXPECT_EQ(form->timerLabel().text(), "00:02");
    save();
    driver.wait(1);
    EXPECT_FALSE(UI::Application::shared().isIdleTimerDisabled());
    ASSERT_EQ(alertText(), englishText("OwnAsanaAddedSuccessfullyAlert"));
    auto stored = ownAsanaNamed("Vrksasana");
    ASSERT_TRUE(stored);
    auto voice = FileSystem::readFile(stored->englishVoicePath().value_or(""));
    ASSERT_TRUE(voice);
    ASSERT_GE(voice->size(), 44u);
    EXPECT_EQ(std::string(voice->begin(), voice->begin() + 4), "RIFF");
    // The RIFF size counts everything after its own first eight bytes. Two seconds are 352800
    // bytes of data, which with a header of 44 make a file of 352844 and a size field of 352836.
    EXPECT_EQ(le32(*voice, 4), voice->size() - 8);
    // Two seconds of 44.1 kHz stereo 16-bit sound.
    EXPECT_EQ(le32(*voice, 40), 2u * 44100 * 2 * 2);
}

// Walks the panel through a short recording, its playback and a recording nobody stops. Recording
// and playing exclude each other, so each change of state has to switch the other's button.
TEST_F(OwnAsanaFormTest, TheVoicePanelFollowsTheRecorderAndARecordingStopsAtTheCap)
{
    openForm();
    // The timer is blank rather than 00:00 until something has been recorded.
    EXPECT_EQ(form->timerLabel().text(), "");
    ASSERT_TRUE(driver.tap(&form->startRecordingButton()));
    driver.wait(1);
    EXPECT_EQ(form->timerLabel().text(), "00:01");
    ASSERT_TRUE(driver.tap(&form->startRecordingButton()));
    EXPECT_TRUE(form->startPlayingButton().isEnabled());
    EXPECT_TRUE(form->stopPlayingButton().isEnabled());
    EXPECT_FALSE(UI::Application::shared().isIdleTimerDisabled());

    // Play disables recording; the end of playback gives it back.
    ASSERT_TRUE(driver.tap(&form->startPlayingButton()));
    EXPECT_TRUE(form->startPlayingButton().isSelected());
    EXPECT_FALSE(form->startRecordingButton().isEnabled());
    // Longer than the one second recorded, so playback reaches its end by itself and no tap stops
    // it.
    driver.wait(2);
    EXPECT_FALSE(form->startPlayingButton().isSelected());
    EXPECT_TRUE(form->startRecordingButton().isEnabled());

    // A recording left running ends by itself at ten minutes, complete.
    ASSERT_TRUE(driver.tap(&form->startRecordingButton()));
    driver.wait(AudioRecorder::MaximumDuration + 2);
    EXPECT_FALSE(form->audioRecorder().isRecording());
    EXPECT_FALSE(UI::Application::shared().isIdleTimerDisabled());
    EXPECT_TRUE(form->startPlayingButton().isEnabled());
    EXPECT_FALSE(form->startRecordingButton().isSelected());
    auto voice = form->audioRecorder().recordedAudio();
    ASSERT_TRUE(voice);
    // The two seconds waited beyond the cap are not in the file: its data is exactly as long as
    // the cap.
    EXPECT_EQ(le32(*voice, 40), uint32_t(AudioRecorder::MaximumDuration) * 44100 * 2 * 2);
}

TEST_F(OwnAsanaFormTest, WithoutACaptureDeviceTheRecordButtonIsOffAndAFailedStartSaysSo)
{
    // Taken away before the form opens, because the record button is already expected off on the
    // fresh form.
    media->setCaptureDevice(false);
    openForm();
    EXPECT_FALSE(form->startRecordingButton().isEnabled());
    // Reached all the same (a device gone in between): an alert, and no file stands for a voice.
    form->startOrStopRecordingButtonTapped();
    EXPECT_EQ(alertText(), englishText("VoiceRecordingFailedAlert"));
    EXPECT_FALSE(form->audioRecorder().isRecording());
    EXPECT_FALSE(form->audioRecorder().recordedAudio());
    EXPECT_FALSE(UI::Application::shared().isIdleTimerDisabled());
}

// Edits everything an asana has, then cancels in the middle of a recording. The recorder must be
// stopped properly, the working folder removed, and the stored asana left with its old name, photo
// and voice.
TEST_F(OwnAsanaFormTest, CancelWhileRecordingFinishesTheFileAndLeavesNoWorkingFiles)
{
    // The numbers are the level and the position type; the bytes after them become the stored
    // voice.
    auto asana = addOwnAsana("Balasana", "Child", 2, 3, bytesOf("voice"));
    auto before = FileSystem::readFile(asana->photoPath().value_or(""));
    openForm(true, asana);
    // Read now, since the test needs the path after the cancel, when the folder itself is gone.
    std::string folder = form->workingFolder();
    // Opening the form for an edit already puts the stored voice into the recorder's file, so a
    // recording replaces a working copy and not the asana's own file.
    EXPECT_TRUE(FileSystem::isFile(form->audioRecorder().fileURL()));
    typeName(1, "Changed");
    pickLibraryFile("2-other.jpg");
    ASSERT_TRUE(driver.tap(&form->startRecordingButton()));
    driver.wait(1);
    cancel();
    EXPECT_EQ(formDelegate.dismissed, 1);
    EXPECT_FALSE(UI::Application::shared().isIdleTimerDisabled());
    // One stop, for the recorder's own file: the recording is ended once, neither abandoned with
    // the folder nor stopped twice.
    EXPECT_EQ(media->count("record-stop " + Foundation::Paths::join(folder, "test_record.caf")), 1u);
    EXPECT_FALSE(FileSystem::exists(folder));

    // Nothing of it reached the store.
    AsanasManager::manager().resetAsanas();
    auto stored = ownAsanaNamed("Balasana");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name(), "Child");
    EXPECT_EQ(FileSystem::readFile(stored->photoPath().value_or("")), before);
    EXPECT_EQ(FileSystem::readFile(stored->englishVoicePath().value_or("")), bytesOf("voice"));
}

// Changes nothing but the name and compares each stored file with its bytes from before. A photo
// decoded and encoded again would look the same and still fail here, which is the point: repeated
// edits must not wear the media down.
TEST_F(OwnAsanaFormTest, AnEditKeepsEveryMediaFileByteForByte)
{
    auto film = bytesOf(std::string(5000, 'f'));
    auto asana = addOwnAsana("Balasana", "Child", 2, 3, bytesOf("RIFF-voice"), film);
    auto photoBefore = FileSystem::readFile(asana->photoPath().value_or(""));
    auto thumbBefore = FileSystem::readFile(asana->thumbPath().value_or(""));
    auto durationBefore = asana->duration();
    ASSERT_TRUE(photoBefore);
    openForm(true, asana);
    // The level comes first and the position type second, each by its name in the asanas' own
    // string table.
    EXPECT_EQ(form->parameterValueText(),
        Foundation::Strings::localized("AsanaLevel_2", "Localizable_Asanas") + ", "
            + Foundation::Strings::localized("AsanaPositionType_3", "Localizable_Asanas"));
    EXPECT_TRUE(form->startPlayingButton().isEnabled());
    // The preview plays the stored film.
    EXPECT_EQ(FileSystem::readFile(form->workingVideoPath()), film);
    typeName(1, "Extended child");
    save();
    driver.wait(1);
    ASSERT_EQ(alertText(), englishText("OwnAsanaUpdatedSuccessfullyAlert"));
    // Only a new asana is posted; an update is not.
    EXPECT_TRUE(social->calls().empty());
    ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    driver.wait(1);
    EXPECT_EQ(formDelegate.changed, 1);

    AsanasManager::manager().resetAsanas();
    auto stored = ownAsanaNamed("Balasana");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name(), "Extended child");
    EXPECT_EQ(FileSystem::readFile(stored->photoPath().value_or("")), photoBefore);
    EXPECT_EQ(FileSystem::readFile(stored->thumbPath().value_or("")), thumbBefore);
    EXPECT_EQ(FileSystem::readFile(stored->englishVoicePath().value_or("")), bytesOf("RIFF-voice"));
    EXPECT_EQ(FileSystem::readFile(stored->videoPath().value_or("")), film);
    EXPECT_EQ(stored->duration(), durationBefore) << "the film's length read again, by its probe";
    ASSERT_EQ(stored->levels().size(), 1u);
    EXPECT_EQ(stored->levels().front()->identifier(), 2);
    EXPECT_EQ(stored->positionTypes().front()->identifier(), 3);
}

TEST_F(OwnAsanaFormTest, EditModeKeepsTheNameRowsClearOfTheBar)
{
    auto asana = addOwnAsana("Eka Pada Ardha Chandrasana Vinyasa", "One-legged half moon flow", 1, 1);
    openForm(true, asana);
    auto& field = nameField(*form, 0);
    EXPECT_EQ(field.text(), "Eka Pada Ardha Chandrasana Vinyasa");
    EXPECT_TRUE(field.adjustsFontSizeToFitWidth()) << "a long name shrinks rather than lose its beginning";
    auto& bar = formNavigation->navigationBar();
    // The field sits in the table and the bar in the navigation view, so their own coordinates
    // cannot be compared. Both rectangles are taken in the window's.
    UI::Rect barInWindow = bar.convertRect(bar.bounds(), nullptr);
    EXPECT_GE(field.convertRect(field.bounds(), nullptr).minY(), barInWindow.maxY()) << "the first row lies below the bar";
    for (auto const& fault : UI::LayoutCheck::run(UI::Application::shared().window()))
        ADD_FAILURE() << fault.description;
}

// Opens an asana that has no level and a position type the form offers no row for. Both choices
// fall back to identifier 1, and saving writes that level, so an edit mends such an asana instead
// of storing it without one again.
TEST_F(OwnAsanaFormTest, AnAsanaWithoutALevelGetsTheFirstRowRatherThanNone)
{
    AsanaInfo info;
    info.sanskritName = "Sukhasana";
    info.name = "Easy";
    info.photo = photo();
    info.positionTypes = { 42 };
    auto asana = AsanasManager::manager().addOwnAsanaWithAsanaInfo(info);
    ASSERT_TRUE(asana);
    EXPECT_TRUE(asana->levels().empty());
    openForm(true, asana);
    EXPECT_EQ(form->chosenLevel(), 1);
    EXPECT_EQ(form->chosenPositionType(), 1);
    save();
    driver.wait(1);
    ASSERT_EQ(alertText(), englishText("OwnAsanaUpdatedSuccessfullyAlert"));
    AsanasManager::manager().resetAsanas();
    auto stored = ownAsanaNamed("Sukhasana");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->levels().size(), 1u);
    EXPECT_EQ(stored->levels().front()->identifier(), 1);
}

// Chooses a level and a position type in the pushed list and goes back. There is no confirming
// step: leaving the list is enough for the form to have both.
TEST_F(OwnAsanaFormTest, TheSectionPickerChangesTheChoiceInPlace)
{
    openForm();
    form->didSelectRowAtIndexPath(form->infoTableView(), { 0, 0 });
    driver.wait(1);
    auto* select = dynamic_cast<SelectController*>(formNavigation->topViewController());
    ASSERT_TRUE(select);
    // An index path is section, then row. Rows count from 0 and identifiers from 1, so row 3 of
    // the levels is level 4 and row 8 of the positions is position type 9.
    select->didSelectRowAtIndexPath(select->tableView(), { 0, 3 });
    select->didSelectRowAtIndexPath(select->tableView(), { 1, 8 });
    // Each list is named in its header band.
    for (auto const& [section, title] : { std::pair { 0, localized("Level") }, std::pair { 1, localized("Position") } }) {
        auto header = std::dynamic_pointer_cast<UI::Label>(select->viewForHeaderInSection(select->tableView(), section));
        ASSERT_TRUE(header) << section;
        EXPECT_EQ(header->text(), title);
    }
    formNavigation->popViewControllerAnimated(false);
    driver.wait(1);
    EXPECT_EQ(form->chosenLevel(), 4);
    EXPECT_EQ(form->chosenPositionType(), 9);
    // The row's caption ("Level and position") is not cut.
    UI::Application::shared().window().layoutIfNeeded();
    auto* row = dynamic_cast<PersonalTeacherCell*>(form->infoTableView().cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->titleLabel().text(), localized("LevelGoal"));
    EXPECT_TRUE(TestSupport::showsWholeText(row->titleLabel())) << row->titleLabel().effectiveFont().pointSize();
}

// Offers the form damaged, empty and special files in place of photos and films. Whatever is
// refused must say so and leave the photo already held untouched.
TEST_F(OwnAsanaFormTest, HostilePicksAreRefusedAndThePhotoHeldStays)
{
    auto cut = jpeg(300, 300, UI::Color::rgb(0.2, 0.9, 0.2));
    // Half a JPEG still begins like a proper one, so it gets past a look at the first bytes and
    // fails only when it is decoded.
    cut.resize(cut.size() / 2);
    writeLibraryFile("3-cut.jpg", cut);
    writeLibraryFile("4-empty.jpg", {});
    // Opening a pipe for reading blocks until someone writes to it, and reading /dev/zero through
    // the link below never ends. Either would hang a library that opened whatever has a picture's
    // extension.
    ASSERT_EQ(mkfifo((library / "5-fifo.jpg").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", library / "6-zero.jpg");
    writeLibraryFile("7-sound.mp4", bytesOf("sound only"));
    writeLibraryFile("8-film.mov", bytesOf(std::string(3000, 'm')));
    Media::ScriptedBackend::Entry movie;
    // Makes a .mov count as a film of five seconds, whatever its bytes are. The .mp4 gets no such
    // entry in this test.
    movie.duration = 5;
    movie.hasVideo = true;
    movie.width = 320;
    movie.height = 240;
    media->setEntryForExtension(".mov", movie);

    openForm();
    pickLibraryFile("1-photo.jpg");
    // Kept as a pointer: the checks below want the very same image still in the form, not an equal
    // one made again.
    auto held = form->image();
    ASSERT_TRUE(held);
    for (char const* name : { "3-cut.jpg", "4-empty.jpg" }) {
        pickLibraryFile(name);
        EXPECT_TRUE(alertText()) << name;
        ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle"))) << name;
        EXPECT_EQ(form->image(), held) << name;
        // A refused pick leaves the picker open, so it is closed here before the next one.
        form->didFinishWithCamera();
        driver.wait(1);
    }
    // A pipe and a link are no pictures: the library never offers them.
    ASSERT_TRUE(driver.tap(&form->addPhotoButton()));
    ASSERT_TRUE(driver.answerActionSheet(englishText("PhotoLibrary")));
    driver.wait(1);
    auto* picker = dynamic_cast<UI::ImagePickerController*>(form->imagePickerPopoverController()->contentViewController().get());
    ASSERT_TRUE(picker);
    for (auto const& item : picker->libraryItems())
        EXPECT_TRUE(item.name != "5-fifo.jpg" && item.name != "6-zero.jpg") << item.name;
    form->didFinishWithCamera();
    driver.wait(1);

    // A sound file is no film: its check says so before any trim step opens, and the grid stays.
    pickLibraryFile("7-sound.mp4", true);
    ASSERT_FALSE(UI::Application::shared().visibleAlerts().empty());
    EXPECT_EQ(UI::Application::shared().visibleAlerts().back()->title(), UI::SystemWords::text("Cannot Use This Film"));
    EXPECT_EQ(alertText(), Foundation::Strings::localized("The file holds no film.", "ImagePicker"));
    ASSERT_TRUE(driver.answerAlert(UI::SystemWords::text("OK")));
    EXPECT_FALSE(form->hasVideo());
    ASSERT_TRUE(form->imagePickerPopoverController());
    form->didFinishWithCamera();
    driver.wait(1);
    pickLibraryFile("8-film.mov", true);
    // The length is the scripted one, while the working film keeps the picked file's 3000 bytes
    // unchanged.
    ASSERT_TRUE(form->hasVideo());
    EXPECT_EQ(form->videoLength(), 5);
    EXPECT_EQ(FileSystem::readFile(form->workingVideoPath()), bytesOf(std::string(3000, 'm')));
    // The film leaves the photo as it was.
    EXPECT_EQ(form->image(), held);
}

// Puts each refusal of a film through six languages, calling the picker's checks directly without
// opening a form. Two functions share the work: one judges the file by itself, the other what a
// probe found in it.
TEST_F(OwnAsanaFormTest, FilmRefusalsSpeakTheInterfaceLanguage)
{
    using Outcome = Media::FilmProbeResult::Outcome;
    auto folder = std::filesystem::path(Foundation::Paths::home()) / "films";
    // Creates films and, inside it, a folder whose name ends like a film's, so the extension alone
    // must not pass it.
    std::filesystem::create_directories(folder / "folder.mp4");
    ASSERT_TRUE(FileSystem::writeFileAtomically((folder / "empty.mp4").string(), bytesOf("")));
    // Sparse: the size is what counts, nothing is read.
    { std::ofstream huge(folder / "huge.mp4", std::ios::binary); }
    // One byte over the limit, the smallest size that has to be refused.
    std::filesystem::resize_file(folder / "huge.mp4", PhotoPickerController::MaximumVideoFileSize + 1);
    // Builds a probe's answer by hand. The length and the film flag matter for a file that was
    // read; the other outcomes are refused whatever they say.
    auto probed = [](Outcome outcome, bool hasVideo, double duration) {
        Media::FilmProbeResult result { outcome, {} };
        result.info.hasVideo = hasVideo;
        result.info.duration = duration;
        return result;
    };

    // A case has either a file or a probe's answer. The loop looks at the file first and follows
    // the optional only when there is none, so a case without a file must carry an answer.
    struct Case {
        char const* file;
        std::optional<Media::FilmProbeResult> probe;
        char const* reason;
    };
    Case const cases[] = {
        { "folder.mp4", std::nullopt, "OwnAsanaVideoNotAFileReason" },
        { "empty.mp4", std::nullopt, "OwnAsanaVideoEmptyReason" },
        { "huge.mp4", std::nullopt, "OwnAsanaVideoTooLargeReason" },
        { nullptr, probed(Outcome::Read, false, 5), "OwnAsanaVideoNoFilmReason" },
        { nullptr, probed(Outcome::NothingFound, false, 0), "OwnAsanaVideoNoFilmReason" },
        { nullptr, probed(Outcome::Read, true, PhotoPickerController::MaximumVideoDuration + 1), "OwnAsanaVideoTooLongReason" },
        // A reader that crashed or was killed: a good film, perhaps, that the libraries here cannot read.
        { nullptr, probed(Outcome::NotRead, false, 0), "OwnAsanaVideoUnreadableReason" },
        { nullptr, probed(Outcome::TimedOut, false, 0), "OwnAsanaVideoNotCheckedReason" },
    };
    for (char const* language : { "en", "ru", "de", "es", "it", "fr" }) {
        Foundation::Strings::setPreferredLanguages({ language });
        for (auto const& c : cases) {
            auto reason = c.file ? PhotoPickerController::problemWithVideoFile((folder / c.file).string())
                                 : PhotoPickerController::problemWithProbedFilm(*c.probe);
            EXPECT_EQ(reason, Foundation::Strings::localized(c.reason, "Localizable", language)) << language << " " << c.reason;
            if (std::string(language) != "en") {
                // A missing translation that fell back to the English text would pass the check
                // above, so each other language must also differ from English.
                EXPECT_NE(reason, Foundation::Strings::localized(c.reason, "Localizable", "en")) << language << " " << c.reason;
            }
        }
        // An empty reason means the film is accepted.
        EXPECT_EQ(PhotoPickerController::problemWithProbedFilm(probed(Outcome::Read, true, 5)), "");
    }
    // The language choice is shared by the whole process; it is put back so that later tests do
    // not run in French, the last one set here.
    Foundation::Strings::setPreferredLanguages({});
}

// A film the form reads itself (one no trim step checked) is said to be checked in its Video row
// while its probe runs, and Add waits for it: the asana is never stored without the film picked. A
// probe that never answers is ended at its time limit and the film refused, said why; one whose
// reader crashed is told as a film that could not be read here.
TEST_F(OwnAsanaFormTest, AFilmBeingCheckedIsSaidAndAddWaitsForIt)
{
    // Without a trim step the picker hands the film over unchecked, which leaves the probe to the
    // form itself.
    UI::MovieTrimming::install(nullptr);
    writeLibraryFile("8-film.mov", bytesOf(std::string(3000, 'm')));
    Media::ScriptedBackend::Entry movie;
    movie.duration = 42;
    movie.hasVideo = true;
    media->setEntryForExtension(".mov", movie);
    openForm();
    typeName(0, "Natarajasana");
    typeName(1, "Dancer");
    pickLibraryFile("1-photo.jpg");
    // Lays the window out first so that the cell exists and shows the current state. A missing row
    // gives a text of its own, since an empty value is a valid answer here.
    auto videoRow = [&] {
        UI::Application::shared().window().layoutIfNeeded();
        auto* row = dynamic_cast<PersonalTeacherCell*>(form->infoTableView().cellForRowAtIndexPath({ 0, 1 }));
        return row ? row->valueLabel().text() : std::string("no row");
    };
    // Counts the picker's copies in the temporary folder by their prefix. It must fall to 0 after
    // a refusal and after a film was accepted, or copies would pile up.
    auto pickedFiles = [] {
        size_t count = 0;
        for (auto const& name : FileSystem::list(Foundation::Paths::tmp()))
            count += name.starts_with(UI::ImagePickerController::PickedFilmWord);
        return count;
    };

    // Holds the probe's answer back, so the form stays in its checking state for as long as the
    // test looks at it.
    media->holdProbes(true);
    pickLibraryFile("8-film.mov", true);
    EXPECT_TRUE(form->isCheckingFilm());
    EXPECT_FALSE(form->imagePickerPopoverController()) << "the picker closes meanwhile";
    EXPECT_EQ(videoRow(), localized("OwnAsanaVideoChecking"));
    EXPECT_TRUE(driver.savePNG(screenshotPath("own-asana-film-checking.png")));
    // Both names and the photo are in place, so the film under way is the one thing left that can
    // stop this save.
    save();
    driver.wait(1);
    EXPECT_EQ(alertText(), localized("OwnAsanaVideoBeingCheckedAlert"));
    ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    EXPECT_EQ(ownAsanaCount(), 0u) << "nothing is stored while the film is read";

    // Runs the virtual clock past the probe's limit; the seconds already waited count as well.
    driver.wait(Media::FilmProbe::TimeLimit);
    EXPECT_FALSE(form->isCheckingFilm());
    EXPECT_EQ(media->heldProbes(), 0u) << "the reader is ended";
    ASSERT_FALSE(UI::Application::shared().visibleAlerts().empty());
    EXPECT_EQ(UI::Application::shared().visibleAlerts().back()->title(), localized("OwnAsanaVideoRefusedAlert"));
    EXPECT_EQ(alertText(), localized("OwnAsanaVideoNotCheckedReason"));
    ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    EXPECT_FALSE(form->hasVideo());
    EXPECT_EQ(videoRow(), "");
    EXPECT_EQ(pickedFiles(), 0u);

    // Probes answer again, the first of them with a failed read, which is told with another reason
    // than the time limit.
    media->holdProbes(false);
    media->setProbeFailure(Media::FilmProbeResult::Outcome::NotRead);
    pickLibraryFile("8-film.mov", true);
    EXPECT_EQ(alertText(), localized("OwnAsanaVideoUnreadableReason"));
    ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    EXPECT_FALSE(form->hasVideo());

    // Clears the scripted failure. The same file, refused twice by now, is accepted, so no refusal
    // is remembered against it.
    media->setProbeFailure(std::nullopt);
    pickLibraryFile("8-film.mov", true);
    ASSERT_TRUE(form->hasVideo());
    EXPECT_EQ(form->videoLength(), 42);
    EXPECT_EQ(pickedFiles(), 0u) << "the film is the form's working film now";
    save();
    driver.wait(1);
    EXPECT_EQ(alertText(), localized("OwnAsanaAddedSuccessfullyAlert"));
    ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    auto stored = ownAsanaNamed("Natarajasana");
    ASSERT_TRUE(stored);
    EXPECT_EQ(FileSystem::readFile(stored->videoPath().value_or("")), bytesOf(std::string(3000, 'm')));
    EXPECT_EQ(stored->duration(), 42) << "the length its probe read";
    // The scripted backend logs each probe with its path. None for the stored film means the
    // length was handed on with it and not read a second time.
    EXPECT_EQ(media->count("film-probe " + stored->videoPath().value_or("")), 0u) << "the stored film is not read again";
}

// Uses texts that break careless handling: format specifiers, right-to-left letters and a very
// long run. They are set straight into the fields, and the first two must come back from the store
// character for character.
TEST_F(OwnAsanaFormTest, OddNamesAreStoredAndShownLiterally)
{
    std::string const longName(10000, 'a');
    std::string const rightToLeft = "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD";
    // Used as a format string anywhere on its way, this would be changed or would read arguments
    // nobody passed.
    std::string const formatLike = "%@ %n %d";
    openForm();
    nameField(*form, 0).setText(formatLike);
    nameField(*form, 1).setText(rightToLeft);
    form->descriptionTextView().setText(longName);
    pickLibraryFile("1-photo.jpg");
    save();
    driver.wait(1);
    ASSERT_EQ(alertText(), englishText("OwnAsanaAddedSuccessfullyAlert"));
    auto stored = ownAsanaNamed(formatLike);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name(), rightToLeft);
    // All 10000 letters fit into a description. As a name the same text is cut, as the second half
    // of the test shows.
    EXPECT_EQ(stored->information(), longName);
    ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));

    openForm();
    nameField(*form, 0).setText(longName);
    nameField(*form, 1).setText(formatLike);
    pickLibraryFile("1-photo.jpg");
    save();
    driver.wait(1);
    ASSERT_EQ(alertText(), englishText("OwnAsanaAddedSuccessfullyAlert"));
    // A name is stored as every name is: within its bound.
    auto bounded = std::string(NameLimits::MaximumLength, 'a');
    ASSERT_TRUE(ownAsanaNamed(bounded));
    EXPECT_EQ(ownAsanaNamed(bounded)->name(), formatLike);
}

// Checks the description's bound in two places: when an overlong stored text is loaded, and when
// more is typed into a full field. The bound counts letters, so a letter of several bytes is never
// split.
TEST_F(OwnAsanaFormTest, TheDescriptionIsBoundedAsShownAndAsTyped)
{
    // A description of megabytes, as imports stored it before descriptions were bounded.
    auto asana = addOwnAsana("Balasana", "Child", 2, 3);
    std::string megabytes;
    // 3 << 20 is 3145728 letters of two bytes each in UTF-8, about 6 MB.
    for (int i = 0; i < (3 << 20); ++i)
        megabytes += "\u0436";
    // Written to the asana and saved through its database manager, since the form would not let a
    // text of this size through.
    asana->setInformation(megabytes);
    ASSERT_TRUE(AsanasManager::manager().dbOwnManager()->saveChanges("a description of megabytes"));
    openForm(true, asana);
    auto& description = form->descriptionTextView();
    // The bound is in letters and the string's size in bytes, hence the factor 2 for this two-byte
    // letter.
    EXPECT_EQ(description.text(), megabytes.substr(0, 2 * NameLimits::MaximumDescriptionLength)) << "cut to the bound, each letter whole";
    ASSERT_TRUE(description.becomeFirstResponder());
    description.insertText("more");
    EXPECT_EQ(description.text().size(), 2 * NameLimits::MaximumDescriptionLength) << "typing takes no more";
    // Frees room for exactly one letter. The flag is made of two code points, so it does not fit;
    // taking only the first would leave half a flag, and the size has to stay two bytes short. The
    // single z after it does fit.
    description.deleteBackward();
    description.insertText("\U0001F1E9\U0001F1EA");
    EXPECT_EQ(description.text().size(), 2 * NameLimits::MaximumDescriptionLength - 2) << "no half of a flag";
    description.insertText("z");
    EXPECT_TRUE(description.text().ends_with("z"));
}


// A long name shrinks in its field only as far as it reads, then the field follows the caret: while
// it is typed its end is in sight, its start scrolled away.
TEST_F(OwnAsanaFormTest, ALongNameShrinksToAReadableSizeThenFollowsTheCaret)
{
    // Shared by two names that differ only in their first word, so two pictures of the field can
    // differ only if that first word is in sight.
    std::string const tail = " Parivrtta Eka Pada Raja Kapotasana Ardha Baddha Padma Vinyasa";
    openForm();
    auto& field = nameField(*form, 0);
    ASSERT_TRUE(driver.tap(&field));
    driver.type("Urdhva" + tail);
    UI::Application::shared().window().layoutIfNeeded();
    EXPECT_GE(field.effectiveFont().pointSize(), UI::Font::SmallestReadableSize);
    EXPECT_LT(field.effectiveFont().pointSize(), field.font().pointSize());
    // The pictures are compared as encoded bytes: the same PNG for another beginning means the
    // start is scrolled out, and a different one after the Q means the caret's end is shown.
    auto typed = field.snapshotImage()->encoded("png");
    field.setText("Supta" + tail);
    EXPECT_EQ(field.snapshotImage()->encoded("png"), typed) << "only the end is in sight";
    driver.type("Q");
    EXPECT_NE(field.snapshotImage()->encoded("png"), typed) << "what is typed shows";
    // Return ends the editing, after which the form must hold the whole name, including the part
    // the field could not show.
    driver.pressReturn();
    EXPECT_EQ(form->sanskritName(), std::optional<std::string>("Supta" + tail + "Q"));
    for (auto const& fault : UI::LayoutCheck::run(UI::Application::shared().window()))
        EXPECT_NE(fault.kind, UI::LayoutCheck::Kind::Small) << fault.description;
}

// The film preview is the asana's own film viewer, a sheet over the form: its Close button, Escape,
// a click beside it and the film's end each close it, once, and leave the form as it was, ready to
// show the film again.
TEST_F(OwnAsanaFormTest, TheFilmPreviewClosesByItsButtonEscapeAClickBesideOrItsEnd)
{
    writeLibraryFile("8-film.mov", bytesOf(std::string(3000, 'm')));
    Media::ScriptedBackend::Entry film;
    film.duration = 5;
    film.hasVideo = true;
    film.width = 320;
    film.height = 240;
    media->setEntryForExtension(".mov", film);
    media->setEntryForExtension(".mp4", film);
    openForm();
    typeName(0, "Natarajasana");
    pickLibraryFile("8-film.mov", true);
    ASSERT_TRUE(form->hasVideo());

    // One way of closing the viewer. It is handed the viewer on screen, as each round of the loop
    // opens a new one.
    struct Way {
        char const* what;
        std::function<void(MovieController&)> close;
    };
    Way const ways[] = {
        { "the Close button", [&](MovieController& movie) { EXPECT_TRUE(driver.tap(movie.closeButton())); } },
        { "Escape", [&](MovieController&) { EXPECT_TRUE(driver.pressEscape()); } },
        { "a click beside it", [&](MovieController& movie) {
             UI::Rect sheet = movie.view()->convertRect(movie.view()->bounds(), nullptr);
             // Halfway between the window's left edge and the sheet. The assertion below makes
             // sure there is a gap to click in; without one the click would land on the sheet or
             // its border.
             UI::Point beside { sheet.x() / 2, sheet.midY() };
             ASSERT_GT(sheet.x(), 20);
             driver.tapPoint(beside);
         } },
        { "the film's end", [&](MovieController&) { driver.wait(film.duration); } },
    };
    // Each round opens the preview again from the same form, so a way of closing that damaged the
    // form or lost its film makes the next round fail.
    for (auto const& way : ways) {
        SCOPED_TRACE(way.what);
        form->showSelectionVideoSourceTypeActionSheet();
        driver.wait(0.5);
        ASSERT_TRUE(driver.answerActionSheet(englishText("Preview")));
        driver.wait(1);
        auto* shown = dynamic_cast<MovieController*>(form->presentedViewController());
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->moviePlayer().player()->playbackState(), Media::MoviePlaybackState::Playing);
        ASSERT_TRUE(shown->closeButton());
        EXPECT_TRUE(UI::TestDriver::isShown(*shown->closeButton()));
        EXPECT_EQ(shown->closeButton()->currentTitle(), englishText("CloseButtonTitle"));
        way.close(*shown);
        driver.wait(1);
        EXPECT_FALSE(form->presentedViewController());
        // The preview lies on top of the form, so closing it must take away one layer. An Escape
        // or a click that reached further would dismiss the form and whatever was entered.
        EXPECT_EQ(menu->presentedViewController(), formNavigation.get()) << "the form stays";
        EXPECT_EQ(formDelegate.dismissed, 0);
        EXPECT_TRUE(form->hasVideo());
    }
    // Nothing plays on behind the closed previews.
    media->clearLog();
    driver.wait(film.duration + 1);
    for (auto const& line : media->log())
        EXPECT_EQ(line.rfind("movie-finish", 0), std::string::npos) << line;
}

// A click beside the photo's editing step closes the picker as a click beside a popover does, and
// reaches nothing: the name being typed when the photo was asked for is no longer edited, so what
// is typed next goes into no field ("Flower" had gone into the Sanskrit name under the step).
TEST_F(OwnAsanaFormTest, AClickBesideThePhotoEditingStepReachesNoField)
{
    openForm();
    auto& sanskrit = nameField(*form, 0);
    auto& english = nameField(*form, 1);
    ASSERT_TRUE(driver.tap(&sanskrit));
    // Leaves the Sanskrit name being edited when the picker opens, the state in which later typing
    // could end up in it.
    driver.type("Tada");
    ASSERT_TRUE(driver.tap(&form->addPhotoButton()));
    driver.wait(0.5);
    ASSERT_TRUE(driver.answerActionSheet(englishText("PhotoLibrary")));
    driver.wait(1);
    auto popover = form->imagePickerPopoverController();
    ASSERT_TRUE(popover);
    auto* picker = dynamic_cast<UI::ImagePickerController*>(popover->contentViewController().get());
    // The popover lets the picker go once its pick is done.
    std::weak_ptr<UI::ViewController> pickerAlive = popover->contentViewController();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(driver.tapTag(1000));
    // Waits for the editing step, and tests for the released picker before following its pointer.
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return pickerAlive.expired() || !picker->isPicking(); }, 30));
    driver.wait(1);
    ASSERT_TRUE(picker->cropView());

    // On the English name's field, beside the step.
    UI::Rect field = english.convertRect(english.bounds(), nullptr);
    // Four points in from the field's right end. The popover must not cover this point, or the
    // click would count as one on the step and prove nothing.
    UI::Point beside { field.maxX() - 4, field.midY() };
    ASSERT_FALSE(popover->containsWindowPoint(beside));
    driver.tapPoint(beside);
    driver.wait(1);
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_FALSE(form->image());
    // Without a first responder the driver has nowhere to send keys, so type() reports false and
    // both fields keep their text.
    EXPECT_FALSE(UI::Application::shared().firstResponder());
    EXPECT_FALSE(driver.type("Flower"));
    EXPECT_EQ(sanskrit.text(), "Tada");
    EXPECT_EQ(english.text(), "");
    EXPECT_EQ(form->sanskritName(), std::optional<std::string>("Tada"));
    // A click on the field now edits it.
    ASSERT_TRUE(driver.tap(&english));
    driver.type("Flower");
    EXPECT_EQ(english.text(), "Flower");
    EXPECT_EQ(sanskrit.text(), "Tada");
}
