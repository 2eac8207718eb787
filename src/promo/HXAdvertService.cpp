/*
 * Asks the promotion service for messages, pop-ups and advert blocks and hands the results to a
 * shared set of delegates on the main thread. The entry points register a delegate and run a check
 * on a worker. Message and pop-up checks count their runs in a stored record and fetch the full
 * item only when it is new and its limits are met. Advert checks compare the block identifier with
 * the cached one, then download the block and swap it into the cache folder, which getAdverts
 * reads back without the network.
 */
#include "HXAdvertService.h"

#include "HXAdvertServiceUtils.h"
#include "HXDisplayAdvertsController.h"
#include "HXDisplayMessageController.h"
#include "HXPopupDisplayController.h"
#include "PromoSupport.h"

#include <foundation/Bundle.h>
#include <foundation/DateSource.h>
#include <foundation/FileSystem.h>
#include <foundation/Json.h>
#include <foundation/ServerText.h>
#include <foundation/Locale.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>
#include <foundation/Plist.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>
#include <foundation/UserDefaults.h>
#include <net/FormEncoding.h>
#include <net/Reachability.h>
#include <ui/Application.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <mutex>

using Foundation::Array;
using Foundation::Dictionary;
using Foundation::Value;

namespace {

// A block names at most this many adverts; the rest are left out.
constexpr size_t kMaxAdverts = 50;

// Held around every use of delegates(), and never while a delegate's method is being called.
std::mutex s_delegatesMutex;
std::vector<std::shared_ptr<HXAdvertServiceDelegate>>& delegates()
{
    // Never destroyed: a check still waiting on its server when the application exits hands its
    // answer to the delegates after main has returned.
    static auto& set = *new std::vector<std::shared_ptr<HXAdvertServiceDelegate>>;
    return set;
}

// Held by every advert-screen check, so two never write the cache at once.
std::mutex s_classLock;

// The reports loop over a copy, so a delegate may add or remove members from inside its callback:
// the mutex is not held then and the loop's vector does not change. The copied pointers also keep
// each member alive through its call.
std::vector<std::shared_ptr<HXAdvertServiceDelegate>> delegatesCopy()
{
    std::lock_guard lock(s_delegatesMutex);
    return delegates();
}

// The first element of a JSON array answer when it is a dictionary.
std::optional<Dictionary> firstElement(std::optional<std::string> const& body)
{
    // A missing body, unreadable JSON, an empty array and a first element of another type all end
    // as nullopt, so callers have a single "no answer" case. Later elements are ignored.
    if (!body)
        return std::nullopt;
    auto parsed = Foundation::ServerText::parseJson(*body);
    if (!parsed || !parsed->isArray() || parsed->asArray().empty() || !parsed->asArray().front().isDictionary())
        return std::nullopt;
    return parsed->asArray().front().asDictionary();
}

// A missing key and a JSON null both read as empty text. Other values are turned into text, so
// identifiers can be compared as strings whatever type the service used.
std::string text(Dictionary const& dictionary, std::string_view key)
{
    auto const* value = dictionary.find(key);
    if (!value || value->isNull())
        return {};
    return value->toString();
}

// The delegate joins the set before the worker starts, so even a quick answer reaches it. Each
// worker makes its own HXAdvertService; what workers share is the delegate set and the stored
// files. The delegate is not removed here when the check ends, and an answer goes to the whole
// set, not just to the delegate passed in.
void startCheck(std::shared_ptr<HXAdvertServiceDelegate> delegate, void (HXAdvertService::*check)())
{
    HXAdvertService::addDelegate(std::move(delegate));
    PromoSupport::startWorker([check] {
        HXAdvertService service;
        (service.*check)();
    });
}

}

// MARK: Entry points and the delegate set

void HXAdvertService::checkNewAdvertsMessagesWithDelegate(std::shared_ptr<HXAdvertServiceDelegate> delegate)
{
    startCheck(std::move(delegate), &HXAdvertService::checkNewMessages);
}

