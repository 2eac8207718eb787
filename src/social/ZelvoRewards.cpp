/*
 * Tracks the invitations and the page like that earn bonuses, and adds the bonus track and program
 * once they are earned. An action that needs the user's id while none is known marks itself as
 * pending and asks for the profile; aboutMeDidLoad stores the id and runs the waiting action
 * again. Answers come in through a small delegate that points back to the rewards object, and the
 * results are kept in the social balances that the bonus checks read.
 */
#include "ZelvoRewards.h"

#include "ShareManager.h"
#include "ZelvoFacebook.h"

#include <Playlist.h>
#include <Program.h>
#include <Track.h>
#include <helpers/HXRunsCounter.h>
#include <ProgramsManager.h>
#include <RatePrompt.h>

#include <foundation/Bundle.h>
#include <foundation/Formatter.h>
#include <foundation/Log.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>
#include <helpers/ExternalLink.h>
#include <net/URLOpener.h>

using namespace Foundation;

namespace {

// Hands the social network's answers to the rewards object, which lives as long as the process;
// the pointer is cleared when the object goes (tests make their own).
struct RewardsFacebookDelegate : HXFacebookDelegate {
    // Not an owner: the rewards object holds the delegate, and others may hold it longer. Each
    // callback therefore tests the pointer and drops an answer that comes after the object has
    // gone.
    ZelvoRewards* rewards;
    explicit RewardsFacebookDelegate(ZelvoRewards* owner) : rewards(owner) { }
    void facebookInvitationsSentWithRecipients(std::vector<std::string> const& recipients) override
    {
        if (rewards)
            rewards->facebookInvitationsSentWithRecipients(recipients);
    }
    void likesDidLoad(Value const& result) override
    {
        if (rewards)
            rewards->likesDidLoad(result);
    }
    void aboutMeDidLoad(Value const& profile) override
    {
        if (rewards)
            rewards->aboutMeDidLoad(profile);
    }
};

std::string pageId() { return Settings::string("FacebookPageID"); }

}

ZelvoRewards& ZelvoRewards::rewards()
{
    // Created on first use and never deleted, so it stays valid for answers that arrive while the
    // process is shutting down.
    static ZelvoRewards* instance = new ZelvoRewards();
    return *instance;
}

ZelvoRewards::ZelvoRewards() : m_delegate(std::make_shared<RewardsFacebookDelegate>(this)) { }

// The cast is valid because the constructor is given no other delegate type; a new type there has
// to be matched here.
ZelvoRewards::~ZelvoRewards() { static_cast<RewardsFacebookDelegate&>(*m_delegate).rewards = nullptr; }

std::shared_ptr<HXFacebookDelegate> ZelvoRewards::delegate() { return m_delegate; }

void ZelvoRewards::facebookSignUp(std::string const& facebookId) { serviceSignUp(FacebookService, facebookId); }

int64_t ZelvoRewards::facebookInvites() const { return balanceForCurrency(InvitesCurrency); }

// Ten invitations are needed: 9 gives false and 10 gives true.
bool ZelvoRewards::facebookInvitesEnough() const { return facebookInvites() > 9; }

bool ZelvoRewards::pageLiked() const
{
    // A flag that was never stored reads as not liked.
    auto const* flag = socialBalances().find(LikeFlag);
    return flag && flag->toBool();
}

// Something is left to earn until both goals are met. Ten invitations with the page liked give
// false; ten without the like, or nine with it, give true.
bool ZelvoRewards::bonusesAvailable() const { return facebookInvitesEnough() ? !pageLiked() : true; }

void ZelvoRewards::processRun() { processRun(HXRunsCounter::numberOfRuns()); }

// Exact counts are compared, so the fourth and seventh runs schedule the prompt and the fifth does
// not. The mark is set here but not cleared.
void ZelvoRewards::processRun(int32_t numberOfRuns)
{
    // The prompt leads only to actions that need the network; offline it is never offered.
    if ((numberOfRuns == 4 || numberOfRuns == 7) && bonusesAvailable() && isConfigured())
        m_getBonusScheduled = true;
}

void ZelvoRewards::facebookSendInvites()
{
    if (!socialId(FacebookService).empty()) {
        ZelvoFacebook::sendAppInvitations(Strings::localized("FacebookInvitation"), delegate());
        return;
    }
    // Marked before the request, so that an answer delivered during the call already finds it.
    m_invitePending = true;
    ZelvoFacebook::loadAboutMeWithDelegate(delegate());
}

