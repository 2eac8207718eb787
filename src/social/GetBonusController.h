#pragma once

#include <foundation/NotificationCenter.h>
#include <screens/BaseController.h>

#include <memory>
#include <vector>

class ZelvoRewards;
namespace UI {
class AlertView;
}

// How to earn the two bonuses, with the actions that earn them: invite friends (with the count so
// far) and like the application's page. An earned section shows its "done" text and no button. The
// sections are rebuilt on every layout and whenever the rewards balances change. Without a rewards
// service the count is not shown and the buttons only say that the network is not reachable.
class GetBonusController : public BaseController {
public:
    enum Kind { Invite = 0, Like = 1, Review = 2 };

    explicit GetBonusController(ZelvoRewards* rewards = nullptr);
    ~GetBonusController() override;
    std::string className() const override { return "GetBonusController"; }

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
    void layoutPortrait() override;
    void layoutLandscape() override;
    void leftNavigationButtonTapped() override;

    void reload();
    // Adds one section below `top` and answers the top below it.
    int addSection(Kind kind, int top, bool isComplete);
    void inviteTouched();
    void likeTouched();
    void reviewTouched();

    std::vector<std::shared_ptr<UI::View>> const& sectionViews() const { return m_sectionViews; }

private:
    ZelvoRewards& rewards() const;
    bool reachable();

    ZelvoRewards* m_rewards;
    std::vector<std::shared_ptr<UI::View>> m_sectionViews;
    Foundation::ObserverToken m_balanceObserver;
    std::shared_ptr<UI::AlertView> m_errorAlert;
};
