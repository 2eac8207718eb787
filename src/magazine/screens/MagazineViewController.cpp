/*
 * Keeps a list of articles and one open article with its linked articles, and serves both tables
 * as their data source and delegate. reloadArticles chooses the list again when articles are
 * updated or the search text changes. An article appears in two steps: reloadArticle hides the
 * linked table and loads the page, then webViewDidFinishLoad measures it, builds the table's
 * header from the page and the share buttons, and reveals the table. Programs are downloaded one
 * at a time, and m_programLoader is set only while such a download runs.
 */
#include "MagazineViewController.h"

#include "MagazineSharing.h"

#include <loading/ContentFailureAlert.h>
#include <helpers/ExternalLink.h>
#include <helpers/HXNSDateAdditions.h>
#include <helpers/HXNSStringAdditions.h>
#include <helpers/SharedFileLimits.h>
#include <magazine/HXMZManager.h>
#include <social/ShareManager.h>

#include <foundation/DateSource.h>
#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/Strings.h>
#include <net/URL.h>
#include <pictures/PictureDecoder.h>
#include <ui/AlertView.h>
#include <ui/Image.h>

// A page shows every picture within the cap of every picture: its archive must be able to bring one.
static_assert(HXMZManager::MaxArchiveEntryBytes >= Pictures::PictureDecoder::MaximumFileSize);
static_assert(HXMZManager::MaxUnpackedBytes > Pictures::PictureDecoder::MaximumFileSize);
static_assert(HXMZManager::MaxArchiveBytes > Pictures::PictureDecoder::MaximumFileSize);

namespace {

constexpr char const* Table = "HXMagazineLocalization";

// A title that is not known becomes empty text, so a row or the bar stays blank until
// articleFilesRead refreshes it.
std::string localizedTitleOf(HXMZArticle const& article)
{
    return article.localizedTitle().value_or(std::string());
}

}

MagazineViewController::MagazineViewController() = default;

MagazineViewController::~MagazineViewController()
{
    // The loader reports to m_programDelegate, a member that dies with the screen, so it is
    // detached before it is cancelled.
    if (m_programLoader) {
        m_programLoader->setDelegate(nullptr);
        m_programLoader->cancel();
        m_programLoader.reset();
    }
    if (m_articleWebView) {
        m_articleWebView->setDelegate(nullptr);
        m_articleWebView->stopLoading();
    }
    // Both tables were given a plain pointer to this screen. Someone else may still hold them, so
    // the pointer is cleared before the screen goes. A table is null when the layout was not
    // loaded.
    for (auto const& table : { m_articlesTableView, m_linkedArticlesTableView }) {
        if (table) {
            table->setDataSource(nullptr);
            table->setDelegate(nullptr);
        }
    }
    if (m_searchBar)
        m_searchBar->setDelegate(nullptr);
}

template<typename Method>
void MagazineViewController::connect(std::shared_ptr<UI::Control> const& control, Method method)
{
    // The control holds the screen weakly, since the screen owns the control and a strong pointer
    // would keep both alive. The screen must already be owned by a shared_ptr here: in a
    // constructor the weak pointer would be empty and the taps would do nothing.
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    control->addTarget(UI::Control::TouchUpInside, [weak, method](UI::Control&) {
        if (auto screen = std::dynamic_pointer_cast<MagazineViewController>(weak.lock()))
            ((*screen).*method)();
    });
}

bool MagazineViewController::shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation)
{
    return orientation == UI::InterfaceOrientation::Portrait;
}

void MagazineViewController::loadView()
{
    BaseLoadingController::loadView();
    // The handler captures a plain this, so the registration must not outlast the screen; its
    // token is kept in a member.
    m_articlesObserver = Foundation::NotificationCenter::defaultCenter().addObserver(HXMZManagerDidUpdateArticlesNotification,
        [this](Foundation::Notification const&) { reloadArticles(); });
    // Titles and pages come from files read on a worker: what was still being read is shown now.
    m_filesObserver = Foundation::NotificationCenter::defaultCenter().addObserver(HXMZArticleFilesDidReadNotification,
        [this](Foundation::Notification const&) { articleFilesRead(); });
    // The layout has to come before the sharing check, which uses m_twitterButton without testing
    // it.
    loadLayout();
    auto* sharing = MagazineSharing::shared();
    m_twitterButton->setHidden(!sharing || !sharing->twitterIsAvailable());
}

