/*
 * Carries a sending screen through a send: setSending() covers it and locks its send controls, and
 * endSending() undoes that, reports the outcome and, after a success, pops the screen. Message
 * keys are looked up in the help desk's own strings table through localized(), with one exception
 * in endSending(). The busy view only shows and hides itself; the locking is left to setSending().
 */
#include "HXZendeskScreenSupport.h"

#include "HXZendeskFactory.h"

#include <foundation/Strings.h>
#include <screens/HXBaseViewController.h>
#include <ui/AlertView.h>
#include <ui/Color.h>
#include <ui/NavigationController.h>

#include <cmath>

namespace HXZendeskScreenSupport {

std::string localized(std::string_view key)
{
    return Foundation::Strings::localized(key, StringsTable);
}

void showAlert(std::string_view key)
{
    auto alert = std::make_shared<UI::AlertView>(localized(key), "", nullptr, localized("OkButtonTitle"));
    alert->show();
}

std::string trimmed(std::string_view text)
{
    auto begin = text.find_first_not_of(" \t");
    // An empty or all-blank text ends here, so the search from the end below is sure to find a
    // character.
    if (begin == std::string_view::npos)
        return {};
    auto end = text.find_last_not_of(" \t");
    // For " a b\t" begin is 1 and end is 3, so 3 characters are kept: "a b".
    return std::string(text.substr(begin, end - begin + 1));
}

void setSending(HXBaseViewController& screen, HXZendeskBusyView& busyView, bool sending)
{
    if (sending)
        busyView.show();
    else
        busyView.hide();
    if (auto const& item = screen.navigationItem().rightBarButtonItem())
        item->setEnabled(!sending);
    if (auto const& button = screen.rightNavigationButton())
        button->setEnabled(!sending);
}

void endSending(HXBaseViewController& screen, HXZendeskBusyView& busyView, bool sent)
{
    // Leaving the navigation stack may release the screen; it stays until this returns.
    auto keep = screen.shared_from_this();
    // Comes before the outcome is looked at, so that no return below leaves the screen covered.
    setSending(screen, busyView, false);
    // Without a desk address "try again later" would never come true.
    if (!sent && HXZendeskFactory::factory().server().empty()) {
        // This message is looked up without the help desk's table, so showAlert() cannot be used
        // for it.
        auto alert = std::make_shared<UI::AlertView>(Foundation::Strings::localized("ServiceNotSetUpAlert"), "", nullptr, localized("OkButtonTitle"));
        alert->show();
        return;
    }
    // Both outcomes share the new question's texts.
    showAlert(sent ? "LiveSupportNewQuestionSentSuccessfullyAlert" : "LiveSupportNewQuestionSentUnsuccessfullyAlert");
    if (!sent)
        return;
    if (auto* navigation = screen.navigationController())
        navigation->popViewControllerAnimated(true);
}

}

HXZendeskBusyView::HXZendeskBusyView(UI::Rect frame)
    : UI::View(frame)
{
    setBackgroundColor(UI::Color::rgb(0, 0, 0, 0.5));
    setAutoresizingMask(UI::View::FlexibleSize);
    setHidden(true);
    m_activityView = std::make_shared<UI::ActivityIndicator>(UI::ActivityIndicator::Style::White);
    m_activityView->setAutoresizingMask(UI::View::FlexibleMargins);
    // Only the size counts, as the spinner's position is relative to the cover. Rounding down
    // gives whole coordinates: a width of 321 puts it at 160, not 160.5.
    m_activityView->setCenter({ std::floor(frame.size.width / 2), std::floor(frame.size.height / 2) });
    addSubview(m_activityView);
}

void HXZendeskBusyView::show()
{
    setHidden(false);
    m_activityView->startAnimating();
}

void HXZendeskBusyView::hide()
{
    m_activityView->stopAnimating();
    setHidden(true);
}
