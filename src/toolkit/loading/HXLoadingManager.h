#pragma once

#include "HXItemLoader.h"

#include <map>

extern char const* const HXLoadingManagerDidReceiveDataNotification;
extern char const* const HXLoadingManagerDidReceiveResponseNotification;
extern char const* const HXLoadingManagerDidFailNotification;
extern char const* const HXLoadingManagerDidFinishNotification;
extern char const* const HXLoadingManagerUserInfoNameKey;
extern char const* const HXLoadingManagerUserInfoErrorKey;
extern char const* const HXLoadingManagerUserInfoProgressKey;
extern char const* const HXLoadingManagerUserInfoResponseKey;

// A registry of named item loaders. It is the delegate of every loader it registers and posts
// their reports as notifications: object the loader (a std::shared_ptr<HXItemLoader>, kept alive
// while observers handle the notification), sender the loader's address. A loader leaves the
// registry right after its finish or failure notification.
class HXLoadingManager : public HXFileLoaderDelegate {
public:
    enum AutoModeState { AutoModeNeverStarted = 0, AutoModeStopped = 1, AutoModeRunning = 2 };

    static HXLoadingManager& manager();

    HXLoadingManager() = default;
    ~HXLoadingManager() override;
    HXLoadingManager(HXLoadingManager const&) = delete;
    HXLoadingManager& operator=(HXLoadingManager const&) = delete;

    // Registers under the loader's name, replacing a loader of that name; a loader without a name
    // is ignored.
    void addLoader(std::shared_ptr<HXItemLoader> const& loader);
    std::shared_ptr<HXItemLoader> addLoaderWithName(std::string const& name, std::string const& localPath,
        std::string const& serverPath, bool startImmediately);
    std::shared_ptr<HXItemLoader> loaderWithName(std::string const& name) const;
    void removeLoaderWithName(std::string const& name);

    void startAutoMode();
    void stopAutoMode();
    void nextAutoItemLoader();

    int autoModeState() const { return m_autoModeState; }
    void setAutoModeState(int state) { m_autoModeState = state; }

    void loaderDidFinishLoading(HXFileLoader* loader) override;
    void loader(HXFileLoader* loader, float progress) override;
    void loader(HXFileLoader* loader, std::optional<Net::Error> const& error) override;
    void loader(HXFileLoader* loader, Net::Response const& response) override;

private:
    // The registered loader behind a callback, or null when the callback comes from any other.
    std::shared_ptr<HXItemLoader> registered(HXFileLoader* loader) const;
    void post(char const* name, std::shared_ptr<HXItemLoader> const& loader, Foundation::Dictionary userInfo);
    void finish(std::shared_ptr<HXItemLoader> const& loader);

    std::map<std::string, std::shared_ptr<HXItemLoader>> m_loaderByNameMap;
    int m_autoModeState { AutoModeNeverStarted };
};
