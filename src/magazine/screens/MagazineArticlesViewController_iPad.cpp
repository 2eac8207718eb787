/*
 * Arranges the inherited list and page views side by side or one over the other and moves between
 * the two as the device turns. loadView builds the panel, the page side and two of the bar
 * buttons; viewDidLoad adds the other two and fills the list. Picking an article stores it with
 * setArticle and then calls reloadArticle, which also decides whether the add-program button is
 * shown. The archive popover reports a range back to this screen, which reloads the list and
 * closes the popover.
 */
#include "MagazineArticlesViewController_iPad.h"

#include <magazine/HXMZArticle.h>

#include <foundation/Strings.h>
#include <ui/Application.h>
#include <ui/Image.h>
#include <ui/Label.h>
#include <ui/NavigationController.h>

#include <algorithm>
#include <cmath>

namespace {

// Passed for the magazine's own strings; AddButtonTitle is looked up without it.
constexpr char const* Table = "HXMagazineLocalization";

}

MagazineArticlesViewController_iPad::MagazineArticlesViewController_iPad() = default;

// The delegate is cleared before the dismissal, since otherwise the popover could call back into a
// screen that is already being destroyed.
MagazineArticlesViewController_iPad::~MagazineArticlesViewController_iPad()
{
    if (m_activePopoverController) {
        m_activePopoverController->setDelegate(nullptr);
        m_activePopoverController->dismissPopoverAnimated(false);
    }
}

// The screen owns its buttons and the buttons own their handlers, so a strong pointer in the
// handler would form a cycle and the screen would never be freed. The weak pointer is of the base
// type, hence the cast back. weak_from_this is empty until a shared_ptr owns the screen, so this
// must not be called from the constructor.
template<typename Method>
void MagazineArticlesViewController_iPad::connectButton(std::shared_ptr<UI::Control> const& control, Method method)
{
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    control->addTarget(UI::Control::TouchUpInside, [weak, method](UI::Control&) {
        if (auto screen = std::dynamic_pointer_cast<MagazineArticlesViewController_iPad>(weak.lock()))
            ((*screen).*method)();
    });
}

std::shared_ptr<UI::Button> MagazineArticlesViewController_iPad::navigationButtonWithTitle(std::string const& title)
{
    auto button = UI::Button::buttonWithType(UI::Button::Type::Custom);
    auto background = UI::Image::imageNamed("magazine_navigation_button_ipad.png");
    if (background)
        button->setBackgroundImage(background->stretchableImage(10, 0));
    button->setTitle(title);
    button->setTitleColor(UI::Color::white());
    button->setTitleShadowColor(UI::Color::black());
    auto font = UI::Font::boldSystemFont(13);
    button->titleLabel().setFont(font);
    button->titleLabel().setShadow(UI::Color::black(), { 0, -1 });
    // The text width is rounded up, given 10 points of padding and held to at least 60. A title
    // 41.3 points wide gives 42 + 10 = 52 and so becomes 60; one of 70.2 gives 71 + 10 = 81.
    double width = std::max(60.0, std::ceil(font.sizeOfText(title).width) + 10);
    // Follows the background image, which is stretched sideways only; 30 is used when the image is
    // missing.
    double height = background ? background->size().height : 30;
    button->setFrame({ 0, 0, width, height });
    return button;
}

