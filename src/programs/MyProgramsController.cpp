/*
 * Runs a screen that lists either the ready-made programs or the user's own and offers ways to add
 * one. A single flag, set by the segmented control or by the added-program notification, decides
 * which list updateProgramList takes from the ProgramsManager. In landscape the mode chooser fills
 * a left pane; in portrait that pane is hidden and an extra navigation button opens a second
 * chooser in a popover, both reporting to the same delegate method. The constructor builds the
 * views, and loadView wires the buttons. Deleting takes two calls, joined by the remembered
 * program.
 */
#include "MyProgramsController.h"
#include "ProgramsText.h"

#include "ProgramsServices.h"

#include <Program.h>
#include <ProgramsManager.h>
#include <download/DownloadManager.h>
#include <download/DownloadTask.h>
#include <foundation/Strings.h>
#include <screens/TapSoundPlayer.h>
#include <ui/Application.h>
#include <ui/BarButtonItem.h>
#include <ui/NavigationBar.h>
#include <ui/NavigationController.h>

#include <any>

// Wraps a member method as a tap handler. Calling it from the constructor would capture an empty
// weak pointer, and the button would then do nothing for good.
template<typename Method>
std::function<void(UI::Control&)> MyProgramsController::action(Method method)
{
    // Buttons may outlive the screen in a navigation bar that is still drawn.
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    return [weak, method](UI::Control&) {
        // The lock keeps the screen alive until the method returns, even if the method releases
        // the last other reference.
        auto self = weak.lock();
        if (auto* controller = dynamic_cast<MyProgramsController*>(self.get()))
            (controller->*method)();
    };
}

MyProgramsController::MyProgramsController()
{
    setTitle(localized("MyProgramsTitle"));
    setLandscapeBackgroundImageName("myprograms_background_landscape.jpg");

    auto& content = *contentView();
    // A starting frame only: layoutLandscape gives the pane its real one, and layoutPortrait hides
    // it.
    m_masterView = std::make_shared<UI::View>(UI::Rect { 0, 0, 768, 240 });
    m_masterView->setAutoresizingMask(UI::View::FlexibleHeight);
    m_masterView->setBackgroundColor(UI::Color::clear());

    m_addProgramLabel = std::make_shared<UI::Label>(UI::Rect { 20, 20, content.bounds().size.width - 40, 22 });
    m_addProgramLabel->setAutoresizingMask(UI::View::FlexibleWidth);
    m_addProgramLabel->setBackgroundColor(UI::Color::clear());
    m_addProgramLabel->setFont(UI::Font::boldSystemFont(20));
    m_addProgramLabel->setTextColor(UI::Color::rgb255(255, 186, 0));
    m_addProgramLabel->setShadow(UI::Color::black(), { 0, -1 });
    m_addProgramLabel->setText(localized("AddProgram"));
    m_masterView->addSubview(m_addProgramLabel);

    m_programModeView = std::make_shared<ProgramModeView>();
    m_programModeView->setDelegate(this);
    UI::Rect modeFrame = m_programModeView->frame();
    modeFrame.origin = { 20, 50 };
    m_programModeView->setFrame(modeFrame);
    m_masterView->addSubview(m_programModeView);

    m_detailView = std::make_shared<UI::View>(UI::Rect { 0, 240, 768, 784 });
    m_detailView->setAutoresizingMask(UI::View::FlexibleSize);
    m_detailView->setBackgroundColor(UI::Color::clear());

    m_segmentedView = std::make_shared<HXSegmentedView>();
    m_segmentedView->setDelegate(this);
    m_segmentedView->setFont(UI::Font::systemFont(14));
    m_segmentedView->setCount(2);
    m_segmentedView->selectItemAtIndex(0);
    // The width is kept as the control has it after its count is set; only the position and height
    // are chosen here.
    m_segmentedView->setFrame({ 20, 10, m_segmentedView->frame().size.width, 40 });
    m_segmentedView->setAutoresizingMask(UI::View::AutoresizingNone);
    m_detailView->addSubview(m_segmentedView);

    m_getBonusButton = std::make_shared<UI::Button>(UI::Button::Type::Custom);
    auto bonusNormal = UI::Image::imageNamed("getbonus_button3_normal.png");
    auto bonusHighlighted = UI::Image::imageNamed("getbonus_button3_highlighted.png");
    // The left cap of 20 keeps the ends of the image unstretched at the button's width of 140.
    // Without the image the button still works, with its title alone and a height of 40.
    m_getBonusButton->setBackgroundImage(bonusNormal ? bonusNormal->stretchableImage(20, 0) : nullptr, UI::Control::Normal);
    m_getBonusButton->setBackgroundImage(bonusHighlighted ? bonusHighlighted->stretchableImage(20, 0) : nullptr, UI::Control::Highlighted);
    m_getBonusButton->setFrame({ 620, 10, 140, bonusNormal ? bonusNormal->size().height : 40 });
    m_getBonusButton->setTitle(localized("GetBonus"));
    m_getBonusButton->titleLabel().setFont(UI::Font::systemFont(13));
    m_getBonusButton->setTitleShadowColor(UI::Color::gray());
    m_getBonusButton->titleLabel().setShadow(UI::Color::gray(), { 0, -1 });
    m_detailView->addSubview(m_getBonusButton);

    m_programListView = std::make_shared<ProgramListView>();
    // The list begins below the row of the segmented control and bonus button: in the starting
    // pane of 784 it is 704 high, and the mask then lets it grow and shrink with the pane.
    m_programListView->setFrame({ 0, 80, m_detailView->bounds().size.width, m_detailView->bounds().size.height - 80 });
    m_programListView->setAutoresizingMask(UI::View::FlexibleSize);
    m_programListView->setDelegate(this);
    m_detailView->addSubview(m_programListView);

    content.addSubview(m_detailView);
    content.addSubview(m_masterView);

    // The handler holds a plain pointer to the screen, so the registration must not outlast it. It
    // is not tied to appearing, so a program added while another screen is on top is handled too.
    m_addedObserver = Foundation::NotificationCenter::defaultCenter().addObserver(MyProgramAddedNotification,
        [this](Foundation::Notification const& notification) { myProgramAdded(notification); });
}

