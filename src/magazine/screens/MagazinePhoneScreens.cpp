/*
 * Runs the phone's magazine as a chain of pushed screens: home tiles, the article list and the
 * article page. The home screen opens a page directly or the full list; the list opens pages and
 * the archive choice, and a page opens further pages for linked articles. Each new screen is given
 * its article, type or dates before it is pushed, and the page loads its content when it is about
 * to appear. The archive's answer comes back to the list, which reloads and pops everything above
 * itself.
 */
#include "MagazinePhoneScreens.h"

#include "MagazineArticleCell.h"

#include <foundation/Strings.h>
#include <ui/Image.h>
#include <ui/NavigationController.h>
#include <ui/NavigationItem.h>

namespace {

constexpr char const* Table = "HXMagazineLocalization";

// For the magazine's own strings. AddButtonTitle is looked up without this table and so does not
// go through here.
std::string localized(char const* key)
{
    return Foundation::Strings::localized(key, Table);
}

}

void MagazineHomeViewController::loadView()
{
    HXViewController::loadView();
    // The layout: four tiles in two rows and the button to every article under them.
    m_containerView = std::make_shared<UI::View>(UI::Rect { 0, 0, 320, 416 });
    m_containerView->setBackgroundColor(UI::Color::clear());
    // The index gives column i % 2 and row i / 2. For i = 3 that is x = 10 + 155 = 165 and y = 10
    // + 165 = 175, so the last tile ends at 330, above the button at 350.
    for (size_t i = 0; i < 4; ++i) {
        auto placeholder = UI::Button::buttonWithType(UI::Button::Type::Custom);
        placeholder->setFrame({ 10 + double(i % 2) * 155, 10 + double(i / 2) * 165, 145, 155 });
        placeholder->setBackgroundImage(UI::Image::imageNamed("magazine_thumb_background.png"));
        m_containerView->addSubview(placeholder);
        m_placeholders[i] = placeholder;
    }
    m_moreArticlesButton = UI::Button::buttonWithType(UI::Button::Type::RoundedRect);
    m_moreArticlesButton->setFrame({ 10, 350, 300, 44 });
    m_moreArticlesButton->setTitle(localized("Magazine_ArticlesTitle"));
    m_containerView->addSubview(m_moreArticlesButton);
}

void MagazineHomeViewController::viewDidLoad()
{
    HXViewController::viewDidLoad();
    setTitle(localized("Magazine_MagazineTitle"));
    if (auto pattern = UI::Image::imageNamed("magazine_article_background.png"))
        view()->setBackgroundColor(UI::Color::patternImage(pattern));
    // The layout was built at a fixed 320 by 416; here it takes the size of the real view.
    m_containerView->setFrame(view()->bounds());
    view()->addSubview(m_containerView);
    // Has to come before the tiles are filled below, as that loop uses m_articleButtons.
    for (size_t i = 0; i < 4; ++i)
        m_articleButtons[i] = homeButtonAsButton(m_placeholders[i]);
    // A weak pointer, because the screen owns the button and the button owns the handler; a strong
    // one would keep both alive for good.
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    m_moreArticlesButton->addTarget(UI::Control::TouchUpInside, [weak](UI::Control& sender) {
        if (auto screen = std::dynamic_pointer_cast<MagazineHomeViewController>(weak.lock()))
            screen->buttonTouched(sender);
    });

    auto articles = HXMZArticle::articlesWithType(HXMZArticle::ArticleType, false);
    m_moreArticlesButton->setHidden(articles.empty());
    for (size_t k = 0; k < 4; ++k) {
        auto const& tile = m_articleButtons[k];
        // Tiles without an article are hidden: with two articles, tiles 0 and 1 show and tiles 2
        // and 3 do not.
        tile->setHidden(articles.size() <= k);
        if (articles.size() <= k)
            continue;
        // Remembered so that showTileTitles can fill in the title later, when the article's files
        // have been read.
        m_tileArticles[k] = articles[k];
        tile->thumbImageView()->setImageFromFile(articles[k]->thumbLocalPath(), MagazineArticleCell::ThumbSize);
        tile->tintView()->setBackgroundColor(UI::Color::rgb255(85, 0, 0, 0.4));
    }
    showTileTitles();
    // Titles still being read on the worker show when they are there.
    m_filesObserver = Foundation::NotificationCenter::defaultCenter().addObserver(HXMZArticleFilesDidReadNotification,
        [this](Foundation::Notification const&) { showTileTitles(); });
    HXMZArticle::markAsReadAllArticles();
}