void MagazineArticlesViewController_iPad::loadView()
{
    MagazineViewController::loadView();
    m_articlesButton = navigationButtonWithTitle(Foundation::Strings::localized("Magazine_ContentButtonTitle", Table));
    connectButton(m_articlesButton, &MagazineArticlesViewController_iPad::articlesButtonTouched);
    m_addProgramButton = navigationButtonWithTitle(Foundation::Strings::localized("AddButtonTitle"));
    connectButton(m_addProgramButton, &MagazineArticlesViewController_iPad::addProgramButtonTouched);

    // The panel's x starts at -PanelWidth, just outside the left edge, so it stays out of sight
    // until showArticlesAnimated moves it to 0.
    auto bounds = view()->bounds();
    // The panel: the search field over the list, the list's cancel control over it.
    m_articlesView = std::make_shared<UI::View>(UI::Rect { -PanelWidth, 0, PanelWidth, bounds.height() });
    m_articlesView->setAutoresizingMask(UI::View::FlexibleHeight);
    if (auto pattern = UI::Image::imageNamed("magazine_articles_background_ipad.png"))
        m_articlesView->setBackgroundColor(UI::Color::patternImage(pattern));
    searchBar()->setFrame({ 0, 0, PanelWidth, 44 });
    searchBar()->setAutoresizingMask(UI::View::FlexibleWidth);
    m_articlesView->addSubview(searchBar());
    // The list opens on a span of time (the last week, when nothing is unread): the caption says which.
    m_listCaptionLabel = std::make_shared<UI::Label>(UI::Rect { 10, 44, PanelWidth - 20, CaptionHeight });
    m_listCaptionLabel->setAutoresizingMask(UI::View::FlexibleWidth);
    m_listCaptionLabel->setBackgroundColor(UI::Color::clear());
    m_listCaptionLabel->setFont(UI::Font::boldSystemFont(13));
    m_listCaptionLabel->setTextColor(UI::Color::rgb255(150, 110, 80));
    m_listCaptionLabel->setAdjustsFontSizeToFitWidth(true);
    m_articlesView->addSubview(m_listCaptionLabel);
    // The list starts below the 44-point search field and the 26-point caption, at y = 70, and
    // takes the rest of the height. The cancel control copies this frame further down, so the list
    // has to be placed first.
    articlesTableView()->setFrame({ 0, 44 + CaptionHeight, PanelWidth, bounds.height() - 44 - CaptionHeight });
    articlesTableView()->setAutoresizingMask(UI::View::FlexibleSize);
    m_articlesView->addSubview(articlesTableView());
    cancelControl()->setFrame(articlesTableView()->frame());
    cancelControl()->setAutoresizingMask(UI::View::FlexibleSize);
    m_articlesView->addSubview(cancelControl());

    // The page side: the linked table (the page is its header), the loading wheel, and the
    // control that closes the panel when it lies over the page.
    containerView()->setFrame(bounds);
    linkedArticlesTableView()->setFrame(containerView()->bounds());
    containerView()->addSubview(linkedArticlesTableView());
    activityIndicatorView()->setFrame({ bounds.width() / 2 - 10, 100, 20, 20 });
    activityIndicatorView()->setAutoresizingMask(UI::View::FlexibleLeftMargin | UI::View::FlexibleRightMargin);
    containerView()->addSubview(activityIndicatorView());
    m_hideArticlesControl = std::make_shared<UI::Control>(containerView()->bounds());
    m_hideArticlesControl->setAutoresizingMask(UI::View::FlexibleSize);
    m_hideArticlesControl->setBackgroundColor(UI::Color::clear());
    // The control is clear but still takes touches over the whole page, so it must stay hidden
    // while the panel is closed.
    m_hideArticlesControl->setHidden(true);
    connectButton(m_hideArticlesControl, &MagazineArticlesViewController_iPad::hideArticles);
    containerView()->addSubview(m_hideArticlesControl);

    // The page side goes in first and the panel second, so the panel slides over the page. It also
    // keeps the closing control, a child of the page side, from covering the list.
    view()->addSubview(containerView());
    view()->addSubview(m_articlesView);
}

void MagazineArticlesViewController_iPad::viewDidLoad()
{
    MagazineViewController::viewDidLoad();
    m_closeButton = navigationButtonWithTitle(Foundation::Strings::localized("Magazine_CloseButtonTitle", Table));
    connectButton(m_closeButton, &MagazineArticlesViewController_iPad::closeButtonTouched);
    addLeftNavigationButton(m_closeButton);
    m_archiveButton = navigationButtonWithTitle(Foundation::Strings::localized("Magazine_ArchiveTitle", Table));
    connectButton(m_archiveButton, &MagazineArticlesViewController_iPad::archiveButtonTapped);
    addRightNavigationButton(m_archiveButton);
    reloadArticles();
    // The marking's notification rebuilds the list at once, without the unread step.
    HXMZArticle::markAsReadAllArticles();
}

void MagazineArticlesViewController_iPad::reloadArticles()
{
    // The base rebuilds the list first, so the caption describes the new contents. The label is
    // null until loadView has run, hence the test.
    MagazineViewController::reloadArticles();
    if (m_listCaptionLabel)
        m_listCaptionLabel->setText(listSpanText());
}

