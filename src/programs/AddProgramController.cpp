/*
 * Presents a program the user can take, and turns taps into adding it, practising it or mailing
 * its printout. The constructor builds the views, loadView attaches the button actions, and
 * viewWillAppear fills the screen from m_program, so the program must be set before the screen
 * appears. A selected row passes through showPoseAtIndex to the information view. Printing runs on
 * callbacks: m_printoutBuilder is held while a printout is under way, and finishing, failing,
 * cancelling or leaving the screen clears it. Loading and printing failures meet in
 * showFailureAlert, and dismissing that alert hides the loading overlay.
 */
#include "AddProgramController.h"
#include "ProgramsText.h"

#include "ProgramsServices.h"

#include <Asana.h>
#include <AsanasManager.h>
#include <Pose.h>
#include <Program.h>
#include <ProgramsManager.h>
#include <ZelvoMediaPlayer.h>
#include <loading/ContentFailureAlert.h>
#include <loading/MailResultAlert.h>
#include <foundation/Strings.h>
#include <screens/TapSoundPlayer.h>
#include <ui/NavigationController.h>

#include <algorithm>
#include <cmath>

AddProgramController::AddProgramController()
{
    setPortraitBackgroundImageName("myprograms_addprogram_background_portrait.jpg");
    setLandscapeBackgroundImageName("myprograms_addprogram_background_landscape.jpg");

    auto& content = *contentView();
    UI::Size size = content.bounds().size;

    m_programView = std::make_shared<ProgramView>();
    // The top is at 25 and the height is 75 less than the content's, so the list ends 50 points
    // above the bottom: in a content view 700 high it runs from 25 to 650.
    m_programView->setFrame({ 20, 25, 300, size.height - 75 });
    m_programView->setAutoresizingMask(UI::View::FlexibleHeight);
    m_programView->setDelegate(this);
    content.addSubview(m_programView);

    auto const& infoView = asanaInfoView();
    infoView->setFrame({ 360, 50, size.width - 370, size.height });
    infoView->setAutoresizingMask(UI::View::FlexibleSize);
    content.addSubview(infoView);

    setVoiceEnabled(true);
    setVideoEnabled(true);

    auto bar = UI::Image::imageNamed("myprograms_fastmode_quick_start_background.png");
    // Without the image the bar has zero size, and the layout methods still compute valid frames
    // from m_barSize.
    m_barSize = bar ? bar->size() : UI::Size { 0, 0 };
    m_startButtonBackImageView = std::make_shared<UI::ImageView>(bar);
    m_startButtonBackImageView->setFrame({ 0, size.height - m_barSize.height, m_barSize.width, m_barSize.height });
    m_startButtonBackImageView->setAutoresizingMask(UI::View::FlexibleTopMargin);
    content.addSubview(m_startButtonBackImageView);

    // barButton reads the frame of the bar's image view, so that view has to exist before either
    // button is made.
    m_startButton = barButton(localized("StartButtonTitle"));
    content.addSubview(m_startButton);
    m_printButton = barButton(localized("PrintButtonTitle"));
    content.addSubview(m_printButton);

    // The overlay goes in last so that it lies over the lists, the bar and both buttons.
    if (auto const& overlay = loadingView()) {
        overlay->setFrame(content.bounds());
        content.addSubview(overlay);
    }
}

AddProgramController::~AddProgramController()
{
    // The builder, the program view, the alerts and the composer were given this controller as
    // their delegate and may be kept alive by others, so the links are cut before it goes away.
    if (m_printoutBuilder)
        m_printoutBuilder->cancelPrintout();
    m_programView->setDelegate(nullptr);
    // m_addedAlert is left out because it is created with a null delegate and cannot call back
    // here.
    for (auto const& alert : { m_noMailAlert, m_failureAlert }) {
        if (alert)
            alert->setDelegate(nullptr);
    }
    if (m_mailComposer)
        m_mailComposer->setMailComposeDelegate(nullptr);
}

std::shared_ptr<UI::Button> AddProgramController::barButton(std::string const& title)
{
    auto normal = UI::Image::imageNamed("myprograms_add_normal.png");
    auto highlighted = UI::Image::imageNamed("myprograms_add_highlighted.png");
    auto button = std::make_shared<UI::Button>(UI::Button::Type::Custom);
    UI::Rect bar = m_startButtonBackImageView->frame();
    // The origin is only provisional: placeBarButtons moves the button later but keeps this size,
    // 140 wide and as high as the normal image, or 40 without it.
    button->setFrame({ bar.origin.x, bar.origin.y, 140, normal ? normal->size().height : 40 });
    button->setBackgroundImage(normal ? normal->stretchableImage(8, 0) : nullptr, UI::Control::Normal);
    button->setBackgroundImage(highlighted ? highlighted->stretchableImage(8, 0) : nullptr, UI::Control::Highlighted);
    button->setTitle(title);
    button->setAutoresizingMask(UI::View::FlexibleTopMargin);
    return button;
}

