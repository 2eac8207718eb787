#pragma once

#include <ui/ActivityIndicator.h>
#include <ui/View.h>

#include <memory>
#include <string>
#include <string_view>

class HXBaseViewController;
class HXZendeskBusyView;

// What the help-desk screens share: their strings table, their alerts and the busy cover of the
// two sending screens.
namespace HXZendeskScreenSupport {

inline constexpr char const* StringsTable = "Localizable_HXZendesk";

std::string localized(std::string_view key);
// An alert titled with the looked-up message, no text and one OK button, shown at once.
void showAlert(std::string_view key);
// The text without spaces and tabs at either end; line breaks stay.
std::string trimmed(std::string_view text);
// A send starts or ends: the cover shows or goes, and the send button is disabled meanwhile.
void setSending(HXBaseViewController& screen, HXZendeskBusyView& busyView, bool sending);
// The outcome of a send: the screen is usable again and an alert tells how it went; after a success
// the screen leaves, after a failure it stays with what was typed.
void endSending(HXBaseViewController& screen, HXZendeskBusyView& busyView, bool sent);

}

// Covers a sending screen while its text is on the way: half-transparent black with a white spinner
// kept in its middle. Hidden until a send starts.
class HXZendeskBusyView : public UI::View {
public:
    explicit HXZendeskBusyView(UI::Rect frame);
    std::string className() const override { return "HXZendeskBusyView"; }

    std::shared_ptr<UI::ActivityIndicator> const& activityView() const { return m_activityView; }
    void show();
    void hide();

private:
    std::shared_ptr<UI::ActivityIndicator> m_activityView;
};