// Opens the first article only when no row is selected and the list is not empty, so a reader who
// comes back with a row selected keeps the current page. Row 0 stands for articles().front(), and
// the two calls keep the highlighted row and the page together.
void MagazineArticlesViewController_iPad::viewDidAppear(bool animated)
{
    MagazineViewController::viewDidAppear(animated);
    if (articlesTableView()->indexPathForSelectedRow() || articles().empty())
        return;
    articlesTableView()->selectRowAtIndexPath(UI::IndexPath { 0, 0 }, false, UI::TableView::ScrollPosition::None);
    showArticle(articles().front());
}

// Starts the dismissal but does not clear the member; popoverControllerDidDismissPopover does
// that.
void MagazineArticlesViewController_iPad::dismissActivePopover()
{
    if (m_activePopoverController)
        m_activePopoverController->dismissPopoverAnimated(true);
}

// The popover is dismissed because its arrow was placed for the old layout. The page is reloaded
// last, once layoutContainer has given it the full width.
void MagazineArticlesViewController_iPad::layoutPortrait()
{
    MagazineViewController::layoutPortrait();
    dismissActivePopover();
    addLeftNavigationButton(m_articlesButton);
    hideArticlesAnimated(true);
    layoutContainer(false);
    reloadArticle();
}

void MagazineArticlesViewController_iPad::layoutLandscape()
{
    MagazineViewController::layoutLandscape();
    dismissActivePopover();
    removeLeftNavigationButton(m_articlesButton);
    // Must not be animated here: the animated form unhides the closing control when the slide
    // ends, which would undo the next line.
    showArticlesAnimated(false);
    // showArticlesAnimated has just unhidden the control. In landscape the panel lies beside the
    // page, so the control would only block touches on the page.
    m_hideArticlesControl->setHidden(true);
    layoutContainer(true);
    reloadArticle();
}

void MagazineArticlesViewController_iPad::didRotateFromInterfaceOrientation(UI::InterfaceOrientation from)
{
    MagazineViewController::didRotateFromInterfaceOrientation(from);
    // The layout hooks ran before the turn, at the old size: the page is laid out again at the width
    // it is now shown at.
    reloadArticle();
}

void MagazineArticlesViewController_iPad::layoutContainer(bool landscape)
{
    if (!m_articlesView)
        return;
    auto bounds = view()->bounds();
    // The panel's x is carried over, because whether it is open is decided by showArticlesAnimated
    // and hideArticlesAnimated. Only its size is brought up to date here.
    auto panel = m_articlesView->frame();
    m_articlesView->setFrame({ panel.x(), 0, PanelWidth, bounds.height() });
    if (landscape) {
        // The page gets what the panel leaves: in a view 1024 points wide it starts at 320 and is
        // 704 wide.
        double left = PanelWidth;
        containerView()->setFrame({ left, 0, bounds.width() - left, bounds.height() });
    } else {
        containerView()->setFrame(bounds);
    }
}

// Both views are captured as shared pointers, not through this, so they stay alive until the
// animation has finished even if the screen goes first. In the animated form the closing control
// is unhidden only when the slide is over.
void MagazineArticlesViewController_iPad::showArticlesAnimated(bool animated)
{
    auto panel = m_articlesView;
    auto control = m_hideArticlesControl;
    auto move = [panel] {
        auto frame = panel->frame();
        panel->setFrame({ 0, frame.y(), frame.width(), frame.height() });
    };
    if (!animated) {
        move();
        control->setHidden(false);
        return;
    }
    UI::View::animate(0.2, 0.1, move, [control](bool) { control->setHidden(false); });
}

// Moves the panel left by its own width, to x = -320, and then hides the closing control. The
// negative x is what articlesButtonTouched reads as closed.
void MagazineArticlesViewController_iPad::hideArticlesAnimated(bool animated)
{
    auto panel = m_articlesView;
    auto control = m_hideArticlesControl;
    auto move = [panel] {
        auto frame = panel->frame();
        panel->setFrame({ -frame.width(), frame.y(), frame.width(), frame.height() });
    };
    if (!animated) {
        move();
        control->setHidden(true);
        return;
    }
    UI::View::animate(0.2, 0.1, move, [control](bool) { control->setHidden(true); });
}

void MagazineArticlesViewController_iPad::articlesButtonTouched()
{
    // The panel's position is the only record of whether it is open; there is no separate flag to
    // keep in step.
    if (m_articlesView->frame().x() < 0)
        showArticlesAnimated(true);
    else
        hideArticlesAnimated(true);
}

// Takes no argument because connectButton calls its method without any, so hideArticlesAnimated
// cannot be connected directly.
void MagazineArticlesViewController_iPad::hideArticles()
{
    hideArticlesAnimated(true);
}