template<typename Method>
std::function<void(UI::Control&)> AddProgramController::action(Method method)
{
    // The controller owns the button and the button keeps this handler, so a strong pointer here
    // would form a cycle and the screen would never be freed.
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    return [weak, method](UI::Control&) {
        auto self = weak.lock();
        // The locked pointer has the base type, hence the cast. It also keeps the controller alive
        // while the method runs, which matters when Start takes the screen off the navigation
        // stack. If the screen is gone, the tap does nothing.
        if (auto* controller = dynamic_cast<AddProgramController*>(self.get()))
            (controller->*method)();
    };
}

void AddProgramController::loadView()
{
    AsanaLoadingController::loadView();
    // The actions need the screen's shared owner, which exists by the time the view loads.
    m_startButton->addTarget(UI::Control::TouchUpInside, action(&AddProgramController::startButtonTapped));
    m_printButton->addTarget(UI::Control::TouchUpInside, action(&AddProgramController::printButtonTapped));
    // The handler captures a plain this, so the registration must not outlive the controller; its
    // token is kept in m_voiceFinished.
    m_voiceFinished = Foundation::NotificationCenter::defaultCenter().addObserver(ZelvoMediaPlayerAsanaVoiceDidFinishPlaying,
        [this](Foundation::Notification const&) { asanaVoiceDidFinishPlaying(); });
    addBackNavigationButtonWithText(localized("BackButtonTitle"));
    addRightNavigationButtonWithText(localized("AddButtonTitle"));
}

void AddProgramController::viewWillAppear(bool animated)
{
    AsanaLoadingController::viewWillAppear(animated);
    if (!m_program)
        return;
    setTitle(m_program->localizedName());
    // This has to come before showPoseAtIndex, which looks the index up in m_sortedPoses. The same
    // list goes to the program view, so a row number there means the same pose here.
    m_sortedPoses = ProgramsManager::manager().sortedPosesForProgram(m_program);
    auto image = m_program->image();
    m_programView->setThumb(image ? UI::Image::imageNamed(*image) : nullptr);
    m_programView->setTitle(m_program->localizedName());
    m_programView->setInfo(m_program->localizedInfo().value_or(std::string()));
    m_programView->setSortedPoses(m_sortedPoses);
    // The poses are fetched afresh on every appearance, so the rows follow them.
    m_programView->tableView().reloadData();
    showPoseAtIndex(0);

    // Start is nudged one point up after each appearance; the next layout puts it level again.
    UI::Rect start = m_startButton->frame();
    // Rounding up first makes the result a whole point and the shift at most one point: 900
    // becomes 899, and 900.5 becomes 901 and then 900.
    start.origin.y = std::ceil(start.origin.y) - 1;
    m_startButton->setFrame(start);
    m_printButton->setHidden(false);
}

void AddProgramController::viewDidAppear(bool animated)
{
    AsanaLoadingController::viewDidAppear(animated);
    // The information view already shows pose 0 from viewWillAppear; this brings the list's
    // selection into line with it.
    m_programView->selectPoseAtIndex(0);
}

void AddProgramController::viewWillDisappear(bool animated)
{
    // Moving the pointer out leaves m_printoutBuilder null before the cancel, so code reached from
    // cancelPrintout already finds no printout running. printoutFinished clears the member before
    // it presents the composer, so a finished printout is not cancelled here.
    if (auto builder = std::move(m_printoutBuilder))
        builder->cancelPrintout();
    AsanaLoadingController::viewWillDisappear(animated);
    ZelvoMediaPlayer::player().stopAsanaVoice();
}

void AddProgramController::layoutPortrait()
{
    AsanaLoadingController::layoutPortrait();
    asanaInfoView()->layoutWithVerticalPartViews();
    UI::Size size = contentView()->bounds().size;
    // The width starts from m_barSize, not from the current frame, so the extra 7 points do not
    // add up over repeated layouts. The bar must be placed before placeBarButtons, which centres
    // the buttons on its frame.
    m_startButtonBackImageView->setFrame({ 0, size.height - m_barSize.height, m_barSize.width + 7, m_barSize.height });
    placeBarButtons();
}

void AddProgramController::layoutLandscape()
{
    AsanaLoadingController::layoutLandscape();
    asanaInfoView()->layoutWithHorizontalPartViews();
    UI::Size size = contentView()->bounds().size;
    m_startButtonBackImageView->setFrame({ 0, size.height - m_barSize.height, m_barSize.width, m_barSize.height });
    placeBarButtons();
}

