#pragma once

#include "View.h"

#include <functional>
#include <string>
#include <vector>

namespace UI {

class ActionSheet;
class BarButtonItem;
class Button;
class Label;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet&, int /*buttonIndex*/) { }
    virtual void actionSheetCancel(ActionSheet&) { }
    virtual void willPresentActionSheet(ActionSheet&) { }
    virtual void didPresentActionSheet(ActionSheet&) { }
    virtual void willDismissWithButtonIndex(ActionSheet&, int) { }
    virtual void didDismissWithButtonIndex(ActionSheet&, int) { }
};

// A list of choices shown next to what the user touched, in the tablet manner: in a floating box
// with no cancel button drawn; a touch outside the box counts as the cancel button (index -1 when
// there is none). Indices: the destructive title first, then the others, then cancel.
class ActionSheet : public View {
public:
    ActionSheet(std::string title, ActionSheetDelegate* delegate, std::string cancelButtonTitle = {}, std::string destructiveButtonTitle = {}, std::vector<std::string> otherButtonTitles = {});
    std::string className() const override { return "ActionSheet"; }
    std::string displayText() const override { return m_title; }

    std::string const& title() const { return m_title; }
    void setTitle(std::string title);
    ActionSheetDelegate* delegate() const { return m_delegate; }
    void setDelegate(ActionSheetDelegate* delegate) { m_delegate = delegate; }

    int addButtonWithTitle(std::string title);
    std::string buttonTitleAtIndex(int index) const;
    int numberOfButtons() const { return int(m_buttonTitles.size()); }
    int cancelButtonIndex() const { return m_cancelIndex; }
    void setCancelButtonIndex(int index);
    int destructiveButtonIndex() const { return m_destructiveIndex; }
    void setDestructiveButtonIndex(int index);
    int firstOtherButtonIndex() const;
    int indexOfButtonWithTitle(std::string const& title) const;

    void showInView(View* view);
    void showFromRect(Rect rect, View* inView, bool animated);
    void showFromBarButtonItem(BarButtonItem& item, bool animated);
    bool isVisible() const { return m_visible; }
    void dismissWithClickedButtonIndex(int index, bool animated);
    void tapButtonAtIndex(int index);

    std::function<void(ActionSheet&, int)> onClick;

    bool containsWindowPoint(Point point) const;
    void dismissForTouchOutside();

    void layoutSubviews() override;

protected:
    void describeDetails(std::string& line) const override;

private:
    void rebuild();
    void present(Rect targetInWindow, bool arrow);
    Size contentSize() const;
    std::string m_title;
    ActionSheetDelegate* m_delegate { nullptr };
    std::vector<std::string> m_buttonTitles;
    int m_cancelIndex { -1 };
    int m_destructiveIndex { -1 };
    bool m_visible { false };
    std::shared_ptr<Label> m_titleLabel;
    std::vector<std::shared_ptr<Button>> m_buttons;
};

}
