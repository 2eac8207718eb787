#pragma once

#include "HXViewController.h"

#include <ui/TableView.h>

#include <memory>
#include <string>
#include <vector>

class HXSingleSelectController;

// Both reports are optional; the owner closes the screen on either.
class HXSingleSelectControllerDelegate {
public:
    virtual ~HXSingleSelectControllerDelegate() = default;
    virtual void hxSingleSelectControllerDidSelectItemAtIndex(HXSingleSelectController&, int /*index*/) { }
    virtual void willDismissHXSingleSelectController(HXSingleSelectController&) { }
};

// Choosing one string of a list: a grouped table with a mark on the chosen row; Done reports the
// chosen index, Cancel that the user gave up. Tapping a row only moves the mark.
class HXSingleSelectController : public HXViewController, public UI::TableViewDataSource, public UI::TableViewDelegate {
public:
    HXSingleSelectController();
    std::string className() const override { return "HXSingleSelectController"; }

    void loadView() override;
    void viewDidLoad() override;

    int numberOfRowsInSection(UI::TableView&, int) override { return int(m_list.size()); }
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath) override;

    // Hooks for the looks.
    virtual UI::ImageRef checkmarkImage() const { return nullptr; }
    virtual void setupCell(UI::TableViewCell& cell, UI::IndexPath indexPath);

    // Done: the chosen index, when it names a row of the list. An index outside the list is no
    // choice, so the user is taken to have given up.
    void rightNavigationButtonTapped() override;
    // Cancel.
    void leftNavigationButtonTapped() override;

    std::shared_ptr<UI::TableView> const& tableView() const { return m_tableView; }
    std::vector<std::string> const& list() const { return m_list; }
    void setList(std::vector<std::string> list) { m_list = std::move(list); }
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index) { m_selectedIndex = index; }
    HXSingleSelectControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(HXSingleSelectControllerDelegate* delegate) { m_delegate = delegate; }

private:
    std::shared_ptr<UI::TableView> m_tableView;
    std::vector<std::string> m_list;
    int m_selectedIndex { 0 };
    HXSingleSelectControllerDelegate* m_delegate { nullptr };
};

class HXSingleSelectController_iPhone : public HXSingleSelectController {
public:
    std::string className() const override { return "HXSingleSelectController_iPhone"; }
};

class HXSingleSelectController_iPad : public HXSingleSelectController {
public:
    std::string className() const override { return "HXSingleSelectController_iPad"; }
};