void AddProgramController::placeBarButtons()
{
    UI::Rect bar = m_startButtonBackImageView->frame();
    double cx = bar.origin.x + std::trunc(bar.size.width / 2);
    double cy = bar.origin.y + std::trunc(bar.size.height / 2);
    UI::Size start = m_startButton->frame().size;
    UI::Size print = m_printButton->frame().size;
    // The buttons sit 10 points either side of the bar's centre. For a bar at x 0 and 775 wide,
    // the centre truncates to 387, so a Start button 140 wide covers 237 to 377 and Print begins
    // at 397.
    m_startButton->setFrame({ cx - start.width - 10, cy - std::trunc(start.height / 2), start.width, start.height });
    m_printButton->setFrame({ cx + 10, cy - std::trunc(print.height / 2), print.width, print.height });
    // The pose list reaches down behind the bar; its last row scrolls up clear of it.
    double behindBar = std::max(0.0, m_programView->frame().maxY() - bar.y());
    // If the list ends at 650 and the bar begins at 600, the bottom inset is 50; if the list ends
    // above the bar, the maximum with zero keeps the inset from going negative.
    m_programView->tableView().setContentInset({ 0, 0, behindBar, 0 });
}

void AddProgramController::didSelectPoseAtIndex(ProgramView&, int index)
{
    showPoseAtIndex(index);
}

void AddProgramController::showPoseAtIndex(int index)
{
    // A program without poses (or a stale row) shows no asana rather than reading past the list.
    if (index < 0 || size_t(index) >= m_sortedPoses.size()) {
        showAsana(nullptr);
        return;
    }
    auto const& pose = m_sortedPoses[size_t(index)];
    // An empty entry in the list is treated like a bad index and clears the information view.
    showAsana(pose ? AsanasManager::manager().asanaWithIdentifier(pose->asanaIdentifier()) : nullptr);
}

void AddProgramController::rightNavigationButtonTapped()
{
    TapSoundPlayer::playInstalledTap();
    if (!m_program)
        return;
    auto& manager = ProgramsManager::manager();
    // A false result covers two cases, told apart by looking for the user's own copy. If there is
    // one, the alert is shown and the screen still goes back below.
    if (!manager.addMyProgramWithQuickReceiptProgram(m_program)) {
        // Not added: the user has it already, or the store refused the copy and the screen stays.
        if (!manager.ownProgramWithIdentifier(m_program->identifier().value_or(0))) {
            m_addedAlert = std::make_shared<UI::AlertView>(localized("ProgramSaveFailedAlert"), std::string(), nullptr, localized("OkButtonTitle"));
            m_addedAlert->show();
            return;
        }
        m_addedAlert = std::make_shared<UI::AlertView>(std::string(), localized("ProgramAlreadyAdded"), nullptr, "Ok");
        m_addedAlert->show();
    }
    auto* navigation = navigationController();
    if (!navigation)
        return;
    // Back to the library, the second screen of the stack, which has moved to the copy.
    auto keepAlive = shared_from_this();
    // Index 1 is the second screen: in a stack of three, the top one is this preview and the
    // middle one is returned to. The pointer taken above keeps this controller alive if the pop
    // drops its last owner.
    auto const& stack = navigation->viewControllers();
    if (stack.size() >= 2)
        navigation->popToViewController(stack[1].get(), true);
    else
        navigation->popViewControllerAnimated(true);
}

void AddProgramController::startButtonTapped()
{
    if (!m_program)
        return;
    auto& manager = ProgramsManager::manager();
    // The result is ignored on purpose, since false also means that the program was already added.
    // The lookup of the copy below decides whether practice can start.
    manager.addMyProgramWithQuickReceiptProgram(m_program);
    int64_t identifier = m_program->identifier().value_or(0);
    auto copy = manager.ownProgramWithIdentifier(identifier);
    if (!copy) {
        // The store refused the copy: no practice of a program the library does not have.
        m_addedAlert = std::make_shared<UI::AlertView>(localized("ProgramSaveFailedAlert"), std::string(), nullptr, localized("OkButtonTitle"));
        m_addedAlert->show();
        return;
    }
    auto practice = ProgramsServices::shared().makePracticeScreen(copy, manager.qrProgramWithProgramID(identifier));
    auto* navigation = navigationController();
    // Both are checked before the pop, so when no practice screen can be made the preview stays
    // where it is.
    if (!practice || !navigation)
        return;
    // The preview leaves the stack, so leaving the practice returns to the screen that opened it.
    auto keepAlive = shared_from_this();
    // The navigation pointer was fetched beforehand because this controller is off the stack after
    // the pop. Only the push is animated, so a single transition is seen.
    navigation->popViewControllerAnimated(false);
    navigation->pushViewController(practice, true);
}

