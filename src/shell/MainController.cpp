/*
 * Runs the main menu: five picture buttons, a magazine corner and two count badges, from which the
 * other screens are pushed, shown in a popover or presented as a modal sheet. The constructor
 * makes the buttons and captions, loadView connects and adds them, and the layout methods place
 * them by the height of the view. ShellServices supplies nearly all the target screens and the
 * counts, and several of its answers may be null, in which case nothing opens. One popover is held
 * at a time, and most routes away from the menu close it first.
 */
#include "MainController.h"

#include "MoreController.h"
#include "ShellServices.h"
#include "ZelvoAppDelegate.h"

#include <OptionsManager.h>
#include <screens/HXNavigationController.h>

#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <foundation/UserDefaults.h>

#include <net/URL.h>
#include <ui/AlertView.h>
#include <ui/Application.h>
#include <ui/Color.h>
#include <ui/Font.h>
#include <ui/Image.h>
#include <ui/NavigationBar.h>

namespace {

// Seconds between the menu appearing and the check for a scheduled bonus offer.
constexpr double kGetBonusDelay = 2.0;
UI::Color mainBarTint() { return UI::Color::rgb255(130, 50, 130); }
UI::Color badgeShadow() { return UI::Color::rgb255(96, 0, 66); }

// Makes a caption with an empty frame; layoutTextControls gives it its place under a button later.
std::shared_ptr<UI::Label> caption(std::string const& key)
{
    auto label = std::make_shared<UI::Label>(UI::Rect {});
    label->setText(Foundation::Strings::localized(key));
    label->setBackgroundColor(UI::Color::clear());
    label->setTextAlignment(UI::TextAlignment::Center);
    label->setFont(UI::Font::fontWithName("Georgia-BoldItalic", 28));
    label->setTextColor(UI::Color::rgb255(255, 193, 221));
    label->setShadow(UI::Color::black(), { 0, -1 });
    label->setAutoresizingMask(UI::View::FlexibleTopMargin);
    // Longer words ("Einstellungen") shrink rather than lose their end.
    label->setAdjustsFontSizeToFitWidth(true);
    // The floor for the shrinking, which starts from 28 points.
    label->setMinimumFontSize(16);
    return label;
}

// Moves a view so that its middle lies on the point, keeping its size, which must therefore be set
// already. A view of 200 by 100 centred on (130, 284) gets its origin at (30, 234).
void centre(UI::View& view, double x, double y)
{
    auto frame = view.frame();
    frame.origin = { x - frame.size.width / 2, y - frame.size.height / 2 };
    view.setFrame(frame);
}

}

// Ties a button's tap to a method of this screen. The bare pointer is used only behind a
// successful lock, and the locked pointer also keeps the screen alive until the method returns,
// even if the action gives up its last other owner.
template<typename Method>
void MainController::connect(std::shared_ptr<UI::Button> const& button, Method method)
{
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    button->addTarget(UI::Control::TouchUpInside, [this, weak, method](UI::Control&) {
        if (auto alive = weak.lock())
            (this->*method)();
    });
}

