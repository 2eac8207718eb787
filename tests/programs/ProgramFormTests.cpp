// The program request form: the mailed text byte for byte, the relay's answers, the questionnaire
// rows and their answer screens, typing then tapping another row, the photos from the library (and
// the files it refuses), the camera, the checks before sending, the keyboard, and both looks.
#include "ProgramsFixture.h"

#include <foundation/RunLoop.h>
#include <Options.h>
#include <managers/OptionsManager.h>
#include <programs/TextViewController.h>
#include <programs/ZelvoProgramForm_iPad.h>
#include <render/Renderer.h>
#include <screens/HXNavigationController.h>
#include <screens/SingleSelectController.h>
#include <support/KeyboardReach.h>
#include <support/PictureFixtures.h>
#include <support/TestServer.h>
#include <ui/ActionSheet.h>
#include <ui/AlertView.h>
#include <ui/ImagePickerController.h>
#include <ui/Painter.h>
#include <ui/TextField.h>

#include <foundation/DeviceInfo.h>
#include <foundation/Digest.h>
#include <foundation/Json.h>
#include <foundation/Plist.h>
#include <foundation/Settings.h>
#include <support/EnglishText.h>
#include <support/TypeKeys.h>

using namespace ProgramsTest;
using TestSupport::TestServer;

namespace {

// Parentheses are needed: in braces, 70 and '-' would be taken as two characters, "F-", instead of
// a count and a character.
std::string const Dashes(70, '-');

// Follows the preferred language in force, so it finds the button titles in the German and Russian
// tests as well; englishText is used where the English wording is meant.
std::string localized(char const* key)
{
    return Foundation::Strings::localized(key);
}

// Builds one question as the form reads it. For a choice, value is the index of the chosen option
// and not its text; a question without options gets no "items" key at all.
Foundation::Dictionary item(int type, std::string title, Foundation::Value value, Foundation::Array options = {})
{
    Foundation::Dictionary d { { "type", type }, { "title", std::move(title) }, { "value", std::move(value) } };
    if (!options.empty())
        d.set("items", std::move(options));
    return d;
}

// Two groups: a text answer, a choice, an integer and a decimal, a choice whose stored index names
// no option, and an item of a kind the form has no row for.
Foundation::Array questionnaire()
{
    // The form puts the personal data in section 0, so group 0 here is section 1: the path { 1, 2
    // } is "Days a week" and { 2, 0 } is "Waist". The stored index 5 of "Shoes" lies outside its
    // two options.
    return {
        Foundation::Dictionary { { "title", "Habits" },
            { "items",
                Foundation::Array { item(0, "Injuries", ""), item(4, "How often", 0, { "Never", "Sometimes", "Daily" }), item(1, "Days a week", 3) } } },
        Foundation::Dictionary { { "title", "Body" },
            { "items", Foundation::Array { item(2, "Waist", 80), item(4, "Shoes", 5, { "Flat", "Heels" }), item(3, "Other", "x") } } },
    };
}

// A plain picture drawn at scale 1, so its size in points is its size in pixels and the sizes can
// be compared directly after the form has scaled it.
Foundation::Data jpeg(int width, int height, UI::Color color)
{
    auto image = UI::Painter::renderImage({ double(width), double(height) }, 1, [&](UI::Painter& p) { p.fillRect({ 0, 0, double(width), double(height) }, color); });
    return image->encoded("jpeg", 90);
}

// Gives the form a photo library in the test's home, a local server as the relay, and a standing
// good answer, so a test changes just the one thing it is about.
class ProgramFormTest : public ProgramsTestBase {
protected:
    void SetUp() override
    {
        ProgramsTestBase::SetUp();
        library = std::filesystem::path(Foundation::Paths::home()) / "Pictures";
        std::filesystem::create_directories(library);
        write("1-side.jpg", jpeg(600, 900, UI::Color::rgb(0.9, 0.2, 0.2)));
        write("2-front.jpg", jpeg(400, 300, UI::Color::rgb(0.2, 0.2, 0.9)));
        // Half the bytes of a good JPEG: the start is valid, so the fault shows while the picture
        // is decoded and not from its name or first bytes.
        auto cut = jpeg(300, 300, UI::Color::rgb(0.2, 0.9, 0.2));
        cut.resize(cut.size() / 2);
        write("3-cut.jpg", cut);
        write("4-text.jpg", Foundation::Data { 'n', 'o', 't', ' ', 'a', ' ', 'p', 'h', 'o', 't', 'o' });
        // A picture that claims 40000 x 40000 pixels, which at four bytes each would need about
        // 6.4 GB once decoded.
        write("5-huge.png", TestSupport::pngDeclaring(40000, 40000));
        Foundation::Settings::setOverride(UI::PhotoLibrary::PathSetting, library.string());
        Foundation::Settings::setOverride("MailRelayBaseURL", server.url("/relay"));
        Foundation::Settings::setOverride("MailRelayPassword", "relay-secret");
        Foundation::Settings::setOverride(ZelvoProgramForm::MailboxSetting, "requests@example.com");
        // The good answer is the default; tests about failures replace it with another call to
        // answer.
        answer(200, "ok");
    }
    void TearDown() override
    {
        // The form and its navigation controller are let go before the application is reset and
        // the settings are taken back, so neither is still in use without them.
        form.reset();
        formNavigation.reset();
        UI::Application::reset();
        UI::CameraDevice::install(nullptr);
        // Overrides belong to the process and not to the fixture, so those set in SetUp or by the
        // camera test are taken back here even after a test that stopped early.
        for (auto const* name : { UI::PhotoLibrary::PathSetting, "MailRelayBaseURL", "MailRelayPassword", ZelvoProgramForm::MailboxSetting,
                 UI::CameraDevice::TestPictureSetting })
            Foundation::Settings::removeOverride(name);
        ProgramsTestBase::TearDown();
    }

    void write(std::string const& name, Foundation::Data const& data)
    {
        ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically((library / name).string(), data));
    }

    // A later call replaces the answer for the same path, and it then holds for the requests that
    // follow.
    void answer(int status, std::string body) { server.respond("/relay/attmailer.php", status, std::move(body)); }

    // The main menu's way: the form in a navigation controller presented as a form sheet.
    void open(bool withFixture = true, UI::InterfaceOrientation orientation = UI::InterfaceOrientation::LandscapeLeft)
    {
        // Can be called repeatedly in a test: each call builds a new application and a new form,
        // which picks up the language and profile of that moment.
        UI::Application::reset(orientation);
        menu = std::make_shared<UI::ViewController>();
        UI::Application::shared().setRootViewController(menu);
        form = std::make_shared<ZelvoProgramForm_iPad>();
        // Without the fixture, the form keeps the questionnaire it loads from the bundle.
        if (withFixture)
            form->setGroupedDataArray(questionnaire());
        formNavigation = std::make_shared<HXNavigationController>(form);
        // The style must be set before the presentation, which reads it.
        formNavigation->setModalPresentationStyle(UI::ViewController::ModalPresentationStyle::FormSheet);
        menu->presentModalViewController(formNavigation, false);
        driver.wait(1);
    }

