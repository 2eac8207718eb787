#pragma once

#include <ui/Button.h>
#include <ui/ImageView.h>
#include <ui/ViewController.h>

#include <memory>
#include <string>
#include <vector>

// The base screen of the application's own screens: a content view that is the screen's view with
// a background image at its back (one for portrait, one for landscape, swapped by the layout hooks),
// navigation-bar buttons on fixed images, and button actions that play the tap sound first.
class BaseController : public UI::ViewController {
public:
    BaseController();
    std::string className() const override { return "BaseController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void willRotateToInterfaceOrientation(UI::InterfaceOrientation orientation, double duration) override;

    // Width of a button title: one line of bold 12-point text, at most 200 points.
    virtual float widthForNavigationButtonText(std::string const& text) const;
    void reloadRightNavigationButtons();
    void reloadLeftNavigationButtons();

    void addBackNavigationButtonWithText(std::string const& title);
    void addStandardBackNavigationButtonWithText(std::string const& title);
    void addLeftStandardNavigationButtonWithText(std::string const& title);
    void addRightStandardNavigationButtonWithText(std::string const& title);
    void addLeftNavigationButtonWithText(std::string const& title);
    void addRightNavigationButtonWithText(std::string const& title);
    void addRightNavigationButton(std::shared_ptr<UI::Button> const& button);
    void removeRightNavigationButton(std::shared_ptr<UI::Button> const& button);
    void addLeftNavigationButton(std::shared_ptr<UI::Button> const& button);
    void removeLeftNavigationButton(std::shared_ptr<UI::Button> const& button);

    std::shared_ptr<UI::Button> backBarButtonItemWithText(std::string const& title) const;
    std::shared_ptr<UI::Button> normalBarButtonItemWithText(std::string const& title) const;

    // Actions. The base plays the tap sound; the back action then leaves the screen.
    virtual void backNavigationButtonTapped();
    virtual void leftNavigationButtonTapped();
    virtual void rightNavigationButtonTapped();

    // Layout hooks: the base shows the background of the orientation. Overrides call them.
    virtual void layoutPortrait();
    virtual void layoutLandscape();

    // Read once, when the view loads.
    virtual std::string landscapeBackgroundImageName() const { return m_landscapeBackgroundImageName; }
    void setLandscapeBackgroundImageName(std::string name) { m_landscapeBackgroundImageName = std::move(name); }
    virtual std::string portraitBackgroundImageName() const { return m_portraitBackgroundImageName; }
    void setPortraitBackgroundImageName(std::string name) { m_portraitBackgroundImageName = std::move(name); }

    UI::ImageRef const& landscapeBackgroundImage() const { return m_landscapeBackgroundImage; }
    void setLandscapeBackgroundImage(UI::ImageRef image) { m_landscapeBackgroundImage = std::move(image); }
    UI::ImageRef const& portraitBackgroundImage() const { return m_portraitBackgroundImage; }
    void setPortraitBackgroundImage(UI::ImageRef image) { m_portraitBackgroundImage = std::move(image); }
    std::shared_ptr<UI::ImageView> const& backgroundImageView() const { return m_backgroundImageView; }
    void setBackgroundImageView(std::shared_ptr<UI::ImageView> view) { m_backgroundImageView = std::move(view); }
    std::shared_ptr<UI::View> const& contentView() const { return m_contentView; }

    std::shared_ptr<UI::Button> const& leftNavigationButton() const { return m_leftNavigationButton; }
    std::shared_ptr<UI::Button> const& rightNavigationButton() const { return m_rightNavigationButton; }
    std::vector<std::shared_ptr<UI::Button>> const& leftNavigationButtons() const { return m_leftNavigationButtons; }
    std::vector<std::shared_ptr<UI::Button>> const& rightNavigationButtons() const { return m_rightNavigationButtons; }

private:
    void layoutFor(UI::InterfaceOrientation orientation);
    // A control action that reaches this screen only while it lives.
    template<typename Method>
    std::function<void(UI::Control&)> action(Method method);

    std::shared_ptr<UI::View> m_contentView;
    std::string m_landscapeBackgroundImageName;
    std::string m_portraitBackgroundImageName;
    UI::ImageRef m_landscapeBackgroundImage;
    UI::ImageRef m_portraitBackgroundImage;
    std::shared_ptr<UI::ImageView> m_backgroundImageView;
    std::shared_ptr<UI::Button> m_leftNavigationButton;
    std::shared_ptr<UI::Button> m_rightNavigationButton;
    std::vector<std::shared_ptr<UI::Button>> m_leftNavigationButtons;
    std::vector<std::shared_ptr<UI::Button>> m_rightNavigationButtons;
};
