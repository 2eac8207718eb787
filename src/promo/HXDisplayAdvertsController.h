#pragma once

#include "HXAdvertObject.h"
#include "HXAdvertServiceDelegate.h"

#include <ui/ViewController.h>

#include <vector>

class HXDisplayAdvertsView;

// The cached advert screens one at a time, full screen, with arrows, a back button and a button
// that opens the advert's link.
class HXDisplayAdvertsController : public UI::ViewController, public HXAdvertServiceDelegate {
public:
    std::string className() const override { return "HXDisplayAdvertsController"; }
    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation) override;

    void backButtonPressed();
    void leftPressed();
    void rightPressed();
    void buyPressed();
    void didDownloadedNewAdverts() override;

    std::vector<HXAdvertObject> const& advertObjects() const { return m_advertObjects; }
    int currentDisplayNumber() const { return m_currentDisplayNumber; }
    HXDisplayAdvertsView* advertsView() const { return m_advertsView.get(); }

private:
    void showCurrent();
    std::vector<HXAdvertObject> m_advertObjects;
    int m_currentDisplayNumber { 0 };
    std::shared_ptr<HXDisplayAdvertsView> m_advertsView;
};
