#pragma once

#include "MagazineArticleCell.h"

#include <loading/BaseLoadingController.h>
#include <loading/HXItemLoader.h>
#include <magazine/HXMZArticle.h>

#include <foundation/NotificationCenter.h>
#include <ui/ActivityIndicator.h>
#include <ui/Button.h>
#include <ui/SearchBar.h>
#include <ui/TableView.h>
#include <ui/WebView.h>

// The common base of the magazine screens that list articles or show one. It chooses the list
// (unread, else the last week, else the last month, else everything, unless an archive range is
// set), shows an article's page with its linked articles under it, searches, fetches and imports
// an article's program, and holds the share buttons. Subclasses place the parts.
//
// Pages are downloaded text: they are shown with no script, read resources only from their own
// article folder (regular files, a size cap, nothing remote), and a tapped link never opens inside
// the page: http and https links go to the desktop browser, every other one is refused.
//
// An article's program comes from its own address under the feed's rules (http or https, or a file
// in a local feed's folder) and within the size a shared program file may have; an address or a
// file those rules refuse is reported as such, and only a failed transfer as a connection problem.
class MagazineViewController : public BaseLoadingController,
                               public UI::TableViewDataSource,
                               public UI::TableViewDelegate,
                               public UI::WebViewDelegate,
                               public UI::SearchBarDelegate {
public:
    // The most a page's stylesheet may have; its pictures have the cap of every picture.
    static constexpr uint64_t MaxPageResourceBytes = 8ull << 20;

    MagazineViewController();
    ~MagazineViewController() override;
    std::string className() const override { return "MagazineViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation) override;

    // Which step of the choice gave the list: the archive range, the unread articles, the last week,
    // the last month or everything.
    enum class ListSpan { Range, Unread, Week, Month, All };

    // The list's articles for the type, search text and range at `now`, newest first; `span` gets
    // the step that gave them.
    static HXMZArticleList chooseArticles(int64_t type, std::optional<std::string> const& searchText, std::optional<Foundation::Date> from,
        std::optional<Foundation::Date> to, Foundation::Date now, ListSpan* span = nullptr);
    // What the list holds, in words ("Last 7 days", or the archive range's dates): the list opens on
    // a span of time that nothing else on the screen tells.
    std::string listSpanText() const;

    virtual void reloadArticles();
    virtual void reloadArticle();
    // Files read on the worker: titles shown again, the page when it waited for them.
    void articleFilesRead();
    virtual void showArticle(std::shared_ptr<HXMZArticle> const& article);
    virtual void showLinkedArticle(std::shared_ptr<HXMZArticle> const& article);
    virtual bool isTabletForm() const { return false; }
    void addCurrentProgram();
    static std::string programDownloadPath();
    void programLoaded();
    void loadingError(std::optional<Net::Error> const& error = std::nullopt);
    // The alert for a program the feed's rules refuse; `reasonKey` names the message.
    void programRefused(std::string const& reasonKey);
    // The program being fetched, while Add waits for it.
    std::shared_ptr<HXItemLoader> const& programLoader() const { return m_programLoader; }
    void cancelSearch();
    void willDismissModalController(UI::ViewController* controller);
    void facebookButtonTouched();
    void twitterButtonTouched();
    // The post-text key for the shown article ("magazine_article" or "magazine_recipe").
    virtual std::string sharingKey() const;

    // Table, page and search-field answers.
    int numberOfSectionsInTableView(UI::TableView& table) override;
    int numberOfRowsInSection(UI::TableView& table, int section) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    double heightForHeaderInSection(UI::TableView& table, int section) override;
    double heightForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    bool shouldStartLoadWithRequest(UI::WebView& webView, std::string const& url, NavigationType type) override;
    void webViewDidFinishLoad(UI::WebView& webView) override;
    void searchBarTextDidBeginEditing(UI::SearchBar&) override;
    void searchBarTextDidEndEditing(UI::SearchBar&) override;
    void textDidChange(UI::SearchBar&, std::string const& searchText) override;
    void searchBarSearchButtonClicked(UI::SearchBar&) override;
    void didTouchCancelButtonInLoadingView(LoadingView& loadingView) override;
    void viewWillDisappear(bool animated) override;

    int64_t articlesType() const { return m_articlesType; }
    void setArticlesType(int64_t type) { m_articlesType = type; }
    HXMZArticleList const& articles() const { return m_articles; }
    std::shared_ptr<HXMZArticle> const& article() const { return m_article; }
    void setArticle(std::shared_ptr<HXMZArticle> article) { m_article = std::move(article); }
    HXMZArticleList const& linkedArticles() const { return m_linkedArticles; }
    std::optional<Foundation::Date> fromDate() const { return m_fromDate; }
    std::optional<Foundation::Date> toDate() const { return m_toDate; }
    void setFromDate(std::optional<Foundation::Date> date) { m_fromDate = date; }
    void setToDate(std::optional<Foundation::Date> date) { m_toDate = date; }
    std::optional<std::string> const& searchText() const { return m_searchText; }

    std::shared_ptr<UI::TableView> const& articlesTableView() const { return m_articlesTableView; }
    std::shared_ptr<UI::TableView> const& linkedArticlesTableView() const { return m_linkedArticlesTableView; }
    std::shared_ptr<UI::WebView> const& articleWebView() const { return m_articleWebView; }
    std::shared_ptr<UI::ActivityIndicator> const& activityIndicatorView() const { return m_activityIndicatorView; }
    std::shared_ptr<UI::View> const& containerView() const { return m_containerView; }
    std::shared_ptr<UI::View> const& linkedArticlesTableSectionHeaderView() const { return m_linkedArticlesTableSectionHeaderView; }
    std::shared_ptr<UI::View> const& socialView() const { return m_socialView; }
    std::shared_ptr<UI::Button> const& facebookButton() const { return m_facebookButton; }
    std::shared_ptr<UI::Button> const& twitterButton() const { return m_twitterButton; }
    std::shared_ptr<UI::SearchBar> const& searchBar() const { return m_searchBar; }
    std::shared_ptr<UI::Control> const& cancelControl() const { return m_cancelControl; }

protected:
    // Builds the parts every form has; the subclass places them in its layout.
    virtual void loadLayout();
    virtual std::shared_ptr<MagazineArticleCell> loadArticleCell();
    std::shared_ptr<UI::View> m_linkedArticlesTableSectionHeaderView;

private:
    template<typename Method>
    void connect(std::shared_ptr<UI::Control> const& control, Method method);
    void cancelProgramLoading();

    // Hands the program loader's reports to the screen while it exists.
    struct ProgramLoaderDelegate final : HXFileLoaderDelegate {
        std::weak_ptr<UI::ViewController> screen;
        void loaderDidFinishLoading(HXFileLoader* loader) override;
        void loader(HXFileLoader* loader, float progress) override;
        void loader(HXFileLoader* loader, std::optional<Net::Error> const& error) override;
    };
    void programLoaderEnded(HXFileLoader* loader, std::optional<Net::Error> const& error, bool finished);

    int64_t m_articlesType { 0 };
    HXMZArticleList m_articles;
    ListSpan m_listSpan { ListSpan::All };
    std::shared_ptr<HXMZArticle> m_article;
    HXMZArticleList m_linkedArticles;
    std::optional<Foundation::Date> m_fromDate;
    std::optional<Foundation::Date> m_toDate;
    std::optional<std::string> m_searchText;
    std::string m_pageBase;

    std::shared_ptr<UI::TableView> m_articlesTableView;
    std::shared_ptr<UI::TableView> m_linkedArticlesTableView;
    std::shared_ptr<UI::WebView> m_articleWebView;
    std::shared_ptr<UI::ActivityIndicator> m_activityIndicatorView;
    std::shared_ptr<UI::View> m_containerView;
    std::shared_ptr<UI::View> m_socialView;
    std::shared_ptr<UI::Button> m_facebookButton;
    std::shared_ptr<UI::Button> m_twitterButton;
    std::shared_ptr<UI::SearchBar> m_searchBar;
    std::shared_ptr<UI::Control> m_cancelControl;
    Foundation::ObserverToken m_articlesObserver;
    Foundation::ObserverToken m_filesObserver;
    // The shown article's page waits for its files.
    bool m_pageIsReading { false };
    // The article whose refused archive the user was last told of, while it stays shown.
    std::optional<int64_t> m_toldRefusedArticle;
    ProgramLoaderDelegate m_programDelegate;
    std::shared_ptr<HXItemLoader> m_programLoader;
};
