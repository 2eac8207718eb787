#pragma once

#include "Button.h"
#include "View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace UI {

// What an alert and an action sheet have in common: a title, a delegate, the button titles with an
// optional cancel index, one button made for each title, and what a tap does (the delegate and
// onClick hear the index, then the view goes away, telling the delegate before and after).
//
// Self makes the look: showTexts() puts the texts in its labels, makeButton(index) makes the button
// of a title, leaveScreen() takes the shown view off the screen, afterDismissal() runs once the
// delegate has heard of the dismissal, and LowestTappableIndex says
// whether a tap may stand for a missing cancel button (-1) or must name a button (0).
template<typename Self, typename Delegate>
class ChoiceView : public View {
public:
    std::string displayText() const override { return m_title; }

    std::string const& title() const { return m_title; }
    void setTitle(std::string title)
    {
        m_title = std::move(title);
        rebuild();
    }
    Delegate* delegate() const { return m_delegate; }
    void setDelegate(Delegate* delegate) { m_delegate = delegate; }

    int addButtonWithTitle(std::string title)
    {
        m_buttonTitles.push_back(std::move(title));
        rebuild();
        return int(m_buttonTitles.size()) - 1;
    }
    std::string buttonTitleAtIndex(int index) const
    {
        if (index < 0 || index >= numberOfButtons())
            return {};
        return m_buttonTitles[size_t(index)];
    }
    int numberOfButtons() const { return int(m_buttonTitles.size()); }
    int cancelButtonIndex() const { return m_cancelIndex; }
    void setCancelButtonIndex(int index)
    {
        m_cancelIndex = index;
        rebuild();
    }
    // The index of the button with this title, -1 when none has it.
    int indexOfButtonWithTitle(std::string const& title) const
    {
        for (int i = 0; i < numberOfButtons(); ++i) {
            if (m_buttonTitles[size_t(i)] == title)
                return i;
        }
        return -1;
    }

    bool isVisible() const { return m_visible; }
    // Goes away as if the button had been tapped, without telling clickedButtonAtIndex.
    void dismissWithClickedButtonIndex(int index, bool /*animated*/)
    {
        if (!m_visible)
            return;
        auto keep = shared_from_this();
        if (m_delegate)
            m_delegate->willDismissWithButtonIndex(self(), index);
        m_visible = false;
        self().leaveScreen();
        if (m_delegate)
            m_delegate->didDismissWithButtonIndex(self(), index);
        self().afterDismissal();
    }
    // What a tap on the button does: clickedButtonAtIndex, then the dismissal.
    void tapButtonAtIndex(int index)
    {
        if (!m_visible || index < Self::LowestTappableIndex || index >= numberOfButtons())
            return;
        auto keep = shared_from_this();
        if (m_delegate)
            m_delegate->clickedButtonAtIndex(self(), index);
        if (onClick)
            onClick(self(), index);
        dismissWithClickedButtonIndex(index, true);
    }

    // Also told about taps, for callers that prefer a callback to a delegate.
    std::function<void(Self&, int)> onClick;

protected:
    ChoiceView(std::string title, Delegate* delegate)
        : m_title(std::move(title))
        , m_delegate(delegate)
    {
    }

    // Puts the texts and a fresh set of buttons in place, to be laid out again.
    void rebuild()
    {
        self().showTexts();
        for (auto& button : m_buttons)
            button->removeFromSuperview();
        m_buttons.clear();
        for (int i = 0; i < numberOfButtons(); ++i) {
            std::shared_ptr<Button> button = self().makeButton(i);
            button->setTitle(m_buttonTitles[size_t(i)]);
            button->setTag(i);
            // The view owns its buttons, so it outlives their actions.
            button->addTarget(Control::TouchUpInside, [this, i](Control&) { tapButtonAtIndex(i); });
            m_buttons.push_back(button);
            addSubview(button);
        }
        setNeedsLayout();
    }

    std::vector<std::string> m_buttonTitles;
    int m_cancelIndex { -1 };
    bool m_visible { false };
    std::vector<std::shared_ptr<Button>> m_buttons;

private:
    Self& self() { return static_cast<Self&>(*this); }

    std::string m_title;
    Delegate* m_delegate { nullptr };
};

}