void ZelvoRewards::likePage()
{
    if (socialId(FacebookService).empty()) {
        m_likePending = true;
        ZelvoFacebook::loadAboutMeWithDelegate(delegate());
        return;
    }
    std::string page = pageId();
    if (page.empty()) {
        Log::message("Facebook page id not defined.");
        return;
    }
    // The social network's own program, when the desktop has one for its links; else its web page.
    auto& opener = Net::URLOpener::shared();
    std::string appLink = Formatter::format("fb://page/%@", Array { Value(page) });
    // The web page opens both when nothing handles the link and when opening it fails. The like is
    // not recorded here; it shows up when the likes are next loaded.
    if (!Net::URLOpener::canOpenURL(appLink) || !opener.openURL(appLink))
        ExternalLink::open(Settings::string("FacebookPageURL"));
}

void ZelvoRewards::updateSocialBalance()
{
    HXRewards::updateSocialBalance();
    // Without a stored id the likes are not requested, so a plain refresh does not start a profile
    // request.
    if (!socialId(FacebookService).empty())
        ZelvoFacebook::loadLikesWithDelegate(delegate());
}

void ZelvoRewards::updateBonusTracks()
{
    for (auto const& playlist : ProgramsManager::manager().internalPlaylists()) {
        auto tracks = playlist->tracks();
        // Looks at the first track of each playlist alone. The file name is optional, and a track
        // without one compares unequal. A match leaves the whole function, so the bonus is not
        // added twice.
        if (!tracks.empty() && tracks.front()->fileName() == std::optional<std::string>(BonusTrackFile))
            return;
    }
    if (pageLiked())
        ProgramsManager::manager().addUserTrackWithName(likeBonusTrackName(), BonusTrackFile, false);
}

std::string ZelvoRewards::bonusProgramPath() const { return Bundle::pathForResource("FacebookReward", "qjw").value_or(""); }

void ZelvoRewards::updateBonusPrograms()
{
    if (!facebookInvitesEnough())
        return;
    // One rewarded program among the user's own is enough to stop, which keeps repeated calls from
    // importing the archive again.
    for (auto const& program : ProgramsManager::manager().myPrograms())
        if (program->facebookRewarded())
            return;
    std::string path = bonusProgramPath();
    if (path.empty()) {
        Log::message("The bonus program is missing from the bundle.");
        return;
    }
    ShareManager::addContentFromArchiveWithPath(path, true);
}

void ZelvoRewards::rateApp()
{
    if (!m_ratePrompt)
        m_ratePrompt = RatePrompt::make();
    if (m_ratePrompt)
        m_ratePrompt->rateTheApp();
}

bool ZelvoRewards::appRated() const
{
    // Asks the kept prompt or a temporary one, since this method is const and cannot store it.
    // With no prompt at all the answer is false.
    auto prompt = m_ratePrompt ? m_ratePrompt : RatePrompt::make();
    return prompt && prompt->isAppRated();
}

void ZelvoRewards::facebookInvitationsSentWithRecipients(std::vector<std::string> const& recipients)
{
    serviceInvite(FacebookService, recipients);
}

void ZelvoRewards::likesDidLoad(Value const& result)
{
    if (!result.isDictionary())
        return;
    // Starts as false and is stored even without a match, so a withdrawn like clears the flag.
    // With page "42", entries "7" and "42" give true. An answer that is not a dictionary has
    // returned above and leaves the old flag.
    bool liked = false;
    std::string page = pageId();
    auto const* data = result.asDictionary().find("data");
    if (data && data->isArray() && !page.empty())
        for (auto const& like : data->asArray())
            liked = liked || (like.isDictionary() && like.asDictionary().get("id").toString() == page);
    mutableSocialBalances().set(LikeFlag, liked);
    balanceUpdated();
}

void ZelvoRewards::aboutMeDidLoad(Value const& profile)
{
    if (profile.isDictionary()) {
        std::string id = profile.asDictionary().get(HXFacebookUserIdKey).toString();
        if (!id.empty())
            setSocialId(FacebookService, id);
    }
    // A profile without an id leaves the actions waiting instead of asking again and again.
    if (socialId(FacebookService).empty())
        return;
    // Each mark is cleared before its action runs, so the next profile answer does not repeat it.
    // When both are waiting, the like goes first.
    if (m_likePending) {
        m_likePending = false;
        likePage();
    }
    if (m_invitePending) {
        m_invitePending = false;
        facebookSendInvites();
    }
}
