#pragma once

#include "HXFacebookDelegate.h"
#include "HXRewards.h"

#include <atomic>
#include <memory>

class RatePrompt;

// The application's bonus rules on top of the rewards client: more than nine invitations sent
// through the social network grant the bonus program, a like of the application's page grants the
// bonus track. It also decides when the main menu offers the Get Bonus screen.
//
// The page is the "FacebookPageID" setting (digits; empty: the like action only logs), its web
// address the "FacebookPageURL" setting.
class ZelvoRewards : public HXRewards {
public:
    static constexpr char const* FacebookService = "facebook";
    static constexpr char const* InvitesCurrency = "invts";
    static constexpr char const* LikeFlag = "facebookLike";
    static constexpr char const* BonusTrackFile = "sunrise_song.mp3";

    // The one rewards object of the application, made on the first call.
    static ZelvoRewards& rewards();

    ZelvoRewards();
    ~ZelvoRewards() override;

    std::string likeBonusTrackName() const { return "Sunrise Song"; }
    std::string reviewBonusTrackName() const { return "Serenity"; }

    void facebookSignUp(std::string const& facebookId);
    int64_t facebookInvites() const;
    bool facebookInvitesEnough() const;
    bool pageLiked() const;
    bool bonusesAvailable() const;
    void processRun();
    // The same rule for a given count of runs.
    void processRun(int32_t numberOfRuns);
    void facebookSendInvites();
    void likePage();
    void updateSocialBalance() override;
    void updateBonusTracks();
    void updateBonusPrograms();
    void rateApp();
    bool appRated() const;

    bool getBonusScheduled() const { return m_getBonusScheduled; }
    void setGetBonusScheduled(bool scheduled) { m_getBonusScheduled = scheduled; }

    // The social network's answers (delivered through a small forwarding delegate).
    void facebookInvitationsSentWithRecipients(std::vector<std::string> const& recipients);
    void likesDidLoad(Foundation::Value const& result);
    void aboutMeDidLoad(Foundation::Value const& profile);

    // The rate prompt the review calls reach; tests give their own.
    void setRatePrompt(std::shared_ptr<RatePrompt> prompt) { m_ratePrompt = std::move(prompt); }
    // The shared program file granted for the invitations.
    virtual std::string bonusProgramPath() const;

private:
    std::shared_ptr<HXFacebookDelegate> delegate();

    bool m_likePending { false };
    bool m_invitePending { false };
    std::atomic<bool> m_getBonusScheduled { false };
    std::shared_ptr<RatePrompt> m_ratePrompt;
    std::shared_ptr<HXFacebookDelegate> m_delegate;
};