// Runs once from viewDidLoad and again on each notification that article files were read, so it
// must be safe to repeat. Tiles without an article are skipped, and a title not yet available
// shows as empty text.
void MagazineHomeViewController::showTileTitles()
{
    for (size_t k = 0; k < 4; ++k) {
        if (m_tileArticles[k])
            m_articleButtons[k]->textLabel()->setText(m_tileArticles[k]->localizedTitle().value_or(std::string()));
    }
}

// Replaces a plain button of the layout by a tile with the same frame, resizing mask and
// background. The superview is read while the placeholder is still attached; after
// removeFromSuperview there would be none to add the tile to.
std::shared_ptr<MagazineHomeButton> MagazineHomeViewController::homeButtonAsButton(std::shared_ptr<UI::Button> const& placeholder)
{
    auto tile = std::make_shared<MagazineHomeButton>(placeholder->frame());
    tile->setAutoresizingMask(placeholder->autoresizingMask());
    tile->setBackgroundImage(placeholder->backgroundImageForState(UI::Control::Normal));
    if (auto* superview = placeholder->superview())
        superview->addSubview(tile);
    placeholder->removeFromSuperview();
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    tile->addTarget(UI::Control::TouchUpInside, [weak](UI::Control& sender) {
        if (auto screen = std::dynamic_pointer_cast<MagazineHomeViewController>(weak.lock()))
            screen->buttonTouched(sender);
    });
    return tile;
}

// Finds the tapped control by its address, first among the tiles and then as the button for the
// full list. Without a navigation controller there is nowhere to push, so the tap is ignored.
void MagazineHomeViewController::buttonTouched(UI::Control& sender)
{
    auto* navigation = navigationController();
    if (!navigation)
        return;
    for (size_t k = 0; k < 4; ++k) {
        if (&sender != m_articleButtons[k].get())
            continue;
        auto articles = HXMZArticle::articlesWithType(HXMZArticle::ArticleType, false);
        if (articles.size() <= k)
            return;
        auto screen = std::make_shared<MagazineArticleViewController_iPhone>();
        screen->setArticle(articles[k]);
        navigation->pushViewController(screen, true);
        return;
    }
    if (&sender == m_moreArticlesButton.get()) {
        auto list = std::make_shared<MagazineArticlesViewController_iPhone>();
        // Title and article type are set before the push, since viewDidLoad of the list already
        // loads the articles.
        list->setTitle(localized("Magazine_ArticlesTitle"));
        list->setArticlesType(HXMZArticle::ArticleType);
        navigation->pushViewController(list, true);
    }
}

void MagazineHomeViewController::leftNavigationButtonTapped()
{
    // Closing is left to the delegate; without one the tap does nothing.
    if (m_delegate)
        m_delegate->willDismissModalController(*this);
}

void MagazineArticlesViewController_iPhone::loadView()
{
    MagazineViewController::loadView();
    auto bounds = view()->bounds();
    containerView()->setFrame(bounds);
    searchBar()->setFrame({ 0, 0, bounds.width(), 44 });
    searchBar()->setAutoresizingMask(UI::View::FlexibleWidth);
    containerView()->addSubview(searchBar());
    // The list takes what the search field leaves: in a view 416 points high it starts at 44 and
    // is 372 high. The cancel control is given the same frame and added last, so it lies over the
    // list.
    articlesTableView()->setFrame({ 0, 44, bounds.width(), bounds.height() - 44 });
    articlesTableView()->setAutoresizingMask(UI::View::FlexibleSize);
    containerView()->addSubview(articlesTableView());
    cancelControl()->setFrame(articlesTableView()->frame());
    cancelControl()->setAutoresizingMask(UI::View::FlexibleSize);
    containerView()->addSubview(cancelControl());
    view()->addSubview(containerView());
}

