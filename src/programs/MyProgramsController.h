/*
 * Ties a screen's subviews together by making one controller the delegate of its segmented view,
 * mode chooser, program list, alerts and modal screens. Their callbacks arrive as methods here and
 * meet in the private fields: which of the two lists is showing, the program awaiting deletion,
 * the popover and the alerts. The views are held by shared pointers that start out null, so the
 * accessors returning references have a precondition: the view in question must have been created.
 */
#pragma once

#include "ProgramListView.h"
#include "ProgramModeView.h"

#include <controls/HXSegmentedView.h>
#include <foundation/NotificationCenter.h>
#include <loading/BaseLoadingController.h>
#include <screens/HXModalControllerDelegate.h>
#include <ui/AlertView.h>
#include <ui/Label.h>
#include <ui/PopoverController.h>

#include <memory>

class Program;

// The program library: the user's copies of ready-made programs and the user's own programs in a
// grid, one segment each; a tap opens a program's practice, editing mode deletes programs, and the
// chooser (a side panel in landscape, a popover in portrait) starts one of the ways of adding one.
// When a program is added anywhere, the library moves to its segment and preloads its content.
class MyProgramsController : public BaseLoadingController,
                             public HXSegmentedViewDelegate,
                             public ProgramModeViewDelegate,
                             public ProgramListViewDelegate,
                             public HXModalControllerDelegate,
                             public UI::AlertViewDelegate {
public:
    MyProgramsController();
    ~MyProgramsController() override;
    std::string className() const override { return "MyProgramsController"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Every orientation is accepted, which is why there is a layout method for portrait and
    // another for landscape.
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
    void willRotateToInterfaceOrientation(UI::InterfaceOrientation orientation, double duration) override;
    void layoutPortrait() override;
    void layoutLandscape() override;

    void updateProgramList();
    void setEditing(bool editing);
    void reloadRightButtons();
    void editButtonTouched();
    void addProgramButtonTouched();
    void showProgramModesInPopover();
    void getBonusButtonTapped();
    void myProgramAdded(Foundation::Notification const& notification);

    // HXSegmentedViewDelegate
    void didSelectItemAtIndex(HXSegmentedView&, int index) override;
    std::string titleForItemAtIndex(HXSegmentedView&, int index) override;
    UI::ImageRef normalImageForItemAtIndex(HXSegmentedView&, int index) override;
    UI::ImageRef selectedImageForItemAtIndex(HXSegmentedView&, int index) override;
    // The result is optional, so an item can be left without a width of its own.
    std::optional<double> widthForItemAtIndex(HXSegmentedView&, int index) override;
    // ProgramListViewDelegate
    void didSelectProgam(ProgramListView&, std::shared_ptr<Program> const& program) override;
    void didTouchDeleteButtonForProgam(ProgramListView&, std::shared_ptr<Program> const& program) override;
    // UI::AlertViewDelegate
    void didDismissWithButtonIndex(UI::AlertView& alert, int buttonIndex) override;
    // ProgramModeViewDelegate
    void didButtonTouchWithIndex(ProgramModeView&, int index) override;
    // HXModalControllerDelegate
    void willDismissModalController(UI::ViewController& controller) override;

    bool showReadonlyPrograms() const { return m_showReadonlyPrograms; }
    // The accessors that return references dereference their pointers unchecked. Calling one while
    // its member is still null is undefined behaviour.
    UI::View& masterView() { return *m_masterView; }
    UI::View& detailView() { return *m_detailView; }
    UI::Label& addProgramLabel() { return *m_addProgramLabel; }
    ProgramModeView& programModeView() { return *m_programModeView; }
    HXSegmentedView& segmentedView() { return *m_segmentedView; }
    UI::Button& getBonusButton() { return *m_getBonusButton; }
    ProgramListView& programListView() { return *m_programListView; }
    // These three hand out the pointer itself, which may be null, so test it before use. The
    // reference follows the member; copy the pointer to keep the object across a change.
    std::shared_ptr<UI::Button> const& editButton() const { return m_editButton; }
    std::shared_ptr<UI::Button> const& addProgramButton() const { return m_addProgramButton; }
    std::shared_ptr<UI::PopoverController> const& programsPopoverController() const { return m_programsPopoverController; }

private:
    // Turns a method into a handler of the form that takes the touched control. The template has
    // no body here, so it can be instantiated only where its definition is visible.
    template<typename Method>
    std::function<void(UI::Control&)> action(Method method);
    void dismissPopover(bool animated);

    // Starts true, so the read-only programs are the initial choice.
    bool m_showReadonlyPrograms { true };
    bool m_isFirstAppear { true };
    std::shared_ptr<UI::View> m_masterView;
    std::shared_ptr<UI::Label> m_addProgramLabel;
    std::shared_ptr<ProgramModeView> m_programModeView;
    std::shared_ptr<UI::View> m_detailView;
    std::shared_ptr<HXSegmentedView> m_segmentedView;
    std::shared_ptr<UI::Button> m_getBonusButton;
    std::shared_ptr<ProgramListView> m_programListView;
    std::shared_ptr<UI::Button> m_editButton;
    std::shared_ptr<UI::Button> m_addProgramButton;
    std::shared_ptr<UI::PopoverController> m_programsPopoverController;
    std::shared_ptr<UI::AlertView> m_deleteAlert;
    std::shared_ptr<UI::AlertView> m_unavailableAlert;
    // Shared ownership keeps the program alive while it is held here, even if the list lets go of
    // it in the meantime.
    std::shared_ptr<Program> m_programForDelete;
    // Declared last and therefore destroyed first, while the views and programs above still exist.
    Foundation::ObserverToken m_addedObserver;
};