// Only the two share buttons get a parent here. The other parts are created loose, and the frames
// are starting values for a 320 point wide screen.
void MagazineViewController::loadLayout()
{
    m_containerView = std::make_shared<UI::View>(view()->bounds());
    m_containerView->setAutoresizingMask(UI::View::FlexibleSize);

    m_searchBar = std::make_shared<UI::SearchBar>(UI::Rect { 0, 0, 320, 44 });
    m_searchBar->setDelegate(this);
    // An empty field says what it searches.
    m_searchBar->setPlaceholder(Foundation::Strings::localized("Magazine_SearchPlaceholder", Table));

    m_articlesTableView = std::make_shared<UI::TableView>(UI::Rect { 0, 44, 320, 400 });
    m_articlesTableView->setDataSource(this);
    m_articlesTableView->setDelegate(this);
    m_articlesTableView->setSeparatorStyle(UI::TableView::SeparatorStyle::None);
    m_articlesTableView->setBackgroundColor(UI::Color::clear());

    // A clear control with the list's frame, shown while the search field is edited: a tap on the
    // list then ends the editing instead of choosing a row. The frame is copied once, so code that
    // moves the table must move this control too.
    m_cancelControl = std::make_shared<UI::Control>(m_articlesTableView->frame());
    m_cancelControl->setBackgroundColor(UI::Color::clear());
    m_cancelControl->setHidden(true);
    connect(m_cancelControl, &MagazineViewController::cancelSearch);

    m_linkedArticlesTableView = std::make_shared<UI::TableView>(UI::Rect { 0, 0, 320, 400 });
    m_linkedArticlesTableView->setDataSource(this);
    m_linkedArticlesTableView->setDelegate(this);
    m_linkedArticlesTableView->setSeparatorStyle(UI::TableView::SeparatorStyle::None);
    m_linkedArticlesTableView->setBackgroundColor(UI::Color::clear());
    m_linkedArticlesTableView->setAutoresizingMask(UI::View::FlexibleSize);

    // The height of 10 only holds the place until webViewDidFinishLoad has measured the page.
    m_articleWebView = std::make_shared<UI::WebView>(UI::Rect { 0, 0, 320, 10 });
    m_articleWebView->setDelegate(this);

    m_activityIndicatorView = std::make_shared<UI::ActivityIndicator>(UI::ActivityIndicator::Style::Gray);
    m_activityIndicatorView->setHidden(true);

    m_socialView = std::make_shared<UI::View>(UI::Rect { 0, 0, 320, 50 });
    m_socialView->setBackgroundColor(UI::Color::clear());
    m_facebookButton = UI::Button::buttonWithType(UI::Button::Type::RoundedRect);
    m_facebookButton->setFrame({ 10, 8, 100, 34 });
    m_facebookButton->setTitle("Facebook");
    connect(m_facebookButton, &MagazineViewController::facebookButtonTouched);
    m_socialView->addSubview(m_facebookButton);
    m_twitterButton = UI::Button::buttonWithType(UI::Button::Type::RoundedRect);
    m_twitterButton->setFrame({ 120, 8, 100, 34 });
    m_twitterButton->setTitle("Twitter");
    connect(m_twitterButton, &MagazineViewController::twitterButtonTouched);
    m_socialView->addSubview(m_twitterButton);
}

