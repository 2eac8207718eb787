#pragma once

#include <ui/Button.h>
#include <ui/ImageView.h>
#include <ui/ViewController.h>

#include <memory>
#include <string>
#include <vector>

// What the three base screens (the application's, the toolkit's and the help desk's) have in
// common: a content view with a background image view at its back, one background per
// orientation swapped by the layout hooks before the screen appears and before each rotation,
// and the navigation-bar buttons (standard items, custom buttons on hook images, button rows).
// Each base screen decides when its content view and background view are made and where the
// content view sits; the rest of what differs lies in the hooks below and in the manner the
// screen passes to this constructor.
class HXScreenBase : public UI::ViewController {
public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void willRotateToInterfaceOrientation(UI::InterfaceOrientation orientation, double duration) override;

    // Layout hooks: the base shows the background of the orientation. Overrides call them.
    virtual void layoutPortrait();
    virtual void layoutLandscape();

    // Hooks: by default no background is named and the custom buttons have no images.
    virtual std::string landscapeBackgroundImageName() const { return {}; }
    virtual std::string portraitBackgroundImageName() const { return {}; }
    virtual UI::ImageRef navigationButtonImageForState(unsigned /*state*/) const { return nullptr; }
    virtual UI::ImageRef backNavigationButtonImageForState(unsigned /*state*/) const { return nullptr; }

    // Width of a button title: one line of bold 12-point text, at most 120 points.
    virtual float widthForNavigationButtonText(std::string const& text) const;
    void reloadRightNavigationButtons();

    void addBackNavigationButtonWithText(std::string const& title);
    void addStandardBackNavigationButtonWithText(std::string const& title);
    void addLeftStandardNavigationButtonWithText(std::string const& title);
    void addRightStandardNavigationButtonWithText(std::string const& title);
    void addLeftNavigationButtonWithText(std::string const& title);
    void addRightNavigationButtonWithText(std::string const& title);
    void addRightNavigationButton(std::shared_ptr<UI::Button> const& button);
    void removeRightNavigationButton(std::shared_ptr<UI::Button> const& button);

    std::shared_ptr<UI::Button> backBarButtonItemWithText(std::string const& title) const;
    std::shared_ptr<UI::Button> normalBarButtonItemWithText(std::string const& title) const;

    // Actions: back pops; left and right do nothing.
    virtual void backNavigationButtonTapped();
    virtual void leftNavigationButtonTapped() { }
    virtual void rightNavigationButtonTapped() { }

    // The backgrounds are decoded when first shown or asked for: a screen that never turns never
    // decodes its other orientation's picture.
    UI::ImageRef const& landscapeBackgroundImage() const;
    void setLandscapeBackgroundImage(UI::ImageRef image);
    UI::ImageRef const& portraitBackgroundImage() const;
    void setPortraitBackgroundImage(UI::ImageRef image);
    std::shared_ptr<UI::View> const& contentView() const { return m_contentView; }
    std::shared_ptr<UI::ImageView> const& backgroundImageView() const { return m_backgroundImageView; }
    std::shared_ptr<UI::Button> const& leftNavigationButton() const { return m_leftNavigationButton; }
    std::shared_ptr<UI::Button> const& rightNavigationButton() const { return m_rightNavigationButton; }
    std::vector<std::shared_ptr<UI::Button>> const& rightNavigationButtons() const { return m_rightNavigationButtons; }

protected:
    struct Manner {
        // Whether the navigation bar slides in when the screen is about to appear.
        bool animatesNavigationBar { false };
        // Whether a rotation before the view has loaded skips the layout hooks.
        bool laysOutOnlyWhenLoaded { false };
    };
    HXScreenBase();
    explicit HXScreenBase(Manner manner);

    // A content view of the screen's size for the status-bar orientation, flexible in both ways.
    void makeContentView();
    // The background image view, at the back of the content view and as large as it.
    void makeBackgroundImageView();
    void setBackgroundImageView(std::shared_ptr<UI::ImageView> view) { m_backgroundImageView = std::move(view); }
    // Loads both backgrounds by the names the hooks give now (no name, no image).
    void loadBackgroundImages();
    void layoutFor(UI::InterfaceOrientation orientation);

    // Text offsets of the custom buttons: the back button's title starts this far from its left
    // edge, and every title keeps the horizontal offset from the other edges.
    virtual float backButtonTextLeftOffset() const { return 12; }
    virtual float textHorizontalOffset() const { return 6; }

    // The left button row; only the screens that offer it make these public.
    std::vector<std::shared_ptr<UI::Button>> const& leftNavigationButtons() const { return m_leftNavigationButtons; }
    void reloadLeftNavigationButtons();
    void addLeftNavigationButton(std::shared_ptr<UI::Button> const& button);
    void removeLeftNavigationButton(std::shared_ptr<UI::Button> const& button);

    // Forgets the custom buttons and the rows, as a newly made view has none.
    void clearNavigationButtons();
    // Drops the custom left button and the bar's left item that shows it.
    void dropLeftNavigationButton();

private:
    template<typename Method>
    std::function<void(UI::Control&)> action(Method method);

    Manner m_manner;
    std::shared_ptr<UI::View> m_contentView;
    mutable UI::ImageRef m_landscapeBackgroundImage;
    mutable UI::ImageRef m_portraitBackgroundImage;
    mutable bool m_landscapeBackgroundLoaded = false;
    mutable bool m_portraitBackgroundLoaded = false;
    std::shared_ptr<UI::ImageView> m_backgroundImageView;
    std::shared_ptr<UI::Button> m_leftNavigationButton;
    std::shared_ptr<UI::Button> m_rightNavigationButton;
    std::vector<std::shared_ptr<UI::Button>> m_leftNavigationButtons;
    std::vector<std::shared_ptr<UI::Button>> m_rightNavigationButtons;
};
