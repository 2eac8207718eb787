#pragma once

#include "CalendarControllerDeelgate.h"
#include "QZCalendarView.h"
#include "QZCalendarViewDelegate.h"

#include <screens/BaseController.h>

#include <foundation/NotificationCenter.h>
#include <foundation/Value.h>
#include <ui/Button.h>
#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/TextView.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class ProgramLog;

// The training calendar: the month calendar with a mark on every day that has practices, the total
// time practised, and the quote of the day, which can be shared. A touch on a marked day pushes the
// list of that day's practices. Everything shown is read from the current user's stores through the
// managers, afresh each time the screen comes into view.
class CalendarController : public BaseController, public QZCalendarViewDelegate {
public:
    CalendarController();
    std::string className() const override { return "CalendarController"; }

    CalendarControllerDeelgate* delegate() const { return m_delegate; }
    void setDelegate(CalendarControllerDeelgate* delegate) { m_delegate = delegate; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    std::vector<int> calendarViewMarksForDaysInMonth(QZCalendarView& calendarView, Foundation::Date month) override;
    void calendarViewDateWasSelected(QZCalendarView& calendarView, std::string const& value, Foundation::Date month) override;
    void calendarViewDateWasChanged(QZCalendarView& calendarView, std::string const& value, Foundation::Date month) override;
    void calendarViewDidChangeHeight(QZCalendarView& calendarView) override;

    void shareButtonTapped();
    void shareQuoteViaFacebook();
    // The total time of all practices, "%d %@ %d %@" in hours and minutes.
    static std::string getOverallDurationText();
    // The social network's request to close its post form.
    void shouldDismissFacebookController();

    // The elements, for tests and the demo.
    std::shared_ptr<QZCalendarView> const& calendarView() const { return m_calendarView; }
    std::map<Foundation::Date, std::vector<std::shared_ptr<ProgramLog>>> const& logsDictionary() const { return m_logsDictionary; }
    std::shared_ptr<UI::View> const& infoContainerView() const { return m_infoContainerView; }
    std::shared_ptr<UI::TextView> const& quoteTextView() const { return m_quoteTextView; }
    std::shared_ptr<UI::Label> const& quoteAuthorLabel() const { return m_quoteAuthorLabel; }
    std::shared_ptr<UI::Button> const& shareButton() const { return m_shareButton; }
    std::shared_ptr<UI::Label> const& overallDurationDescriptionLabel() const { return m_overallDurationDescriptionLabel; }
    std::shared_ptr<UI::Label> const& overallDurationLabel() const { return m_overallDurationLabel; }

private:
    void showQuote(Foundation::Date date);
    // The area below the calendar starts 4 points above the calendar's bottom and reaches the
    // view's bottom, whatever the number of rows of the month shown.
    void layoutInfoContainer();
    void reloadPractices();

    CalendarControllerDeelgate* m_delegate { nullptr };
    std::shared_ptr<QZCalendarView> m_calendarView;
    std::map<Foundation::Date, std::vector<std::shared_ptr<ProgramLog>>> m_logsDictionary;
    std::shared_ptr<UI::View> m_infoContainerView;
    std::shared_ptr<UI::TextView> m_quoteTextView;
    std::shared_ptr<UI::Label> m_quoteAuthorLabel;
    std::shared_ptr<UI::Button> m_shareButton;
    std::shared_ptr<UI::ImageView> m_overallDurationStripeImageView;
    std::shared_ptr<UI::Label> m_overallDurationDescriptionLabel;
    std::shared_ptr<UI::Label> m_overallDurationLabel;
    Foundation::ObserverToken m_pendingRecorded;
};
