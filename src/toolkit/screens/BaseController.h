#pragma once

#include "HXScreenBase.h"

#include <string>

// The base screen of the application's own screens: the content view is the screen's view and is
// made with the screen, the backgrounds have default names that subclasses change, the custom
// navigation buttons use the application's fixed images, titles measure up to 200 points, and
// every button action plays the tap sound first.
class BaseController : public HXScreenBase {
public:
    BaseController();
    std::string className() const override { return "BaseController"; }

    void loadView() override;

    // Width of a button title: one line of bold 12-point text, at most 200 points.
    float widthForNavigationButtonText(std::string const& text) const override;
    UI::ImageRef navigationButtonImageForState(unsigned state) const final;
    UI::ImageRef backNavigationButtonImageForState(unsigned state) const final;

    using HXScreenBase::addLeftNavigationButton;
    using HXScreenBase::leftNavigationButtons;
    using HXScreenBase::reloadLeftNavigationButtons;
    using HXScreenBase::removeLeftNavigationButton;

    // Actions. The base plays the tap sound; the back action then leaves the screen.
    void backNavigationButtonTapped() override;
    void leftNavigationButtonTapped() override;
    void rightNavigationButtonTapped() override;

    // Read once, when the view loads.
    std::string landscapeBackgroundImageName() const override { return m_landscapeBackgroundImageName; }
    void setLandscapeBackgroundImageName(std::string name) { m_landscapeBackgroundImageName = std::move(name); }
    std::string portraitBackgroundImageName() const override { return m_portraitBackgroundImageName; }
    void setPortraitBackgroundImageName(std::string name) { m_portraitBackgroundImageName = std::move(name); }

    using HXScreenBase::setBackgroundImageView;

private:
    std::string m_landscapeBackgroundImageName;
    std::string m_portraitBackgroundImageName;
};