MyProgramsController::~MyProgramsController()
{
    if (m_programsPopoverController && m_programsPopoverController->isPopoverVisible())
        m_programsPopoverController->dismissPopoverAnimated(false);
    // The alert and the views below are shared objects that others may still hold, and their
    // delegate is a plain pointer to this screen, so it is cleared before the screen goes.
    if (m_deleteAlert)
        m_deleteAlert->setDelegate(nullptr);
    if (m_programModeView)
        m_programModeView->setDelegate(nullptr);
    if (m_programListView)
        m_programListView->setDelegate(nullptr);
    if (m_segmentedView)
        m_segmentedView->setDelegate(nullptr);
}

void MyProgramsController::loadView()
{
    BaseLoadingController::loadView();
    // The actions need the screen's shared owner, which exists by the time the view loads.
    m_getBonusButton->addTarget(UI::Control::TouchUpInside, action(&MyProgramsController::getBonusButtonTapped));
    navigationItem().setRightBarButtonItem(nullptr);
    addBackNavigationButtonWithText(localized("BackButtonTitle"));
    m_editButton = normalBarButtonItemWithText(localized("EditButtonTitle"));
    m_editButton->addTarget(UI::Control::TouchUpInside, action(&MyProgramsController::editButtonTouched));
    m_addProgramButton = normalBarButtonItemWithText(localized("AddProgram"));
    m_addProgramButton->addTarget(UI::Control::TouchUpInside, action(&MyProgramsController::addProgramButtonTouched));
    addRightNavigationButton(m_editButton);
}

void MyProgramsController::viewWillAppear(bool animated)
{
    BaseLoadingController::viewWillAppear(animated);
    // Comes before the list is read, so that any change it makes at once to the programs is
    // already shown.
    ProgramsServices::shared().updateBonusPrograms();
    updateProgramList();
}