MainController::MainController()
{
    setPortraitBackgroundImageName("main_background_portrait.jpg");
    setLandscapeBackgroundImageName("main_background_landscape.jpg");
    // The pictures of the first frame after a start, decoded side by side rather than one by one.
    bool portrait = UI::isPortrait(UI::Application::shared().statusBarOrientation());
    // Names only the background of the current orientation, and comes before the buttons below,
    // which look up the same pictures by name.
    UI::Image::preloadNamed({ portrait ? "main_background_portrait.jpg" : "main_background_landscape.jpg", "main_myprograms_normal.png",
        "main_myprograms_highlighted.png", "main_base_normal.png", "main_base_highlighted.png", "main_calendar_normal.png",
        "main_calendar_highlighted.png", "main_options_normal.png", "main_options_highlighted.png", "main_more_normal.png",
        "main_more_highlighted.png", "main_badge_ipad.png", "main_myprograms_label.png", "main_posebase_label.png", "main_badge.png" });
    m_myProgramsButton = buttonWithNormalImageName("main_myprograms_normal.png", "main_myprograms_highlighted.png");
    m_asanaBaseButton = buttonWithNormalImageName("main_base_normal.png", "main_base_highlighted.png");
    m_calendarButton = buttonWithNormalImageName("main_calendar_normal.png", "main_calendar_highlighted.png");
    m_optionsButton = buttonWithNormalImageName("main_options_normal.png", "main_options_highlighted.png");
    m_moreButton = buttonWithNormalImageName("main_more_normal.png", "main_more_highlighted.png");
    m_calendarLabel = caption("CalendarTitle");
    m_optionsLabel = caption("OptionsTitle");
    m_moreLabel = caption("MoreTitle");
    // Tags let scripts and tests reach the entries, which show only pictures; the names tell them
    // to anyone who cannot see the pictures (and let scripts tap them by name).
    int tag = MyProgramsButtonTag;
    // The tags count up from MyProgramsButtonTag in the order of this list, so the calendar, third
    // in it, gets MyProgramsButtonTag + 2. Reordering the list would change which button a tag
    // finds.
    for (auto const& button : { m_myProgramsButton, m_asanaBaseButton, m_calendarButton, m_optionsButton, m_moreButton })
        button->setTag(tag++);
    m_myProgramsButton->setAccessibilityLabel(Foundation::Strings::localized("MyProgramsTitle"));
    m_asanaBaseButton->setAccessibilityLabel(Foundation::Strings::localized("PoseBaseTitle"));
    m_calendarButton->setAccessibilityLabel(Foundation::Strings::localized("CalendarTitle"));
    m_optionsButton->setAccessibilityLabel(Foundation::Strings::localized("OptionsTitle"));
    m_moreButton->setAccessibilityLabel(Foundation::Strings::localized("MoreTitle"));
}

MainController::~MainController()
{
    // The delayed bonus check holds a bare pointer to this screen and must not outlive it.
    Foundation::RunLoop::main().cancelPerforms(this);
    // The calendar, options and more screens in the popover were handed this object, so they are
    // closed without an animation that could run on after it.
    if (m_menuPopoverController)
        m_menuPopoverController->dismissPopoverAnimated(false);
}

// Makes a button as large as its normal picture. If that picture cannot be found the button keeps
// the frame it was created with, and centre then works from that size.
std::shared_ptr<UI::Button> MainController::buttonWithNormalImageName(std::string const& normal, std::string const& highlighted)
{
    auto button = UI::Button::buttonWithType(UI::Button::Type::Custom);
    auto image = UI::Image::imageNamed(normal);
    button->setBackgroundImage(image, UI::Control::Normal);
    button->setBackgroundImage(UI::Image::imageNamed(highlighted), UI::Control::Highlighted);
    if (image)
        button->setFrame({ 0, 0, image->size().width, image->size().height });
    button->setAutoresizingMask(UI::View::FlexibleTopMargin);
    return button;
}