    // The cell of a row, scrolled into sight.
    UI::TableViewCell* rowCell(UI::IndexPath path)
    {
        // The row is brought to the middle first, because the table has no cell for a row out of
        // sight. Scrolling may also reuse cells fetched earlier, so use the result before asking
        // for another row.
        form->tableView()->scrollToRowAtIndexPath(path, UI::TableView::ScrollPosition::Middle, false);
        driver.wait(0.5);
        UI::Application::shared().window().layoutIfNeeded();
        return form->tableView()->cellForRowAtIndexPath(path);
    }

    // Null for rows that show their value in a label, such as the choices, and open a screen of
    // their own.
    HXEditableValueTableViewCell* valueCell(UI::IndexPath path) { return dynamic_cast<HXEditableValueTableViewCell*>(rowCell(path)); }

    // With finish false the field stays in editing, which lets a test see what a tap elsewhere
    // does to a value that has not been ended.
    void typeInto(UI::IndexPath path, std::string const& text, bool finish = true)
    {
        auto* cell = valueCell(path);
        ASSERT_TRUE(cell) << path.toString();
        ASSERT_TRUE(driver.tap(&cell->valueTextField()));
        while (!cell->valueTextField().text().empty())
            driver.deleteBackward();
        // The text goes in as single keys, so the field can turn some of them down: what it holds
        // afterwards may be shorter than what was typed.
        TestSupport::typeKeys(driver, text);
        if (finish)
            driver.pressReturn();
    }

    // Taps the title and not the middle of the cell, so the tap meets the row itself and not an
    // input field in it.
    bool tapRow(UI::IndexPath path)
    {
        auto* cell = rowCell(path);
        return cell && driver.tap(&cell->textLabel());
    }

    // Takes the group and item of the questionnaire, not a table path: the group is one less than
    // the section. Numbers and choice indexes come back as text, such as "7".
    std::string itemValue(int group, int index) const { return form->groupedDataArray()[size_t(group)]["items"].at(size_t(index))["value"].toString(); }

    // A photo button, then the library file's tile in the popover.
    void pickPhoto(UI::Button& button, std::string const& name)
    {
        ASSERT_TRUE(driver.tap(&button));
        driver.wait(1);
        ASSERT_TRUE(form->imagePickerPopoverController());
        auto* picker = dynamic_cast<UI::ImagePickerController*>(form->imagePickerPopoverController()->contentViewController().get());
        // The popover lets the picker go once its pick is done.
        std::weak_ptr<UI::ViewController> pickerAlive = form->imagePickerPopoverController()->contentViewController();
        ASSERT_TRUE(picker);
        size_t index = 0;
        while (index < picker->libraryItems().size() && picker->libraryItems()[index].name != name)
            ++index;
        // A file the picker does not list ends the search at the size of the list, and the test
        // stops here instead of tapping a tile that is not there.
        ASSERT_LT(index, picker->libraryItems().size());
        // The picker tags its tiles from 1000 on in the order of libraryItems, so the third file
        // has tag 1002.
        ASSERT_TRUE(driver.tapTag(1000 + int(index)));
        // The picture is decoded off the window's thread.
        ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return pickerAlive.expired() || !picker->isPicking(); }, 30));
        driver.wait(1);
    }

    // Fills what the profile does not supply: both photos and the answers. The name, e-mail and
    // measurements in the mail come from the profile of the base fixture.
    void fillEverything()
    {
        pickPhoto(*form->sideViewButton(), "1-side.jpg");
        pickPhoto(*form->fullFaceButton(), "2-front.jpg");
        // Leading zeros are typed on purpose; the integer row is to store "7".
        typeInto({ 1, 2 }, "007");
        typeInto({ 2, 0 }, "1.5");
        ASSERT_TRUE(tapRow({ 1, 0 }));
        auto* answerScreen = dynamic_cast<TextViewController*>(formNavigation->topViewController());
        ASSERT_TRUE(answerScreen);
        ASSERT_TRUE(driver.tap(&answerScreen->textView()));
        // Percent signs, %@ and %n would be changed or misread if the answer were ever used as a
        // format, and the blanks at both ends show where the text is trimmed.
        driver.type(" \tLower back, 100% \"%@\" and %n\t ");
        ASSERT_TRUE(driver.tapText(localized("SaveButtonTitle")));
        driver.wait(1);
        ASSERT_TRUE(tapRow({ 1, 1 }));
        // The third option, stored as index 2 and mailed as its word.
        ASSERT_TRUE(driver.tapText("Daily"));
        ASSERT_TRUE(driver.tapText(localized("DoneButtonTitle")));
        driver.wait(1);
        // The helpers after this work on the form's table, so the answer screens must be gone by
        // now.
        ASSERT_EQ(formNavigation->topViewController(), form.get());
    }

    // The send button is at the foot of the table.
    bool tapSend()
    {
        auto& table = *form->tableView();
        // The lowest offset is the content height less the visible height: 1500 of content in a
        // view of 600 gives 900. The maximum with 0 keeps a short table from being scrolled the
        // wrong way.
        table.setContentOffset({ 0, std::max(0.0, table.contentSize().height - table.bounds().height()) });
        UI::Application::shared().window().layoutIfNeeded();
        return driver.tap(form->sendButton().get());
    }

    // Goes through the confirmation, so it fits a form that passes the checks. Tests about refused
    // entries use tapSend and read the alert themselves.
    void send()
    {
        ASSERT_TRUE(tapSend());
        auto* confirmation = driver.findOf<UI::AlertView>();
        ASSERT_TRUE(confirmation);
        EXPECT_EQ(confirmation->message(), Foundation::Formatter::format(englishText("ProgramFormConfirmEmailAlert"), form->email()));
        ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    }

    // The relay's answer arrives; the dim view covers the form until then.
    std::string awaitResult()
    {
        EXPECT_TRUE(form->dimView());
        // The form holds its mailer for as long as a send is under way, so a null mailer marks the
        // end, whether the send went well or not.
        EXPECT_TRUE(Foundation::RunLoop::main().runUntil([&] { return !form->mailer(); }, 20));
        driver.wait(1);
        auto* alert = driver.findOf<UI::AlertView>();
        // An empty result means that no alert came up, which then fails the comparison with the
        // expected title in the calling test.
        return alert ? alert->title() : std::string();
    }

    // The text for the fixture's profile and the answers of fillEverything. An answer stands on
    // its own line after one blank, with the blanks at its ends trimmed.
    std::string expectedMessage() const
    {
        auto hash = Foundation::Digest::md5Hex(Foundation::DeviceInfo::identifier());
        // "Shoes" has an index that names no option, so its answer line holds just the blank. The
        // item of unknown kind leaves its two dashed lines with nothing between them.
        return "Name: Anna\nEmail: anna@example.org\nGroup: Female\nAge: 30\nWeight: 60.00\nHeight: 170.00\n\nHash: " + hash + "\n\n"
            + Dashes + "\nInjuries\n Lower back, 100% \"%@\" and %n\n" + Dashes + "\n\n"
            + Dashes + "\nHow often\n Daily\n" + Dashes + "\n\n"
            + Dashes + "\nDays a week\n 7\n" + Dashes + "\n\n"
            + Dashes + "\nWaist\n 1.5\n" + Dashes + "\n\n"
            + Dashes + "\nShoes\n \n" + Dashes + "\n\n"
            + Dashes + "\n" + Dashes + "\n\n";
    }

    std::filesystem::path library;
    TestServer server;
    std::shared_ptr<UI::ViewController> menu;
    std::shared_ptr<ZelvoProgramForm_iPad> form;
    std::shared_ptr<HXNavigationController> formNavigation;
};

