/*
 * Shows a month calendar that marks the days with recorded practices, and below it a quote, the
 * total practice time and a share button. The constructor builds most of the views, loadView
 * places them, and viewDidLoad and viewWillAppear fill them. When the calendar asks for a month's
 * marks, the practices behind them are kept by day in m_logsDictionary; a later tap on a day reads
 * them there and pushes them as a list. Sharing takes its text from the quote views, and closing
 * goes through the delegate or, without one, through a modal dismissal.
 */
#include "CalendarController.h"

#include "CalendarServices.h"
#include "DayStatisticController.h"

#include <OptionsManager.h>
#include <ProgramLog.h>
#include <ProgramsManager.h>
#include <ZelvoMediaPlayer.h>
#include <foundation/Calendar.h>
#include <foundation/Formatter.h>
#include <foundation/Locale.h>
#include <foundation/Strings.h>
#include <helpers/QZCategory.h>
#include <ui/AlertView.h>
#include <ui/Font.h>
#include <ui/Image.h>
#include <ui/NavigationController.h>

#include <algorithm>
#include <cstdlib>

namespace {

std::string localized(char const* key)
{
    return Foundation::Strings::localized(key, "Localizable");
}

// The day numbers of a cell value: "17" or, for a folded cell, "1/8".
std::vector<int> dayNumbers(std::string const& value)
{
    std::vector<int> numbers;
    size_t start = 0;
    // The bound includes value.size(), so text ending in a slash gives one last empty part and an
    // empty value gives one too; atoi turns either into 0, which the range check drops. "1/8"
    // gives 1 from the first pass and 8 from the second, while text without a usable number gives
    // an empty list, which callers must expect.
    while (start <= value.size()) {
        size_t slash = value.find('/', start);
        auto part = value.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        int number = std::atoi(part.c_str());
        if (number >= 1 && number <= 31)
            numbers.push_back(number);
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return numbers;
}

// The title of a day's practices as the language writes a day of a month ("March 17", "17. März",
// "17 марта", "17 de marzo"); a folded cell's two days stand where the day stands ("March 1/8",
// "1./8. März").
std::string dayTitle(Foundation::Date month, std::string const& value, std::vector<int> const& numbers)
{
    // The numbers must not be empty, since front() is read at the end; calendarViewDateWasSelected
    // returns before this when there are none.
    auto locale = Foundation::Locale::interface();
    auto pattern = Foundation::Calendar::bestPattern("MMMMd", locale);
    // The day field is the run of "d" outside the pattern's quoted literals.
    size_t start = std::string::npos;
    size_t end = 0;
    bool quoted = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A doubled quote, which stands for an apostrophe, flips the flag twice and so leaves it
        // as it was. Without the flag, the "d" of a literal such as 'de' could be taken for the
        // day field.
        if (pattern[i] == '\'') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && pattern[i] == 'd') {
            start = i;
            end = i;
            while (end < pattern.size() && pattern[end] == 'd')
                ++end;
            break;
        }
    }
    // With no day or month field to work on, the title falls back to the capitalized month name
    // followed by the cell value.
    if (start == std::string::npos || pattern.find('M') == std::string::npos)
        return Foundation::Formatter::format("%@ %@", Foundation::Strings::capitalized(QZCategory::monthString(month)), value);
    std::string days = value;
    // Where the language writes a day with a point ("17."), each of two days gets it.
    if (numbers.size() > 1 && end < pattern.size() && pattern[end] == '.') {
        days.clear();
        for (int number : numbers)
            days += (days.empty() ? "" : "/") + std::to_string(number) + ".";
        // The point is now part of the text, so the pattern's own is replaced as well. With "d.
        // MMMM" and the days 1 and 8, the pattern becomes "'1./8.' MMMM"; if its point stayed, the
        // title would read "1./8.. März". A single day keeps the pattern's point: "'17'. MMMM".
        ++end;
    }
    // Quoted, the days pass through the formatter as plain text, and an apostrophe within them has
    // to be doubled.
    std::string literal = "'";
    for (char c : days)
        literal += c == '\'' ? std::string("''") : std::string(1, c);
    literal += "'";
    pattern.replace(start, end - start, literal);
    // The day is already fixed text in the pattern, so the first day's date serves to supply the
    // month.
    return Foundation::Calendar().format(QZCategory::dateWithDay(month, numbers.front()), pattern, locale);
}

}