void MainController::loadView()
{
    BaseController::loadView();
    // The actions reach this screen only while it lives; the weak reference needs it owned.
    connect(m_myProgramsButton, &MainController::myProgramsButtonTapped);
    connect(m_asanaBaseButton, &MainController::poseBaseButtonTapped);
    connect(m_calendarButton, &MainController::calendarButtonTapped);
    connect(m_optionsButton, &MainController::optionsButtonTapped);
    connect(m_moreButton, &MainController::moreButtonTapped);
    auto& root = *view();
    for (auto const& button : { m_myProgramsButton, m_asanaBaseButton, m_calendarButton, m_optionsButton, m_moreButton })
        root.addSubview(button);

    // The magazine area and its badge are measured from the right edge, and their flexible left
    // margin keeps them there when the width changes. At a width of 768 the area runs from 548 to
    // 768 and the badge starts at 706.
    auto width = root.bounds().size.width;
    m_magazineButton = UI::Button::buttonWithType(UI::Button::Type::Custom);
    m_magazineButton->setBackgroundColor(UI::Color::clear());
    // 98 points high, not 100: the landscape asana base tile begins at 98.
    m_magazineButton->setFrame({ width - 220, 0, 220, 98 });
    m_magazineButton->setAutoresizingMask(UI::View::FlexibleLeftMargin);
    m_magazineButton->setTag(MagazineButtonTag);
    m_magazineButton->setAccessibilityLabel(Foundation::Strings::localized("Magazine_MagazineTitle", "HXMagazineLocalization"));
    connect(m_magazineButton, &MainController::magazineButtonTouched);
    root.addSubview(m_magazineButton);

    m_magazineBadgeView = std::make_shared<HXBadgeView>();
    auto badgeImage = UI::Image::imageNamed("main_badge_ipad.png");
    m_magazineBadgeView->badgeImageView()->setImage(badgeImage);
    // Without its picture the badge still gets a usable size of 30 by 30.
    UI::Size badgeSize = badgeImage ? badgeImage->size() : UI::Size { 30, 30 };
    // On the top right of the magazine that the background draws in this corner; the area's bottom
    // left, under the asana base's title, would leave it floating over the title.
    m_magazineBadgeView->setFrame({ width - 62, 0, badgeSize.width, badgeSize.height });
    m_magazineBadgeView->valueLabel()->setTextColor(UI::Color::white());
    m_magazineBadgeView->valueLabel()->setFont(UI::Font::boldSystemFont(19));
    m_magazineBadgeView->valueLabel()->setShadow(badgeShadow(), { 0, 1 });
    m_magazineBadgeView->setAutoresizingMask(UI::View::FlexibleLeftMargin);
    // A touch on the badge opens the magazine it sits on, instead of ending on a button that does
    // nothing.
    m_magazineBadgeView->setUserInteractionEnabled(false);
    // Stays hidden until updateBadgeValue finds at least one unread article.
    m_magazineBadgeView->setHidden(true);
    // Added after the magazine button so that it is drawn on top of it.
    root.addSubview(m_magazineBadgeView);

    for (auto const& label : { m_calendarLabel, m_optionsLabel, m_moreLabel })
        root.addSubview(label);
    // Only the pictures are set here; layoutTextControls sizes and places them once the buttons
    // they sit on have their frames.
    m_myProgramsTitleImageView = std::make_shared<UI::ImageView>(UI::Image::imageNamed("main_myprograms_label.png"));
    m_asanaTitleImageView = std::make_shared<UI::ImageView>(UI::Image::imageNamed("main_posebase_label.png"));
    for (auto const& picture : { m_myProgramsTitleImageView, m_asanaTitleImageView }) {
        picture->setAutoresizingMask(UI::View::FlexibleTopMargin);
        root.addSubview(picture);
    }
    // Registered last, when the views an article update may touch exist.
    m_articlesObserver = Foundation::NotificationCenter::defaultCenter().addObserver(MagazineArticlesNotification,
        [this](Foundation::Notification const&) { articlesUpdated(); });
}

void MainController::viewDidLoad()
{
    BaseController::viewDidLoad();
    // A button serves here as a plain count badge, a title over a stretchable background, and
    // takes no touches itself.
    m_badgeImageButton = UI::Button::buttonWithType(UI::Button::Type::Custom);
    // The 13-point caps keep their shape while the part beyond them stretches, so the picture can
    // fill the badge's 26 by 26 frame.
    if (auto image = UI::Image::imageNamed("main_badge.png"))
        m_badgeImageButton->setBackgroundImage(image->stretchableImage(13, 13), UI::Control::Normal);
    m_badgeImageButton->setTitleColor(UI::Color::white());
    m_badgeImageButton->setTitleShadowColor(badgeShadow());
    m_badgeImageButton->setUserInteractionEnabled(false);
    m_badgeImageButton->setFrame({ 0, 0, 26, 26 });
    // Hidden until updateNotificationCountView finds a count other than zero.
    m_badgeImageButton->setHidden(true);
    view()->addSubview(m_badgeImageButton);
}