void HXAdvertService::checkNewAdvertPopupsWithDelegate(std::shared_ptr<HXAdvertServiceDelegate> delegate)
{
    startCheck(std::move(delegate), &HXAdvertService::checkNewPopups);
}

void HXAdvertService::checkNewAdvertsScreensWithDelegate(std::shared_ptr<HXAdvertServiceDelegate> delegate)
{
    startCheck(std::move(delegate), &HXAdvertService::checkNewAdverts);
}

void HXAdvertService::checkAndDisplayNewMessage()
{
    startCheck(std::make_shared<HXDisplayMessageController>(), &HXAdvertService::checkNewMessages);
}

void HXAdvertService::checkAndDisplayNewPopup()
{
    startCheck(std::make_shared<HXPopupDisplayController>(), &HXAdvertService::checkNewPopups);
}

void HXAdvertService::showAdverts()
{
    auto controller = std::make_shared<HXDisplayAdvertsController>();
    // Registered before it is presented, so an advert check that ends in the meantime reports to
    // this screen too. No check is started here.
    addDelegate(controller);
    if (auto root = UI::Application::shared().rootViewController())
        root->presentModalViewController(controller, true);
}

void HXAdvertService::addDelegate(std::shared_ptr<HXAdvertServiceDelegate> delegate)
{
    if (!delegate)
        return;
    std::lock_guard lock(s_delegatesMutex);
    auto& set = delegates();
    // A delegate added twice is kept once and so hears each answer once.
    if (std::find(set.begin(), set.end(), delegate) == set.end())
        set.push_back(std::move(delegate));
}

// Hands the set's reference to the caller, so the delegate is not destroyed while the mutex is
// held. Null means it was not a member.
std::shared_ptr<HXAdvertServiceDelegate> HXAdvertService::removeDelegate(HXAdvertServiceDelegate* delegate)
{
    std::lock_guard lock(s_delegatesMutex);
    auto& set = delegates();
    auto found = std::find_if(set.begin(), set.end(), [&](auto const& member) { return member.get() == delegate; });
    if (found == set.end())
        return nullptr;
    auto member = std::move(*found);
    set.erase(found);
    return member;
}

bool HXAdvertService::containsDelegate(HXAdvertServiceDelegate const* delegate)
{
    std::lock_guard lock(s_delegatesMutex);
    auto const& set = delegates();
    return std::any_of(set.begin(), set.end(), [&](auto const& member) { return member.get() == delegate; });
}

size_t HXAdvertService::delegateCount()
{
    std::lock_guard lock(s_delegatesMutex);
    return delegates().size();
}

void HXAdvertService::removeAllDelegates()
{
    // The members are swapped out under the mutex and released after it, so a delegate whose
    // destructor uses the set does not block on a mutex this thread already holds.
    std::vector<std::shared_ptr<HXAdvertServiceDelegate>> members;
    {
        std::lock_guard lock(s_delegatesMutex);
        members.swap(delegates());
    }
}

void HXAdvertService::reportToDelegateValue(std::shared_ptr<HXMessageObject> message)
{
    // The caller waits until the main thread has run the block, which is why capturing by
    // reference works. The member list is copied inside the block, so a delegate removed before
    // the block runs is not called. A null message means the check ended with nothing to show.
    Foundation::RunLoop::main().performOnMainAndWait([&] {
        for (auto const& member : delegatesCopy())
            member->didFinishRequestingMessageObject(message);
    });
}

void HXAdvertService::reportPopupToDelegate(std::shared_ptr<HXAdvertPopupObject> popup)
{
    Foundation::RunLoop::main().performOnMainAndWait([&] {
        for (auto const& member : delegatesCopy())
            member->didFinishRequestingPopupObject(popup);
    });
}

void HXAdvertService::reportToDelegateWithError(HXAdvertError const& error)
{
    Foundation::RunLoop::main().performOnMainAndWait([&] {
        for (auto const& member : delegatesCopy())
            member->didFailedDownloadNewAdvertsWithError(error);
    });
}