CalendarController::CalendarController()
{
    setTitle(localized("CalendarTitle"));
    setPortraitBackgroundImageName("calendar_background.jpg");
    setLandscapeBackgroundImageName("calendar_background.jpg");

    // The calendar view gets this controller before any other view exists, so its callbacks must
    // cope with members that are still null, as layoutInfoContainer does.
    m_calendarView = std::make_shared<QZCalendarView>(UI::Rect {}, this);
    m_calendarView->setDelegate(this);

    m_quoteTextView = std::make_shared<UI::TextView>();
    m_quoteTextView->setBackgroundColor(UI::Color::clear());
    m_quoteTextView->setFont(UI::Font::boldSystemFont(12));
    m_quoteTextView->setTextColor(UI::Color::white());
    // Read-only, because shareQuoteViaFacebook posts whatever text this view holds.
    m_quoteTextView->setEditable(false);
    m_quoteTextView->setScrollEnabled(false);
    m_quoteTextView->setAutoresizingMask(UI::View::FlexibleTopMargin);

    m_quoteAuthorLabel = std::make_shared<UI::Label>();
    m_quoteAuthorLabel->setBackgroundColor(UI::Color::clear());
    m_quoteAuthorLabel->setFont(UI::Font::italicSystemFont(14));
    m_quoteAuthorLabel->setTextColor(UI::Color::rgb255(255, 31, 136));
    m_quoteAuthorLabel->setAutoresizingMask(UI::View::FlexibleTopMargin);

    auto shareImage = UI::Image::imageNamed("calendar_share_button.png");
    m_shareButton = std::make_shared<UI::Button>(UI::Button::Type::Custom);
    m_shareButton->setImage(shareImage);
    m_shareButton->setAccessibilityLabel(Foundation::Strings::localized("ShareButtonTitle"));
    // loadView takes the button's size from this frame when it puts the button in the corner, so
    // the size has to be set here.
    if (shareImage)
        m_shareButton->setFrame({ 0, 0, shareImage->size().width, shareImage->size().height });
    m_shareButton->setAutoresizingMask(UI::View::FlexibleLeftMargin | UI::View::FlexibleTopMargin);

    m_overallDurationStripeImageView = std::make_shared<UI::ImageView>(UI::Image::imageNamed("calendar_stripe_background.png"));

    m_overallDurationDescriptionLabel = std::make_shared<UI::Label>();
    m_overallDurationDescriptionLabel->setBackgroundColor(UI::Color::clear());
    m_overallDurationDescriptionLabel->setFont(UI::Font::systemFont(14));
    m_overallDurationDescriptionLabel->setTextColor(UI::Color::white());
    m_overallDurationDescriptionLabel->setShadow(UI::Color::rgb255(130, 130, 130), { 0, -1 });
    m_overallDurationDescriptionLabel->setText(localized("CalendarOverallDurationDescription"));
    m_overallDurationDescriptionLabel->setTextAlignment(UI::TextAlignment::Center);

    m_overallDurationLabel = std::make_shared<UI::Label>();
    m_overallDurationLabel->setBackgroundColor(UI::Color::clear());
    m_overallDurationLabel->setFont(UI::Font::boldSystemFont(14));
    m_overallDurationLabel->setTextColor(UI::Color::rgb255(255, 162, 0));
    m_overallDurationLabel->setShadow(UI::Color::rgb255(107, 68, 0), { 0, -1 });
    m_overallDurationLabel->setTextAlignment(UI::TextAlignment::Right);
    // "123 h 45 min" is wider than the 80 points the total has.
    m_overallDurationLabel->setAdjustsFontSizeToFitWidth(true);
    m_overallDurationLabel->setMinimumFontSize(9);
}