void MainController::viewWillAppear(bool animated)
{
    BaseController::viewWillAppear(animated);
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(true, false);
    // Reopening an interrupted practice is tried once in the life of this screen, not on each
    // return to the menu.
    if (m_isFirstAppear) {
        m_isFirstAppear = false;
        auto& defaults = Foundation::UserDefaults::standard();
        // An interrupted practice belongs to a user; with none loaded there is nothing to reopen.
        if (defaults.boolean(ApplicationHasDataForRestore) && OptionsManager::manager().currentUserUUID() && navigationController()) {
            // The record is checked first: a stale one opens neither the library nor an empty practice.
            if (auto practice = ShellServices::shared().makeRestoredPractice()) {
                // The library goes under the practice, so that leaving the practice leads back to
                // the library rather than straight to this menu. Neither push is animated, as the
                // user should find the practice already open.
                navigationController()->pushViewController(ShellServices::shared().makeProgramLibrary(), false);
                navigationController()->pushViewController(std::move(practice), false);
                // Covered at once, this menu never appears to end the start-up watchdog.
                UI::Application::shared().cancelAllLocalNotifications();
            }
        }
        // Cleared whatever came of it, also with no user loaded or a record that gave no practice,
        // so the next start does not try the same one again.
        defaults.set(ApplicationHasDataForRestore, Foundation::Value(false));
    }
    // Both counts may have changed while another screen covered the menu, so they are read afresh
    // at each appearance.
    updateBadgeValue();
    updateNotificationCountView();
    m_counterObserver = Foundation::NotificationCenter::defaultCenter().addObserver(PromotionCounterNotification,
        [this](Foundation::Notification const&) { updateNotificationCountView(); });
}

void MainController::viewDidAppear(bool animated)
{
    BaseController::viewDidAppear(animated);
    UI::Application::shared().cancelAllLocalNotifications();
    // Each appearance queues a check, but showGetBonus clears the scheduled flag, so later ones
    // find nothing to do. Passing this as the owner is what lets the destructor cancel them.
    Foundation::RunLoop::main().performAfterDelay(kGetBonusDelay, [this] { showGetBonus(); }, this);
}

void MainController::viewDidDisappear(bool animated)
{
    BaseController::viewDidDisappear(animated);
    // The popover belongs to this menu and must not stay open over the screen that replaces it.
    dismissMenuPopover(true);
}

void MainController::willRotateToInterfaceOrientation(UI::InterfaceOrientation orientation, double duration)
{
    // The menu popover stays open through a turn: what is typed in it (a profile, a question to
    // the help desk) and the alert shown over it are kept.
    BaseController::willRotateToInterfaceOrientation(orientation, duration);
}

void MainController::didRotateFromInterfaceOrientation(UI::InterfaceOrientation from)
{
    BaseController::didRotateFromInterfaceOrientation(from);
    // Its entry has moved with the new layout; the popover points at it there.
    auto anchor = m_menuPopoverAnchor.lock();
    // Visibility is tested because a popover closed through shouldDismissCalendarPopover is still
    // held in the member, and presenting it here would open it again.
    if (anchor && m_menuPopoverController && m_menuPopoverController->isPopoverVisible())
        m_menuPopoverController->presentPopoverFromRect(anchor->frame(), view().get(), UI::PopoverArrowDirectionDown, false);
}

// The member is emptied before the popover is told to close, so a second call arriving during the
// dismissal finds nothing, while the local pointer keeps the popover alive until the call returns.
void MainController::dismissMenuPopover(bool animated)
{
    if (auto popover = std::exchange(m_menuPopoverController, nullptr))
        popover->dismissPopoverAnimated(animated);
}

void MainController::showDemoView()
{
    dismissMenuPopover(false);
}

// Places the buttons by their centres, measured up from the bottom edge. At a height of 1024 the
// upper pair is centred at 1024 - 740 = 284 and the lower three at 1024 - 90 = 934.
void MainController::layoutPortrait()
{
    BaseController::layoutPortrait();
    double h = view()->bounds().size.height;
    centre(*m_myProgramsButton, 130, h - 740);
    centre(*m_asanaBaseButton, 638, h - 740);
    centre(*m_calendarButton, 96, h - 90);
    centre(*m_optionsButton, 288, h - 90);
    centre(*m_moreButton, 672, h - 90);
    // The badge is made in viewDidLoad, later than the buttons, so a layout before that has none
    // to move. Its place is a fixed point, not one measured from the bottom.
    if (m_badgeImageButton)
        m_badgeImageButton->setFrame({ 700, 870, 26, 26 });
    // Must follow the moves above, because the captions and title pictures are placed from the
    // buttons' new frames.
    layoutTextControls();
}

