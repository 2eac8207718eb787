#pragma once

#include <foundation/RunLoop.h>
#include <programs/ProgramsFixture.h>

#include <Asana.h>
#include <asanas/AsanaBaseController.h>
#include <asanas/AsanasServices.h>
#include <asanas/OwnAsanaViewController_iPad.h>
#include <foundation/Settings.h>
#include <media/MovieFrameMaker.h>
#include <media/MovieTrimController.h>
#include <managers/AsanaInfo.h>
#include <ui/AlertView.h>
#include <ui/CameraDevice.h>
#include <ui/MovieTrimming.h>
#include <ui/Painter.h>
#include <ui/PhotoLibrary.h>
#include <ui/TextField.h>
#include <ui/Window.h>

#include <filesystem>
#include <string>
#include <vector>
#include <support/EnglishText.h>

namespace AsanasTest {

using Foundation::FileSystem;

// The social services as these tests use them: every call is recorded in order, as "name: argument".
class RecordingAsanasServices : public AsanasServices {
public:
    void postToTimelineAsanaCreate(std::shared_ptr<Asana> const& asana) override
    {
        m_calls.push_back("postToTimelineAsanaCreate: " + (asana ? asana->identifier().value_or(std::string()) : std::string()));
    }

    std::vector<std::string> const& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

private:
    std::vector<std::string> m_calls;
};

// The programs' temporary home, user and services, a photo library folder of the test's own, the
// recording social services and helpers that make own asanas and open the screens.
class AsanasTestBase : public ProgramsTest::ProgramsTestBase {
protected:
    void SetUp() override
    {
        ProgramsTestBase::SetUp();
        social = std::make_shared<RecordingAsanasServices>();
        AsanasServices::install(social);
        library = std::filesystem::path(Foundation::Paths::home()) / "Pictures";
        std::filesystem::create_directories(library);
        Foundation::Settings::setOverride(UI::PhotoLibrary::PathSetting, library.string());
        placeCataloguePictures();
        // The picker's trim step and its library's film pictures, as the application installs them.
        Media::MovieTrimController::install();
        Media::MovieFrameMaker::install();
    }

    // The catalogue's pictures on disk, as after a full download, so showing an asana fetches none
    // (there is no content server here).
    void placeCataloguePictures()
    {
        auto tile = UI::Image::create(8, 8)->encoded("png", 0);
        for (auto const& asana : AsanasManager::manager().asanas()) {
            for (auto const& name : asana->imagesToDownload().value_or(std::vector<std::string>())) {
                auto path = asana->localPathForImageWithName(name);
                if (!path)
                    continue;
                FileSystem::createDirectories(Foundation::Paths::deletingLastComponent(*path));
                FileSystem::writeFileAtomically(*path, tile);
            }
        }
    }
    void TearDown() override
    {
        form.reset();
        formNavigation.reset();
        browser.reset();
        menu.reset();
        UI::Application::reset();
        UI::CameraDevice::install(nullptr);
        UI::MovieTrimming::install(nullptr);
        UI::MovieFrames::install(nullptr);
        Foundation::Settings::removeOverride(UI::PhotoLibrary::PathSetting);
        AsanasServices::install(nullptr);
        social.reset();
        ProgramsTestBase::TearDown();
    }

    static Foundation::Data jpeg(int width, int height, UI::Color color)
    {
        auto image = UI::Painter::renderImage({ double(width), double(height) }, 1,
            [&](UI::Painter& p) { p.fillRect({ 0, 0, double(width), double(height) }, color); });
        return image->encoded("jpeg", 90);
    }

    void writeLibraryFile(std::string const& name, Foundation::Data const& data)
    {
        ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically((library / name).string(), data));
    }

    std::shared_ptr<Asana> addOwnAsana(std::string const& sanskrit, std::string const& name, int64_t level, int64_t type,
        std::optional<Foundation::Data> voice = std::nullopt, std::optional<Foundation::Data> video = std::nullopt)
    {
        AsanaInfo info;
        info.sanskritName = sanskrit;
        info.name = name;
        info.levels = { level };
        info.positionTypes = { type };
        info.photo = photo(40, 60);
        info.voice = std::move(voice);
        info.video = std::move(video);
        auto asana = AsanasManager::manager().addOwnAsanaWithAsanaInfo(info);
        EXPECT_TRUE(asana);
        AsanasManager::manager().resetAsanas();
        return asana;
    }

    std::shared_ptr<Asana> ownAsanaNamed(std::string const& sanskrit)
    {
        for (auto const& asana : AsanasManager::manager().asanas()) {
            if (asana->isOwnAsana() && asana->sanskritName() == sanskrit)
                return asana;
        }
        return nullptr;
    }

    size_t ownAsanaCount()
    {
        size_t count = 0;
        for (auto const& asana : AsanasManager::manager().asanas())
            count += asana->isOwnAsana() ? 1 : 0;
        return count;
    }