void CalendarController::loadView()
{
    BaseController::loadView();
    auto const& root = view();
    auto f = m_calendarView->frame();
    // Only the width is fixed; the height stays the view's own, and the information area is laid
    // out from it.
    m_calendarView->setFrame({ 0, 0, QZCalendarView::Width, f.height() });
    root->addSubview(m_calendarView);

    m_infoContainerView = std::make_shared<UI::View>();
    m_infoContainerView->setBackgroundColor(UI::Color::clear());
    m_infoContainerView->setOpaque(false);
    // The quote hangs from the bottom edge, so in an area lower than 124 points its top lies above
    // the area (at -24 when the height is 100) and is cut off there instead of covering the
    // calendar.
    m_infoContainerView->setClipsToBounds(true);
    m_infoContainerView->setAutoresizingMask(UI::View::FlexibleSize);
    root->addSubview(m_infoContainerView);
    // Must come before the bounds are read below, because the quote, author and share button are
    // placed from the area's size.
    layoutInfoContainer();

    auto size = m_infoContainerView->bounds().size;
    double h = size.height;
    double w = size.width;
    m_quoteTextView->setFrame({ 10, h - 124, 300, 100 });
    m_infoContainerView->addSubview(m_quoteTextView);
    m_quoteAuthorLabel->setFrame({ 18, h - 29, 280, 20 });
    m_infoContainerView->addSubview(m_quoteAuthorLabel);
    auto share = m_shareButton->frame().size;
    m_shareButton->setFrame({ w - 4 - share.width, h - 6 - share.height, share.width, share.height });
    m_infoContainerView->addSubview(m_shareButton);
    // The controller owns the button and the button keeps the handler, so a strong pointer here
    // would form a cycle and the screen would never be released. Once the controller is gone, a
    // tap does nothing.
    std::weak_ptr<UI::ViewController> weakSelf = weak_from_this();
    m_shareButton->addTarget(UI::Control::TouchUpInside, [weakSelf](UI::Control&) {
        if (auto self = std::dynamic_pointer_cast<CalendarController>(weakSelf.lock()))
            self->shareButtonTapped();
    });
    m_overallDurationStripeImageView->setFrame({ 0, 4, 320, 22 });
    m_infoContainerView->addSubview(m_overallDurationStripeImageView);
    m_overallDurationDescriptionLabel->setFrame({ 5, 4, 225, 22 });
    m_infoContainerView->addSubview(m_overallDurationDescriptionLabel);
    m_overallDurationLabel->setFrame({ 235, 4, 80, 22 });
    m_infoContainerView->addSubview(m_overallDurationLabel);
}

void CalendarController::layoutInfoContainer()
{
    // The container is null until loadView makes it, and the calendar view may report a height
    // change before that.
    if (!m_infoContainerView || !isViewLoaded())
        return;
    auto bounds = view()->bounds();
    // The area starts 4 points above the calendar's lower edge, so the two overlap. With that edge
    // at 300 in a view 460 high, it starts at 296 and is 164 high; a calendar reaching below the
    // view gives a height of 0, not a negative one.
    double top = m_calendarView->frame().maxY() - 4;
    m_infoContainerView->setFrame({ 0, top, bounds.width(), std::max(0.0, bounds.height() - top) });
}

void CalendarController::viewDidLoad()
{
    BaseController::viewDidLoad();
    showQuote(Foundation::Date::now());
    m_overallDurationLabel->setText(getOverallDurationText());
    // Practices the store had refused may be recorded while the calendar shows (the application
    // comes back to the front once the disk has room again).
    m_pendingRecorded = Foundation::NotificationCenter::defaultCenter().addObserver(PendingPracticeLogsRecordedNotification,
        [this](Foundation::Notification const&) { reloadPractices(); });
}

