#pragma once

#include "ChoiceView.h"

#include <functional>
#include <string>
#include <vector>

namespace UI {

class AlertView;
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
//
// One alert is on screen at a time: one shown while another is up waits its turn (the application
// keeps it) and comes on screen when those before it are answered. It counts as visible from show()
// until it is answered or dismissed, waiting or not, so that its owner keeps it as one that is up.
// An alert like one that is up (the same title, message, delegate and tag) is dropped: show() does
// nothing with it.
class AlertView : public ChoiceView<AlertView, AlertViewDelegate> {
public:
    enum class Style { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

    AlertView(std::string title, std::string message, AlertViewDelegate* delegate, std::string cancelButtonTitle = {}, std::vector<std::string> otherButtonTitles = {});
    std::string className() const override { return "AlertView"; }

    std::string const& message() const { return m_message; }
    void setMessage(std::string message);
    Style alertViewStyle() const { return m_style; }
    void setAlertViewStyle(Style style);
    TextField* textFieldAtIndex(int index) const;

    int firstOtherButtonIndex() const;
    // The button a key answers the alert with, -1 for none: Escape the cancel button, Return the
    // only button; an alert of one button is answered by it either way.
    int escapeButtonIndex() const;
    int returnButtonIndex() const;

    void show();
    // Whether this alert would repeat the other: the same title, message, delegate and tag.
    bool repeats(AlertView const& other) const;
    // Cancelled without a button: alertViewCancel, then dismissed with the cancel index.
    void cancel();

    void layoutSubviews() override;
    void draw(Painter& painter, Rect const& dirty) override;

protected:
    void describeDetails(std::string& line) const override;

private:
    friend class ChoiceView<AlertView, AlertViewDelegate>;
    // A tap always names a button.
    static constexpr int LowestTappableIndex = 0;
    void showTexts();
    std::shared_ptr<Button> makeButton(int index) const;
    void leaveScreen();
    void afterDismissal();
    // Puts the alert on screen, its turn come.
    void present();

    std::string m_message;
    Style m_style { Style::Default };
    Rect m_box;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<Label> m_messageLabel;
    std::vector<std::shared_ptr<TextField>> m_fields;
};

}