void HXAdvertService::resourcesDownloaded()
{
    // Handed to the main thread as well, so the readers replace their lists where they read them.
    Foundation::RunLoop::main().performOnMainAndWait([] {
        for (auto const& member : delegatesCopy())
            member->didDownloadedNewAdverts();
    });
}

// Code 14 means the cached block is already the current one and 15 an advert identifier that was
// refused; the other failures reported through here use 13.
HXAdvertError HXAdvertService::advertError(int code, std::string const& key)
{
    return { "", code, Foundation::Strings::localized(key) };
}

// MARK: Identity and parameters

std::optional<std::string> HXAdvertService::getUserId()
{
    auto value = Foundation::UserDefaults::standard().string(HXAdvertServiceUserIdKey);
    // An unset identifier reads as empty text and counts as none, so identifierRequest leaves
    // id_user out.
    if (value.empty())
        return std::nullopt;
    return value;
}

std::string HXAdvertService::getMACAddress()
{
    // Despite the name, this is the install identifier's digits and not a hardware address.
    return PromoSupport::installIdentifierDigits();
}

std::string HXAdvertService::dataDirectory()
{
    return Foundation::Paths::caches();
}

std::string HXAdvertService::baseAddress()
{
    // An empty result switches the checks off: dueItem and checkNewAdverts both stop before any
    // request.
    return PromoSupport::trimmedBase(Foundation::Settings::string("CrossPromotionBaseURL"));
}

std::string HXAdvertService::getLanguage() const
{
    auto languages = Foundation::UserDefaults::standard().preferredLanguages();
    return languages.empty() ? std::string("en") : languages.front();
}

std::string HXAdvertService::getCountry() const
{
    return Foundation::Locale::countryCode();
}

std::string HXAdvertService::getAppId() const
{
    return Foundation::Bundle::infoDictionary().get("CFBundleIdentifier").toString();
}

std::string HXAdvertService::getAppVersion() const
{
    return Foundation::Bundle::infoDictionary().get("CFBundleShortVersionString").toString();
}

std::string HXAdvertService::fullRequest(std::optional<int> adType) const
{
    using Net::percentEscape;
    // Each value is escaped, since a reserved character such as & inside one would split the
    // query. Messages are asked for without ad_type, advert blocks with 3 and pop-ups with 5, so a
    // pop-up request for language en ends in "&ad_type=5" and contains "?lang=en".
    std::string url = baseAddress() + "/json/?lang=" + percentEscape(getLanguage()) + "&country=" + percentEscape(getCountry())
        + "&device=" + percentEscape(HXAdvertServiceUtils::platformString()) + "&application=" + percentEscape(getAppId())
        + "&version=" + percentEscape(getAppVersion());
    if (adType)
        url += "&ad_type=" + std::to_string(*adType);
    return url;
}

std::string HXAdvertService::identifierRequest(Kind kind) const
{
    std::string url = fullRequest(kind == Kind::Popup ? std::optional<int>(5) : std::nullopt);
    // The answer to this request supplies the identifier and the limits that dueItem tests before
    // it asks for the whole item.
    url += "&onlyid=1&universal_id=" + Net::percentEscape(getMACAddress());
    if (auto user = getUserId())
        url += "&id_user=" + Net::percentEscape(*user);
    return url;
}

// MARK: Show state

std::string HXAdvertService::getLastMessagePath() const
{
    return Foundation::Paths::join(dataDirectory(), "hxadvertservicemessagedictionary");
}

std::string HXAdvertService::getLastPopupPath() const
{
    return Foundation::Paths::join(dataDirectory(), "hxadvertservicepopupdictionary");
}