void CalendarController::viewWillAppear(bool animated)
{
    BaseController::viewWillAppear(animated);
    // Practices the store refused are recorded as soon as it takes them, at the latest here, so that
    // the calendar shows them.
    ProgramsManager::manager().recordPendingPracticeLogs();
    // The day list may have deleted practices.
    reloadPractices();
}

void CalendarController::reloadPractices()
{
    // The total depends on the stored practices just as the marks do, so both are refreshed
    // together.
    m_calendarView->reloadMarks();
    m_overallDurationLabel->setText(getOverallDurationText());
}

void CalendarController::viewDidAppear(bool animated)
{
    BaseController::viewDidAppear(animated);
    auto& options = OptionsManager::manager();
    // The flag is set once the greeting has been shown, so later appearances return here for as
    // long as the option stays set.
    if (options.calendarAlreadyOpened())
        return;
    auto alert = std::make_shared<UI::AlertView>("", localized("CalendarGreetingMessage"), nullptr, localized("OkButtonTitle"));
    alert->show();
    options.setCalendarAlreadyOpened(true);
}

std::string CalendarController::getOverallDurationText()
{
    int64_t seconds = ProgramsManager::manager().overallProgramLogsDuration();
    int64_t hours = seconds / 3600;
    // Whole minutes left after the hours, with odd seconds dropped: 5025 seconds are 1 hour and 83
    // - 60 = 23 minutes. Hours are not folded into days, so they can grow to three digits and
    // more.
    int64_t minutes = seconds / 60 - 60 * hours;
    return Foundation::Formatter::format("%d %@ %d %@", hours, localized("HoursCutted"), minutes, localized("MinutesCutted"));
}

void CalendarController::showQuote(Foundation::Date date)
{
    // A date without a quote clears both views, so the quote of the day shown before does not
    // stay.
    auto quote = OptionsManager::manager().quoteWithDate(date);
    m_quoteAuthorLabel->setText(quote ? quote->author() : std::string());
    m_quoteTextView->setText(quote ? quote->text() : std::string());
}

// Each day of the month with its logs, as the program manager gives a day's logs (store order). The
// month's logs are fetched at once and shared out by the days' bounds, which are built from the
// calendar fields, so a day that daylight saving shortens or lengthens keeps its own logs.
std::vector<int> CalendarController::calendarViewMarksForDaysInMonth(QZCalendarView&, Foundation::Date month)
{
    Foundation::Calendar calendar;
    auto fields = calendar.components(month);
    int days = QZCategory::daysInMonth(month);
    std::vector<Foundation::Date> starts;
    // One start more than there are days: the last, day 32 of a month of 31, relies on the
    // calendar rolling over to the first of the next month, and closes the last day.
    for (int day = 1; day <= days + 1; ++day)
        starts.push_back(calendar.date(fields.year, fields.month, day));
    std::vector<std::vector<std::shared_ptr<ProgramLog>>> logsByDay(static_cast<size_t>(days));
    for (auto& log : ProgramsManager::manager().programLogsFromDate(starts.front(), starts.back())) {
        auto date = log->date();
        // A log without a date belongs to no day and is left out.
        if (!date)
            continue;
        // Finds the first start later than the log, so the log's day is the one before it. A log
        // at 08:00 on the 17th, or exactly at that day's start, finds the start of the 18th at
        // index 17 and goes to slot 16. The first start means the log is earlier than the month,
        // and the end means it is not before the next month; both are skipped.
        auto after = std::upper_bound(starts.begin(), starts.end(), *date);
        if (after == starts.begin() || after == starts.end())
            continue;
        logsByDay[size_t(after - starts.begin() - 1)].push_back(std::move(log));
    }
    std::vector<int> marks;
    for (int day = 1; day <= days; ++day) {
        auto const& date = starts[size_t(day - 1)];
        auto& logs = logsByDay[size_t(day - 1)];
        if (logs.empty()) {
            // Removes what an earlier call stored, or a day whose practices were deleted would
            // still open its old list.
            m_logsDictionary.erase(date);
            continue;
        }
        // Marks count from 0, so the 17th is reported as 16.
        marks.push_back(day - 1);
        // The key is the day's start from the calendar fields; calendarViewDateWasSelected looks
        // it up with QZCategory::dateWithDay, so both must give the same date for a day.
        m_logsDictionary[date] = std::move(logs);
    }
    return marks;
}