TEST_F(ProgramFormTest, TheWholeRequestReachesTheRelayFieldByFieldAndOkClosesTheForm)
{
    open();
    fillEverything();
    // What the form stores, before anything is mailed: "007" has become the number 7.
    EXPECT_EQ(itemValue(0, 2), "7");
    EXPECT_EQ(itemValue(1, 0), "1.5");
    send();
    EXPECT_EQ(awaitResult(), localized("RequestProgramSendingSuccess"));
    EXPECT_FALSE(form->dimView());
    // Success closes the whole sheet, not just the alert, so the menu no longer presents anything.
    EXPECT_FALSE(menu->modalViewController());

    auto requests = server.requests("/relay/attmailer.php");
    ASSERT_EQ(requests.size(), 1u);
    auto const& fields = requests[0].params;
    // The fields are compared by place as well as by name, so the order in which they are sent is
    // part of what the test holds.
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[0], std::make_pair(std::string("password"), std::string("relay-secret")));
    EXPECT_EQ(fields[1], std::make_pair(std::string("email"), std::string("requests@example.com")));
    EXPECT_EQ(fields[2], std::make_pair(std::string("subject"), std::string("Zelvo Program Request Form")));
    EXPECT_EQ(fields[3].first, "message");
    EXPECT_EQ(fields[3].second, expectedMessage());
    EXPECT_EQ(fields[4].first, "files");
    // Both photos travel in a single field, as a JSON list with the name, type and base64 data of
    // each file.
    auto files = Foundation::Json::parse(fields[4].second);
    ASSERT_TRUE(files && files->size() == 2);
    struct Expected {
        char const* name;
        UI::Size size;
    };
    // The side view came 600 x 900 and goes no higher than 500; the front view stays as picked.
    Expected const expected[] = { { "side.jpg", { 333, 500 } }, { "full.jpg", { 400, 300 } } };
    // 500 / 900 of the width 600 is 333.3, which becomes 333. The size is read from the decoded
    // bytes, so it is what the receiver gets.
    for (size_t i = 0; i < 2; ++i) {
        auto const& file = files->at(i);
        EXPECT_EQ(file["name"].toString(), expected[i].name);
        EXPECT_EQ(file["type"].toString(), "image/jpeg");
        auto bytes = Foundation::Digest::base64Decode(file["data"].toString());
        ASSERT_TRUE(bytes);
        auto image = UI::Image::imageWithData(*bytes);
        ASSERT_TRUE(image) << expected[i].name;
        EXPECT_EQ(image->size(), expected[i].size) << expected[i].name;
    }
}

// Every case is a send that fails in its own way, after which the sheet, the e-mail, the photos
// and the answers must still be there.
TEST_F(ProgramFormTest, AFailedSendKeepsEveryEntryAndCanBeSentAgain)
{
    open();
    fillEverything();
    std::string message;
    int refusedPort = 0;
    {
        // The server lives just long enough to be given a port. When the block ends nothing
        // listens there any more, so a connection to that port is refused.
        TestServer gone;
        refusedPort = gone.port();
    }
    struct Case {
        char const* what;
        std::function<void()> arrange;
        // A service with no address is not set up, which trying again later would not change.
        char const* alert { "RequestProgramSendingFail" };
    };
    // "okay" starts with the good answer but is not equal to it, so it must count as a failure.
    // The last two cases never get as far as a connection.
    std::vector<Case> const cases {
        { "status 500", [&] { answer(500, "ok"); } },
        { "another answer", [&] { answer(200, "okay"); } },
        { "refused connection", [&] { Foundation::Settings::setOverride("MailRelayBaseURL", "http://127.0.0.1:" + std::to_string(refusedPort) + "/relay"); } },
        { "no mailbox", [&] { Foundation::Settings::setOverride(ZelvoProgramForm::MailboxSetting, ""); }, "ServiceNotSetUpAlert" },
        { "no relay", [&] { Foundation::Settings::setOverride("MailRelayBaseURL", ""); }, "ServiceNotSetUpAlert" },
    };
    for (auto const& c : cases) {
        c.arrange();
        send();
        EXPECT_EQ(awaitResult(), localized(c.alert)) << c.what;
        EXPECT_TRUE(driver.answerAlert(englishText("OkButtonTitle"))) << c.what;
        EXPECT_FALSE(form->dimView()) << c.what;
        EXPECT_EQ(menu->modalViewController(), formNavigation.get()) << c.what;
        EXPECT_EQ(form->email(), "anna@example.org") << c.what;
        EXPECT_TRUE(form->sideViewImage() && form->fullFaceImage()) << c.what;
        // The form keeps the answer with its blanks; they are trimmed in the mailed text alone.
        EXPECT_EQ(itemValue(0, 0), " \tLower back, 100% \"%@\" and %n\t ") << c.what;
        // Relay address and mailbox are put back after each case, so the next one fails for its
        // own reason.
        Foundation::Settings::setOverride("MailRelayBaseURL", server.url("/relay"));
        Foundation::Settings::setOverride(ZelvoProgramForm::MailboxSetting, "requests@example.com");
    }
    // Two of the failed requests reached the relay; the next send goes out whole.
    EXPECT_EQ(server.requests("/relay/attmailer.php").size(), 2u);
    answer(200, "ok");
    send();
    EXPECT_EQ(awaitResult(), localized("RequestProgramSendingSuccess"));
    auto requests = server.requests("/relay/attmailer.php");
    // The two failed ones and this one: success takes a single request.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests.back().param("message"), expectedMessage());
}

