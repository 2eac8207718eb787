/*
 * Declares the tablet's single-screen magazine, where list and page share one controller instead
 * of being pushed one after the other. It extends the common magazine controller and acts as
 * delegate both for the archive choice, which returns a date range, and for the popover that shows
 * it. Views and buttons are null until loadView and viewDidLoad have made them, and some overrides
 * test for that because the base may call them earlier.
 */
#pragma once

#include "MagazineArchiveViewController.h"
#include "MagazineViewController.h"

#include <screens/HXModalControllerDelegate.h>
#include <ui/Label.h>
#include <ui/PopoverController.h>

// The magazine on the tablet: the article page fills the screen; the article list lies in a panel
// at the left edge, always shown in landscape and slid in over the page in portrait. The bar holds
// Close, the list button (portrait), the archive popover and the add-program button.
class MagazineArticlesViewController_iPad : public MagazineViewController,
                                            public MagazineArchiveViewControllerDelegate,
                                            public UI::PopoverControllerDelegate {
public:
    // Used for the panel and for the page's left edge in landscape, so a change moves both
    // together.
    static constexpr double PanelWidth = 320;
    // Added to the 44 points of the search field to find the top of the list: 44 + 26 = 70.
    static constexpr double CaptionHeight = 26;

    MagazineArticlesViewController_iPad();
    ~MagazineArticlesViewController_iPad() override;
    std::string className() const override { return "MagazineArticlesViewController_iPad"; }

    void loadView() override;
    void viewDidLoad() override;
    void reloadArticles() override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
    void layoutPortrait() override;
    void layoutLandscape() override;
    void didRotateFromInterfaceOrientation(UI::InterfaceOrientation from) override;
    bool isTabletForm() const override { return true; }
    std::string sharingKey() const override { return "magazine_article"; }

    std::shared_ptr<UI::Button> navigationButtonWithTitle(std::string const& title);
    void showArticlesAnimated(bool animated);
    void hideArticlesAnimated(bool animated);
    void articlesButtonTouched();
    void hideArticles();
    void archiveButtonTapped();
    void closeButtonTouched();
    // Gives connectButton a method of this class without arguments; the work is done by the
    // inherited addCurrentProgram.
    void addProgramButtonTouched() { addCurrentProgram(); }

    void showArticle(std::shared_ptr<HXMZArticle> const& article) override;
    // Unlike showArticle it also clears the list's selection, since the article was reached from
    // the page.
    void showLinkedArticle(std::shared_ptr<HXMZArticle> const& article) override;
    void reloadArticle() override;
    std::shared_ptr<UI::View> viewForHeaderInSection(UI::TableView& table, int section) override;

    void magazineArchiveViewController(MagazineArchiveViewController&, std::optional<Foundation::Date> from,
        std::optional<Foundation::Date> to) override;
    void popoverControllerDidDismissPopover(UI::PopoverController&) override;
    // Takes shared ownership and replaces the pointer held so far without dismissing that popover.
    void setActivePopoverController(std::shared_ptr<UI::PopoverController> popover);
    void shouldDismissFacebookController();
    void shouldDismissTwitterController();

    HXModalControllerDelegate* delegate() const { return m_delegate; }
    // The delegate is not owned; it has to outlive the screen or be reset to null before it goes.
    void setDelegate(HXModalControllerDelegate* delegate) { m_delegate = delegate; }
    std::shared_ptr<UI::View> const& articlesView() const { return m_articlesView; }
    // Above the list: what span of time it holds.
    std::shared_ptr<UI::Label> const& listCaptionLabel() const { return m_listCaptionLabel; }
    std::shared_ptr<UI::Control> const& hideArticlesControl() const { return m_hideArticlesControl; }
    std::shared_ptr<UI::Button> const& articlesButton() const { return m_articlesButton; }
    std::shared_ptr<UI::Button> const& addProgramButton() const { return m_addProgramButton; }
    std::shared_ptr<UI::Button> const& archiveButton() const { return m_archiveButton; }
    std::shared_ptr<UI::PopoverController> const& activePopoverController() const { return m_activePopoverController; }

private:
    // Defined in the .cpp file, so it can be used only there; a call from another source file
    // would not link.
    template<typename Method>
    void connectButton(std::shared_ptr<UI::Control> const& control, Method method);
    void dismissActivePopover();
    void layoutContainer(bool landscape);

    // Its x tells whether the list is open: 0 when shown, minus its width when hidden.
    std::shared_ptr<UI::View> m_articlesView;
    std::shared_ptr<UI::Label> m_listCaptionLabel;
    // Clear control over the page that closes the panel when touched. It is visible only while the
    // panel lies over the page in portrait.
    std::shared_ptr<UI::Control> m_hideArticlesControl;
    std::shared_ptr<UI::Button> m_articlesButton;
    // Made in loadView like the list button, but put on the bar by reloadArticle only for an
    // article with a program address.
    std::shared_ptr<UI::Button> m_addProgramButton;
    std::shared_ptr<UI::Button> m_closeButton;
    std::shared_ptr<UI::Button> m_archiveButton;
    // One slot for whichever popover is open; it is emptied when the popover reports that it was
    // dismissed.
    std::shared_ptr<UI::PopoverController> m_activePopoverController;
    HXModalControllerDelegate* m_delegate { nullptr };
};