void MyProgramsController::viewDidAppear(bool animated)
{
    BaseLoadingController::viewDidAppear(animated);
    // Someone with no programs at all is offered the ways to make one, but just on the first
    // appearance. Landscape needs no popover, as the left pane already shows the same choices. A
    // null ready-made list counts as empty.
    if (m_isFirstAppear && UI::isPortrait(UI::Application::shared().statusBarOrientation())) {
        auto& manager = ProgramsManager::manager();
        auto readonly = manager.readonlyPrograms();
        if ((!readonly || readonly->empty()) && manager.editablePrograms().empty())
            showProgramModesInPopover();
    }
    m_isFirstAppear = false;
}

void MyProgramsController::viewWillDisappear(bool animated)
{
    BaseLoadingController::viewWillDisappear(animated);
    dismissPopover(true);
}

void MyProgramsController::willRotateToInterfaceOrientation(UI::InterfaceOrientation orientation, double duration)
{
    BaseLoadingController::willRotateToInterfaceOrientation(orientation, duration);
    // Rotation adds or removes the button the popover points at, so the popover is closed before
    // the layout changes.
    dismissPopover(true);
}

void MyProgramsController::dismissPopover(bool animated)
{
    if (m_programsPopoverController && m_programsPopoverController->isPopoverVisible())
        m_programsPopoverController->dismissPopoverAnimated(animated);
}

void MyProgramsController::layoutPortrait()
{
    BaseLoadingController::layoutPortrait();
    UI::Rect bounds = contentView()->bounds();
    m_masterView->setHidden(true);
    // The button exists only once loadView has run. Its presence in the bar also tells
    // reloadRightButtons whether to put it back.
    if (m_addProgramButton)
        addRightNavigationButton(m_addProgramButton);
    m_detailView->setFrame({ 0, 0, bounds.size.width, bounds.size.height });
    UI::Rect bonus = m_getBonusButton->frame();
    // With a width of 140 the button ends at 755, inside a portrait pane 768 wide.
    bonus.origin.x = 615;
    m_getBonusButton->setFrame(bonus);
}

void MyProgramsController::layoutLandscape()
{
    BaseLoadingController::layoutLandscape();
    UI::Rect bounds = contentView()->bounds();
    if (m_addProgramButton)
        removeRightNavigationButton(m_addProgramButton);
    m_masterView->setHidden(false);
    m_masterView->setFrame({ 0, 0, 340, bounds.size.height });
    // For a content width of 1024 the pane gets 684, and the bonus button, moved to 535 below,
    // ends at 675 within it.
    m_detailView->setFrame({ 340, 0, bounds.size.width - 340, bounds.size.height });
    UI::Rect bonus = m_getBonusButton->frame();
    bonus.origin.x = 535;
    m_getBonusButton->setFrame(bonus);
}

void MyProgramsController::updateProgramList()
{
    auto& manager = ProgramsManager::manager();
    // The flag must be set before this method is called; the list view is handed the programs
    // first and reloaded after.
    if (m_showReadonlyPrograms)
        m_programListView->setPrograms(manager.readonlyPrograms());
    else
        m_programListView->setPrograms(manager.editablePrograms());
    m_programListView->reloadData();
    m_getBonusButton->setHidden(ProgramsServices::shared().facebookInvitesEnough());
}

void MyProgramsController::setEditing(bool editing)
{
    m_programListView->setEditing(editing);
    reloadRightButtons();
}

// Replaces the edit button with one whose title fits the list's current editing state, so the list
// must be switched first, as setEditing does.
void MyProgramsController::reloadRightButtons()
{
    if (!m_editButton)
        return;
    // Both buttons are taken out and put back with edit first, the same order as when loadView
    // adds edit and layoutPortrait adds the other. Replacing edit alone would leave it behind the
    // add button.
    bool addButtonShown = m_addProgramButton && m_addProgramButton->superview();
    if (addButtonShown)
        removeRightNavigationButton(m_addProgramButton);
    removeRightNavigationButton(m_editButton);
    m_editButton = normalBarButtonItemWithText(localized(m_programListView->editing() ? "DoneButtonTitle" : "EditButtonTitle"));
    m_editButton->addTarget(UI::Control::TouchUpInside, action(&MyProgramsController::editButtonTouched));
    addRightNavigationButton(m_editButton);
    if (addButtonShown)
        addRightNavigationButton(m_addProgramButton);
}