Dictionary HXAdvertService::stateRecord(std::string const& path) const
{
    // A stored record counts only when it is a dictionary holding a date. Anything else starts
    // over with no runs, the identifier -1 and the present moment as the first check, so losing
    // the file restarts both limits.
    if (auto stored = Foundation::Plist::readFile(path); stored && stored->isDictionary()) {
        auto record = stored->asDictionary();
        if (record.get("min_days_of_use").asDate())
            return record;
    }
    return Dictionary {
        { "id_ad", "-1" },
        { "min_runs", "0" },
        { "current_version", getAppVersion() },
        { "min_days_of_use", Foundation::DateSource::now() },
    };
}

bool HXAdvertService::saveState(std::string const& path, Dictionary const& record) const
{
    // Written whole under a temporary name and renamed over the old record.
    Foundation::FileSystem::createDirectories(Foundation::Paths::deletingLastComponent(path));
    return Foundation::FileSystem::writeFileAtomically(path, std::string_view(Foundation::Plist::toXML(Value(record))));
}

Dictionary HXAdvertService::getMessageDictionary() const { return stateRecord(getLastMessagePath()); }
Dictionary HXAdvertService::getPopupDictionary() const { return stateRecord(getLastPopupPath()); }
bool HXAdvertService::saveLastMessage(Dictionary const& record) const { return saveState(getLastMessagePath(), record); }
bool HXAdvertService::saveLastPopup(Dictionary const& record) const { return saveState(getLastPopupPath(), record); }

// MARK: Message and pop-up checks

namespace {

// What a check needs to report an item and then remember it. The record already has this run
// counted but still carries the previous id_ad; the caller stores the new identifier after
// reporting.
struct DueItem {
    Dictionary element;
    std::string identifier;
    Dictionary record;
};

}

// Offline a check asks nothing and ends at once as one that got no answer.
static bool serviceOutOfReach()
{
    return !Net::Reachability::shared().canReach(HXAdvertService::baseAddress());
}

// Works with two requests: a short one for the identifier and limits, and the full one only when
// the item is due. The run is counted and saved before the limits are tested, so a check that
// finds nothing due still brings the item closer. A check that gets no usable short answer is not
// counted.
static std::optional<DueItem> dueItem(HXAdvertService& service, HXAdvertService::Kind kind)
{
    if (HXAdvertService::baseAddress().empty() || serviceOutOfReach())
        return std::nullopt;
    auto answer = firstElement(PromoSupport::load(service.identifierRequest(kind)).body);
    if (!answer)
        return std::nullopt;
    std::string identifier = text(*answer, "id_ad");
    bool message = kind == HXAdvertService::Kind::Message;
    auto record = message ? service.getMessageDictionary() : service.getPopupDictionary();

    auto user = text(*answer, "id_user");
    // Kept for later requests. An answer without a user identifier leaves the stored one alone.
    if (!user.empty()) {
        auto& defaults = Foundation::UserDefaults::standard();
        defaults.set(HXAdvertServiceUserIdKey, user);
        defaults.synchronize();
    }

    // Counted in a stored file, which may say anything: the count stops at the largest number.
    int64_t runs = record.get("min_runs").toInt();
    if (runs < std::numeric_limits<int64_t>::max())
        ++runs;
    record.set("min_runs", std::to_string(runs));
    // Neither this date nor the run count is reset when an item is shown, so both limits are
    // measured from the first recorded check, not from the last item.
    auto firstCheck = record.get("min_days_of_use").asDate().value_or(Foundation::DateSource::now());
    if (message)
        service.saveLastMessage(record);
    else
        service.saveLastPopup(record);

    // The item shown last is not shown again, however many runs or days have passed.
    if (identifier == record.get("id_ad").toString())
        return std::nullopt;
    // The present run is included: with a limit of 3 and a stored count of 2, runs is now 3 and
    // the item passes.
    if (runs < answer->get("min_runs").toInt())
        return std::nullopt;
    // Days are fractions of 86400 seconds, not calendar days. With a limit of 2, a first check 47
    // hours ago gives about 1.96 and the item waits; at 48 hours it passes.
    double days = Foundation::DateSource::now().timeIntervalSince(firstCheck) / 86400.0;
    if (days < double(answer->get("min_days_of_use").toInt()))
        return std::nullopt;

    auto full = firstElement(PromoSupport::load(service.fullRequest(message ? std::nullopt : std::optional<int>(5))).body);
    // Without the full item the stored id_ad is unchanged, so a later check tries the same item
    // again.
    if (!full)
        return std::nullopt;
    return DueItem { std::move(*full), std::move(identifier), std::move(record) };
}