void CalendarController::calendarViewDateWasSelected(QZCalendarView&, std::string const& value, Foundation::Date month)
{
    auto numbers = dayNumbers(value);
    if (numbers.empty())
        return;
    std::vector<std::shared_ptr<ProgramLog>> logs;
    // A folded cell such as "1/8" gathers the practices of both days. The pointers are copied, so
    // the dictionary keeps its lists for the next tap.
    for (int number : numbers) {
        auto entry = m_logsDictionary.find(QZCategory::dateWithDay(month, number));
        if (entry != m_logsDictionary.end())
            logs.insert(logs.end(), entry->second.begin(), entry->second.end());
    }
    // Comes before the check for practices, so a day without any still shows its quote. For a
    // folded cell it is the first day's.
    showQuote(QZCategory::dateWithDay(month, numbers.front()));
    if (logs.empty())
        return;
    // A finger that goes on over other marked days pushes no second list over the first.
    auto* navigation = navigationController();
    if (!navigation || navigation->topViewController() != this)
        return;
    // Newest first; practices of the same time keep the order in which they were gathered. A
    // missing date is compared as a default Date so that the comparison always has a value.
    std::stable_sort(logs.begin(), logs.end(), [](auto const& a, auto const& b) {
        return a->date().value_or(Foundation::Date {}) > b->date().value_or(Foundation::Date {});
    });
    // Reached only when a list is really opened, so other selections stay silent.
    ZelvoMediaPlayer::player().playTap();
    auto list = std::make_shared<DayStatisticController>();
    list->setContentSizeForViewInPopover(contentSizeForViewInPopover());
    list->setTitle(dayTitle(month, value, numbers));
    list->setLogs(std::move(logs));
    navigation->pushViewController(list, true);
}

void CalendarController::calendarViewDateWasChanged(QZCalendarView&, std::string const& value, Foundation::Date month)
{
    auto numbers = dayNumbers(value);
    // Changes only the quote and opens no list. A value without a day number shows the quote of
    // the first of the month.
    showQuote(QZCategory::dateWithDay(month, numbers.empty() ? 1 : numbers.front()));
}

void CalendarController::calendarViewDidChangeHeight(QZCalendarView&)
{
    // The area's upper edge follows the calendar's new lower edge. Its contents need no new frames
    // here: the quote, author and share button keep their distance from the bottom through their
    // autoresizing masks.
    layoutInfoContainer();
}

void CalendarController::shareButtonTapped()
{
    shareQuoteViaFacebook();
}

void CalendarController::shareQuoteViaFacebook()
{
    // Closing the popover may release this screen: everything the post needs is read first, and
    // the screen is held until the call returns.
    auto self = shared_from_this();
    auto message = Foundation::Formatter::format("\"%@\" %@", m_quoteTextView->text(), m_quoteAuthorLabel->text());
    // Copied to a local so that the dismissal and the post use the same pointer, whatever closing
    // does to the member. It may be null, and is then passed on as null.
    auto* owner = m_delegate;
    if (owner)
        owner->shouldDismissCalendarPopover();
    else
        dismissModalViewControllerAnimated(true);
    CalendarServices::shared().streamPublishWithMessage(message, localized("ZELVOHD_APP_NAME"), localized("FacebookAppDescription_iPhone"),
        owner, true);
}

void CalendarController::shouldDismissFacebookController()
{
    // Closes the screen in the same two ways as sharing does: by the delegate's popover, or as a
    // modal screen when no delegate is set.
    if (m_delegate)
        m_delegate->shouldDismissCalendarPopover();
    else
        dismissModalViewControllerAnimated(true);
}