void MagazineViewController::viewDidLoad()
{
    BaseLoadingController::viewDidLoad();
    m_linkedArticlesTableView->setTableHeaderView(m_articleWebView);
    if (auto pattern = UI::Image::imageNamed("magazine_article_background.png"))
        m_containerView->setBackgroundColor(UI::Color::patternImage(pattern));
    m_articleWebView->setBackgroundColor(UI::Color::clear());
    // The pattern shows through the search field.
    auto const& parts = m_searchBar->subviews();
    // A first part other than the text field is taken to be the bar's background. When the field
    // itself comes first, nothing is removed.
    if (!parts.empty() && parts.front()->className() != "TextField")
        parts.front()->removeFromSuperview();
    // Added after the rest of this setup, so the overlay lies above what the content view already
    // holds.
    if (auto const& overlay = loadingView())
        contentView()->addSubview(overlay);
}

// With both dates given, the range decides alone, even when it holds nothing; a single date is
// ignored. Otherwise the steps widen from unread to week, month and all, and the first list that
// is not empty wins. The search text applies at each step, so a search without an unread match
// goes on to older articles. span receives the step that was used, and it is All when nothing was
// found anywhere.
HXMZArticleList MagazineViewController::chooseArticles(int64_t type, std::optional<std::string> const& searchText,
    std::optional<Foundation::Date> from, std::optional<Foundation::Date> to, Foundation::Date now, ListSpan* span)
{
    ListSpan unused;
    ListSpan& step = span ? *span : unused;
    step = ListSpan::Range;
    // The upper bound is the day after the last one, so that the last day counts in full: a choice
    // of 3 to 5 March asks for 3 March up to 6 March.
    if (from && to)
        return HXMZArticle::articlesWithType(type, searchText, HXNSDateAdditions::dayDate(*from),
            HXNSDateAdditions::dayDateByAddingNumberOfDays(*to, 1), false);
    step = ListSpan::Unread;
    auto list = HXMZArticle::newArticlesWithType(type, searchText, false);
    if (!list.empty())
        return list;
    step = ListSpan::Week;
    // On 20 March the week step asks from 13 March and the month step from 20 February, both up to
    // 21 March so that today's articles are included.
    auto tomorrow = HXNSDateAdditions::dayDateByAddingNumberOfDays(now, 1);
    list = HXMZArticle::articlesWithType(type, searchText, HXNSDateAdditions::dayDateByAddingNumberOfDays(now, -7), tomorrow, false);
    if (!list.empty())
        return list;
    step = ListSpan::Month;
    list = HXMZArticle::articlesWithType(type, searchText, HXNSDateAdditions::dayDateByAddingNumberOfMonths(now, -1), tomorrow, false);
    if (!list.empty())
        return list;
    step = ListSpan::All;
    return HXMZArticle::articlesWithType(type, searchText, std::nullopt, std::nullopt, false);
}

// Describes the list that reloadArticles chose last, since only that call sets m_listSpan from the
// choice. The two dates are read now, not when the list was made, hence the test that both are
// still there.
std::string MagazineViewController::listSpanText() const
{
    auto text = [](char const* key) { return Foundation::Strings::localized(key, "HXMagazineLocalization"); };
    switch (m_listSpan) {
    case ListSpan::Range:
        if (m_fromDate && m_toDate)
            return Foundation::Formatter::format(text("Magazine_ListRangeTitle"), HXNSDateAdditions::dayStringWithStyle(*m_fromDate, 3),
                HXNSDateAdditions::dayStringWithStyle(*m_toDate, 3));
        return {};
    case ListSpan::Unread:
        return text("Magazine_ListUnreadTitle");
    case ListSpan::Week:
        return text("Magazine_ListWeekTitle");
    case ListSpan::Month:
        return text("Magazine_ListMonthTitle");
    case ListSpan::All:
        return text("Magazine_ListAllTitle");
    }
    return {};
}

void MagazineViewController::reloadArticles()
{
    // The new list has to be in place before the table reloads, because the table reads m_articles
    // through the data source methods below. m_listSpan changes together with it.
    m_articles = chooseArticles(m_articlesType, m_searchText, m_fromDate, m_toDate, Foundation::DateSource::now(), &m_listSpan);
    if (m_articlesTableView)
        m_articlesTableView->reloadData();
}