// The same scheme for the wide layout: at a height of 768 the upper pair is centred at 268 and the
// lower three at 674.
void MainController::layoutLandscape()
{
    BaseController::layoutLandscape();
    double h = view()->bounds().size.height;
    centre(*m_myProgramsButton, 200, h - 500);
    centre(*m_asanaBaseButton, 824, h - 500);
    centre(*m_calendarButton, 149, h - 94);
    centre(*m_optionsButton, 391, h - 94);
    centre(*m_moreButton, 875, h - 94);
    if (m_badgeImageButton)
        m_badgeImageButton->setFrame({ 897, 614, 26, 26 });
    layoutTextControls();
}

// Hangs the captions and title pictures on the buttons' current frames, so it has to run after
// every change to them.
void MainController::layoutTextControls()
{
    auto bottom = [](UI::Rect const& r) { return r.origin.y + r.size.height; };
    auto options = m_optionsButton->frame();
    auto more = m_moreButton->frame();
    auto calendar = m_calendarButton->frame();
    // A caption is 30 high and starts 20 above the button's bottom edge, so it overlaps the button
    // by 20 and hangs 10 below it. With a bottom edge at 1000 it spans 980 to 1010.
    m_optionsLabel->setFrame({ options.origin.x, bottom(options) - 20, options.size.width, 30 });
    m_moreLabel->setFrame({ more.origin.x, bottom(more) - 20, more.size.width, 30 });
    // The calendar's caption is 10 wider than its button on either side, which gives a longer word
    // more room before it shrinks.
    m_calendarLabel->setFrame({ calendar.origin.x - 10, bottom(calendar) - 20, calendar.size.width + 20, 30 });
    // The title pictures are made in loadView, and both exist once the first one does.
    if (!m_myProgramsTitleImageView)
        return;
    auto place = [](UI::ImageView& picture, UI::Rect const& button) {
        // A missing picture gives an empty size, and so an invisible title instead of a failure.
        UI::Size size = picture.image() ? picture.image()->size() : UI::Size {};
        picture.setFrame({ button.origin.x - 16, button.origin.y - 30, size.width, size.height });
    };
    place(*m_myProgramsTitleImageView, m_myProgramsButton->frame());
    place(*m_asanaTitleImageView, m_asanaBaseButton->frame());
}

// Shows the number of unread articles on the magazine. Below 1 the badge is hidden and its old
// value is left, since the next positive count overwrites it before it is seen.
void MainController::updateBadgeValue()
{
    if (!m_magazineBadgeView)
        return;
    int unread = ShellServices::shared().unreadArticlesCount();
    m_magazineBadgeView->setHidden(unread < 1);
    if (unread >= 1)
        m_magazineBadgeView->setValue(unread);
}

void MainController::updateNotificationCountView()
{
    // Nothing to update before viewDidLoad has made the badge; viewWillAppear reads the count
    // again.
    if (!m_badgeImageButton)
        return;
    int count = ShellServices::shared().pendingNotificationsCount();
    m_badgeImageButton->setHidden(count == 0);
    // The title is set even for zero, where it stays unseen because the badge is hidden.
    m_badgeImageButton->setTitle(std::to_string(count));
}

// Plays the tap sound and logs the event. The handlers call it first, so a tap is heard and logged
// even when no screen can then be opened.
void MainController::tapped(char const* event)
{
    ShellServices::shared().playTap();
    ShellServices::shared().logEvent(event);
}

void MainController::myProgramsButtonTapped()
{
    tapped("Open My Programs");
    if (auto* navigation = navigationController())
        navigation->pushViewController(ShellServices::shared().makeProgramLibrary(), true);
}

void MainController::poseBaseButtonTapped()
{
    tapped("Open Pose Base");
    if (auto* navigation = navigationController())
        navigation->pushViewController(ShellServices::shared().makeAsanaBase(), true);
}

