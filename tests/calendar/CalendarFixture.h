#pragma once

#include <content/viewers/ViewersFixture.h>

#include <ProgramLog.h>
#include <ZelvoMediaPlayer.h>
#include <calendar/CalendarController.h>
#include <calendar/CalendarControllerDeelgate.h>
#include <calendar/CalendarServices.h>
#include <foundation/Calendar.h>
#include <foundation/Locale.h>
#include <screens/HXNavigationController.h>
#include <ui/PopoverController.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace CalendarTest {

// The screen under the calendar's popover: a plain dark screen that turns with the device.
class HostScreen final : public UI::ViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
};

// The calendar's owner as the main menu is: it closes the popover, and can let it go at once.
class Owner final : public CalendarControllerDeelgate {
public:
    void shouldDismissCalendarPopover() override
    {
        ++dismissals;
        if (popover)
            popover->dismissPopoverAnimated(false);
        if (releaseOnDismiss)
            popover.reset();
    }
    std::shared_ptr<UI::PopoverController> popover;
    bool releaseOnDismiss { false };
    int dismissals { 0 };
};

// The social services as these tests use them: every call is recorded in order.
class RecordingCalendarServices : public CalendarServices {
public:
    void streamPublishWithMessage(std::string const& message, std::string const& name, std::string const& description,
        CalendarControllerDeelgate* parentController, bool shouldCreatePopover) override
    {
        m_calls.push_back("ZelvoFacebook streamPublishWithMessage: " + message + " | " + name + " | " + description + " | parent "
            + (parentController ? "owner" : "none") + (shouldCreatePopover ? " | popover" : ""));
    }

    std::vector<std::string> const& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

private:
    std::vector<std::string> m_calls;
};

// A user with a real program store in a temporary home, the device in Santiago de Chile (where
// daylight saving starts at midnight), and a clock that stands still at a chosen moment.
class CalendarTestBase : public ViewersTest::ViewersTestBase {
protected:
    void SetUp() override
    {
        if (char const* tz = std::getenv("TZ"))
            savedTZ = tz;
        ::setenv("TZ", "America/Santiago", 1);
        ViewersTestBase::SetUp();
        services = std::make_shared<RecordingCalendarServices>();
        CalendarServices::install(services);
        setNow(local(2027, 1, 5, 12));
    }
    void TearDown() override
    {
        owner.popover.reset();
        navigation.reset();
        host.reset();
        UI::Application::reset();
        // The audio player plays through the media backend of the test that made it.
        ZelvoMediaPlayer::reset();
        CalendarServices::install(nullptr);
        services.reset();
        Foundation::Locale::setCurrent({});
        ViewersTestBase::TearDown();
        if (savedTZ)
            ::setenv("TZ", savedTZ->c_str(), 1);
        else
            ::unsetenv("TZ");
    }

    static Foundation::Date local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
    {
        return Foundation::Calendar().date(y, mo, d, h, mi, s);
    }
    static void setNow(Foundation::Date date) { Foundation::DateSource::setFixed(date); }

    // A practice log as the practice player writes it; a log may lack its date.
    std::shared_ptr<ProgramLog> addLog(std::string const& name, std::optional<Foundation::Date> date, int64_t duration = 600,
        std::string const& level = "Beginner")
    {
        auto* store = ProgramsManager::manager().dbManager();
        EXPECT_TRUE(store);
        if (!store)
            return nullptr;
        auto log = std::dynamic_pointer_cast<ProgramLog>(store->insertObjectWithName(ProgramLog::EntityName));
        log->setName(name);
        log->setLevelTitle(level);
        log->setDuration(duration);
        log->setDate(date);
        log->setIsFinished(true);
        EXPECT_TRUE(store->saveAll());
        return log;
    }

    size_t storedLogCount()
    {
        auto found = ProgramsManager::manager().dbManager()->objectsWithName(ProgramLog::EntityName);
        return found ? found->size() : 0;
    }

    // The calendar (320 x 420) in a navigation controller in a popover, as the main menu shows it.
    std::shared_ptr<CalendarController> showCalendar()
    {
        host = std::make_shared<HostScreen>();
        UI::Application::shared().setRootViewController(host);
        host->view()->setBackgroundColor(UI::Color::rgb255(60, 20, 90));
        auto calendar = std::make_shared<CalendarController>();
        calendar->setDelegate(&owner);
        calendar->setContentSizeForViewInPopover({ 320, 420 });
        navigation = std::make_shared<HXNavigationController>(calendar);
        navigation->setContentSizeForViewInPopover({ 320, 420 });
        owner.popover = std::make_shared<UI::PopoverController>(navigation);
        auto bounds = host->view()->bounds();
        owner.popover->presentPopoverFromRect({ 60, bounds.height() - 150, 90, 90 }, host->view().get(), UI::PopoverArrowDirectionDown, false);
        driver.wait(0.5);
        return calendar;
    }

    // The cell of the current month that shows the value.
    QZCalendarDayView* cell(CalendarController& calendar, std::string const& value, bool active = true)
    {
        for (auto const& day : calendar.calendarView()->currentMonthView()->dayViews()) {
            if (day->value() == value && day->active() == active)
                return day.get();
        }
        return nullptr;
    }

    // The month's marked cells, by value.
    std::vector<std::string> markedValues(CalendarController& calendar)
    {
        std::vector<std::string> values;
        for (auto const& day : calendar.calendarView()->currentMonthView()->dayViews()) {
            if (day->marked())
                values.push_back(day->value());
        }
        return values;
    }

    UI::ViewController* topScreen() const { return navigation ? navigation->topViewController() : nullptr; }

    // Goes to the next (1) or previous (-1) month by the arrows and lets the slide end.
    void turnMonth(CalendarController& calendar, int direction)
    {
        auto const& button = direction > 0 ? calendar.calendarView()->rightButton() : calendar.calendarView()->leftButton();
        EXPECT_TRUE(driver.tap(button.get()));
        driver.wait(QZCalendarView::SlideDelay + QZCalendarView::SlideDuration + 0.1);
    }

    void saveScreenshot(std::string const& name) { EXPECT_TRUE(driver.savePNG(screenshotPath(name))); }

    std::optional<std::string> savedTZ;
    std::shared_ptr<RecordingCalendarServices> services;
    std::shared_ptr<HostScreen> host;
    std::shared_ptr<HXNavigationController> navigation;
    Owner owner;
};

}
