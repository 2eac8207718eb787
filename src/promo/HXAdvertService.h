#pragma once

#include "HXAdvertObject.h"
#include "HXAdvertServiceDelegate.h"

#include <foundation/Value.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

inline constexpr char const* HXAdvertServiceUserIdKey = "HXAdvertServiceUserIdKey";

// The client of the maker's cross-promotion service: messages, pop-ups and the advert-screen cache.
// Each check runs as a fresh instance on a worker thread of its own and reports to the process-wide
// delegate set on the main thread. With no service address set no request leaves the machine: the
// message and pop-up checks deliver nothing and the advert check reports that nothing came.
class HXAdvertService {
public:
    enum class Kind { Message, Popup };

    // Entry points (main thread).
    static void checkNewAdvertsMessagesWithDelegate(std::shared_ptr<HXAdvertServiceDelegate> delegate);
    static void checkNewAdvertPopupsWithDelegate(std::shared_ptr<HXAdvertServiceDelegate> delegate);
    static void checkNewAdvertsScreensWithDelegate(std::shared_ptr<HXAdvertServiceDelegate> delegate);
    static void checkAndDisplayNewMessage();
    static void checkAndDisplayNewPopup();
    static void showAdverts();

    // The delegate set owns its members until they are removed.
    static void addDelegate(std::shared_ptr<HXAdvertServiceDelegate> delegate);
    static std::shared_ptr<HXAdvertServiceDelegate> removeDelegate(HXAdvertServiceDelegate* delegate);
    static bool containsDelegate(HXAdvertServiceDelegate const* delegate);
    static size_t delegateCount();
    static void removeAllDelegates();

    static std::optional<std::string> getUserId();
    // The device identifier the requests carry; derived from the per-install identifier, never a
    // hardware address.
    static std::string getMACAddress();
    static std::string dataDirectory();
    static std::string baseAddress();

    // The advert cache.
    static std::vector<HXAdvertObject> getAdverts();
    static void checkAdvertsCopied();
    static void removeOldAdverts();
    static std::string getAdvertPath();
    static std::string getLastAdvertPath();
    static std::string getOldAdvertPath();
    static std::string getVeryOldAdvertPath();
    static std::string getDeviceIdenty();
    static std::string pictureName(std::string const& kind);

    // Request parameters and addresses.
    std::string getLanguage() const;
    std::string getCountry() const;
    std::string getAppId() const;
    std::string getAppVersion() const;
    std::string fullRequest(std::optional<int> adType) const;
    std::string identifierRequest(Kind kind) const;

    // Show state.
    std::string getLastMessagePath() const;
    std::string getLastPopupPath() const;
    Foundation::Dictionary getMessageDictionary() const;
    Foundation::Dictionary getPopupDictionary() const;
    bool saveLastMessage(Foundation::Dictionary const& record) const;
    bool saveLastPopup(Foundation::Dictionary const& record) const;

    // The checks; each runs on the calling thread and delivers on the main thread.
    void checkNewMessages();
    void checkNewPopups();
    void checkNewAdverts();
    std::string getLastAdvertId() const;

    // Reporters: each goes over a copy of the delegate set on the main thread.
    static void reportToDelegateValue(std::shared_ptr<HXMessageObject> message);
    static void reportPopupToDelegate(std::shared_ptr<HXAdvertPopupObject> popup);
    static void reportToDelegateWithError(HXAdvertError const& error);
    static void resourcesDownloaded();

    static HXAdvertError advertError(int code, std::string const& key);

    // The answers as the checks read them: the first element of an identifier answer, and a whole
    // advert block with every advert's required fields checked (its pictures not yet loaded).
    struct AdvertBlock {
        std::string blockId;
        std::vector<Foundation::Dictionary> adverts;
    };
    static std::optional<Foundation::Dictionary> parseIdentifierAnswer(std::string_view body);
    static std::variant<AdvertBlock, HXAdvertError> parseAdvertBlock(std::string_view body);

private:
    Foundation::Dictionary stateRecord(std::string const& path) const;
    bool saveState(std::string const& path, Foundation::Dictionary const& record) const;
    void downloadNewAdverts();
};