// Newly read files change titles and thumbnails but not which articles belong to an unsearched
// list. Redrawing the visible rows is then enough, and rows further down are filled when they are
// asked for.
void MagazineViewController::articleFilesRead()
{
    // A search keeps the articles whose titles hold it, which only now may be known.
    if (m_searchText && !m_searchText->empty())
        reloadArticles();
    else if (m_articlesTableView)
        m_articlesTableView->reloadRowsAtIndexPaths(m_articlesTableView->indexPathsForVisibleRows(), UI::TableView::RowAnimation::None);
    if (m_linkedArticlesTableView)
        m_linkedArticlesTableView->reloadRowsAtIndexPaths(m_linkedArticlesTableView->indexPathsForVisibleRows(), UI::TableView::RowAnimation::None);
    // The flag is set only when reloadArticle stopped early for lack of files, so a page that is
    // already loaded is not loaded a second time.
    if (m_pageIsReading)
        reloadArticle();
}

// May run twice for one article. While the page files are being read it sets the title, starts the
// indicator and returns; articleFilesRead then calls it again to load the page. The linked table
// stays hidden until webViewDidFinishLoad.
void MagazineViewController::reloadArticle()
{
    if (!m_article || !m_articleWebView)
        return;
    m_pageIsReading = m_article->isReadingPageFiles();
    setTitle(localizedTitleOf(*m_article));
    auto frame = m_articleWebView->frame();
    // Takes the table's present width, so that the page is laid out anew after a turn, and drops
    // the height measured for the previous page.
    m_articleWebView->setFrame({ frame.x(), frame.y(), m_linkedArticlesTableView->bounds().width(), 10 });
    m_activityIndicatorView->setHidden(false);
    m_activityIndicatorView->startAnimating();
    m_linkedArticles = m_article->linkedArticles();
    m_linkedArticlesTableView->setHidden(true);
    // The indicator turns until the page is there.
    if (m_pageIsReading)
        return;
    std::string folder = m_article->localPath();
    m_articleWebView->setResourceFolder(folder, MaxPageResourceBytes);
    m_pageBase = "file://" + folder + "/";
    // An article without a page loads empty text, which replaces the page of the article shown
    // before.
    auto page = m_article->htmlString();
    m_articleWebView->loadHTMLString(page.value_or(std::string()), m_pageBase);
    // An archive the update refused leaves the article without a page: told as refused, for its size
    // or as one that cannot be unpacked (fetching it again brings the same archive), once each time
    // the article is chosen (not again as the screen turns).
    auto identifier = m_article->identifier();
    // The manager is asked only when there is no page and the article has an identifier; in the
    // other cases there is nothing to tell.
    auto refusal = page || !identifier ? std::nullopt : HXMZManager::manager().archiveRefusal(*identifier);
    bool refused = refusal.has_value();
    if (refused && m_toldRefusedArticle != identifier) {
        char const* reason = *refusal == HXMZManager::ArchiveRefusal::TooLarge ? "Magazine_ArticleTooLarge" : "Magazine_ArticleNotUnpacked";
        auto alert = std::make_shared<UI::AlertView>(Foundation::Strings::localized("Magazine_ArticleRefusedTitle", Table),
            Foundation::Strings::localized(reason, Table), nullptr, Foundation::Strings::localized("OkButtonTitle"));
        alert->show();
    }
    // Reloading the same refused article finds its identifier here and stays quiet. Loading an
    // article that was not refused clears it, so coming back to the refused one shows the alert
    // again.
    m_toldRefusedArticle = refused ? identifier : std::nullopt;
}

// The base only stops the loading that belongs to the article being left. An override that shows
// the new article has to call it or do the same.
void MagazineViewController::showArticle(std::shared_ptr<HXMZArticle> const&)
{
    cancelProgramLoading();
    cancelDownloads();
}

void MagazineViewController::showLinkedArticle(std::shared_ptr<HXMZArticle> const&)
{
    cancelProgramLoading();
    cancelDownloads();
}

void MagazineViewController::viewWillDisappear(bool animated)
{
    // Stopped before the screen goes, so that a finished download does not start its import while
    // another screen is showing.
    cancelProgramLoading();
    BaseLoadingController::viewWillDisappear(animated);
}