void AddProgramController::printButtonTapped()
{
    if (!UI::MailComposeViewController::canSendMail()) {
        m_noMailAlert = std::make_shared<UI::AlertView>(std::string(), localized("PrintNeedMailAccount"), this, localized("OkButtonTitle"));
        m_noMailAlert->setTag(NoMailAccountTag);
        m_noMailAlert->show();
        return;
    }
    if (!m_program)
        return;
    m_printoutBuilder = std::make_shared<PrintoutBuilder>();
    // The builder is stored before it starts because printoutFailed and printoutFinished may run
    // inside this call, and both clear the member.
    m_printoutBuilder->makePdfPrintoutForProgram(m_program, this);
    // The builder may have refused or failed already; only a running printout keeps the overlay.
    if (m_printoutBuilder)
        showLoadingAnimated(true, nullptr);
}

void AddProgramController::printoutProgress(float progress)
{
    if (auto const& overlay = loadingView())
        overlay->setProgress(progress);
}

void AddProgramController::printoutFinished(std::string const& path)
{
    hideLoadingAnimated(true);
    // The builder is still inside this call; it keeps itself alive until it returns.
    m_printoutBuilder.reset();
    auto composer = PrintoutBuilder::mailComposerForPrintout(m_program, path);
    if (!composer) {
        showFailureAlert(std::string(), localized("PrintoutFailedAlert"), PrintoutFailedTag);
        return;
    }
    composer->setMailComposeDelegate(this);
    m_mailComposer = composer;
    presentModalViewController(composer, true);
}

void AddProgramController::printoutFailed(std::optional<std::string> const&)
{
    // The text is copied out before the builder is released, and the error passed in is not used.
    auto text = m_printoutBuilder ? m_printoutBuilder->failureText() : localized("PrintoutFailedAlert");
    m_printoutBuilder.reset();
    // The overlay stays behind the alert until it is dismissed.
    showFailureAlert(std::string(), text, PrintoutFailedTag);
}

void AddProgramController::mailComposeControllerDidFinish(UI::MailComposeViewController& composer, UI::MailComposeResult result,
    std::optional<std::string> const&)
{
    MailResultAlert::show(composer, result);
    // The destructor can only detach a composer it still holds, so the delegate is cleared before
    // the member is dropped.
    composer.setMailComposeDelegate(nullptr);
    m_mailComposer.reset();
    dismissModalViewControllerAnimated(true);
}

void AddProgramController::didTouchCancelButtonInLoadingView(LoadingView& loadingView)
{
    // One Cancel button serves two jobs: with a printout running it stops that, otherwise the base
    // class handles it as a cancelled load.
    if (auto builder = std::move(m_printoutBuilder)) {
        builder->cancelPrintout();
        hideLoadingAnimated(true);
        return;
    }
    AsanaLoadingController::didTouchCancelButtonInLoadingView(loadingView);
}

void AddProgramController::loadingStarted()
{
    // Hiding the bar puts Back and Add out of reach while content loads; loadingFinished brings
    // them back.
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(true, true);
}

void AddProgramController::loadingFinished()
{
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(false, true);
}

void AddProgramController::loadingError(std::optional<Net::Error> const& error)
{
    auto texts = ContentFailureAlert::forError(error);
    showFailureAlert(texts.title, texts.message, LoadingErrorTag);
}

void AddProgramController::loadingCanceled()
{
    showFailureAlert(localized("LoadViewCancelAlertTitle"), std::string(), LoadingCanceledTag);
}

void AddProgramController::showFailureAlert(std::string const& title, std::string const& message, int tag)
{
    // A replaced alert is detached, so dismissing it late cannot hide an overlay that belongs to
    // the newer failure.
    if (m_failureAlert)
        m_failureAlert->setDelegate(nullptr);
    m_failureAlert = std::make_shared<UI::AlertView>(title, message, this, localized("OkButtonTitle"));
    m_failureAlert->setTag(tag);
    m_failureAlert->show();
}

void AddProgramController::didDismissWithButtonIndex(UI::AlertView& alert, int)
{
    int tag = alert.tag();
    // NoMailAccountTag is absent because that alert appears before any printout starts, so it has
    // no overlay to remove.
    if (tag == LoadingErrorTag || tag == LoadingCanceledTag || tag == PrintoutFailedTag)
        hideLoadingAnimated(true);
}

void AddProgramController::asanaVoiceDidFinishPlaying()
{
    // The notification's content is ignored, so the end of any asana voice marks the button as
    // selected.
    asanaInfoView()->muteButton().setSelected(true);
}
