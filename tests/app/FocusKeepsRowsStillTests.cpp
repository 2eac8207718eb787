// Every screen with fields, as the application shows it with the desktop's keyboard (which covers
// nothing): a field in full sight that takes the focus moves nothing under the pointer, neither its
// own list nor any other scrolled content, in both orientations; and the next click lands on the
// field it was meant for.

#include <ApplicationServices.h>

#include <AsanasManager.h>
#include <MainController.h>
#include <OptionsManager.h>
#include <ProgramsManager.h>
#include <ZelvoAppDelegate.h>

#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/UserDefaults.h>
#include <ui/Application.h>
#include <ui/LayoutCheck.h>
#include <ui/ScrollView.h>
#include <ui/TestDriver.h>
#include <ui/TextField.h>
#include <ui/TextView.h>
#include <ui/Window.h>

#include <support/FreshHome.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

class FocusKeepsRowsStillTest : public ::testing::Test {
public:
    void TearDown() override { quit(); }

    // A fresh home and a fresh start of the application, typed on with the desktop's keyboard; with a
    // user who has been here before unless the start is to register one.
    void launch(UI::InterfaceOrientation orientation, bool withUser)
    {
        quit();
        home = TestSupport::makeFreshHome("zelvo-focus");
        // A content folder that holds nothing: whatever a screen fetches is missing, the same in every run.
        Foundation::Settings::setOverride("ContentServerBaseURL", "file://" + (home / "no-content").string());
        for (auto const& folder : { Foundation::Paths::documents(), Foundation::Paths::library(), Foundation::Paths::caches() })
            Foundation::FileSystem::createDirectories(folder);
        installApplicationServices();
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
        UI::Application::reset(orientation);
        UI::Application::shared().setPhysicalKeyboard(true);
        if (withUser) {
            auto uuid = Foundation::Digest::uuidString();
            ASSERT_TRUE(OptionsManager::manager().createProfileWithUserUUID(uuid, "Focus user", "", "", 1, "", 0, 0, 1));
            OptionsManager::update();
            Foundation::UserDefaults::standard().set("NSUserDefaultsLastUserKey", Foundation::Value(uuid));
        }
        delegate = std::make_unique<ZelvoAppDelegate>();
        UI::Application::shared().setDelegate(delegate.get());
        UI::Application::shared().finishLaunching();
        driver.wait(2);
    }

    void quit()
    {
        if (!delegate && home.empty())
            return;
        UI::Application::shared().setRootViewController(nullptr);
        delegate.reset();
        UI::Application::reset();
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
        ProgramsManager::update();
        AsanasManager::update();
        OptionsManager::update();
        ShellServices::install(nullptr);
        Foundation::UserDefaults::resetStandard();
        Foundation::Settings::removeOverride("ContentServerBaseURL");
        Foundation::Paths::setHome({});
        Foundation::Paths::setBundle({});
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
        home.clear();
    }