void MagazineViewController::didTouchCancelButtonInLoadingView(LoadingView& loadingView)
{
    // The program download and the base class's own downloads share one overlay. While a program
    // loader exists the Cancel button belongs to it, and the base class is not told.
    if (m_programLoader) {
        cancelProgramLoading();
        hideLoadingAnimated(true);
        return;
    }
    BaseLoadingController::didTouchCancelButtonInLoadingView(loadingView);
}

std::shared_ptr<MagazineArticleCell> MagazineViewController::loadArticleCell()
{
    return std::make_shared<MagazineArticleCell>(isTabletForm());
}

// Returning true lets the web view load the address itself, which happens only for the article's
// own page. A tapped http or https link is handed to ExternalLink, and all other requests are
// dropped, such as a tapped mailto link or a script's change of address.
bool MagazineViewController::shouldStartLoadWithRequest(UI::WebView&, std::string const& url, NavigationType type)
{
    if (type == NavigationType::Other && url == m_pageBase)
        return true;
    if (type != NavigationType::LinkClicked)
        return false;
    // A web link by its scheme as written that is no address (a space left in it) says so, as
    // every link that cannot be handed on does, rather than ending in nothing.
    auto written = Net::URL::schemeOf(url);
    if (written != "http" && written != "https")
        return false;
    if (Net::URL::scheme(url).empty())
        ExternalLink::showNotOpenedAlert(url, ExternalLink::Failure::NotAnAddress);
    else
        ExternalLink::open(url);
    return false;
}

void MagazineViewController::webViewDidFinishLoad(UI::WebView& webView)
{
    // The script's answer comes back as text. Without one there is no height to lay out by, so the
    // header is left alone.
    auto answer = webView.stringByEvaluatingJavaScriptFromString("document.body.offsetHeight;");
    if (answer.empty())
        return;
    double height = std::atof(answer.c_str());
    auto frame = webView.frame();
    // A page measured at 740 points gets a frame of 750.
    m_articleWebView->setFrame({ 0, 0, frame.width(), height + 10 });
    // The old header may contain the very views placed below, so it is taken off the table and
    // they leave their parents before the new header is built.
    m_linkedArticlesTableView->setTableHeaderView(nullptr);
    m_articleWebView->removeFromSuperview();
    m_socialView->removeFromSuperview();

    auto holder = std::make_shared<UI::View>(UI::Rect { 0, 0, m_socialView->frame().width(), m_socialView->frame().height() });
    m_socialView->setFrame({ 0, 0, m_socialView->frame().width(), m_socialView->frame().height() });
    holder->addSubview(m_socialView);

    double width = m_linkedArticlesTableView->bounds().width();
    double webBottom = m_articleWebView->frame().y() + m_articleWebView->frame().height();
    // With the page ending at 750 and the share row 50 high, the header is 800 high and the row
    // starts at 750. The header goes to the table only once its frame and contents are final.
    auto header = std::make_shared<UI::View>(UI::Rect { 0, 0, width, webBottom + holder->frame().height() });
    header->setBackgroundColor(UI::Color::clear());
    header->addSubview(m_articleWebView);
    holder->setFrame({ 0, webBottom, width, holder->frame().height() });
    header->addSubview(holder);
    m_linkedArticlesTableView->setTableHeaderView(header);
    m_activityIndicatorView->stopAnimating();
    m_activityIndicatorView->setHidden(true);
    // Undoes the hiding in reloadArticle. That method also replaced m_linkedArticles without
    // telling the table, so the rows are reloaded here.
    m_linkedArticlesTableView->setHidden(false);
    m_linkedArticlesTableView->reloadData();
}

int MagazineViewController::numberOfSectionsInTableView(UI::TableView& table)
{
    // One object answers for both tables: any table other than the article list counts as the
    // linked one. The methods below tell them apart the same way.
    auto const& list = &table == m_articlesTableView.get() ? m_articles : m_linkedArticles;
    // An empty list has no section at all, so no section heading stands above nothing.
    return list.empty() ? 0 : 1;
}

