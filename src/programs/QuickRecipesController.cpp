/*
 * Shows the catalogue's programs as a scrolling column of strips, grouped by level or by goal.
 * reload() drives everything: it resets the programs manager, builds the strips of both groupings,
 * sets up the segmented control and lays out the screen. Choosing a segment or turning the device
 * then only places the strips again, without asking the manager for anything. Control, scroll view
 * and strips call back through plain delegate pointers to this object, which are cleared before it
 * goes away. A tapped tile comes back through its strip and ends in a pushed preview.
 */
#include "QuickRecipesController.h"
#include "ProgramsText.h"

#include "AddProgramController.h"

#include <Program.h>
#include <ProgramLevel.h>
#include <ProgramTarget.h>
#include <ProgramsManager.h>
#include <foundation/Strings.h>
#include <helpers/ApplicationNotifications.h>
#include <ui/Application.h>
#include <ui/NavigationController.h>

static constexpr double StripHeight = 168;
static constexpr double SegmentWidth = 140;
static constexpr double SegmentHeight = 44;
static constexpr double SegmentTop = 9;
// The list starts this far down: the segmented control and 14 points below it.
static constexpr double ListTop = 58;

QuickRecipesController::QuickRecipesController()
{
    setTitle(localized("QuickRecipes"));
    setPortraitBackgroundImageName("myprograms_recipes_background_portrait.jpg");
    setLandscapeBackgroundImageName("myprograms_recipes_background_landscape.jpg");

    m_scrollView = std::make_shared<UI::ScrollView>();
    m_scrollView->setAutoresizingMask(UI::View::FlexibleSize);
    m_scrollView->setAutoresizesSubviews(false);
    m_scrollView->setBounces(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setBackgroundColor(UI::Color::clear());
    m_scrollView->setDelegate(this);

    m_segmentedView = std::make_shared<HXSegmentedView>();
    m_segmentedView->setDelegate(this);
    m_segmentedView->setFont(UI::Font::boldSystemFont(14));

    // The token ends the observation with the screen.
    m_becomeActiveObserver = Foundation::NotificationCenter::defaultCenter().addObserver(ApplicationBecomeActiveNotification,
        [this](Foundation::Notification const&) { applicationBecomeActive(); });
}

QuickRecipesController::~QuickRecipesController()
{
    // Strips, control and scroll view are shared objects that may be held elsewhere, so each loses
    // its pointer to this controller first.
    forgetStrips();
    m_segmentedView->setDelegate(nullptr);
    m_scrollView->setDelegate(nullptr);
}

void QuickRecipesController::loadView()
{
    BaseController::loadView();
    contentView()->addSubview(m_scrollView);
    contentView()->addSubview(m_segmentedView);
    reload();
    addBackNavigationButtonWithText(localized("BackButtonTitle"));
}

void QuickRecipesController::reload()
{
    // The order matters: the strips are built from what the manager holds after its reset, and the
    // layout needs the finished strips. m_grouping is left alone, so the user's choice survives;
    // if the control reports the selection back, didSelectItemAtIndex finds it unchanged and does
    // nothing.
    ProgramsManager::manager().reset();
    setupListViewsArraysForSegmentedView();
    m_segmentedView->setCount(2);
    m_segmentedView->selectItemAtIndex(m_grouping);
    layoutForStatusBarOrientation();
}

void QuickRecipesController::applicationBecomeActive()
{
    reload();
}

void QuickRecipesController::forgetStrips()
{
    for (auto* list : { &m_levelsListViews, &m_targetsListViews }) {
        for (auto& strip : *list) {
            strip->setDelegate(nullptr);
            strip->removeFromSuperview();
        }
        list->clear();
    }
}

void QuickRecipesController::setupListViewsArraysForSegmentedView()
{
    // Without this a second reload would append to the old strips and show every category twice.
    forgetStrips();
    auto& manager = ProgramsManager::manager();
    auto levelImage = UI::Image::imageNamed("myprograms_recipes_category_back.png");
    auto makeStrip = [&](std::optional<std::string> const& title, std::vector<std::shared_ptr<Program>> programs) {
        auto strip = std::make_shared<QuickRecipesListView>();
        strip->setAutoresizingMask(UI::View::FlexibleWidth);
        strip->setCategoryTitle(title.value_or(std::string()));
        strip->setLevelImage(levelImage);
        strip->setDelegate(this);
        // The programs have to be set before reloadData, which makes one tile for each of them.
        strip->setPrograms(std::move(programs));
        strip->reloadData();
        return strip;
    };
    for (int i = 0; i < manager.quickReceiptProgramLevelCount(); ++i) {
        auto level = manager.quickReceiptProgramLevelAtIndex(i);
        // A missing level, or one without a title, still gets its strip, with an empty title.
        m_levelsListViews.push_back(makeStrip(level ? level->localizedTitle() : std::nullopt, manager.quickReceiptProgramsAtIndex(i)));
    }
    for (int i = 0; i < manager.quickReceiptProgramTargetCount(); ++i) {
        auto target = manager.quickReceiptProgramTargetAtIndex(i);
        m_targetsListViews.push_back(
            makeStrip(target ? target->localizedTitle() : std::nullopt, manager.quickReceiptProgramsGroupedByTargetAtIndex(i)));
    }
}

void QuickRecipesController::layoutForStatusBarOrientation()
{
    if (UI::isLandscape(UI::Application::shared().statusBarOrientation()))
        layoutLandscape();
    else
        layoutPortrait();
}

void QuickRecipesController::layoutPortrait()
{
    BaseController::layoutPortrait();
    // Strips are 168 high, so a pitch of 222 leaves 54 points between them. The list is 980 - 58 =
    // 922 high: four strips take 888 and fit, a fifth makes it scroll.
    layoutStrips({ 768, 980 }, 222, 0);
}

void QuickRecipesController::layoutLandscape()
{
    BaseController::layoutLandscape();
    // Here the gap is only 10 points. The list is 724 - 58 = 666 high: three strips need 3 * 178 +
    // 14 = 548 and fit, four need 726 and scroll.
    layoutStrips({ 1024, 724 }, 178, 14);
}

void QuickRecipesController::layoutStrips(UI::Size size, double pitch, double tail)
{
    // Rotation calls this before the view has its new bounds, so the content area is sized for the
    // coming orientation here; it stays where the navigation controller put it.
    auto& content = *contentView();
    content.setFrame({ content.frame().origin, size });
    double width = content.bounds().width();
    double height = content.bounds().height();

    // Centres two segments of SegmentWidth each: in a width of 768 the control starts at 384 - 140
    // = 244 and is 280 wide. It has to agree with the count set in reload() and with
    // widthForItemAtIndex.
    m_segmentedView->setFrame({ width / 2 - SegmentWidth, SegmentTop, 2 * SegmentWidth, SegmentHeight });

    // The loop walks a copy of the list, because each removal changes the scroll view's own
    // children. Taking all of them off also clears the strips of the grouping that was shown
    // before.
    auto shown = m_scrollView->subviews();
    for (auto& child : shown)
        child->removeFromSuperview();
    auto const& strips = m_grouping == ByGoal ? m_targetsListViews : m_levelsListViews;
    for (size_t i = 0; i < strips.size(); ++i) {
        strips[i]->setFrame({ 0, double(i) * pitch, width, StripHeight });
        m_scrollView->addSubview(strips[i]);
    }

    m_scrollView->setFrame({ 0, ListTop, width, height - ListTop });
    m_scrollView->setContentSize({ m_scrollView->frame().width(), double(strips.size()) * pitch + tail });
}

std::string QuickRecipesController::titleForItemAtIndex(HXSegmentedView&, int index)
{
    if (index == ByLevel)
        return localized("Level");
    if (index == ByGoal)
        return localized("Goal");
    return {};
}

UI::ImageRef QuickRecipesController::normalImageForItemAtIndex(HXSegmentedView&, int index)
{
    return HXSegmentedView::pairImage(index, false);
}

UI::ImageRef QuickRecipesController::selectedImageForItemAtIndex(HXSegmentedView&, int index)
{
    return HXSegmentedView::pairImage(index, true);
}

std::optional<double> QuickRecipesController::widthForItemAtIndex(HXSegmentedView&, int)
{
    return SegmentWidth;
}

void QuickRecipesController::didSelectItemAtIndex(HXSegmentedView&, int index)
{
    if (index == m_grouping)
        return;
    // layoutStrips picks its strips by m_grouping, so the new value must be in place before the
    // layout.
    m_grouping = index;
    layoutForStatusBarOrientation();
}

void QuickRecipesController::didSelectProgam(QuickRecipesListView&, std::shared_ptr<Program> const& program)
{
    auto preview = std::make_shared<AddProgramController>();
    preview->setProgram(program);
    // Outside a navigation controller there is nowhere to push, and the preview is simply
    // released.
    if (auto* navigation = navigationController())
        navigation->pushViewController(preview, true);
}