    // Taps what shows the text (or has the tag) once a click reaches it, as a person does, and lets
    // the screen settle. Screens that load on workers show in real time, so the wait is in real time
    // too, the clock running meanwhile.
    bool reachable(UI::View* view)
    {
        if (!view)
            return false;
        window().layoutIfNeeded();
        UI::Rect seen = UI::LayoutCheck::visibleRect(*view, window());
        UI::View* hit = seen.isEmpty() ? nullptr : window().hitTest(seen.center());
        return hit && (hit == view || hit->isDescendantOf(view) || view->isDescendantOf(hit));
    }
    bool patiently(std::function<bool()> const& condition)
    {
        auto start = std::chrono::steady_clock::now();
        while (!condition()) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30))
                return false;
            Foundation::RunLoop::main().runOnce(0.02);
            driver.wait(0.05);
        }
        return true;
    }
    void tap(std::string const& text)
    {
        ASSERT_TRUE(patiently([&] {
            auto shown = driver.findAllByText(text);
            return std::any_of(shown.begin(), shown.end(), [&](UI::View* view) { return reachable(view); });
        })) << text;
        ASSERT_TRUE(driver.tapText(text)) << text;
        driver.wait(2);
    }
    void tapTag(int tag)
    {
        ASSERT_TRUE(patiently([&] { return reachable(driver.findByTag(tag)); })) << tag;
        ASSERT_TRUE(driver.tapTag(tag)) << tag;
        driver.wait(2);
    }

    static UI::Window& window() { return UI::Application::shared().window(); }

    // The fields a click reaches, shown whole: each with its name and the middle of where it shows.
    // Held weakly, since a table may recycle its rows.
    struct Field {
        std::weak_ptr<UI::View> view;
        std::string name;
        UI::Point seenAt;
    };
    std::vector<Field> fieldsInFullSight()
    {
        window().layoutIfNeeded();
        std::vector<UI::View*> candidates = driver.findAllByClass("TextField");
        for (auto* view : driver.findAllByClass("TextView")) {
            if (static_cast<UI::TextView*>(view)->isEditable())
                candidates.push_back(view);
        }
        std::vector<Field> found;
        for (auto* field : candidates) {
            UI::Rect whole = field->convertRect(field->bounds(), &window());
            UI::Rect seen = UI::LayoutCheck::visibleRect(*field, window());
            if (whole.isEmpty() || !(seen == whole))
                continue;
            UI::View* hit = window().hitTest(whole.center());
            if (hit && (hit == field || hit->isDescendantOf(field)))
                found.push_back({ field->weak_from_this(), UI::LayoutCheck::name(*field), whole.center() });
        }
        return found;
    }

    // Where everything scrolled stands, and where the field lies in the window (its top and bottom).
    struct Places {
        std::vector<std::pair<UI::View*, UI::Point>> offsets;
        UI::Rect field;
        bool operator==(Places const&) const = default;
    };
    Places places(UI::View& field)
    {
        window().layoutIfNeeded();
        Places now;
        std::function<void(UI::View&)> walk = [&](UI::View& view) {
            if (auto* scroll = dynamic_cast<UI::ScrollView*>(&view); scroll && UI::TestDriver::isShown(view))
                now.offsets.emplace_back(scroll, scroll->contentOffset());
            for (auto const& sub : view.subviews())
                walk(*sub);
        };
        walk(window());
        // A value field may widen while it is edited; it must not move up or down.
        UI::Rect inWindow = field.convertRect(field.bounds(), &window());
        now.field = { 0, inWindow.y(), 0, inWindow.height() };
        return now;
    }
    static std::string describe(Places const& places)
    {
        std::string text = "field from y " + std::to_string(places.field.y()) + " to " + std::to_string(places.field.maxY());
        for (auto const& [view, offset] : places.offsets)
            text += "; " + UI::LayoutCheck::name(*view) + " at " + UI::toString(offset);
        return text;
    }

    // Each field in full sight takes the focus from a screen with no keyboard up, as the first click
    // into a form does: nothing moves. Then the form is filled in one go, each click where its field
    // was seen: every click lands on its own field.
    void expectEveryFieldStill(std::string const& screen, size_t atLeast)
    {
        auto fields = fieldsInFullSight();
        EXPECT_GE(fields.size(), atLeast) << screen << ": fewer fields in sight than the screen shows";
        auto& app = UI::Application::shared();
        for (auto const& field : fields) {
            SCOPED_TRACE(screen + ": " + field.name);
            app.makeFirstResponder(nullptr);
            driver.wait(1);
            auto view = field.view.lock();
            ASSERT_TRUE(view) << "the field went away";
            auto before = places(*view);
            ASSERT_TRUE(driver.tap(view.get()));
            // Past the keyboard's notifications and any animated scroll.
            driver.wait(1);
            EXPECT_TRUE(view->isFirstResponder());
            EXPECT_EQ(describe(places(*view)), describe(before));
        }
        app.makeFirstResponder(nullptr);
        driver.wait(1);
        for (auto const& field : fields) {
            driver.tapPoint(field.seenAt);
            driver.wait(1);
            auto view = field.view.lock();
            EXPECT_TRUE(view && app.firstResponder() == view.get()) << screen << ": the click meant for " << field.name << " landed elsewhere";
        }
        app.makeFirstResponder(nullptr);
        driver.wait(1);
    }

    std::filesystem::path home;
    std::unique_ptr<ZelvoAppDelegate> delegate;
    UI::TestDriver driver;
};

TEST_F(FocusKeepsRowsStillTest, AFieldInSightTakesTheFocusWhereItIs)
{
    struct Screen {
        char const* name;
        bool withUser;
        // How a person gets there from the start.
        std::function<void(FocusKeepsRowsStillTest&)> open;
        size_t fields;
    };
    std::vector<Screen> const screens {
        { "registration", false, [](auto& t) { t.tap("Add a new profile"); }, 1 },
        { "profile editor", true,
            [](auto& t) {
                t.tapTag(MainController::MyProgramsButtonTag + 4);
                t.tap("Profile");
            },
            7 },
        { "request form", true,
            [](auto& t) {
                t.tapTag(MainController::MyProgramsButtonTag + 4);
                t.tap("Request a program");
            },
            1 },
        { "help desk registration", true,
            [](auto& t) {
                t.tapTag(MainController::MyProgramsButtonTag + 4);
                t.tap("Live support");
            },
            1 },
        { "help desk question", true,
            [](auto& t) {
                t.tapTag(MainController::MyProgramsButtonTag + 4);
                t.tap("Live support");
                ASSERT_TRUE(t.driver.type("focus@example.org"));
                t.tap("Register");
            },
            2 },
        { "relax options", true,
            [](auto& t) {
                t.tapTag(MainController::MyProgramsButtonTag + 3);
                t.tap("Relax pose");
            },
            1 },
        { "own-asana form", true,
            [](auto& t) {
                t.tapTag(MainController::MyProgramsButtonTag + 1);
                // The base shows its first pose, whose pictures the empty content folder does not
                // hold: that is reported once the fetch has failed, and answered.
                ASSERT_TRUE(t.patiently([&] { return !UI::Application::shared().visibleAlerts().empty(); }));
                ASSERT_TRUE(t.driver.answerAlert("OK"));
                t.tap("Add own asana");
            },
            3 },
        { "program composer", true,
            [](auto& t) {
                t.tapTag(MainController::MyProgramsButtonTag);
                t.tap("Fast mode");
                for (char const* pose : { "Tadasana", "Vrksasana", "Utkatasana", "Tadasana", "Vrksasana", "Utkatasana", "Tadasana" })
                    t.tap(pose);
            },
            4 },
    };
    for (auto orientation : { UI::InterfaceOrientation::LandscapeLeft, UI::InterfaceOrientation::Portrait }) {
        for (auto const& screen : screens) {
            std::string name = std::string(screen.name) + (UI::isPortrait(orientation) ? ", portrait" : ", landscape");
            SCOPED_TRACE(name);
            launch(orientation, screen.withUser);
            screen.open(*this);
            if (HasFatalFailure())
                return;
            expectEveryFieldStill(name, screen.fields);
        }
    }
}

}