int MagazineViewController::numberOfRowsInSection(UI::TableView& table, int)
{
    return int(&table == m_articlesTableView.get() ? m_articles.size() : m_linkedArticles.size());
}

double MagazineViewController::heightForHeaderInSection(UI::TableView& table, int)
{
    if (&table == m_articlesTableView.get())
        return 0;
    // The heading view is optional; without it the section takes no room for one.
    return m_linkedArticlesTableSectionHeaderView ? m_linkedArticlesTableSectionHeaderView->frame().height() : 0;
}

double MagazineViewController::heightForRowAtIndexPath(UI::TableView&, UI::IndexPath)
{
    return MagazineArticleCell::rowHeight(isTabletForm());
}

std::shared_ptr<UI::TableViewCell> MagazineViewController::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    bool list = &table == m_articlesTableView.get();
    auto const& articles = list ? m_articles : m_linkedArticles;
    auto cell = std::dynamic_pointer_cast<MagazineArticleCell>(table.dequeueReusableCellWithIdentifier(MagazineArticleCell::ReuseIdentifier));
    // Selection style and separator are set once, when a cell is made. Everything that depends on
    // the article is set further down, on reused cells too.
    if (!cell) {
        cell = loadArticleCell();
        if (list && isTabletForm()) {
            auto selected = std::make_shared<UI::ImageView>(cell->bounds());
            selected->setImage(UI::Image::imageNamed("magazine_articles_cell_selected.png"));
            selected->setTag(MagazineArticleCell::SelectedBackgroundTag);
            selected->setContentMode(UI::View::ContentMode::Bottom);
            selected->setClipsToBounds(true);
            selected->setAutoresizingMask(UI::View::FlexibleSize);
            cell->setSelectedBackgroundView(selected);
        } else {
            cell->setSelectionStyle(UI::TableViewCell::SelectionStyle::None);
        }
        // Inset by 10 on each side: a cell 320 wide gets a separator 300 wide, and the flexible
        // width keeps the insets when the cell is resized.
        auto separator = std::make_shared<MagazineSeparatorView>(UI::Rect { 10, 0, cell->frame().width() - 20, 2 });
        separator->setAutoresizingMask(UI::View::FlexibleWidth);
        cell->contentView().addSubview(separator);
        cell->setSeparatorLineView(separator);
    }
    // A row outside the list still gets a cell, because the table expects one, but no article is
    // read for it.
    if (indexPath.row < 0 || size_t(indexPath.row) >= articles.size())
        return cell;
    auto const& article = articles[size_t(indexPath.row)];
    // The first row has no line above it. Both values have to be written, since a reused cell may
    // come from the first row or go to it.
    cell->separatorLineView()->setAlpha(indexPath.row == 0 ? 0 : 1);
    cell->thumbImageView()->setImageFromFile(article->thumbLocalPath(), MagazineArticleCell::ThumbSize);
    cell->titleLabel()->setText(localizedTitleOf(*article));
    auto date = article->date();
    // An article without a date clears the label, or a reused cell would keep the date of its
    // former article.
    cell->dateLabel()->setText(date ? HXNSDateAdditions::dayStringWithStyle(*date, 3) : std::string());
    return cell;
}

void MagazineViewController::didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    bool list = &table == m_articlesTableView.get();
    auto const& articles = list ? m_articles : m_linkedArticles;
    if (indexPath.row < 0 || size_t(indexPath.row) >= articles.size())
        return;
    // A copy, not a reference: showing the article may lead to a reload that replaces the list
    // while the article is still in use.
    auto article = articles[size_t(indexPath.row)];
    if (list)
        showArticle(article);
    else
        showLinkedArticle(article);
}

void MagazineViewController::searchBarTextDidBeginEditing(UI::SearchBar&)
{
    m_cancelControl->setHidden(false);
}

void MagazineViewController::searchBarTextDidEndEditing(UI::SearchBar&)
{
    m_cancelControl->setHidden(true);
}