void MagazineArticlesViewController_iPad::showArticle(std::shared_ptr<HXMZArticle> const& article)
{
    setArticle(article);
    reloadArticle();
}

void MagazineArticlesViewController_iPad::showLinkedArticle(std::shared_ptr<HXMZArticle> const& article)
{
    setArticle(article);
    // A linked article was not picked from the list, so the highlighted row would no longer match
    // the page.
    if (auto selected = articlesTableView()->indexPathForSelectedRow())
        articlesTableView()->deselectRowAtIndexPath(*selected, true);
    reloadArticle();
}

void MagazineArticlesViewController_iPad::reloadArticle()
{
    MagazineViewController::reloadArticle();
    // Made in loadView, so a reload before that has no button to add or remove.
    if (!m_addProgramButton)
        return;
    // Decided anew on each reload: with no article, no address or an empty one the button is taken
    // off the bar, so it does not linger from the article shown before.
    auto url = article() ? article()->programURL() : std::nullopt;
    if (url && !url->empty())
        addRightNavigationButton(m_addProgramButton);
    else
        removeRightNavigationButton(m_addProgramButton);
}

// Only the first section has a header, the inherited view; the others get null.
std::shared_ptr<UI::View> MagazineArticlesViewController_iPad::viewForHeaderInSection(UI::TableView&, int section)
{
    return section == 0 ? m_linkedArticlesTableSectionHeaderView : nullptr;
}

// Opens the archive choice with the list's current range filled in. It is wrapped in a navigation
// controller so that the date chooser can be pushed inside the popover.
void MagazineArticlesViewController_iPad::archiveButtonTapped()
{
    auto archive = std::make_shared<MagazineArchiveViewController_iPad>();
    archive->setFromDate(fromDate());
    archive->setToDate(toDate());
    archive->setDelegate(this);
    archive->setContentSizeForViewInPopover({ 320, 240 });
    auto navigation = std::make_shared<UI::NavigationController>(archive);
    auto popover = std::make_shared<UI::PopoverController>(navigation);
    popover->setDelegate(this);
    // 44 points higher than the archive's own 240, which leaves room for the navigation bar.
    popover->setPopoverContentSize({ 320, 284 });
    // The local pointers end with this method; the member keeps the popover alive while it is
    // shown and lets a rotation or the destructor dismiss it.
    m_activePopoverController = popover;
    // A frame is given in the coordinates of the superview, so the popover has to be presented
    // from that view to point at the button. The screen's view stands in when the button has no
    // superview.
    auto* superview = m_archiveButton->superview();
    popover->presentPopoverFromRect(m_archiveButton->frame(), superview ? superview : view().get(), UI::PopoverArrowDirectionUp, true);
}

void MagazineArticlesViewController_iPad::magazineArchiveViewController(MagazineArchiveViewController&, std::optional<Foundation::Date> from,
    std::optional<Foundation::Date> to)
{
    // Both dates have to be set before reloadArticles, which rebuilds the list and its caption. In
    // portrait the panel is then slid in so the reader sees the result; in landscape it is already
    // open.
    setFromDate(from);
    setToDate(to);
    reloadArticles();
    dismissActivePopover();
    if (UI::isPortrait(UI::Application::shared().statusBarOrientation()))
        showArticlesAnimated(true);
}

void MagazineArticlesViewController_iPad::closeButtonTouched()
{
    // The screen does not close itself: the delegate does, and without one the tap has no effect.
    if (m_delegate)
        m_delegate->willDismissModalController(*this);
}

void MagazineArticlesViewController_iPad::popoverControllerDidDismissPopover(UI::PopoverController&)
{
    // Drops this screen's hold on the popover, and with it the navigation and archive screens it
    // carried.
    m_activePopoverController.reset();
}

// Hands a popover opened elsewhere to this screen, so that it is dismissed on rotation and in the
// destructor like the archive's. It neither presents the popover nor sets its delegate.
void MagazineArticlesViewController_iPad::setActivePopoverController(std::shared_ptr<UI::PopoverController> popover)
{
    m_activePopoverController = std::move(popover);
}

void MagazineArticlesViewController_iPad::shouldDismissFacebookController()
{
    dismissActivePopover();
}

void MagazineArticlesViewController_iPad::shouldDismissTwitterController()
{
    dismissActivePopover();
}