void HXAdvertService::checkNewMessages()
{
    auto item = dueItem(*this, Kind::Message);
    if (!item) {
        // Reported even with nothing due, so the delegates learn that the check is over.
        reportToDelegateValue(nullptr);
        return;
    }
    auto message = std::make_shared<HXMessageObject>();
    message->messageHeader = text(item->element, "title");
    message->messageText = text(item->element, "text");
    message->okText = text(item->element, "yesbuttontext");
    message->okLink = text(item->element, "yesbuttonlink");
    message->okUrl = PromoSupport::serviceLink(baseAddress(), message->okLink);
    message->cancelText = text(item->element, "nobuttontext");
    reportToDelegateValue(message);
    // Stored only after the delegates have returned from the report. If the application stops
    // before that, the message is still due at the next check.
    item->record.set("id_ad", item->identifier);
    saveLastMessage(item->record);
}

void HXAdvertService::checkNewPopups()
{
    auto item = dueItem(*this, Kind::Popup);
    if (!item) {
        reportPopupToDelegate(nullptr);
        return;
    }
    auto popup = std::make_shared<HXAdvertPopupObject>(text(item->element, "title"), text(item->element, "text"));
    // The same order as for messages: the delegates are called first, then the identifier is
    // stored.
    reportPopupToDelegate(popup);
    item->record.set("id_ad", item->identifier);
    saveLastPopup(item->record);
}

// MARK: The advert cache

std::string HXAdvertService::getAdvertPath() { return Foundation::Paths::join(Foundation::Paths::caches(), "hxadvert"); }
// The index lies beside the picture folders, not inside one, so it can be replaced separately from
// them.
std::string HXAdvertService::getLastAdvertPath() { return Foundation::Paths::join(getAdvertPath(), "hxadvert.plist"); }
// Nothing is read from this folder or from the next one; removeOldAdverts deletes both.
std::string HXAdvertService::getOldAdvertPath() { return Foundation::Paths::join(Foundation::Paths::documents(), "hxadvert"); }
std::string HXAdvertService::getVeryOldAdvertPath() { return Foundation::Paths::join(Foundation::Paths::documents(), "advert"); }

std::string HXAdvertService::getDeviceIdenty()
{
    return HXAdvertServiceUtils::getBundleBaseDirName();
}

std::string HXAdvertService::pictureName(std::string const& kind)
{
    return kind + (HXAdvertServiceUtils::isIphone4() ? "@2x" : "") + ".png";
}

void HXAdvertService::removeOldAdverts()
{
    for (auto const& path : { getOldAdvertPath(), getVeryOldAdvertPath() })
        if (Foundation::FileSystem::exists(path))
            Foundation::FileSystem::remove(path);
}

void HXAdvertService::checkAdvertsCopied()
{
    removeOldAdverts();
    auto target = getAdvertPath();
    // An existing cache folder, even an empty one, stops the copy, so the bundled adverts never
    // overwrite downloaded ones.
    if (Foundation::FileSystem::exists(target))
        return;
    auto source = Foundation::Paths::join(Foundation::Paths::bundle(), "hxadvert");
    if (!Foundation::FileSystem::isDirectory(source))
        return;
    // Copied to a fresh folder first, so a reader never sees half a first cache.
    std::error_code error;
    auto fresh = target + ".seed";
    // Removes what an interrupted copy may have left behind. The error code overloads report
    // failures through the variable instead of throwing.
    std::filesystem::remove_all(fresh, error);
    std::filesystem::create_directories(Foundation::Paths::caches(), error);
    std::filesystem::copy(source, fresh, std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_symlinks, error);
    // The move makes the copied cache visible in one step. If the copy or the move fails, the
    // fresh folder is dropped, and the next call tries again as long as there is still no cache
    // folder.
    if (error || !Foundation::FileSystem::move(fresh, target))
        std::filesystem::remove_all(fresh, error);
}