void MyProgramsController::editButtonTouched()
{
    TapSoundPlayer::playInstalledTap();
    setEditing(!m_programListView->editing());
}

void MyProgramsController::addProgramButtonTouched()
{
    TapSoundPlayer::playInstalledTap();
    showProgramModesInPopover();
}

void MyProgramsController::showProgramModesInPopover()
{
    // The popover is made on first use and kept for later ones. Its chooser is separate from the
    // one in the left pane, but has the same delegate, so a choice in either ends in
    // didButtonTouchWithIndex.
    if (!m_programsPopoverController) {
        auto chooser = std::make_shared<ProgramModeView>();
        chooser->setStyle(1);
        chooser->setDelegate(this);
        auto holder = std::make_shared<UI::ViewController>();
        holder->setView(chooser);
        m_programsPopoverController = std::make_shared<UI::PopoverController>(holder);
        m_programsPopoverController->setPopoverContentSize(chooser->frame().size);
    }
    // A second tap on the add button closes the popover instead of presenting it again.
    if (m_programsPopoverController->isPopoverVisible()) {
        m_programsPopoverController->dismissPopoverAnimated(true);
        return;
    }
    if (auto const& item = navigationItem().rightBarButtonItem())
        m_programsPopoverController->presentPopoverFromBarButtonItem(*item, UI::PopoverArrowDirectionUp, true);
}

void MyProgramsController::getBonusButtonTapped()
{
    auto bonus = ProgramsServices::shared().makeGetBonus();
    if (!bonus)
        return;
    // The bonus screen gets a navigation controller of its own, so its bar has to be given this
    // screen's tint by hand.
    auto navigation = std::make_shared<UI::NavigationController>(bonus);
    if (auto* own = navigationController())
        navigation->navigationBar().setTintColor(own->navigationBar().tintColor());
    navigation->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    presentModalViewController(navigation, true);
}

void MyProgramsController::myProgramAdded(Foundation::Notification const& notification)
{
    // The pointer form of any_cast gives null for another type instead of throwing, so a
    // notification without a shared Program is ignored.
    auto const* program = std::any_cast<std::shared_ptr<Program>>(&notification.object);
    if (!program || !*program)
        return;
    // Shows the list the new program belongs to. A program with no read-only mark counts as the
    // user's own, which selects segment 1.
    m_showReadonlyPrograms = (*program)->isReadonly().value_or(false);
    m_segmentedView->selectItemAtIndex(m_showReadonlyPrograms ? 0 : 1);

    auto& manager = ProgramsManager::manager();
    auto contentProgram = *program;
    // For a ready-made program the files to fetch are those of the full program with the same
    // identifier; if there is none, nothing is downloaded.
    if (m_showReadonlyPrograms)
        contentProgram = manager.qrProgramWithProgramID((*program)->identifier().value_or(0));
    if (!contentProgram)
        return;
    auto items = DownloadManager::manager().contentForProgram(contentProgram);
    if (items.empty())
        return;
    startDownloadTask(DownloadTask::taskWithItems(std::move(items), 1), false, LoadingActions {});
}

void MyProgramsController::didSelectItemAtIndex(HXSegmentedView&, int index)
{
    // Segment 0 is the ready-made list and 1 the user's own; titleForItemAtIndex and
    // myProgramAdded rely on the same numbering.
    m_showReadonlyPrograms = index == 0;
    // Editing ends with the switch, so delete controls opened for one list do not carry over to
    // the other.
    setEditing(false);
    updateProgramList();
}

std::string MyProgramsController::titleForItemAtIndex(HXSegmentedView&, int index)
{
    if (index == 0)
        return localized("ReadyMade");
    if (index == 1)
        return localized("SelfMade");
    return {};
}

UI::ImageRef MyProgramsController::normalImageForItemAtIndex(HXSegmentedView&, int index)
{
    return HXSegmentedView::pairImage(index, false);
}