// Wraps the content in a navigation controller and opens it in a popover pointing down at the
// button. The content's size is copied to the wrapper, which is what the popover holds, so callers
// must set it before they call this.
void MainController::presentPopover(std::shared_ptr<UI::ViewController> content, std::shared_ptr<UI::Button> const& from)
{
    auto size = content->contentSizeForViewInPopover();
    auto navigation = std::make_shared<HXNavigationController>(content);
    navigation->setContentSizeForViewInPopover(size);
    // Closes the previous popover at once; replacing the member alone would leave it to vanish
    // without a proper dismissal.
    dismissMenuPopover(false);
    // The popover takes the screen's size and adds the navigation bar above it, as the platform does.
    m_menuPopoverController = std::make_shared<UI::PopoverController>(navigation);
    // Remembered so that didRotateFromInterfaceOrientation can point the popover at the button's
    // new place.
    m_menuPopoverAnchor = from;
    m_menuPopoverController->presentPopoverFromRect(from->frame(), view().get(), UI::PopoverArrowDirectionDown, true);
}

void MainController::calendarButtonTapped()
{
    tapped("Open Calendar");
    auto calendar = ShellServices::shared().makeCalendar(this);
    if (!calendar)
        return;
    auto width = calendar->contentSizeForViewInPopover().width;
    // Keeps the calendar's own width if it has one and fixes the height: a width of 0 becomes 320
    // by 420, a width of 300 becomes 300 by 420.
    calendar->setContentSizeForViewInPopover({ width > 0 ? width : 320, 420 });
    presentPopover(calendar, m_calendarButton);
}

void MainController::optionsButtonTapped()
{
    tapped("Open Options");
    auto options = ShellServices::shared().makeOptions(this);
    if (!options)
        return;
    // Set before presentPopover, which reads the size as its first step.
    options->setContentSizeForViewInPopover({ 320, 420 });
    presentPopover(options, m_optionsButton);
}

void MainController::moreButtonTapped()
{
    tapped("Open More");
    auto more = std::make_shared<MoreController_iPad>();
    more->setDelegate(this);
    more->setContentSizeForViewInPopover({ 350, 432 });
    presentPopover(more, m_moreButton);
}

// Leaves the adverts and hides the navigation bar that adsTapped brought out, since the menu is
// shown without one.
void MainController::adsBackButtonTouched()
{
    if (auto* navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
        navigation->setNavigationBarHidden(true);
    }
}

void MainController::personalTrainigTapped()
{
    // The popover goes without animation, so that it is closed before the form sheet is presented.
    dismissMenuPopover(false);
    showProgramForm();
}

void MainController::adsTapped()
{
    dismissMenuPopover(false);
    auto ads = ShellServices::shared().makeAds();
    if (!ads)
        return;
    ads->setTitle(Foundation::Strings::localized("MoreTitle"));
    if (auto* navigation = navigationController()) {
        // This menu keeps the bar hidden, so it is brought back before the push; the adverts
        // screen shows its title there.
        navigation->setNavigationBarHidden(false, false);
        navigation->pushViewController(ads, true);
    }
}

// Presents the bonus screen as a form sheet. It is reached from a tap and also from showGetBonus,
// which runs on a timer, so there may be no popover to close.
void MainController::getBonusTapped()
{
    dismissMenuPopover(false);
    auto bonus = ShellServices::shared().makeGetBonus();
    if (!bonus)
        return;
    auto navigation = std::make_shared<HXNavigationController>(bonus);
    navigation->navigationBar().setTintColor(mainBarTint());
    navigation->setModalPresentationStyle(UI::ViewController::ModalPresentationStyle::FormSheet);
    presentModalViewController(navigation, true);
}

void MainController::showProgramForm()
{
    auto form = ShellServices::shared().makeProgramForm();
    if (!form)
        return;
    // A controller presents one modal screen at a time, so one already open is closed first. This
    // comes after the null check: when no form can be made, the open screen stays.
    if (modalViewController())
        dismissModalViewControllerAnimated(false);
    auto navigation = std::make_shared<HXNavigationController>(form);
    navigation->navigationBar().setTintColor(mainBarTint());
    navigation->setModalPresentationStyle(UI::ViewController::ModalPresentationStyle::FormSheet);
    presentModalViewController(navigation, false);
}

