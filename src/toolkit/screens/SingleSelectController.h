/*
 * Gives the phone and tablet pickers the same additions: a stored title, a check mark and hooks
 * for loading the view and setting up cells. Each class derives from its own base picker, so the
 * shared work sits in the free functions of the namespace rather than in a common parent. The
 * backgrounds differ: the phone class names one popover image for both orientations, the tablet
 * class one image for each.
 */
#pragma once

#include "HXSingleSelectController.h"

#include <optional>

// The application's two looks of the single-choice picker: an optional title above the list, the
// application's check mark, colours and localized button titles.
namespace SingleSelectLook {
// Shared set-up of both looks, run at the end of their loadView.
void apply(HXSingleSelectController& controller, std::optional<std::string> const& tableTitle);
void colourCell(UI::TableViewCell& cell);
}

class SingleSelectController_iPhone : public HXSingleSelectController_iPhone {
public:
    std::string className() const override { return "SingleSelectController_iPhone"; }
    void loadView() override;
    void setupCell(UI::TableViewCell& cell, UI::IndexPath indexPath) override;
    // Portrait is the one orientation accepted, so the upside-down one is refused too.
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation o) override { return o == UI::InterfaceOrientation::Portrait; }
    std::string landscapeBackgroundImageName() const override { return "base_popover_background.jpg"; }
    std::string portraitBackgroundImageName() const override { return "base_popover_background.jpg"; }
    UI::ImageRef checkmarkImage() const override;

    std::optional<std::string> const& tableTitle() const { return m_tableTitle; }
    // Stores the text without touching the view, so set it before loadView runs, where the title
    // is applied.
    void setTableTitle(std::optional<std::string> title) { m_tableTitle = std::move(title); }

private:
    std::optional<std::string> m_tableTitle;
};

class SingleSelectController_iPad : public HXSingleSelectController_iPad {
public:
    std::string className() const override { return "SingleSelectController_iPad"; }
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void setupCell(UI::TableViewCell& cell, UI::IndexPath indexPath) override;
    std::string landscapeBackgroundImageName() const override { return "base_background_landscape.jpg"; }
    std::string portraitBackgroundImageName() const override { return "base_background_portrait.jpg"; }
    UI::ImageRef checkmarkImage() const override;

    std::optional<std::string> const& tableTitle() const { return m_tableTitle; }
    void setTableTitle(std::optional<std::string> title) { m_tableTitle = std::move(title); }

private:
    std::optional<std::string> m_tableTitle;
};
