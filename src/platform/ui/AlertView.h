#pragma once

#include "View.h"

#include <functional>
#include <string>
#include <vector>

namespace UI {

class AlertView;
class Button;
class Label;
class TextField;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView&, int /*buttonIndex*/) { }
    // The alert is cancelled without a button (the application leaves the foreground).
    virtual void alertViewCancel(AlertView&) { }
    virtual void willPresentAlertView(AlertView&) { }
    virtual void didPresentAlertView(AlertView&) { }
    virtual void willDismissWithButtonIndex(AlertView&, int) { }
    virtual void didDismissWithButtonIndex(AlertView&, int) { }
};

// A modal message with buttons. With a cancel title the cancel button has index 0 and the other
// titles follow; a tap on a button tells the delegate the index, then the alert goes away. While
// shown, the application object keeps it alive and it covers the whole window.
class AlertView : public View {
public:
    enum class Style { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

    AlertView(std::string title, std::string message, AlertViewDelegate* delegate, std::string cancelButtonTitle = {}, std::vector<std::string> otherButtonTitles = {});
    std::string className() const override { return "AlertView"; }
    std::string displayText() const override { return m_title; }

    std::string const& title() const { return m_title; }
    void setTitle(std::string title);
    std::string const& message() const { return m_message; }
    void setMessage(std::string message);
    AlertViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(AlertViewDelegate* delegate) { m_delegate = delegate; }
    Style alertViewStyle() const { return m_style; }
    void setAlertViewStyle(Style style);
    TextField* textFieldAtIndex(int index) const;

    int addButtonWithTitle(std::string title);
    std::string buttonTitleAtIndex(int index) const;
    int numberOfButtons() const { return int(m_buttonTitles.size()); }
    int cancelButtonIndex() const { return m_cancelIndex; }
    void setCancelButtonIndex(int index);
    int firstOtherButtonIndex() const;
    // The index of the button with this title, -1 when none has it.
    int indexOfButtonWithTitle(std::string const& title) const;

    void show();
    bool isVisible() const { return m_visible; }
    // Goes away as if the button had been tapped, without telling clickedButtonAtIndex.
    void dismissWithClickedButtonIndex(int index, bool animated);
    // What a tap on the button does: clickedButtonAtIndex, then the dismissal.
    void tapButtonAtIndex(int index);
    // Cancelled without a button: alertViewCancel, then dismissed with the cancel index.
    void cancel();

    // Also told about taps, for callers that prefer a callback to a delegate.
    std::function<void(AlertView&, int)> onClick;

    void layoutSubviews() override;
    void draw(Painter& painter, Rect const& dirty) override;

protected:
    void describeDetails(std::string& line) const override;

private:
    void rebuild();
    std::string m_title;
    std::string m_message;
    AlertViewDelegate* m_delegate { nullptr };
    Style m_style { Style::Default };
    std::vector<std::string> m_buttonTitles;
    int m_cancelIndex { -1 };
    bool m_visible { false };
    Rect m_box;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<Label> m_messageLabel;
    std::vector<std::shared_ptr<Button>> m_buttons;
    std::vector<std::shared_ptr<TextField>> m_fields;
};

}