// Closes the popover but keeps it in the member, so the calendar inside it stays alive past this
// call. The next dismissMenuPopover or the destructor lets it go.
void MainController::shouldDismissCalendarPopover()
{
    if (m_menuPopoverController)
        m_menuPopoverController->dismissPopoverAnimated(false);
}

void MainController::shouldDismissFacebookController()
{
    dismissMenuPopover(true);
}

void MainController::willDismissModalController(UI::ViewController*)
{
    // Closes whichever modal screen is open; the controller passed in is not consulted.
    dismissModalViewControllerAnimated(true);
}

// Opens the magazine when there are articles, and otherwise tells the user in one alert why there
// are none yet. The cases are tried in order: a local feed file that is absent, a feed out of
// reach, one that was refused, one that gave no answer, and last a plain wait for the update.
void MainController::showMagazineController()
{
    auto& services = ShellServices::shared();
    if (services.articlesCount(1) > 0) {
        auto magazine = services.makeMagazineArticles(this);
        if (!magazine)
            return;
        auto navigation = std::make_shared<HXNavigationController>(magazine);
        navigation->navigationBar().setTintColor(mainBarTint());
        presentModalViewController(navigation, true);
        return;
    }
    // No articles yet: fetch them when the feed can be reached and say they are coming; only an
    // unreachable feed is a missing connection. A feed in a local folder that does not hold it will
    // never come, and no connection would bring it.
    auto feed = services.magazineFeedURL();
    if (Net::URL::schemeOf(feed) == "file") {
        // A feed that is a file address but gives no path is reported by its whole address. A path
        // with no file behind it is reported by folder and name: "/data/feed.xml" is told as
        // "/data" and "feed.xml". A file that exists goes on to the checks below.
        auto path = Net::URL::filePath(feed);
        if (!path || !Foundation::FileSystem::isFile(*path)) {
            auto message = path ? Foundation::Formatter::format(Foundation::Strings::localized("ContentFileNotInFolderAlertMessage"),
                                      Foundation::Paths::deletingLastComponent(*path), Foundation::Paths::lastComponent(*path))
                                : Foundation::Formatter::format(Foundation::Strings::localized("ContentNotInFolderAlertMessage"), feed);
            auto alert = std::make_shared<UI::AlertView>(Foundation::Strings::localized("ContentNotInFolderAlertTitle"), message, nullptr,
                Foundation::Strings::localized("OkButtonTitle"));
            alert->show();
            return;
        }
    }
    // Asked once and kept, so that the update and the alert's title rest on the same answer.
    bool reachable = services.isMagazineFeedReachable();
    // A feed whose last reply was refused (missing, damaged, too large) will not come by waiting:
    // the alert says it could not be loaded, while the update tries it again.
    bool refused = reachable && services.magazineFeedRefused();
    // Nor will one whose server gave no reply to the last request (down, or a loopback address
    // with the network off): that is a missing connection, while the update tries it again.
    bool unanswered = reachable && !refused && services.magazineFeedUnanswered();
    // Started only after the two states above were read, so the alert tells how the last request
    // ended and not how this new one stands.
    if (reachable)
        services.magazineUpdate();
    // Unreachable and unanswered share the connection title. The refused case excludes the
    // unanswered one, so a reachable feed that was refused gets the title for a failed load, and
    // only one with neither mark is said to be updating.
    auto title = !reachable || unanswered ? Foundation::Strings::localized("InternetErrorAlertTitle")
        : refused           ? Foundation::Strings::localized("Magazine_NotLoadedAlertTitle", "HXMagazineLocalization")
                            : Foundation::Strings::localized("Magazine_UpdatingAlertTitle", "HXMagazineLocalization");
    auto alert = std::make_shared<UI::AlertView>(title, "", nullptr, Foundation::Strings::localized("OkButtonTitle"));
    alert->show();
}

// Runs two seconds after the menu appears and offers the bonus if one was scheduled.
void MainController::showGetBonus()
{
    auto& services = ShellServices::shared();
    if (!services.getBonusScheduled())
        return;
    // Cleared before availability is known, so one scheduling leads to at most one offer, and to
    // none when no bonus is available at that moment.
    services.setGetBonusScheduled(false);
    if (services.bonusesAvailable())
        getBonusTapped();
}
