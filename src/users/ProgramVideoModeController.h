/*
 * A screen with a single switch row and a text label, which serves as data source and delegate of
 * its own table and as delegate of the switch's cell. It turns to portrait orientations only, and
 * its views exist once loadView has run.
 */
#pragma once

#include "SwitchableCellDelegate.h"

#include <screens/HXViewController.h>
#include <ui/Label.h>
#include <ui/TableView.h>

// Whether a pose's video plays when the pose starts: one switch and an explanation.
class ProgramVideoModeController : public HXViewController, public UI::TableViewDataSource, public UI::TableViewDelegate,
                                   public SwitchableCellDelegate {
public:
    ~ProgramVideoModeController() override;
    std::string className() const override { return "ProgramVideoModeController"; }

    void loadView() override;
    std::string portraitBackgroundImageName() const override { return "base_popover_background.jpg"; }
    std::string landscapeBackgroundImageName() const override { return portraitBackgroundImageName(); }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation o) override { return UI::isPortrait(o); }

    // There is one row in all, so cellForRowAtIndexPath can ignore its index path.
    int numberOfRowsInSection(UI::TableView&, int) override { return 1; }
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    void valueChangedForCell(SwitchableCell& cell) override;

    std::shared_ptr<UI::TableView> const& tableView() const { return m_tableView; }
    std::shared_ptr<UI::Label> const& infoLabel() const { return m_infoLabel; }

private:
    // Null until loadView; the destructor tests this before it detaches anything.
    std::shared_ptr<UI::TableView> m_tableView;
    std::shared_ptr<UI::Label> m_infoLabel;
};