// Rebuilds the list from the index on each call. A missing or unreadable index gives an empty
// list, while a single bad record is skipped and the others are kept.
std::vector<HXAdvertObject> HXAdvertService::getAdverts()
{
    checkAdvertsCopied();
    std::vector<HXAdvertObject> adverts;
    auto index = Foundation::Plist::readFile(getLastAdvertPath());
    if (!index || !index->isDictionary())
        return adverts;
    auto const& records = index->asDictionary().get("adverts");
    if (!records.isArray())
        return adverts;
    auto folder = Foundation::Paths::join(getAdvertPath(), getDeviceIdenty());
    for (auto const& record : records.asArray()) {
        if (!record.isDictionary())
            continue;
        auto const& fields = record.asDictionary();
        HXAdvertObject advert;
        advert.advertId = text(fields, "id_ad");
        // The identifier becomes a folder name below, so one that isSafeName refuses is skipped
        // before any path is built from it.
        if (!PromoSupport::isSafeName(advert.advertId))
            continue;
        // Without this key buyLink stays empty and buyUrl unset.
        if (fields.contains("yesbuttonlink")) {
            advert.buyLink = text(fields, "yesbuttonlink");
            advert.buyUrl = PromoSupport::serviceLink(baseAddress(), advert.buyLink);
        }
        advert.advertText = text(fields, "text");
        advert.advertHeader = text(fields, "title");
        auto pictures = Foundation::Paths::join(folder, advert.advertId);
        advert.iconImage = Foundation::Paths::join(pictures, pictureName("icon"));
        // The slots point into the local advert, so they must be filled before it is moved into
        // the list. A picture without a file leaves its slot unset; the icon path above is set
        // without looking.
        for (auto [kind, slot] : { std::pair { "landscape", &advert.landscapeImage }, std::pair { "portrait", &advert.portraitImage } }) {
            auto path = Foundation::Paths::join(pictures, pictureName(kind));
            if (Foundation::FileSystem::isFile(path))
                *slot = path;
        }
        adverts.push_back(std::move(advert));
    }
    return adverts;
}

// Returns -1 when there is no index or when it was written for another device identity. The
// pictures lie in a folder named after the identity, so a cache made for another one must not
// count as current.
std::string HXAdvertService::getLastAdvertId() const
{
    auto index = Foundation::Plist::readFile(getLastAdvertPath());
    if (!index || !index->isDictionary())
        return "-1";
    auto const& fields = index->asDictionary();
    if (fields.get("device").toString() != getDeviceIdenty())
        return "-1";
    return fields.get("id_adblock").toString();
}

void HXAdvertService::checkNewAdverts()
{
    // Held until the whole check is over, including the wait for the delegates on the main thread.
    // A delegate must therefore not call checkNewAdverts from its callback: that call would wait
    // for this one, which is itself waiting for the callback.
    std::lock_guard lock(s_classLock);
    checkAdvertsCopied();
    if (baseAddress().empty()) {
        reportToDelegateWithError(advertError(13, "No adverts received"));
        return;
    }
    if (serviceOutOfReach()) {
        reportToDelegateWithError({ "", int(Net::Error::CannotConnect), "the network cannot be reached" });
        return;
    }
    auto answer = PromoSupport::load(fullRequest(3) + "&onlyid=1");
    // An error without a status means no reply came, and its own code and message are passed on.
    // With a status the body is still parsed, and an unusable one ends below as code 13.
    if (answer.error && !answer.status) {
        reportToDelegateWithError({ "", int(answer.error->code), answer.error->message });
        return;
    }
    auto element = firstElement(answer.body);
    if (!element) {
        reportToDelegateWithError(advertError(13, "No adverts received"));
        return;
    }
    // Both sides are compared as text: with 41 cached, an answer of 41 stops here and 42 goes on
    // to the download.
    if (text(*element, "id_adblock") == getLastAdvertId()) {
        reportToDelegateWithError(advertError(14, "No new adverts received"));
        return;
    }
    downloadNewAdverts();
}