void MagazineViewController::textDidChange(UI::SearchBar&, std::string const& searchText)
{
    // Runs on each change of the text. Clearing the field leaves an empty string rather than no
    // value, which is why articleFilesRead tests for both.
    m_searchText = searchText;
    reloadArticles();
}

void MagazineViewController::searchBarSearchButtonClicked(UI::SearchBar& bar)
{
    bar.textField().resignFirstResponder();
}

void MagazineViewController::cancelSearch()
{
    // Ends the editing only; the search text and the list it produced stay as they are.
    m_searchBar->textField().resignFirstResponder();
}

std::string MagazineViewController::programDownloadPath()
{
    // One fixed path serves every download, so the file is removed before a download starts and
    // again once it has ended or been cancelled.
    return HXNSStringAdditions::addTmpPath("magazine_program.qjw");
}

void MagazineViewController::addCurrentProgram()
{
    // A loader that is still set means a download is running, so a second tap on Add does nothing.
    if (!m_article || m_programLoader)
        return;
    auto url = m_article->programURL();
    if (!url || url->empty())
        return;
    // The address was checked when the article was recorded; the feed may have changed since.
    auto address = HXMZManager::acceptedAddress(HXMZManager::feedURL(), Foundation::Value(*url));
    if (!address) {
        programRefused("Magazine_ProgramAddressRefused");
        return;
    }
    // Removes what an earlier download may have left, so that the import cannot take the old file
    // for the new one.
    Foundation::FileSystem::remove(programDownloadPath());
    // The delegate knows the screen only weakly, so a running download does not keep the screen
    // alive.
    m_programDelegate.screen = weak_from_this();
    m_programLoader = std::make_shared<HXItemLoader>("", programDownloadPath(), *address, &m_programDelegate, false);
    // A file address is allowed only when the accepted address is itself one, and the size cap
    // makes wasTooLarge answer for programLoaderEnded.
    m_programLoader->setAllowFile(Net::URL::scheme(*address) == "file");
    m_programLoader->setMaxBytes(SharedFileMaximumBytes);
    // The overlay is shown and m_programLoader assigned before the start, so that a loader which
    // ends at once finds an overlay to hide and is recognised by programLoaderEnded.
    showLoadingAnimated(false, nullptr);
    m_programLoader->start();
}

void MagazineViewController::cancelProgramLoading()
{
    if (!m_programLoader)
        return;
    // The member is emptied first, so anything that runs during cancel already sees no download.
    // The partial file goes last, when the loader has stopped.
    auto loader = std::move(m_programLoader);
    loader->setDelegate(nullptr);
    loader->cancel();
    Foundation::FileSystem::remove(programDownloadPath());
}

void MagazineViewController::ProgramLoaderDelegate::loaderDidFinishLoading(HXFileLoader* loader)
{
    if (auto target = std::dynamic_pointer_cast<MagazineViewController>(screen.lock()))
        target->programLoaderEnded(loader, std::nullopt, true);
}

void MagazineViewController::ProgramLoaderDelegate::loader(HXFileLoader* loader, float progress)
{
    auto target = std::dynamic_pointer_cast<MagazineViewController>(screen.lock());
    // Progress from a loader that is no longer the current one is ignored, so it cannot move the
    // bar of a newer download.
    if (target && target->m_programLoader.get() == loader && target->loadingView())
        target->loadingView()->setProgress(progress);
}

void MagazineViewController::ProgramLoaderDelegate::loader(HXFileLoader* loader, std::optional<Net::Error> const& error)
{
    if (auto target = std::dynamic_pointer_cast<MagazineViewController>(screen.lock()))
        target->programLoaderEnded(loader, error, false);
}