TEST_F(ProgramFormTest, TypingThenTappingAnotherRowStoresTheValueAndAnswersTheTappedRow)
{
    open();
    // Typing in the integer row, not ended, then a tap on the text row.
    typeInto({ 1, 2 }, "12", false);
    ASSERT_TRUE(tapRow({ 1, 0 }));
    EXPECT_EQ(itemValue(0, 2), "12");
    // The path stays set while the answer screen is open and is empty again after Save. It must
    // name the tapped row and not the one whose typing was just ended.
    EXPECT_EQ(form->selectedCellIndexPath(), (UI::IndexPath { 1, 0 }));
    auto* answerScreen = dynamic_cast<TextViewController*>(formNavigation->topViewController());
    ASSERT_TRUE(answerScreen);
    ASSERT_TRUE(driver.tap(&answerScreen->textView()));
    driver.type("Knees");
    ASSERT_TRUE(driver.tapText(localized("SaveButtonTitle")));
    driver.wait(1);
    EXPECT_EQ(itemValue(0, 0), "Knees");
    EXPECT_EQ(itemValue(0, 2), "12");
    EXPECT_FALSE(form->selectedCellIndexPath());

    // The same with the e-mail row and a choice row.
    typeInto({ 0, 0 }, "  someone@example.net\t", false);
    ASSERT_TRUE(tapRow({ 1, 1 }));
    EXPECT_EQ(form->email(), "someone@example.net");
    ASSERT_TRUE(driver.tapText("Sometimes"));
    ASSERT_TRUE(driver.tapText(localized("DoneButtonTitle")));
    driver.wait(1);
    // "Sometimes" is the second option, so index 1 is stored; the row below shows the word that
    // belongs to it.
    EXPECT_EQ(itemValue(0, 1), "1");
    EXPECT_EQ(form->email(), "someone@example.net");
    auto* choiceCell = rowCell({ 1, 1 });
    ASSERT_TRUE(choiceCell && choiceCell->detailTextLabel());
    EXPECT_EQ(choiceCell->detailTextLabel()->text(), "Sometimes");
}

TEST_F(ProgramFormTest, LibraryPhotosArePickedAndBadFilesKeepThePreviousOne)
{
    open();
    pickPhoto(*form->sideViewButton(), "1-side.jpg");
    // Kept as a shared pointer, so the comparisons below ask for the very same picture object and
    // not merely one that looks alike.
    auto side = form->sideViewImage();
    ASSERT_TRUE(side);
    EXPECT_EQ(side->size(), (UI::Size { 333, 500 }));
    EXPECT_EQ(form->sideViewButton()->imageForState(UI::Control::Normal), side);
    EXPECT_FALSE(form->imagePickerPopoverController());

    for (auto const* bad : { "3-cut.jpg", "4-text.jpg", "5-huge.png" }) {
        pickPhoto(*form->sideViewButton(), bad);
        auto* alert = driver.findOf<UI::AlertView>();
        ASSERT_TRUE(alert) << bad;
        EXPECT_TRUE(driver.answerAlert("OK")) << bad;
        EXPECT_EQ(form->sideViewImage(), side) << bad;
        ASSERT_TRUE(form->imagePickerPopoverController()) << bad;
        // A refused file leaves the popover open for another choice, while a good pick has closed
        // it. It has to be cancelled here, or the next round would find it still up.
        EXPECT_TRUE(form->imagePickerPopoverController()->isPopoverVisible()) << bad;
        ASSERT_TRUE(driver.tapText("Cancel"));
        EXPECT_FALSE(form->imagePickerPopoverController()) << bad;
    }
    // The picks all came from the side view's button, so the front photo must not have been
    // touched.
    EXPECT_FALSE(form->fullFaceImage());
}

TEST_F(ProgramFormTest, WithACameraAPhotoButtonOffersBothSources)
{
    // With this setting the form finds a camera, so a photo button asks for the source in an
    // action sheet. In the tests without it, the button opens the library popover straight away.
    Foundation::Settings::setOverride(UI::CameraDevice::TestPictureSetting, (library / "2-front.jpg").string());
    open();
    ASSERT_TRUE(driver.tap(form->fullFaceButton().get()));
    ASSERT_TRUE(driver.findOf<UI::ActionSheet>());
    ASSERT_TRUE(driver.answerActionSheet(englishText("TakePhotoButtonTitle")));
    driver.wait(1);
    auto* camera = dynamic_cast<UI::ImagePickerController*>(form->modalViewController());
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->sourceType(), UI::ImagePickerController::SourceType::Camera);
    ASSERT_TRUE(driver.tapText("Cancel"));
    driver.wait(1);
    EXPECT_FALSE(form->modalViewController());
    // Cancelling the camera closes it and sets no photo.
    EXPECT_FALSE(form->fullFaceImage());

    ASSERT_TRUE(driver.tap(form->fullFaceButton().get()));
    ASSERT_TRUE(driver.answerActionSheet(englishText("TakePhotoButtonTitle")));
    driver.wait(1);
    ASSERT_TRUE(driver.tapText("Take Photo"));
    ASSERT_TRUE(driver.tapText("Use Photo"));
    driver.wait(1);
    EXPECT_FALSE(form->modalViewController());
    ASSERT_TRUE(form->fullFaceImage());
    EXPECT_EQ(form->fullFaceImage()->size(), (UI::Size { 400, 300 }));

    // The library from the sheet opens in the popover.
    ASSERT_TRUE(driver.tap(form->sideViewButton().get()));
    ASSERT_TRUE(driver.answerActionSheet(englishText("ChoosePhotoButtonTitle")));
    driver.wait(1);
    ASSERT_TRUE(form->imagePickerPopoverController());
    // The tag on the picker's view says which of the two photos was asked for, so the picked
    // picture goes to the right button.
    EXPECT_EQ(form->imagePickerPopoverController()->contentViewController()->view()->tag(), int(ZelvoProgramForm::SideViewTag));

    // Closed by a touch outside, the popover is still held; the camera after it closes all the same.
    ASSERT_TRUE(driver.dismissPopover());
    EXPECT_TRUE(form->imagePickerPopoverController());
    ASSERT_TRUE(driver.tap(form->sideViewButton().get()));
    ASSERT_TRUE(driver.answerActionSheet(englishText("TakePhotoButtonTitle")));
    driver.wait(1);
    ASSERT_TRUE(driver.tapText("Take Photo"));
    ASSERT_TRUE(driver.tapText("Use Photo"));
    driver.wait(1);
    // The popover from the library is still held at this point; closing has to reach the camera
    // screen, which is the one showing.
    EXPECT_FALSE(form->modalViewController());
    EXPECT_TRUE(form->sideViewImage());
}