void MagazineArticlesViewController_iPhone::viewDidLoad()
{
    MagazineViewController::viewDidLoad();
    reloadArticles();
    addRightStandardNavigationButtonWithText(localized("Magazine_ArchiveTitle"));
}

void MagazineArticlesViewController_iPhone::rightNavigationButtonTapped()
{
    MagazineViewController::rightNavigationButtonTapped();
    auto archive = std::make_shared<MagazineArchiveViewController>();
    // The current range is passed on, so the archive screen starts from what the list is showing
    // now.
    archive->setFromDate(fromDate());
    archive->setToDate(toDate());
    archive->setDelegate(this);
    if (auto* navigation = navigationController())
        navigation->pushViewController(archive, true);
}

// Each pick pushes a new page screen, so going back returns to the list as it was.
void MagazineArticlesViewController_iPhone::showArticle(std::shared_ptr<HXMZArticle> const& article)
{
    MagazineViewController::showArticle(article);
    auto screen = std::make_shared<MagazineArticleViewController_iPhone>();
    screen->setArticle(article);
    if (auto* navigation = navigationController())
        navigation->pushViewController(screen, true);
}

void MagazineArticlesViewController_iPhone::magazineArchiveViewController(MagazineArchiveViewController&, std::optional<Foundation::Date> from,
    std::optional<Foundation::Date> to)
{
    // The dates have to be in place before the reload, which builds the list from them.
    setFromDate(from);
    setToDate(to);
    reloadArticles();
    // Pops to this screen rather than by one step, because the date chooser may lie on top of the
    // archive screen; both go at once.
    if (auto* navigation = navigationController())
        navigation->popToViewController(this, true);
}

void MagazineArticleViewController_iPhone::loadView()
{
    MagazineViewController::loadView();
    auto bounds = view()->bounds();
    containerView()->setFrame(bounds);
    linkedArticlesTableView()->setFrame(containerView()->bounds());
    containerView()->addSubview(linkedArticlesTableView());
    // Centred by hand: half the width less half of the wheel's 20 points, so x = 150 in a view 320
    // wide. It is added after the table so that it shows above it.
    activityIndicatorView()->setFrame({ bounds.width() / 2 - 10, 60, 20, 20 });
    containerView()->addSubview(activityIndicatorView());
    view()->addSubview(containerView());
}

// Callers only set the article before the push; the page is loaded here. This runs on each
// appearance, so coming back from a linked article loads this page again.
void MagazineArticleViewController_iPhone::viewWillAppear(bool animated)
{
    MagazineViewController::viewWillAppear(animated);
    reloadArticle();
}

void MagazineArticleViewController_iPhone::reloadArticle()
{
    MagazineViewController::reloadArticle();
    // The button is set or removed on each reload, so it is present only for an article with a
    // non-empty program address.
    auto url = article() ? article()->programURL() : std::nullopt;
    if (url && !url->empty())
        addRightStandardNavigationButtonWithText(Foundation::Strings::localized("AddButtonTitle"));
    else
        navigationItem().setRightBarButtonItem(nullptr);
}

void MagazineArticleViewController_iPhone::rightNavigationButtonTapped()
{
    MagazineViewController::rightNavigationButtonTapped();
    // The right button is put up only by reloadArticle, so a tap always means adding the current
    // article's program.
    addCurrentProgram();
}

// Pushes another page of the same class instead of replacing the article, so the back button
// returns to the one that held the link.
void MagazineArticleViewController_iPhone::showLinkedArticle(std::shared_ptr<HXMZArticle> const& article)
{
    MagazineViewController::showLinkedArticle(article);
    auto screen = std::make_shared<MagazineArticleViewController_iPhone>();
    screen->setArticle(article);
    if (auto* navigation = navigationController())
        navigation->pushViewController(screen, true);
}

std::shared_ptr<UI::View> MagazineArticleViewController_iPhone::viewForHeaderInSection(UI::TableView&, int section)
{
    // Only the first section carries the header; other sections get null.
    return section == 0 ? m_linkedArticlesTableSectionHeaderView : nullptr;
}