// Both outcomes end here. A report from a loader that was cancelled or replaced is dropped by the
// comparison, before it can touch the shared file.
void MagazineViewController::programLoaderEnded(HXFileLoader* loader, std::optional<Net::Error> const& error, bool finished)
{
    if (!m_programLoader || m_programLoader.get() != loader)
        return;
    // Keeps the screen alive to the end of this method, even if an alert or the import releases
    // it.
    auto self = shared_from_this();
    // Empties the member, so that a new download may start, while the local pointer keeps the
    // loader alive inside its own callback and for wasTooLarge below.
    auto ended = std::move(m_programLoader);
    ended->setDelegate(nullptr);
    hideLoadingAnimated(true);
    if (finished) {
        programLoaded();
        return;
    }
    Foundation::FileSystem::remove(programDownloadPath());
    // Tested before the error code, so that a program over the cap is told as too large whatever
    // error came with it.
    if (ended->wasTooLarge())
        programRefused("Magazine_ProgramTooLarge");
    else if (error && error->code == Net::Error::UnsupportedURL)
        programRefused("Magazine_ProgramAddressRefused");
    else
        loadingError(error);
}

void MagazineViewController::programLoaded()
{
    // The import unpacks the file before it asks anything, so the download is not needed afterwards
    // and does not stay in the temporary folder.
    ShareManager::addContentFromArchiveWithPath(programDownloadPath(), false);
    Foundation::FileSystem::remove(programDownloadPath());
}

void MagazineViewController::loadingError(std::optional<Net::Error> const& error)
{
    // A server that answered (an error status, a web page in place of the file) was reached: the
    // connection is not to blame. A file that could not be written here is no fault of either.
    ContentFailureAlert texts { Foundation::Strings::localized("InternetErrorAlertTitle"), {} };
    // These codes mean that something answered, so the title speaks of the server. With no error
    // at all, or any other code, the connection title stays.
    if (error
        && (error->code == Net::Error::BadServerResponse || error->code == Net::Error::TooManyRedirects
            || error->code == Net::Error::NotRegularFile))
        texts.title = Foundation::Strings::localized("ContentServerErrorAlertTitle");
    else if (error && error->code == Net::Error::CannotWriteFile)
        texts = ContentFailureAlert::forWriteError(*error);
    auto alert = std::make_shared<UI::AlertView>(texts.title, texts.message, nullptr, Foundation::Strings::localized("OkButtonTitle"));
    alert->show();
    hideLoadingAnimated(true);
}

// reasonKey is a key in the magazine's table, not finished text. addCurrentProgram also calls this
// before any overlay is shown, so hiding must do no harm then.
void MagazineViewController::programRefused(std::string const& reasonKey)
{
    auto alert = std::make_shared<UI::AlertView>(Foundation::Strings::localized("Magazine_ProgramRefusedTitle", Table),
        Foundation::Strings::localized(reasonKey, Table), nullptr, Foundation::Strings::localized("OkButtonTitle"));
    alert->show();
    hideLoadingAnimated(true);
}

void MagazineViewController::willDismissModalController(UI::ViewController*)
{
    dismissModalViewControllerAnimated(true);
    // Loads and measures the page again at the table's present width.
    reloadArticle();
}

std::string MagazineViewController::sharingKey() const
{
    // Without an article the general article key is used.
    return m_article && m_article->type() == HXMZArticle::RecipeType ? "magazine_recipe" : "magazine_article";
}

void MagazineViewController::facebookButtonTouched()
{
    auto* sharing = MagazineSharing::shared();
    if (!sharing || !m_article)
        return;
    auto message = sharing->facebookMessageWithKey(sharingKey());
    if (!message)
        return;
    // The title is filled into the message's template; an unknown title leaves its place empty.
    std::string text = HXMZArticle::fillTemplate(*message, { localizedTitleOf(*m_article) });
    sharing->streamPublishWithMessage(text, Foundation::Strings::localized("ZELVOHD_APP_NAME"),
        Foundation::Strings::localized(isTabletForm() ? "FacebookAppDescription_iPad" : "FacebookAppDescription_iPhone"), *this,
        isTabletForm());
}

void MagazineViewController::twitterButtonTouched()
{
    auto* sharing = MagazineSharing::shared();
    if (!sharing || !m_article)
        return;
    // The message goes out as it is, with no title filled in as for Facebook.
    if (auto message = sharing->twitterMessageWithKey(sharingKey()))
        sharing->updateWithMessage(*message, *this, isTabletForm());
}