TEST_F(ProgramFormTest, ChecksBeforeSendingComeInOrder)
{
    open();
    struct Case {
        std::string email;
        bool side;
        bool front;
        char const* alert;
    };
    auto side = UI::Image::imageWithData(jpeg(40, 60, UI::Color::white(0.5)));
    // The first case lacks everything and gets the e-mail alert, so the address is checked before
    // the photos. In the last two the address is good and one photo is missing.
    for (auto const& c : std::vector<Case> {
             { "", false, false, "ProfileEnterEmailAlert" },
             { "anna@example", true, true, "ProfileCheckEmailAlert" },
             { "anna@example.photos", true, true, "ProfileCheckEmailAlert" },
             { "anna@example.org", false, true, "SelectSideViewErrorAlert" },
             { "anna@example.org", true, false, "SelectFullFaceErrorAlert" },
         }) {
        typeInto({ 0, 0 }, c.email);
        // Set directly, since picking through the library has a test of its own; null stands for
        // no photo chosen.
        form->setSideViewImage(c.side ? side : nullptr);
        form->setFullFaceImage(c.front ? side : nullptr);
        ASSERT_TRUE(tapSend());
        auto* alert = driver.findOf<UI::AlertView>();
        ASSERT_TRUE(alert) << c.alert;
        EXPECT_EQ(alert->title(), englishText(c.alert));
        EXPECT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    }
    // Cancelling the confirmation sends nothing.
    typeInto({ 0, 0 }, "anna@example.org");
    form->setSideViewImage(side);
    form->setFullFaceImage(side);
    ASSERT_TRUE(tapSend());
    ASSERT_TRUE(driver.answerAlert(englishText("CancelButtonTitle")));
    driver.wait(1);
    // No mailer was made, and the server saw no request from the refused cases either.
    EXPECT_FALSE(form->mailer());
    EXPECT_TRUE(server.requests().empty());
}

// Weights, heights and decimal answers are typed as the interface's language writes numbers; the
// mailed text keeps the point. A number that cannot be read is refused at Send with a word.
TEST_F(ProgramFormTest, NumbersAreReadInTheLanguageAndTheMailKeepsThePoint)
{
    // Set before the form is opened, so its fields show and read numbers the German way from the
    // start.
    Foundation::Strings::setPreferredLanguages({ "de" });
    auto profile = OptionsManager::manager().profile();
    // System 1 means kilograms and centimetres here, so the typed values are stored without
    // conversion.
    profile->setMeasurementSystem(1);
    ASSERT_TRUE(OptionsManager::manager().saveProfile());
    open();
    typeInto({ 0, 0 }, "anna@example.org");
    typeInto({ 0, 3 }, "62,5");
    // A point is typed on purpose: one separator of either kind is read as the decimal one, also
    // in German.
    typeInto({ 0, 4 }, "172.5");
    typeInto({ 2, 0 }, "1,5");
    EXPECT_NEAR(form->weight(), 62.5, 1e-4);
    EXPECT_NEAR(form->height(), 172.5, 1e-4);
    EXPECT_EQ(itemValue(1, 0), "1.5");
    // Shows the stored numbers afresh. Weight and height get two decimals and a comma, while the
    // answer, stored as "1.5", comes back as "1,5".
    form->reload();
    EXPECT_EQ(valueCell({ 0, 3 })->valueTextField().text(), "62,50");
    EXPECT_EQ(valueCell({ 0, 4 })->valueTextField().text(), "172,50");
    EXPECT_EQ(valueCell({ 2, 0 })->valueTextField().text(), "1,5");
    auto message = form->requestMessage();
    EXPECT_NE(message.find("Weight: 62.50\nHeight: 172.50\n"), std::string::npos) << message;
    EXPECT_NE(message.find("Waist\n 1.5\n"), std::string::npos) << message;

    auto side = UI::Image::imageWithData(jpeg(40, 60, UI::Color::white(0.5)));
    form->setSideViewImage(side);
    form->setFullFaceImage(side);
    // Keys that make no number there change nothing: a second separator, a fraction of a whole answer.
    struct Left {
        UI::IndexPath row;
        char const* keys;
        char const* left;
        char const* value;
    };
    // In "1.000,5" the point is taken as the decimal separator, so the later comma is dropped and
    // "1.0005" is left. "1,5,1" becomes "1,51" and is stored as "1.51". The whole-number row drops
    // the comma, so "2,5" reads 25.
    for (auto const& l : { Left { { 0, 3 }, "1.000,5", "1.0005", "" }, Left { { 2, 0 }, "1,5,1", "1,51", "1.51" }, Left { { 1, 2 }, "2,5", "25", "25" } }) {
        SCOPED_TRACE(l.keys);
        typeInto(l.row, l.keys, false);
        EXPECT_EQ(valueCell(l.row)->valueTextField().text(), l.left);
        driver.pressReturn();
        // Section 0 belongs to the profile and has no questionnaire item, so the weight is checked
        // after the loop instead.
        if (l.row.section > 0) {
            EXPECT_EQ(itemValue(l.row.section - 1, l.row.row), l.value);
        }
    }
    EXPECT_NEAR(form->weight(), 1.0005, 1e-4);
    // A text set there otherwise, that no key makes, is refused at Send with what is wrong with it.
    for (auto [row, text] : { std::pair { UI::IndexPath { 0, 3 }, "1.000,5" }, std::pair { UI::IndexPath { 2, 0 }, "1,5,1" } }) {
        SCOPED_TRACE(text);
        auto* cell = valueCell(row);
        ASSERT_TRUE(driver.tap(&cell->valueTextField()));
        // setText goes past the filter on the keys, which is the way to get a text with two
        // separators into the field.
        cell->valueTextField().setText(text);
        driver.pressReturn();
        // tapSend and not send, because the alert is a refusal and not the question before
        // sending.
        ASSERT_TRUE(tapSend());
        auto* alert = driver.findOf<UI::AlertView>();
        ASSERT_TRUE(alert);
        EXPECT_NE(alert->title().find(text), std::string::npos) << alert->title();
        EXPECT_NE(alert->title().find("mehr als ein Trennzeichen"), std::string::npos) << alert->title();
        EXPECT_NE(alert->title().find("62,5"), std::string::npos) << "an example as the language writes it";
        ASSERT_TRUE(driver.answerAlert(localized("OkButtonTitle")));
        EXPECT_EQ(valueCell(row)->valueTextField().text(), text) << "the text stays to be corrected";
        // A readable number goes in before the next case; otherwise Send would stop at this row
        // again.
        typeInto(row, "2");
    }
    // 6, 2, the Arabic decimal separator, 5 is 62.5 in German, never 625.
    typeInto({ 0, 3 }, "62\xD9\xAB" "5");
    EXPECT_NEAR(form->weight(), 62.5, 1e-4);
    // Out of range is refused with the range, not clamped.
    struct Refused {
        UI::IndexPath row;
        char const* typed;
        char const* part;
    };
    // The first value is just past its limit, 1000.5 against 1000. The expected parts have a
    // no-break space between number and unit, so a plain space would not match.
    for (auto const& r : { Refused { { 0, 3 }, "1000,5", "von 0\u00A0kg bis 1000\u00A0kg" }, Refused { { 0, 4 }, "9999999999999", "von 0\u00A0cm bis 500\u00A0cm" },
             Refused { { 0, 2 }, "200", "von 0\u00A0J. bis 150\u00A0J." }, Refused { { 1, 2 }, "10000", "von 0 bis 9999" } }) {
        SCOPED_TRACE(r.typed);
        typeInto(r.row, r.typed);
        ASSERT_TRUE(tapSend());
        auto* alert = driver.findOf<UI::AlertView>();
        ASSERT_TRUE(alert);
        EXPECT_NE(alert->title().find(r.part), std::string::npos) << alert->title();
        ASSERT_TRUE(driver.answerAlert(localized("OkButtonTitle")));
        EXPECT_EQ(valueCell(r.row)->valueTextField().text(), r.typed) << "the text stays to be corrected";
        // The field is emptied so that the next row is the one refused. An empty weight then
        // counts as 0, which is checked after the loop.
        typeInto(r.row, "");
    }
    EXPECT_NEAR(form->weight(), 0, 1e-4);
    EXPECT_TRUE(server.requests().empty());
    Foundation::Strings::setPreferredLanguages({});
}

