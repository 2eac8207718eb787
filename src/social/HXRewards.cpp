/*
 * Keeps reward balances for the device's own user and for linked social accounts, and reports
 * point changes, sign-ups and invites to a web service. Each outgoing call passes through send,
 * which records the loader and its callbacks in m_requests; the loader callbacks at the end find
 * that record again, remove it and run the right callback. A finished reply is also tried as a
 * balance list, and an accepted one is stored, written to the state file and announced by a
 * notification. An invite needs an earlier serviceSignUp for the same service, since it is sent
 * under that account's id.
 */
#include "HXRewards.h"

#include <foundation/Bundle.h>
#include <foundation/DeviceInfo.h>
#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Json.h>
#include <foundation/ServerText.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>
#include <foundation/Plist.h>
#include <foundation/Settings.h>
#include <net/FormEncoding.h>
#include <ui/Application.h>

using namespace Foundation;

namespace {

constexpr double kRepeatInterval = 600;
constexpr double kActivationDelay = 2.0;

// Trailing slashes go because the request paths start with one. A setting made only of slashes
// ends up empty and so counts as not configured.
std::string baseAddress()
{
    std::string base = Settings::string("RewardsServiceBaseURL");
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

}

HXRewards::HXRewards()
{
    m_applicationId = Bundle::infoDictionary().get("CFBundleIdentifier").toString();
    // Saved balances are loaded before the timer and observer exist, so they can be read before
    // the first reply. No request starts here: the first comes after an activation or from the
    // repeating timer.
    loadState();
    m_updateRepeatTimer = RunLoop::main().scheduleTimer(kRepeatInterval, true, [this](Timer&) { fireUpdateAll(); });
    m_activeObserver = NotificationCenter::defaultCenter().addObserver(UI::ApplicationDidBecomeActiveNotification,
        [this](Notification const&) { scheduleBalanceUpdate(); });
}

HXRewards::~HXRewards()
{
    // The observer, timers and loaders all refer to this object by plain pointer, so each is
    // detached here. A loader loses its delegate before cancel, which keeps cancel from calling
    // back into a half-destroyed object. Callbacks of open requests are dropped without being run.
    m_activeObserver.reset();
    if (m_updateRepeatTimer)
        m_updateRepeatTimer->invalidate();
    if (m_updateOnceTimer)
        m_updateOnceTimer->invalidate();
    for (auto& request : m_requests) {
        request.loader->setDelegate(nullptr);
        request.loader->cancel();
    }
}

std::string const& HXRewards::userId() const
{
    // Computed on first use and then kept; the id is the MD5 of the device identifier, so the
    // identifier itself is not sent.
    if (m_userId.empty())
        m_userId = Digest::md5Hex(DeviceInfo::identifier());
    return m_userId;
}

bool HXRewards::isConfigured() { return !baseAddress().empty(); }

std::string HXRewards::statePath() { return Paths::library() + "/HXRewards.state"; }

void HXRewards::updateBalance() { updateBalanceForUser(userId()); }

void HXRewards::updateSocialBalance()
{
    for (auto const& [service, id] : m_socialIds)
        if (id.isString() && !id.asString().empty())
            updateBalanceForUser(id.asString());
}

// An own entry wins even when it is 0: with 0 in the own balances and 5 in the social ones the
// result is 0. A currency found in neither also gives 0.
int64_t HXRewards::balanceForCurrency(std::string const& currency) const
{
    if (auto const* own = m_balances.find(currency))
        return own->toInt();
    if (auto const* social = m_socialBalances.find(currency))
        return social->toInt();
    return 0;
}

void HXRewards::pointsRequest(std::string const& path, int amount, std::string const& currency, void const* target,
    std::function<void()> onSuccess, std::function<void()> onFailure)
{
    // This id travels in the query and is new for each call, so two equal changes, say 10 points
    // twice, remain distinct requests.
    std::string operationId = Digest::md5Hex(Digest::uuidString());
    sendSigned(path,
        { { "userId", userId() }, { "application", m_applicationId }, { "currency", currency },
            { "amount", std::to_string(amount) }, { "operationId", operationId } },
        target, std::move(onSuccess), std::move(onFailure));
}

void HXRewards::put(int amount, std::string const& currency, void const* target, std::function<void()> onSuccess,
    std::function<void()> onFailure)
{
    pointsRequest("/rewardPoints/put", amount, currency, target, std::move(onSuccess), std::move(onFailure));
}

void HXRewards::withdraw(int amount, std::string const& currency, void const* target, std::function<void()> onSuccess,
    std::function<void()> onFailure)
{
    pointsRequest("/rewardPoints/withdraw", amount, currency, target, std::move(onSuccess), std::move(onFailure));
}

void HXRewards::serviceSignUp(std::string const& service, std::string const& socialId)
{
    // An account without an id is no account: nothing is stored or reported.
    if (socialId.empty()) {
        Log::message("Unable to track service sign-up (%@) without an account id.", service);
        return;
    }
    // The id is set before the request goes out, because the success callback asks for the balance
    // of each stored id and parseBalance accepts only replies for ids it knows.
    setSocialId(service, socialId);
    sendSigned("/invites/signup", { { "userId", socialId }, { "application", m_applicationId }, { "service", service } },
        this, [this] { updateSocialBalance(); }, nullptr);
}

void HXRewards::serviceInvite(std::string const& service, std::vector<std::string> const& recipients)
{
    std::string id = socialId(service);
    if (id.empty()) {
        Log::message("Unable to track service invite (%@). Call serviceSignUp first.", service);
        return;
    }
    std::string to;
    // The comma goes before each recipient but the first, judged by address and not only by an
    // empty string: 12 and 34 give "12,34", while an empty first entry and 34 give ",34".
    for (auto const& recipient : recipients)
        to += (to.empty() && &recipient == &recipients.front() ? "" : ",") + recipient;
    sendSigned("/invites/add",
        { { "userId", id }, { "application", m_applicationId }, { "service", service }, { "to", to } }, this,
        [this] { updateSocialBalance(); }, nullptr);
}

void HXRewards::socialSignout()
{
    // Sign-up and invite requests carry this object as target, so they stop here. Balance requests
    // have a null target and run on, but a late social reply no longer matches a stored id and
    // parseBalance ignores it.
    cancelRequests(this);
    m_socialIds.clear();
    m_socialBalances.clear();
    saveState();
}

void HXRewards::balanceUpdated()
{
    saveState();
    NotificationCenter::defaultCenter().post(RewardsBalanceUpdatedNotification);
}

void HXRewards::cancelRequests(void const* target)
{
    // The records leave m_requests first and the loaders are cancelled afterwards from this list,
    // so the erase is finished before any loader code runs. The callbacks go with the records: a
    // cancelled caller hears neither success nor failure.
    std::vector<std::shared_ptr<HXItemLoader>> cancelled;
    std::erase_if(m_requests, [&](RewardsRequest const& request) {
        if (request.target != target)
            return false;
        cancelled.push_back(request.loader);
        return true;
    });
    for (auto const& loader : cancelled) {
        loader->setDelegate(nullptr);
        loader->cancel();
        FileSystem::remove(loader->localPath());
    }
}

// The salt enters the digest but not the URL. The text passed in must already hold a "?" and a
// field, since the signature is appended with "&"; the base address is not part of what is signed.
std::string HXRewards::signRequest(std::string const& pathAndQuery) const
{
    std::string salt = Settings::string("RewardsSigningSalt");
    return pathAndQuery + "&signature=" + Digest::hex(Digest::md5(pathAndQuery + salt), false);
}

void HXRewards::updateBalanceForUser(std::string const& userId)
{
    std::string query = "/rewardPoints/balance?userId=" + Net::percentEscape(userId)
        + "&application=" + Net::percentEscape(m_applicationId);
    // No target and no callbacks: the result shows only through parseBalance and its notification.
    send(baseAddress() + query, Digest::uuidString(), nullptr, nullptr, nullptr);
}

void HXRewards::sendSigned(std::string const& path, std::vector<std::pair<std::string, std::string>> const& fields,
    void const* target, std::function<void()> onSuccess, std::function<void()> onFailure)
{
    // Each value is escaped on its own, so the signature covers exactly the text that goes out.
    std::string query = path;
    // The query still has the path's length only before the first field, which therefore gets "?"
    // and later ones "&", as in "/invites/signup?userId=42&application=...". Names are not
    // escaped, so they must be plain URL text.
    for (auto const& [name, value] : fields)
        query += (query.size() == path.size() ? "?" : "&") + name + "=" + Net::percentEscape(value);
    // Only names the temporary reply file, so that requests running side by side do not share one;
    // it is not sent.
    std::string operationId = Digest::md5Hex(Digest::uuidString());
    send(baseAddress() + signRequest(query), operationId, target, std::move(onSuccess), std::move(onFailure));
}

void HXRewards::send(std::string const& url, std::string const& fileName, void const* target,
    std::function<void()> onSuccess, std::function<void()> onFailure)
{
    if (!isConfigured()) {
        // Offline: nothing goes out; an asker of its own hears of the failure.
        if (onFailure)
            RunLoop::main().performLater(std::move(onFailure), this);
        return;
    }
    auto loader = std::make_shared<HXItemLoader>("", Paths::tmp() + "/rewards-" + fileName, url, this, false);
    loader->setMaxBytes(MaximumReplyBytes);
    // A small answer: a deadline for the whole of it rather than a rate to keep up.
    loader->setDeadline(ReplyDeadline);
    loader->setMinimumRate(0);
    // Recorded before the start, because the loader callbacks ignore a loader that is not in
    // m_requests.
    m_requests.push_back({ loader, target, std::move(onSuccess), std::move(onFailure) });
    loader->start();
}

std::vector<RewardsRequest>::iterator HXRewards::find(HXFileLoader* loader)
{
    return std::find_if(m_requests.begin(), m_requests.end(),
        [&](RewardsRequest const& request) { return request.loader.get() == loader; });
}

// Reads only the first "rewards" entry, and returns false with the stored balances untouched when
// the reply is not accepted. An entry for user-id 42 with amount 5 in one currency sets that
// currency to 5, provided 42 is the own id or a linked one.
bool HXRewards::parseBalance(std::string const& text)
{
    auto json = Foundation::ServerText::parseJson(text);
    if (!json || !json->isDictionary())
        return false;
    auto const* rewards = json->asDictionary().find("rewards");
    if (!rewards || !rewards->isArray() || rewards->asArray().empty() || !rewards->asArray().front().isDictionary())
        return false;
    auto const& first = rewards->asArray().front().asDictionary();
    auto const* user = first.find("user-id");
    auto const* balance = first.find("balance");
    if (!user || !user->isString() || !balance || !balance->isArray())
        return false;
    bool own = user->asString() == userId();
    bool social = false;
    for (auto const& [service, id] : m_socialIds)
        social = social || (id.isString() && id.asString() == user->asString());
    if (!own && !social) {
        Log::message("Rewards balance for an unknown user ignored.");
        return false;
    }
    // The whole list is checked before anything is stored; counts and balances outside what the
    // service can plausibly hold make the reply malformed.
    if (balance->asArray().size() > MaximumCurrencies) {
        Log::message("Rewards reply refused: too many balances.");
        return false;
    }
    Dictionary found;
    for (auto const& element : balance->asArray()) {
        if (!element.isDictionary())
            return false;
        auto const* amount = element.asDictionary().find("amount");
        auto const* currency = element.asDictionary().find("currency");
        // An incomplete entry is merely skipped, whereas an amount out of range below refuses the
        // whole reply.
        if (!amount || !amount->isNumber() || !currency || !currency->isString() || currency->asString().empty())
            continue;
        double value = amount->toDouble();
        // The range test is negated as a whole so that a NaN, which fails every comparison, is
        // refused too. Both 0 and MaximumAmount are accepted.
        if (amount->isBool() || !(value >= 0 && value <= double(MaximumAmount)) || currency->asString().size() > MaximumCurrencyNameBytes) {
            Log::message("Rewards reply refused: a balance out of range.");
            return false;
        }
        found.set(currency->asString(), amount->isReal() ? Value(value) : Value(amount->toInt()));
    }
    Dictionary& target = own ? m_balances : m_socialBalances;
    // The own list is replaced, so a currency absent from the reply disappears. Social replies are
    // merged because all linked accounts share one dictionary; if two accounts report 5 and 3 of
    // one currency, the later reply stands and they are not added up.
    if (own)
        target.clear();
    for (auto const& [currency, amount] : found)
        target.set(currency, amount);
    balanceUpdated();
    return true;
}

void HXRewards::scheduleBalanceUpdate()
{
    // Activations that come while the delay runs share the one pending update.
    if (m_updateOnceTimer)
        return;
    m_updateOnceTimer = RunLoop::main().scheduleTimer(kActivationDelay, false, [this](Timer&) { fireUpdateAll(); });
}

void HXRewards::fireUpdateAll()
{
    // Without the reset, scheduleBalanceUpdate would take the fired timer for a pending one and
    // return at each later activation.
    m_updateOnceTimer.reset();
    updateBalance();
    updateSocialBalance();
}

void HXRewards::loaderDidFinishLoading(HXFileLoader* finished)
{
    auto it = find(finished);
    if (it == m_requests.end())
        return;
    // Moved out and erased before the callback, which may start a new request and so change
    // m_requests. The local copy also keeps the loader alive until the end. The balance is parsed
    // before onSuccess runs, so the callback reads the new value; a reply without a balance list
    // still counts as success.
    RewardsRequest request = std::move(*it);
    m_requests.erase(it);
    if (!request.rejected) {
        auto text = FileSystem::readText(request.loader->localPath());
        if (text)
            parseBalance(*text);
    }
    FileSystem::remove(request.loader->localPath());
    if (!request.rejected && request.onSuccess)
        request.onSuccess();
}

void HXRewards::loader(HXFileLoader* failed, std::optional<Net::Error> const&)
{
    auto it = find(failed);
    if (it == m_requests.end())
        return;
    RewardsRequest request = std::move(*it);
    m_requests.erase(it);
    FileSystem::remove(request.loader->localPath());
    // A rejected request has already reported its failure when the response arrived.
    if (!request.rejected && request.onFailure)
        request.onFailure();
}

// Judges the status before the body is in: 0 and 204 pass, 302 and 404 are rejected. The record
// stays, marked as rejected, until the loader finishes or fails, and that callback then removes it
// and the file.
void HXRewards::loader(HXFileLoader* loader, Net::Response const& response)
{
    if (response.statusCode == 0 || (response.statusCode >= 200 && response.statusCode < 300))
        return;
    auto it = find(loader);
    if (it == m_requests.end() || it->rejected)
        return;
    it->rejected = true;
    // Taken out before the call, since the callback may change m_requests and leave the iterator
    // invalid; nothing touches the record afterwards.
    auto onFailure = std::move(it->onFailure);
    it->onSuccess = nullptr;
    it->onFailure = nullptr;
    it->target = nullptr;
    if (onFailure)
        onFailure();
}

// Empty for an unknown service or a value that is not a string, which serviceInvite takes as not
// signed up.
std::string HXRewards::socialId(std::string const& service) const
{
    auto const* id = m_socialIds.find(service);
    return id && id->isString() ? id->asString() : std::string();
}

void HXRewards::setSocialId(std::string const& service, std::string const& socialId) { m_socialIds.set(service, socialId); }

void HXRewards::loadState()
{
    auto state = Plist::readFile(statePath());
    if (!state || !state->isDictionary())
        return;
    // Each section is checked on its own, so one that is absent or of the wrong type does not cost
    // the others. The values inside are not checked here, which is why readers of m_socialIds test
    // for a string.
    auto merge = [&](char const* key, Dictionary& into) {
        auto const* entries = state->asDictionary().find(key);
        if (entries && entries->isDictionary())
            for (auto const& [name, value] : entries->asDictionary())
                into.set(name, value);
    };
    merge("balance", m_balances);
    merge("socialIds", m_socialIds);
    merge("socialBalance", m_socialBalances);
}

void HXRewards::saveState()
{
    FileSystem::createDirectories(Paths::library());
    Dictionary state;
    state.set("balance", m_balances);
    state.set("socialIds", m_socialIds);
    state.set("socialBalance", m_socialBalances);
    // A failed write is only logged; the balances in memory stay in use and the next save tries
    // again.
    if (!Plist::writeFile(statePath(), state))
        Log::message("Unable to write the rewards state.");
}