namespace {

// One downloaded file, with the name it will have in its advert's folder.
struct Picture {
    std::string name;
    std::string bytes;
};

// Held in memory until the whole block has been fetched, so a failed download has not touched the
// disk.
struct KeptAdvert {
    Dictionary record;
    std::string identifier;
    std::vector<Picture> pictures;
};

}

// Applies the same rule as the checks: the first element of an array, when it is a dictionary.
std::optional<Dictionary> HXAdvertService::parseIdentifierAnswer(std::string_view body)
{
    return firstElement(std::string(body));
}

// Gives either a block or the first error found; one bad advert refuses the whole block. A
// dictionary without an adverts array is not an error here: it gives a block with no adverts,
// which downloadNewAdverts then reports as nothing received.
std::variant<HXAdvertService::AdvertBlock, HXAdvertError> HXAdvertService::parseAdvertBlock(std::string_view body)
{
    auto parsed = Foundation::ServerText::parseJson(body);
    if (!parsed || !parsed->isDictionary() || parsed->asDictionary().empty())
        return advertError(13, "No adverts received");
    auto const& block = parsed->asDictionary();
    AdvertBlock result;
    result.blockId = text(block, "id_adblock");
    if (!block.get("adverts").isArray())
        return result;
    for (auto const& value : block.get("adverts").asArray()) {
        // Tested before the next entry is looked at, so an entry after the fiftieth accepted one
        // cannot refuse the block.
        if (result.adverts.size() == kMaxAdverts)
            break;
        // An entry that is not a dictionary is treated as an empty one and so fails the identifier
        // test below with code 15.
        Dictionary fields = value.isDictionary() ? value.asDictionary() : Dictionary {};
        if (!fields.contains("id_ad") || !PromoSupport::isSafeName(text(fields, "id_ad")))
            return advertError(15, "Advert advertId parse error");
        for (auto [key, error] : { std::pair { "title", "Advert title parse error" }, std::pair { "text", "Advert text parse error" },
                 std::pair { "yesbuttonlink", "Advert url parse error" } })
            if (!fields.contains(key))
                return advertError(13, error);
        result.adverts.push_back(std::move(fields));
    }
    return result;
}

