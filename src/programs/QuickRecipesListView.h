#pragma once

#include "ProgramListItem.h"

#include <ui/Button.h>
#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/ScrollView.h>

#include <memory>
#include <string>
#include <vector>

class Program;
class QuickRecipesListView;

// Optional: a strip without a delegate ignores taps on its tiles.
class QuickRecipesListViewDelegate {
public:
    virtual ~QuickRecipesListViewDelegate() = default;
    virtual void didSelectProgam(QuickRecipesListView&, std::shared_ptr<Program> const&) { }
};

// One horizontal strip of ready-made program tiles under a title that reads upwards along its left
// edge. Four slots are in sight at a time; the arrows move the strip by one slot, and while the user
// drags it the arrows hide and the tiles stay where they are.
class QuickRecipesListView : public UI::View, public UI::ScrollViewDelegate, public ProgramListItemDelegate {
public:
    // Room the title column and the right edge keep free of tiles at rest.
    static constexpr double LeftInset = 70;
    static constexpr double RightInset = 10;
    static constexpr int VisibleSlots = 4;

    QuickRecipesListView();
    ~QuickRecipesListView() override;
    std::string className() const override { return "QuickRecipesListView"; }

    void setCategoryTitle(std::string title);
    // The image's width, the strip's height, at the view's origin.
    void setLevelImage(UI::ImageRef image);
    void setPrograms(std::vector<std::shared_ptr<Program>> programs) { m_programs = std::move(programs); }
    std::vector<std::shared_ptr<Program>> const& programs() const { return m_programs; }
    QuickRecipesListViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(QuickRecipesListViewDelegate* delegate) { m_delegate = delegate; }

    void reloadData();
    void layoutSubviews() override;

    void previousButtonTouched();
    void nextButtonTouched();
    void updateButtons();
    void startScrolling();
    void endScrolling();
    bool isScrolling() const { return m_isScrolling; }
    // The width of one of the four slots: what the scroll area leaves between the insets, in whole
    // points, divided by four.
    int slotWidth() const;

    // UI::ScrollViewDelegate
    void scrollViewWillBeginDragging(UI::ScrollView&) override;
    void scrollViewDidEndDragging(UI::ScrollView&, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(UI::ScrollView&) override;
    void scrollViewDidEndScrollingAnimation(UI::ScrollView&) override;
    // ProgramListItemDelegate
    void didTouchProgramListItem(ProgramListItem& item) override;

    UI::ScrollView& scrollView() { return *m_scrollView; }
    std::vector<std::shared_ptr<ProgramListItem>> const& itemViews() const { return m_itemViews; }
    UI::ImageView& backgroundImageView() { return *m_backgroundImageView; }
    UI::ImageView& levelImageView() { return *m_levelImageView; }
    UI::Label& categoryTitleLabel() { return *m_categoryTitleLabel; }
    UI::Button& previousButton() { return *m_previousButton; }
    UI::Button& nextButton() { return *m_nextButton; }

private:
    void moveToSlot(int slot);

    std::vector<std::shared_ptr<Program>> m_programs;
    QuickRecipesListViewDelegate* m_delegate { nullptr };
    std::vector<std::shared_ptr<ProgramListItem>> m_itemViews;
    std::shared_ptr<UI::ImageView> m_backgroundImageView;
    std::shared_ptr<UI::ScrollView> m_scrollView;
    std::shared_ptr<UI::ImageView> m_levelImageView;
    std::shared_ptr<UI::Label> m_categoryTitleLabel;
    std::shared_ptr<UI::Button> m_previousButton;
    std::shared_ptr<UI::Button> m_nextButton;
    bool m_isScrolling { false };
};
