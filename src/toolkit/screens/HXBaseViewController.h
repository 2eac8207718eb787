#pragma once

#include <ui/Button.h>
#include <ui/ImageView.h>
#include <ui/ViewController.h>

#include <memory>
#include <string>
#include <vector>

// The lighter toolkit base screen of the help-desk screens: content view and background images
// made with the view, layout hooks, standard and custom navigation buttons and one right row.
class HXBaseViewController : public UI::ViewController {
public:
    std::string className() const override { return "HXBaseViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void willRotateToInterfaceOrientation(UI::InterfaceOrientation orientation, double duration) override;

    virtual float widthForNavigationButtonText(std::string const& text) const;
    void reloadRightNavigationButtons();
    virtual void layoutPortrait();
    virtual void layoutLandscape();
    virtual std::string landscapeBackgroundImageName() const { return {}; }
    virtual std::string portraitBackgroundImageName() const { return {}; }
    virtual UI::ImageRef navigationButtonImageForState(unsigned /*state*/) const { return nullptr; }
    virtual UI::ImageRef backNavigationButtonImageForState(unsigned /*state*/) const { return nullptr; }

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

    virtual void backNavigationButtonTapped();
    virtual void leftNavigationButtonTapped() { }
    virtual void rightNavigationButtonTapped() { }

    UI::ImageRef const& landscapeBackgroundImage() const { return m_landscapeBackgroundImage; }
    void setLandscapeBackgroundImage(UI::ImageRef image) { m_landscapeBackgroundImage = std::move(image); }
    UI::ImageRef const& portraitBackgroundImage() const { return m_portraitBackgroundImage; }
    void setPortraitBackgroundImage(UI::ImageRef image) { m_portraitBackgroundImage = std::move(image); }
    std::shared_ptr<UI::View> const& contentView() const { return m_contentView; }
    std::shared_ptr<UI::ImageView> const& backgroundImageView() const { return m_backgroundImageView; }
    std::shared_ptr<UI::Button> const& leftNavigationButton() const { return m_leftNavigationButton; }
    std::shared_ptr<UI::Button> const& rightNavigationButton() const { return m_rightNavigationButton; }
    std::vector<std::shared_ptr<UI::Button>> const& rightNavigationButtons() const { return m_rightNavigationButtons; }

private:
    void layoutFor(UI::InterfaceOrientation orientation);
    template<typename Method>
    std::function<void(UI::Control&)> action(Method method);

    std::shared_ptr<UI::View> m_contentView;
    UI::ImageRef m_landscapeBackgroundImage;
    UI::ImageRef m_portraitBackgroundImage;
    std::shared_ptr<UI::ImageView> m_backgroundImageView;
    std::shared_ptr<UI::Button> m_leftNavigationButton;
    std::shared_ptr<UI::Button> m_rightNavigationButton;
    std::vector<std::shared_ptr<UI::Button>> m_rightNavigationButtons;
};
