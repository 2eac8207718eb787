#pragma once

#include "MagazineArchiveViewController.h"
#include "MagazineHomeButton.h"
#include "MagazineViewController.h"

#include <screens/HXModalControllerDelegate.h>
#include <screens/HXViewController.h>

#include <array>

// The phone magazine's home: tiles of the four latest articles and a button to all of them.
// Opening it marks every article read.
class MagazineHomeViewController : public HXViewController {
public:
    std::string className() const override { return "MagazineHomeViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation o) override { return o == UI::InterfaceOrientation::Portrait; }
    void leftNavigationButtonTapped() override;

    // Puts a tile in the placeholder's place (frame, autoresizing, background) and returns it.
    std::shared_ptr<MagazineHomeButton> homeButtonAsButton(std::shared_ptr<UI::Button> const& placeholder);
    void buttonTouched(UI::Control& sender);
    // The tiles' titles, as far as their files have been read.
    void showTileTitles();

    std::array<std::shared_ptr<MagazineHomeButton>, 4> const& articleButtons() const { return m_articleButtons; }
    std::shared_ptr<UI::Button> const& moreArticlesButton() const { return m_moreArticlesButton; }
    std::shared_ptr<UI::View> const& containerView() const { return m_containerView; }
    HXModalControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(HXModalControllerDelegate* delegate) { m_delegate = delegate; }

private:
    std::array<std::shared_ptr<UI::Button>, 4> m_placeholders;
    std::array<std::shared_ptr<MagazineHomeButton>, 4> m_articleButtons;
    // The articles the tiles show, so that a title read later lands on its own tile.
    std::array<std::shared_ptr<HXMZArticle>, 4> m_tileArticles;
    std::shared_ptr<UI::Button> m_moreArticlesButton;
    std::shared_ptr<UI::View> m_containerView;
    HXModalControllerDelegate* m_delegate { nullptr };
    Foundation::ObserverToken m_filesObserver;
};

// The phone list of articles, with the archive choice pushed from its bar.
class MagazineArticlesViewController_iPhone : public MagazineViewController, public MagazineArchiveViewControllerDelegate {
public:
    std::string className() const override { return "MagazineArticlesViewController_iPhone"; }
    void loadView() override;
    void viewDidLoad() override;
    void rightNavigationButtonTapped() override;
    void showArticle(std::shared_ptr<HXMZArticle> const& article) override;
    void magazineArchiveViewController(MagazineArchiveViewController&, std::optional<Foundation::Date> from,
        std::optional<Foundation::Date> to) override;
};

// One article on the phone: its page, its linked articles, and Add when it carries a program.
class MagazineArticleViewController_iPhone : public MagazineViewController {
public:
    std::string className() const override { return "MagazineArticleViewController_iPhone"; }
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void reloadArticle() override;
    void rightNavigationButtonTapped() override;
    void showLinkedArticle(std::shared_ptr<HXMZArticle> const& article) override;
    std::shared_ptr<UI::View> viewForHeaderInSection(UI::TableView& table, int section) override;
    void shouldDismissFacebookController() { dismissModalViewControllerAnimated(true); }
    void shouldDismissTwitterController() { dismissModalViewControllerAnimated(true); }
};
