#pragma once

#include "HXFacebookDelegate.h"

#include <screens/BaseController.h>
#include <ui/TableView.h>
#include <users/SwitchableCellDelegate.h>

#include <memory>

// The options page "FacebookSharing": the master switch of social sharing and, while it is on, the
// four switches that choose which events become timeline actions. Turning the master switch on
// without a valid login turns it back off and starts the login; a successful login turns all five
// on. The values live in the current user's options; the page keeps no copy.
class FacebookOptionsController : public BaseController, public UI::TableViewDataSource, public UI::TableViewDelegate, public SwitchableCellDelegate {
public:
    FacebookOptionsController();
    ~FacebookOptionsController() override;
    std::string className() const override { return "FacebookOptionsController"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation) override;

    int numberOfSectionsInTableView(UI::TableView&) override;
    int numberOfRowsInSection(UI::TableView&, int section) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;

    void valueChangedForCell(SwitchableCell& cell) override;
    void facebookDidLogin();

    UI::TableView& tableView() { return *m_tableView; }

private:
    class LoginListener;

    std::shared_ptr<UI::TableView> m_tableView;
    std::shared_ptr<LoginListener> m_loginListener;
};