// Fetches and checks everything first, then writes to disk. Each way out reports once: an error,
// or resourcesDownloaded at the end. Runs under the lock taken by checkNewAdverts.
void HXAdvertService::downloadNewAdverts()
{
    auto answer = PromoSupport::load(fullRequest(3));
    if (answer.error && !answer.status) {
        reportToDelegateWithError({ "", int(answer.error->code), answer.error->message });
        return;
    }
    // A missing body is parsed as empty text, so it takes the same path as an unusable answer.
    auto parsed = parseAdvertBlock(answer.body.value_or(""));
    if (auto const* error = std::get_if<HXAdvertError>(&parsed))
        return reportToDelegateWithError(*error);
    // Refers into parsed, which has to live as long as block and blockId are used.
    auto const& block = std::get<AdvertBlock>(parsed);
    std::string const& blockId = block.blockId;

    std::string base = baseAddress();
    std::vector<KeptAdvert> kept;
    for (auto const& fields : block.adverts) {
        KeptAdvert advert;
        advert.identifier = text(fields, "id_ad");
        bool hasPicture = false;
        for (auto [key, kind, error] : { std::tuple { "image_icon", "icon", "Advert icon parse error" },
                 std::tuple { "image_landscape", "landscape", "Advert landscape image parse error" },
                 std::tuple { "image_portraite", "portrait", "Advert portrait image parse error" } }) {
            // A picture that is not named is simply left out, but one that is named must load.
            if (!fields.contains(key))
                continue;
            // An address that may not be fetched (another scheme than http or https) is a picture
            // that cannot be loaded: the block fails as a whole and the cache stays as it was.
            auto address = PromoSupport::serviceLink(base, text(fields, key));
            if (!address)
                Foundation::Log::message("promotion: advert %@'s %@ address is refused", advert.identifier, std::string(key));
            // A refused address gives an empty Load, so it meets the same test for a body as a
            // failed download. Pictures are fetched with the size limit kMaxPictureBytes.
            auto picture = address ? PromoSupport::load(*address, PromoSupport::kMaxPictureBytes) : PromoSupport::Load {};
            if (!picture.body)
                return reportToDelegateWithError(advertError(13, error));
            advert.pictures.push_back({ pictureName(kind), std::move(*picture.body) });
            if (std::string_view(kind) != "icon")
                hasPicture = true;
        }
        // An icon alone does not make a page: an advert with only image_icon is left out, while
        // one with a portrait or landscape picture is kept.
        if (!hasPicture)
            continue;
        // These are the keys getAdverts reads back. No picture paths are stored, since they are
        // worked out again from the identifier.
        advert.record = Dictionary { { "id_ad", advert.identifier }, { "title", text(fields, "title") },
            { "text", text(fields, "text") }, { "yesbuttonlink", text(fields, "yesbuttonlink") } };
        kept.push_back(std::move(advert));
    }
    if (kept.empty())
        return reportToDelegateWithError(advertError(13, "No adverts received"));

    // The pictures go to a fresh folder that replaces the identity's folder only once complete, and
    // the index is replaced after that, so a failure keeps the old cache whole.
    namespace fs = std::filesystem;
    std::error_code error;
    auto cache = getAdvertPath();
    auto identity = getDeviceIdenty();
    // Both working folders lie in the cache folder beside the identity's own folder, so the swap
    // is made by moves within one parent.
    auto fresh = Foundation::Paths::join(cache, "." + identity + ".new");
    auto old = Foundation::Paths::join(cache, "." + identity + ".old");
    // An interrupted run may have left these behind. The fresh folder must be gone, because
    // create_directories returns false for a folder that already exists and the download would
    // then count as failed.
    fs::remove_all(fresh, error);
    fs::remove_all(old, error);
    bool written = fs::create_directories(fresh, error) && !error;
    Array index;
    for (auto const& advert : kept) {
        auto folder = Foundation::Paths::join(fresh, advert.identifier);
        // After the first failure the && skips all further writing, and the loops run on without
        // touching the disk.
        written = written && Foundation::FileSystem::createDirectories(folder);
        for (auto const& picture : advert.pictures)
            written = written && Foundation::FileSystem::writeFileAtomically(Foundation::Paths::join(folder, picture.name), std::string_view(picture.bytes));
        index.push_back(advert.record);
    }
    auto target = Foundation::Paths::join(cache, identity);
    // On a first download there is no folder to set aside, so this move is skipped.
    if (written && fs::exists(target, error))
        written = Foundation::FileSystem::move(target, old);
    if (written && !Foundation::FileSystem::move(fresh, target)) {
        // Puts the previous pictures back when the new folder could not take their place.
        Foundation::FileSystem::move(old, target);
        written = false;
    }
    // The identity is stored with the block identifier so that getLastAdvertId can tell whose
    // cache this is.
    Dictionary indexRecord { { "id_adblock", blockId }, { "device", identity }, { "adverts", index } };
    if (written)
        written = Foundation::FileSystem::writeFileAtomically(getLastAdvertPath(), std::string_view(Foundation::Plist::toXML(Value(indexRecord))));
    fs::remove_all(fresh, error);
    fs::remove_all(old, error);
    if (!written)
        return reportToDelegateWithError(advertError(13, "No adverts received"));
    // Reported only when the pictures and the index are both in place, so a delegate that calls
    // getAdverts now reads the new block.
    resourcesDownloaded();
}
