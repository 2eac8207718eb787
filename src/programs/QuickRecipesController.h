#pragma once

#include "QuickRecipesListView.h"

#include <controls/HXSegmentedView.h>
#include <foundation/NotificationCenter.h>
#include <screens/BaseController.h>
#include <ui/ScrollView.h>

#include <memory>
#include <vector>

class Program;

// The ready-made programs of the catalogue, one strip per level or per goal as the segmented
// control above them chooses. A tile opens the program's preview. Each time the application
// becomes active the strips are built again from the catalogue, keeping the chosen grouping.
class QuickRecipesController : public BaseController,
                               public HXSegmentedViewDelegate,
                               public UI::ScrollViewDelegate,
                               public QuickRecipesListViewDelegate {
public:
    enum Grouping : int32_t { ByLevel = 0, ByGoal = 1 };

    QuickRecipesController();
    ~QuickRecipesController() override;
    std::string className() const override { return "QuickRecipesController"; }

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
    void layoutPortrait() override;
    void layoutLandscape() override;

    void reload();
    void applicationBecomeActive();
    void setupListViewsArraysForSegmentedView();

    // HXSegmentedViewDelegate
    std::string titleForItemAtIndex(HXSegmentedView&, int index) override;
    UI::ImageRef normalImageForItemAtIndex(HXSegmentedView&, int index) override;
    UI::ImageRef selectedImageForItemAtIndex(HXSegmentedView&, int index) override;
    std::optional<double> widthForItemAtIndex(HXSegmentedView&, int index) override;
    void didSelectItemAtIndex(HXSegmentedView&, int index) override;
    // QuickRecipesListViewDelegate
    void didSelectProgam(QuickRecipesListView&, std::shared_ptr<Program> const& program) override;

    int32_t grouping() const { return m_grouping; }
    HXSegmentedView& segmentedView() { return *m_segmentedView; }
    UI::ScrollView& scrollView() { return *m_scrollView; }
    std::vector<std::shared_ptr<QuickRecipesListView>> const& levelsListViews() const { return m_levelsListViews; }
    std::vector<std::shared_ptr<QuickRecipesListView>> const& targetsListViews() const { return m_targetsListViews; }

private:
    // Lays the screen out in a content area of the given size; the strips stand `pitch` apart and
    // the list ends `tail` below the last one.
    void layoutStrips(UI::Size size, double pitch, double tail);
    void layoutForStatusBarOrientation();
    void forgetStrips();

    int32_t m_grouping { ByLevel };
    std::shared_ptr<HXSegmentedView> m_segmentedView;
    std::shared_ptr<UI::ScrollView> m_scrollView;
    std::vector<std::shared_ptr<QuickRecipesListView>> m_levelsListViews;
    std::vector<std::shared_ptr<QuickRecipesListView>> m_targetsListViews;
    Foundation::ObserverToken m_becomeActiveObserver;
};