    // The main menu's way: the browser pushed on a navigation controller.
    void openBrowser(UI::InterfaceOrientation orientation = UI::InterfaceOrientation::LandscapeLeft)
    {
        UI::Application::reset(orientation);
        browser = std::make_shared<AsanaBaseController>();
        navigation = std::make_shared<UI::NavigationController>(browser);
        UI::Application::shared().setRootViewController(navigation);
        driver.wait(1);
    }

    // The browser's way: the form inside a navigation controller presented as a form sheet.
    void openForm(bool editMode = false, std::shared_ptr<Asana> const& asana = nullptr)
    {
        if (!menu) {
            menu = std::make_shared<UI::ViewController>();
            UI::Application::shared().setRootViewController(menu);
        }
        // The form a test left open goes first, as its opener would close it.
        if (menu->presentedViewController()) {
            menu->dismissModalViewControllerAnimated(false);
            driver.wait(1);
        }
        form = OwnAsanaViewController_iPad::create(editMode, asana);
        form->setDelegate(&formDelegate);
        formNavigation = std::make_shared<UI::NavigationController>(form);
        formNavigation->setModalPresentationStyle(UI::ViewController::ModalPresentationStyle::FormSheet);
        menu->presentModalViewController(formNavigation, false);
        driver.wait(1);
    }

    // A name row's field, once the names table has made its rows.
    static UI::TextField& nameField(OwnAsanaViewController_iPad& shown, int row)
    {
        UI::Application::shared().window().layoutIfNeeded();
        auto* cell = shown.nameCell(row);
        EXPECT_TRUE(cell);
        return cell->valueTextField();
    }

    void typeName(int row, std::string const& text)
    {
        UI::Application::shared().window().layoutIfNeeded();
        auto* cell = form->nameCell(row);
        ASSERT_TRUE(cell);
        ASSERT_TRUE(driver.tap(&cell->valueTextField()));
        while (!cell->valueTextField().text().empty())
            driver.deleteBackward();
        driver.type(text);
        driver.pressReturn();
    }

    // The photo sheet's library entry, then the file's tile in the popover (and Choose in the
    // editing step that a picture opens, or in the trim step that a film opens, left whole).
    void pickLibraryFile(std::string const& name, bool video = false)
    {
        if (video)
            form->showSelectionVideoSourceTypeActionSheet();
        else
            ASSERT_TRUE(driver.tap(&form->addPhotoButton()));
        driver.wait(0.5);
        ASSERT_TRUE(driver.answerActionSheet(englishText("PhotoLibrary")));
        driver.wait(1);
        ASSERT_TRUE(form->imagePickerPopoverController());
        auto* picker = dynamic_cast<UI::ImagePickerController*>(form->imagePickerPopoverController()->contentViewController().get());
        // The popover lets the picker go once its pick is done.
        std::weak_ptr<UI::ViewController> pickerAlive = form->imagePickerPopoverController()->contentViewController();
        ASSERT_TRUE(picker);
        size_t index = 0;
        while (index < picker->libraryItems().size() && picker->libraryItems()[index].name != name)
            ++index;
        ASSERT_LT(index, picker->libraryItems().size()) << name;
        picker->pickLibraryItem(index);
        // The picture is decoded, and the film copied and checked, off the window's thread.
        ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return pickerAlive.expired() || (!picker->isPicking() && !picker->isCheckingFilm()); }, 30));
        driver.wait(1);
        // The form allows editing: a picture comes through the editing step, left as it is, and a
        // film through the trim step, left whole.
        if (picker->cropView()) {
            ASSERT_FALSE(video);
            picker->chooseEditedImage();
            driver.wait(1);
        }
        if (auto* step = dynamic_cast<Media::MovieTrimController*>(picker->trimScreen())) {
            ASSERT_TRUE(video);
            step->choose();
            driver.wait(1);
        }
    }

    // The visible alert's message (or title when it has none), or nothing.
    std::optional<std::string> alertText()
    {
        for (auto const& alert : UI::Application::shared().visibleAlerts())
            return alert->message().empty() ? alert->title() : alert->message();
        return std::nullopt;
    }

    // Records what the form asks of its opener.
    struct FormDelegate final : OwnAsanaViewController_iPadDelegate {
        void didDismissOwnAsanaViewController() override { ++dismissed; }
        void ownAsanaAddedOrUpdatedOrDeleted() override { ++changed; }
        int dismissed { 0 };
        int changed { 0 };
    };

    std::shared_ptr<RecordingAsanasServices> social;
    std::filesystem::path library;
    std::shared_ptr<AsanaBaseController> browser;
    std::shared_ptr<UI::ViewController> menu;
    std::shared_ptr<OwnAsanaViewController_iPad> form;
    std::shared_ptr<UI::NavigationController> formNavigation;
    FormDelegate formDelegate;
};

}