UI::ImageRef MyProgramsController::selectedImageForItemAtIndex(HXSegmentedView&, int index)
{
    return HXSegmentedView::pairImage(index, true);
}

std::optional<double> MyProgramsController::widthForItemAtIndex(HXSegmentedView&, int)
{
    return 140;
}

void MyProgramsController::didSelectProgam(ProgramListView&, std::shared_ptr<Program> const& program)
{
    if (!program)
        return;
    auto& services = ProgramsServices::shared();
    services.logEvent("Open Program");
    auto programToPlay = program;
    // A ready-made entry is played through the full program found by its identifier, while the
    // user's own program is played as it is. The practice screen receives both the listed entry
    // and the one to play.
    if (program->isReadonly().value_or(false)) {
        programToPlay = ProgramsManager::manager().qrProgramWithProgramID(program->identifier().value_or(0));
        if (!programToPlay) {
            // A practice without a program to play has no poses to show; say why nothing opens.
            std::string message = localized("ProgramUnavailableMessage");
            // Getting the key itself back means there is no translation, so a plain English
            // sentence is used in its place.
            if (message == "ProgramUnavailableMessage")
                message = "This program is no longer among the ready-made programs and cannot be started.";
            m_unavailableAlert = std::make_shared<UI::AlertView>(program->localizedName(), message, nullptr, localized("OkButtonTitle"));
            m_unavailableAlert->show();
            return;
        }
    }
    auto practice = services.makePracticeScreen(program, programToPlay);
    if (!practice)
        return;
    if (auto* navigation = navigationController())
        navigation->pushViewController(practice, true);
}

void MyProgramsController::didTouchDeleteButtonForProgam(ProgramListView&, std::shared_ptr<Program> const& program)
{
    // Nothing is removed yet: the program is kept until didDismissWithButtonIndex learns which
    // button closed the alert.
    m_programForDelete = program;
    m_deleteAlert = std::make_shared<UI::AlertView>(localized("DeleteWorkoutTitle"), localized("DeleteWorkoutMessage"), this,
        localized("CancelButtonTitle"), std::vector<std::string> { localized("DeleteButtonTitle") });
    m_deleteAlert->show();
}

void MyProgramsController::didDismissWithButtonIndex(UI::AlertView& alert, int buttonIndex)
{
    // The alert stays held until the next one replaces it: it is still running this call.
    if (&alert != m_deleteAlert.get())
        return;
    // Taken out before the button is looked at, so a cancelled deletion leaves no program behind
    // for a later alert.
    auto program = std::move(m_programForDelete);
    m_programForDelete.reset();
    if (buttonIndex == alert.cancelButtonIndex() || !program)
        return;
    if (!ProgramsManager::manager().removeMyProgram(program)) {
        // This alert has no delegate, so closing it does not come back to this method.
        m_unavailableAlert = std::make_shared<UI::AlertView>(localized("ChangeSaveFailedAlert"), std::string(), nullptr, localized("OkButtonTitle"));
        m_unavailableAlert->show();
    }
    // Runs after a failed removal as well, so the list shows what the manager really holds.
    updateProgramList();
}

void MyProgramsController::didButtonTouchWithIndex(ProgramModeView&, int index)
{
    // Does nothing when the choice came from the left pane; otherwise the popover is closed before
    // the new screen is pushed.
    dismissPopover(true);
    auto& services = ProgramsServices::shared();
    std::shared_ptr<UI::ViewController> screen;
    switch (index) {
    case 0:
        services.logEvent("Open Quick Recipes");
        screen = services.makeQuickRecipes();
        break;
    case 1:
        services.logEvent("Open Personal Teacher");
        screen = services.makePersonalTeacher();
        break;
    case 2:
        services.logEvent("Open Fast Mode");
        screen = services.makeFastMode();
        break;
    default:
        // An index outside 0 to 2 opens nothing and logs nothing, though the popover is already
        // closed.
        return;
    }
    if (!screen)
        return;
    if (auto* navigation = navigationController())
        navigation->pushViewController(screen, true);
}

void MyProgramsController::willDismissModalController(UI::ViewController&)
{
    dismissModalViewControllerAnimated(true);
}