TEST_F(ProgramFormTest, PersonalDataShowsTheProfileInItsUnits)
{
    struct Case {
        std::optional<std::string> age;
        int64_t group;
        int64_t system;
        double height;
        std::vector<std::string> values;
        std::vector<std::string> units;
    };
    // The values are in the order age, group, weight, height. In system 0 the 60 kg weight shows
    // as 60 x 2.2046 = 132.28 pounds, and 177.8 cm are 70 inches, written 5'10.
    for (auto const& c : std::vector<Case> {
             { "30", 1, 1, 170, { "30", localized("Female"), "60.00", "170.00" }, { localized("KgCutted"), localized("CmCutted") } },
             { "41", 3, 1, 160, { "41", "Female (Lactation)", "60.00", "160.00" }, { localized("KgCutted"), localized("CmCutted") } },
             // None given reads as an empty field, not "0" or "0'0".
             { std::nullopt, 0, 0, 0, { "", localized("Male"), "132.28", "" }, { localized("LbCutted"), localized("FtCutted") } },
             // The last case leaves group 2 for the list below.
             { std::nullopt, 2, 0, 177.8, { "", "Female (Pregnancy)", "132.28", "5'10" }, { localized("LbCutted"), localized("FtCutted") } },
         }) {
        auto profile = OptionsManager::manager().profile();
        profile->setAge(c.age);
        profile->setGroup(c.group);
        profile->setMeasurementSystem(c.system);
        profile->setHeight(c.height);
        ASSERT_TRUE(OptionsManager::manager().saveProfile());
        open();
        // Reads a row whichever way it shows its value: from the input field if it has one, else
        // from the label. A row with neither gives an empty text.
        auto text = [&](int row) {
            auto* cell = rowCell({ 0, row });
            if (auto* editable = dynamic_cast<HXEditableValueTableViewCell*>(cell))
                return editable->valueTextField().text();
            return cell && cell->detailTextLabel() ? cell->detailTextLabel()->text() : std::string();
        };
        // Asked in the order 2, 1, 3, 4 to match the table of cases, since the group's row stands
        // above the age.
        EXPECT_EQ((std::vector<std::string> { text(2), text(1), text(3), text(4) }), c.values);
        EXPECT_EQ(valueCell({ 0, 3 })->dimensionLabel().text(), c.units[0]);
        EXPECT_EQ(valueCell({ 0, 4 })->dimensionLabel().text(), c.units[1]);
    }
    // Feet and inches may be typed in imperial units and are kept in centimetres.
    typeInto({ 0, 4 }, "6'0");
    // 6 feet are 72 inches, and 72 x 2.54 is 182.88 centimetres.
    EXPECT_NEAR(form->height(), 182.88, 0.01);
    // Group 2 cannot be picked in the list, which then marks neither row; Done keeps it.
    ASSERT_TRUE(tapRow({ 0, 1 }));
    auto* list = dynamic_cast<SingleSelectController_iPad*>(formNavigation->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->list(), (std::vector<std::string> { localized("Male"), localized("Female") }));
    ASSERT_TRUE(driver.tapText(localized("DoneButtonTitle")));
    driver.wait(1);
    // Done with no row marked must not fall back to the first entry: that would turn group 2 into
    // 0, the group of "Male".
    EXPECT_EQ(form->group(), 2);
    ASSERT_TRUE(tapRow({ 0, 1 }));
    ASSERT_TRUE(driver.tapText(localized("Male")));
    ASSERT_TRUE(driver.tapText(localized("DoneButtonTitle")));
    driver.wait(1);
    EXPECT_EQ(form->group(), 0);
}

TEST_F(ProgramFormTest, PersonalDataRowsCarryTheirFieldNamesInEveryLanguage)
{
    for (char const* language : { "en", "ru", "de", "es", "it", "fr" }) {
        Foundation::Strings::setPreferredLanguages({ language });
        open();
        std::vector<std::string> labels;
        for (int row = 0; row < 5; ++row) {
            auto* cell = rowCell({ 0, row });
            // A row without a cell gets a marker of its own, so the lists keep their length and
            // the failure shows which label was missing.
            labels.push_back(cell ? cell->textLabel().text() : std::string("<none>"));
        }
        std::vector<std::string> names;
        for (char const* key : { "Email", "Gender", "Age", "Weight", "Height" })
            names.push_back(Foundation::Strings::localized(key, "Localizable", language));
        EXPECT_EQ(labels, names) << language;
    }
    Foundation::Strings::setPreferredLanguages({});
}

// The bundle's questions come in the interface language, and the mail carries the questions and
// answers as the user saw them, beside the lines whose words are fixed.
TEST_F(ProgramFormTest, QuestionsComeInTheInterfaceLanguageAndAreMailedAsShown)
{
    // Reads the questions straight from the bundle, past the form. A missing or wrongly built file
    // gives an empty list, which the size checks below then report.
    auto bundled = [](std::string const& language) {
        auto list = Foundation::Plist::readFile(Foundation::Paths::join(Foundation::Paths::bundle(), language + ".lproj/RequestProgram.plist"));
        return list && list->isArray() ? list->asArray() : Foundation::Array {};
    };
    auto english = bundled("en");
    ASSERT_FALSE(english.empty());
    for (char const* language : { "en", "ru", "de", "es", "it", "fr" }) {
        SCOPED_TRACE(language);
        Foundation::Strings::setPreferredLanguages({ language });
        auto questions = bundled(language);
        ASSERT_EQ(questions.size(), english.size());
        if (std::string(language) != "en") {
            // A language whose file was missing or still held the English questions would
            // otherwise pass the rest of the loop unnoticed.
            EXPECT_NE(questions[0]["title"].asString(), english[0]["title"].asString());
        }
        open(false);
        ASSERT_EQ(form->groupedDataArray().size(), questions.size());
        auto const& first = questions[0]["items"].at(0);
        auto* cell = rowCell({ 1, 0 });
        ASSERT_TRUE(cell);
        EXPECT_TRUE(driver.findByText(questions[0]["title"].asString()));
        EXPECT_EQ(cell->textLabel().text(), first["title"].asString());
        ASSERT_TRUE(cell->detailTextLabel());
        // The value in the bundle is the index of the option chosen beforehand, and the row must
        // show that option's word.
        EXPECT_EQ(cell->detailTextLabel()->text(), first["items"].at(size_t(first["value"].toInt())).asString());
        if (std::string(language) == "ru") {
            EXPECT_TRUE(driver.savePNG(screenshotPath("request-form-ru.png")));
            // A choice picked in the list is mailed in the words the list showed.
            ASSERT_TRUE(tapRow({ 1, 0 }));
            ASSERT_TRUE(driver.tapText(first["items"].at(1).asString()));
            ASSERT_TRUE(driver.tapText(localized("DoneButtonTitle")));
            driver.wait(1);
            auto message = form->requestMessage();
            // "Group" and "Female" belong to the fixed lines and stay English, while the question
            // and its answer are mailed in Russian.
            EXPECT_NE(message.find("\nGroup: Female\n"), std::string::npos) << message;
            EXPECT_NE(message.find(Dashes + "\n" + first["title"].asString() + "\n " + first["items"].at(1).asString() + "\n" + Dashes), std::string::npos)
                << message;
        }
    }
    Foundation::Strings::setPreferredLanguages({});
}

