#pragma once

#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>
#include <foundation/Value.h>
#include <loading/HXFileLoaderDelegate.h>
#include <loading/HXItemLoader.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Posted, with no object, after every change of the balances, once the state file was written.
inline constexpr char const* RewardsBalanceUpdatedNotification = "RewardsBalanceUpdatedNotification";

// One pending request of the rewards client.
struct RewardsRequest {
    std::shared_ptr<HXItemLoader> loader;
    // Identifies whoever asked, for cancelRequests(); never dereferenced.
    void const* target { nullptr };
    std::function<void()> onSuccess;
    std::function<void()> onFailure;
    // A status outside 2xx arrived: the reply that follows is not applied.
    bool rejected { false };
};

// Client of the rewards-points service: reports social sign-ups and invitations, reads the balances
// of the device's own user and of the signed-up social accounts, keeps them in "HXRewards.state"
// between runs and refreshes them every ten minutes and 2 s after the application became active.
//
// The service's address is the "RewardsServiceBaseURL" setting (empty: offline, nothing is sent) and
// the signing salt the "RewardsSigningSalt" setting. Everything runs on the main run loop.
class HXRewards : public HXFileLoaderDelegate {
public:
    // A reply is at most this long and has this long to arrive (each attempt).
    static constexpr uint64_t MaximumReplyBytes = 64 * 1024;
    static constexpr double ReplyDeadline = 30;
    // What a reply may hold: at most this many balances, each a currency name of at most this many
    // bytes and an amount from 0 to MaximumAmount. Anything else makes the reply malformed.
    static constexpr size_t MaximumCurrencies = 32;
    static constexpr size_t MaximumCurrencyNameBytes = 64;
    static constexpr int64_t MaximumAmount = 10'000'000;

    HXRewards();
    ~HXRewards() override;
    HXRewards(HXRewards const&) = delete;
    HXRewards& operator=(HXRewards const&) = delete;

    // The device's user id: the MD5 digest (upper-case hex) of the per-install identifier.
    // The device's user: a digest of the device identifier, made on first use (not at every start).
    std::string const& userId() const;
    std::string const& applicationId() const { return m_applicationId; }
    static bool isConfigured();

    void updateBalance();
    virtual void updateSocialBalance();
    // The own balance of the currency, else the social one, else 0.
    int64_t balanceForCurrency(std::string const& currency) const;

    void put(int amount, std::string const& currency, void const* target, std::function<void()> onSuccess,
        std::function<void()> onFailure);
    void withdraw(int amount, std::string const& currency, void const* target, std::function<void()> onSuccess,
        std::function<void()> onFailure);
    void serviceSignUp(std::string const& service, std::string const& socialId);
    void serviceInvite(std::string const& service, std::vector<std::string> const& recipients);
    // Cancels the client's own pending requests (sign-up, invitations), forgets the social accounts
    // and their balances, and writes the state file. Balance requests already sent go on.
    void socialSignout();
    void balanceUpdated();
    void cancelRequests(void const* target);
    // `pathAndQuery` already escaped; answers it followed by "&signature=" and the digest.
    std::string signRequest(std::string const& pathAndQuery) const;
    void updateBalanceForUser(std::string const& userId);
    // Applies a reply; false (and nothing changed) when it is malformed or names an unknown user.
    bool parseBalance(std::string const& text);
    void scheduleBalanceUpdate();
    void fireUpdateAll();

    Foundation::Dictionary const& balances() const { return m_balances; }
    Foundation::Dictionary const& socialIds() const { return m_socialIds; }
    Foundation::Dictionary const& socialBalances() const { return m_socialBalances; }
    size_t pendingRequestCount() const { return m_requests.size(); }
    static std::string statePath();

    void loaderDidFinishLoading(HXFileLoader* loader) override;
    void loader(HXFileLoader* loader, std::optional<Net::Error> const& error) override;
    void loader(HXFileLoader* loader, Net::Response const& response) override;
    void loader(HXFileLoader*, float) override { }

protected:
    std::string socialId(std::string const& service) const;
    void setSocialId(std::string const& service, std::string const& socialId);
    Foundation::Dictionary& mutableSocialBalances() { return m_socialBalances; }

private:
    void sendSigned(std::string const& path, std::vector<std::pair<std::string, std::string>> const& fields,
        void const* target, std::function<void()> onSuccess, std::function<void()> onFailure);
    void send(std::string const& url, std::string const& fileName, void const* target, std::function<void()> onSuccess,
        std::function<void()> onFailure);
    void pointsRequest(std::string const& path, int amount, std::string const& currency, void const* target,
        std::function<void()> onSuccess, std::function<void()> onFailure);
    std::vector<RewardsRequest>::iterator find(HXFileLoader* loader);
    void loadState();
    void saveState();

    mutable std::string m_userId;
    std::string m_applicationId;
    Foundation::Dictionary m_balances;
    Foundation::Dictionary m_socialIds;
    Foundation::Dictionary m_socialBalances;
    std::vector<RewardsRequest> m_requests;
    std::shared_ptr<Foundation::Timer> m_updateOnceTimer;
    std::shared_ptr<Foundation::Timer> m_updateRepeatTimer;
    Foundation::ObserverToken m_activeObserver;
};
