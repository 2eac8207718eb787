#pragma once

#include "ChoiceView.h"

#include <functional>
#include <string>
#include <vector>

namespace UI {

class ActionSheet;
class BarButtonItem;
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
class ActionSheet : public ChoiceView<ActionSheet, ActionSheetDelegate> {
public:
    ActionSheet(std::string title, ActionSheetDelegate* delegate, std::string cancelButtonTitle = {}, std::string destructiveButtonTitle = {}, std::vector<std::string> otherButtonTitles = {});
    std::string className() const override { return "ActionSheet"; }

    int destructiveButtonIndex() const { return m_destructiveIndex; }
    void setDestructiveButtonIndex(int index);
    int firstOtherButtonIndex() const;

    void showInView(View* view);
    void showFromRect(Rect rect, View* inView, bool animated);
    void showFromBarButtonItem(BarButtonItem& item, bool animated);

    bool containsWindowPoint(Point point) const;
    void dismissForTouchOutside();

    void layoutSubviews() override;

protected:
    void describeDetails(std::string& line) const override;

private:
    friend class ChoiceView<ActionSheet, ActionSheetDelegate>;
    // A touch outside stands for the cancel button, -1 when the sheet has none.
    static constexpr int LowestTappableIndex = -1;
    void showTexts();
    std::shared_ptr<Button> makeButton(int index) const;
    void leaveScreen();
    void afterDismissal() { }

    void present(Rect targetInWindow, bool arrow);
    Size contentSize() const;
    int m_destructiveIndex { -1 };
    std::shared_ptr<Label> m_titleLabel;
};

}