TEST_F(ProgramFormTest, PhotoFramesShowAFrontAndASideFigure)
{
    open();
    auto front = form->fullFaceButton()->backgroundImageForState(UI::Control::Normal);
    auto side = form->sideViewButton()->backgroundImageForState(UI::Control::Normal);
    ASSERT_TRUE(front && side);
    // The loop below uses one set of bounds to read both pictures, so they must have the same
    // size.
    ASSERT_EQ(front->pixelWidth(), side->pixelWidth());
    ASSERT_EQ(front->pixelHeight(), side->pixelHeight());
    auto differs = [](UI::Color a, UI::Color b) {
        // The differences of the three channels are added up: 0.2 in red and 0.2 in green make 0.4
        // and count, a change of 0.2 in one channel alone does not.
        return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue) > 0.3;
    };
    // Inside the frame's picture insets (top 8, left 9, bottom 22, right 11): a figure on the ground
    // colour, and the two figures are not the same.
    int figureFront = 0, figureSide = 0, apart = 0, area = 0;
    // A point close to the top left corner of the inset area, taken as the ground colour for both
    // pictures.
    auto ground = front->pixel(12, 12);
    for (int y = 8; y < front->pixelHeight() - 22; ++y) {
        for (int x = 9; x < front->pixelWidth() - 11; ++x) {
            ++area;
            // The comparison gives 0 or 1, so the sums are numbers of pixels.
            figureFront += differs(front->pixel(x, y), ground);
            figureSide += differs(side->pixel(x, y), ground);
            apart += differs(front->pixel(x, y), side->pixel(x, y));
        }
    }
    // The figure must cover more than a twentieth of the area, and the two pictures must differ in
    // more than a fortieth of it.
    EXPECT_GT(figureFront, area / 20);
    EXPECT_GT(figureSide, area / 20);
    EXPECT_GT(apart, area / 40);
}

TEST_F(ProgramFormTest, AnswerScreenShowsThePlaceholderAndRefusesBlankAnswers)
{
    open();
    struct Case {
        std::string earlier;
        std::string typed;
        bool tapFirst;
        std::optional<std::string> saved; // nothing: Save cancels; "alert": the blank-answer alert
    };
    // Saving untouched means cancelling; blanks and tabs alone are refused; line breaks alone are
    // accepted as an answer; an earlier answer is kept when nothing is typed.
    for (auto const& c : std::vector<Case> {
             { "", "", false, std::nullopt },
             { "", " \t ", true, std::string("alert") },
             { "", "\n\n", true, std::string("\n\n") },
             { "Hips", "", true, std::string("Hips") },
         }) {
        // Starts from the plain questionnaire again, since the case before may have stored an
        // answer.
        form->setGroupedDataArray(questionnaire());
        if (!c.earlier.empty()) {
            auto groups = questionnaire();
            groups[0].dictionary()["items"].array()[0].dictionary().set("value", c.earlier);
            form->setGroupedDataArray(groups);
        }
        form->reload();
        ASSERT_TRUE(tapRow({ 1, 0 }));
        auto* screen = dynamic_cast<TextViewController*>(formNavigation->topViewController());
        ASSERT_TRUE(screen);
        // With no earlier answer the question itself stands in the field as a grey placeholder.
        // The colour tells the two apart, and the placeholder must not be saved as the answer.
        EXPECT_EQ(screen->textView().text(), c.earlier.empty() ? std::string("Injuries") : c.earlier);
        EXPECT_EQ(screen->textView().textColor(), c.earlier.empty() ? UI::Color::white(0.5) : UI::Color::black());
        if (c.tapFirst) {
            ASSERT_TRUE(driver.tap(&screen->textView()));
            driver.type(c.typed);
        }
        ASSERT_TRUE(driver.tapText(localized("SaveButtonTitle")));
        // An optional that holds nothing is not equal to any string, so the cancelling case passes
        // this by without a check of its own.
        if (c.saved == std::string("alert")) {
            auto* alert = driver.findOf<UI::AlertView>();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->title(), englishText("TextViewControllerEnterAnswerAlert"));
            EXPECT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
            EXPECT_EQ(formNavigation->topViewController(), screen);
            // The refusal leaves the answer screen open, so it is closed by Cancel before the form
            // is looked at.
            ASSERT_TRUE(driver.tapText(localized("CancelButtonTitle")));
        }
        driver.wait(1);
        EXPECT_EQ(formNavigation->topViewController(), form.get());
        // The earlier answer is expected when Save cancelled or was refused; otherwise the text of
        // the case is.
        std::string expected = c.saved && *c.saved != "alert" ? *c.saved : c.earlier;
        EXPECT_EQ(itemValue(0, 0), expected);
    }
}

TEST_F(ProgramFormTest, KeyboardLeavesRoomUnderTheTable)
{
    for (auto orientation : { UI::InterfaceOrientation::LandscapeLeft, UI::InterfaceOrientation::Portrait }) {
        open(true, orientation);
        auto* cell = valueCell({ 0, 2 });
        ASSERT_TRUE(cell);
        ASSERT_TRUE(driver.tap(&cell->valueTextField()));
        driver.wait(1);
        // The table gets room at its foot for the part the keyboard covers: 50 in portrait and 200
        // in landscape.
        EXPECT_EQ(form->tableView()->contentInset().bottom, UI::isPortrait(orientation) ? 50 : 200);
        // Every row can still be brought above the keyboard.
        auto& table = *form->tableView();
        for (int section = 0; section < table.numberOfSections(); ++section) {
            for (int row = 0; row < table.numberOfRowsInSection(section); ++row)
                EXPECT_TRUE(TestSupport::scrollRowAboveKeyboard(table, { section, row })) << section << "," << row;
        }
        driver.pressReturn();
        driver.wait(1);
        // The room has to go again with the keyboard, or the table could be scrolled past its end.
        EXPECT_EQ(form->tableView()->contentInset().bottom, 0);
    }
}

// Tab goes from field to field of the form's table, rows out of sight included, each reached field
// brought wholly into sight with its text selected; Shift+Tab goes back.
TEST_F(ProgramFormTest, TabGoesThroughEveryFieldOfTheTableAndBringsItIntoSight)
{
    open();
    auto& table = *form->tableView();
    auto focusedRow = [&]() -> std::string {
        auto* view = UI::Application::shared().firstResponder();
        // Climbs from the focused field to the view that lies directly in the table, which is its
        // cell. If the focus is outside the table, the climb ends at null and the result is
        // "none".
        for (; view && view->superview() != &table; view = view->superview()) { }
        auto* cell = dynamic_cast<UI::TableViewCell*>(view);
        auto path = cell ? table.indexPathForCell(cell) : std::nullopt;
        return path ? path->toString() : "none";
    };
    auto wholeInSight = [&] {
        auto* field = UI::Application::shared().firstResponder();
        // The field's place is converted into the table's coordinates. The table's bounds move
        // with its scrolling, so the two can be compared without adding the offset.
        UI::Rect place = field->convertRect(field->bounds(), &table);
        UI::Rect shown = table.bounds();
        return place.minY() >= shown.minY() && place.maxY() <= shown.maxY();
    };
    auto* age = valueCell({ 0, 2 });
    ASSERT_TRUE(age);
    ASSERT_TRUE(driver.tap(&age->valueTextField()));
    std::vector<std::string> reached;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(driver.pressTab());
        reached.push_back(focusedRow());
        EXPECT_TRUE(wholeInSight()) << reached.back();
        auto* input = dynamic_cast<UI::TextField*>(UI::Application::shared().firstResponder());
        ASSERT_TRUE(input);
        // With the text selected, typing replaces the value that was there.
        EXPECT_EQ(input->selectedText(), input->text()) << reached.back();
    }
    // The profile's weight and height, then the questionnaire's number rows (its text answer and
    // choices open screens of their own).
    auto const expected = std::vector<std::string> { UI::IndexPath { 0, 3 }.toString(), UI::IndexPath { 0, 4 }.toString(),
        UI::IndexPath { 1, 2 }.toString(), UI::IndexPath { 2, 0 }.toString() };
    EXPECT_EQ(reached, expected);
    // The last Tab reached { 2, 0 }, so one step back is the third entry of the list and the next
    // is the second.
    ASSERT_TRUE(driver.pressTab(true));
    EXPECT_EQ(focusedRow(), expected[2]);
    EXPECT_TRUE(wholeInSight());
    ASSERT_TRUE(driver.pressTab(true));
    EXPECT_EQ(focusedRow(), expected[1]);
    EXPECT_TRUE(wholeInSight());
}

TEST_F(ProgramFormTest, MailedTextOfItemsAndAQuestionnaireWithoutItems)
{
    open(false);
    // The bundle's questionnaire: every group is a section after the personal data.
    auto bundled = form->groupedDataArray();
    ASSERT_FALSE(bundled.empty());
    EXPECT_EQ(form->tableView()->numberOfSections(), int(bundled.size()) + 1);

    // An entry that is not a dictionary is left out, so one group of the two remains. It has no
    // items and adds nothing to the mailed text, not even its title.
    form->setGroupedDataArray({ Foundation::Dictionary { { "title", "Empty" }, { "items", Foundation::Array {} } }, Foundation::Value("not a group") });
    EXPECT_EQ(form->groupedDataArray().size(), 1u);
    EXPECT_EQ(form->textForm(), "");
    std::string message = form->requestMessage();
    // 34 characters: the 32 hex digits of the MD5 and two line breaks. So the message ends with
    // the hash when there are no answers.
    EXPECT_EQ(message.substr(message.size() - 34), Foundation::Digest::md5Hex(Foundation::DeviceInfo::identifier()) + "\n\n");
    // A missing questionnaire leaves the personal data only.
    form->setGroupedDataArray({});
    form->reload();
    EXPECT_EQ(form->tableView()->numberOfSections(), 1);
}

// Writes pictures for a person to look at. The test itself checks that the screens can be drawn
// and saved, not how they look.
TEST_F(ProgramFormTest, TabletAndPhoneFormsDraw)
{
    open(true, UI::InterfaceOrientation::Portrait);
    pickPhoto(*form->sideViewButton(), "1-side.jpg");
    driver.wait(1);
    EXPECT_TRUE(driver.savePNG(screenshotPath("program-form-tablet.png")));
    // No camera is set up here, so the tap leads straight to the library popover that the next
    // picture shows.
    ASSERT_TRUE(driver.tap(form->fullFaceButton().get()));
    driver.wait(1);
    EXPECT_TRUE(driver.savePNG(screenshotPath("program-form-tablet-library.png")));
    ASSERT_TRUE(driver.tapText("Cancel"));
    ASSERT_TRUE(tapRow({ 1, 0 }));
    driver.wait(1);
    EXPECT_TRUE(driver.savePNG(screenshotPath("program-form-answer.png")));
    // A fresh form, because the one before still has the answer screen on top.
    open(true, UI::InterfaceOrientation::LandscapeLeft);
    EXPECT_TRUE(driver.savePNG(screenshotPath("program-form-tablet-landscape.png")));

    // The device-independent form in a phone-sized navigation controller.
    UI::Application::reset(UI::InterfaceOrientation::Portrait);
    auto phoneForm = std::make_shared<ZelvoProgramForm>();
    phoneForm->setGroupedDataArray(questionnaire());
    auto phone = std::make_shared<HXNavigationController>(phoneForm);
    auto holder = std::make_shared<UI::ViewController>();
    UI::Application::shared().setRootViewController(holder);
    phone->view()->setFrame({ 0, 0, 320, 480 });
    // The phone look gives its own background; a plain dark one stands in for it here.
    phone->view()->setBackgroundColor(UI::Color::rgb255(70, 25, 110));
    // The phone form is put in as a plain subview and not presented, since a presentation would
    // give it a size of its own.
    holder->view()->addSubview(phone->view());
    // As nothing presents the controller, the two appearance steps are called by hand, in the
    // order a presentation would cause them.
    phone->beginAppearanceTransition(true, false);
    phone->endAppearanceTransition();
    driver.wait(1);
    // Renders this view alone, so the picture is the 320 x 480 of the phone and not the whole
    // tablet window.
    auto image = Render::renderView(*phone->view());
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->writePNG(screenshotPath("program-form-phone.png")));
    // The personal data and the two groups of the questionnaire.
    EXPECT_EQ(phoneForm->tableView()->numberOfSections(), 3);
}

}
