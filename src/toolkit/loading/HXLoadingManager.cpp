/*
 * Keeps loaders by name and turns their delegate calls into notifications. A callback is first
 * matched to its registry entry and then posted; a finish or failure also cancels the loader and
 * removes the entry. In auto mode that removal moves the queue on: the next marked loader starts
 * once one has ended, until none is left. Lookups go by the loader's current name, so renaming a
 * registered loader cuts it off from its entry.
 */
#include "HXLoadingManager.h"

#include <foundation/NotificationCenter.h>

char const* const HXLoadingManagerDidReceiveDataNotification = "HXLoadingManagerDidReceiveDataNotification";
char const* const HXLoadingManagerDidReceiveResponseNotification = "HXLoadingManagerDidReceiveResponseNotification";
char const* const HXLoadingManagerDidFailNotification = "HXLoadingManagerDidFailNotification";
char const* const HXLoadingManagerDidFinishNotification = "HXLoadingManagerDidFinishNotification";
char const* const HXLoadingManagerUserInfoNameKey = "name";
char const* const HXLoadingManagerUserInfoErrorKey = "error";
char const* const HXLoadingManagerUserInfoProgressKey = "progress";
char const* const HXLoadingManagerUserInfoResponseKey = "response";

HXLoadingManager& HXLoadingManager::manager()
{
    // This instance is not deleted, so the destructor does not run for it at exit.
    static HXLoadingManager* s_manager = new HXLoadingManager;
    return *s_manager;
}

HXLoadingManager::~HXLoadingManager()
{
    // Loaders that observers still hold must not report to a registry that is gone.
    for (auto& [name, loader] : m_loaderByNameMap) {
        if (loader->delegate() == this)
            loader->setDelegate(nullptr);
    }
}

void HXLoadingManager::addLoader(std::shared_ptr<HXItemLoader> const& loader)
{
    if (!loader || loader->name().empty())
        return;
    loader->setDelegate(this);
    // A loader replaced here is not cancelled; it may run on, but registered() drops its reports.
    m_loaderByNameMap[loader->name()] = loader;
}

std::shared_ptr<HXItemLoader> HXLoadingManager::addLoaderWithName(std::string const& name, std::string const& localPath,
    std::string const& serverPath, bool startImmediately)
{
    // With an empty name the loader is still returned but not registered, and its reports post
    // nothing.
    auto loader = std::make_shared<HXItemLoader>(name, localPath, serverPath, this, startImmediately);
    addLoader(loader);
    return loader;
}

std::shared_ptr<HXItemLoader> HXLoadingManager::loaderWithName(std::string const& name) const
{
    auto it = m_loaderByNameMap.find(name);
    return it == m_loaderByNameMap.end() ? nullptr : it->second;
}

void HXLoadingManager::removeLoaderWithName(std::string const& name)
{
    auto it = m_loaderByNameMap.find(name);
    if (it == m_loaderByNameMap.end())
        return;
    // This reference keeps the loader alive through cancel() and until its entry is erased.
    auto loader = it->second;
    loader->cancel();
    m_loaderByNameMap.erase(it);
}

void HXLoadingManager::startAutoMode()
{
    m_autoModeState = AutoModeRunning;
    nextAutoItemLoader();
}

// Only the next start is held back; a transfer already running goes on.
void HXLoadingManager::stopAutoMode()
{
    m_autoModeState = AutoModeStopped;
}

// Starts at most one loader, the first marked one in name order. With "a" and "b" marked, "a"
// starts; its end removes it, and the call from finish() then finds "b". When none is marked the
// mode stops, so a loader added later waits until the mode runs again.
void HXLoadingManager::nextAutoItemLoader()
{
    if (m_autoModeState != AutoModeRunning)
        return;
    for (auto& [name, loader] : m_loaderByNameMap) {
        if (loader->autoLoading()) {
            // The copy holds the loader should its entry leave the map during the start.
            auto keep = loader;
            keep->autoLoadingStart();
            return;
        }
    }
    stopAutoMode();
}

std::shared_ptr<HXItemLoader> HXLoadingManager::registered(HXFileLoader* loader) const
{
    auto* item = dynamic_cast<HXItemLoader*>(loader);
    if (!item)
        return nullptr;
    auto found = loaderWithName(item->name());
    // The address must match as well as the name, which shuts out a loader that another has
    // replaced.
    return found.get() == item ? found : nullptr;
}

void HXLoadingManager::post(char const* name, std::shared_ptr<HXItemLoader> const& loader, Foundation::Dictionary userInfo)
{
    Foundation::NotificationCenter::defaultCenter().post(name, loader.get(), std::any(loader), std::move(userInfo));
}

void HXLoadingManager::loader(HXFileLoader* sender, Net::Response const& response)
{
    auto loader = registered(sender);
    if (!loader)
        return;
    post(HXLoadingManagerDidReceiveResponseNotification, loader,
        { { HXLoadingManagerUserInfoNameKey, loader->name() }, { HXLoadingManagerUserInfoResponseKey, response.toValue() } });
}

void HXLoadingManager::loader(HXFileLoader* sender, float progress)
{
    auto loader = registered(sender);
    if (!loader)
        return;
    post(HXLoadingManagerDidReceiveDataNotification, loader,
        { { HXLoadingManagerUserInfoNameKey, loader->name() }, { HXLoadingManagerUserInfoProgressKey, double(progress) } });
}

void HXLoadingManager::loaderDidFinishLoading(HXFileLoader* sender)
{
    auto loader = registered(sender);
    if (!loader)
        return;
    post(HXLoadingManagerDidFinishNotification, loader, { { HXLoadingManagerUserInfoNameKey, loader->name() } });
    finish(loader);
}

void HXLoadingManager::loader(HXFileLoader* sender, std::optional<Net::Error> const& error)
{
    auto loader = registered(sender);
    if (!loader)
        return;
    Foundation::Dictionary userInfo { { HXLoadingManagerUserInfoNameKey, loader->name() } };
    // A failure without an error posts no error key, so observers must expect it to be absent.
    if (error)
        userInfo.set(HXLoadingManagerUserInfoErrorKey, error->toValue());
    post(HXLoadingManagerDidFailNotification, loader, std::move(userInfo));
    finish(loader);
}

void HXLoadingManager::finish(std::shared_ptr<HXItemLoader> const& loader)
{
    // `loader` is the caller's own reference, so the loader outlives its removal here. An observer
    // may already have registered a new loader under the name; that one stays.
    if (loaderWithName(loader->name()) == loader)
        removeLoaderWithName(loader->name());
    // A loader not marked for auto mode leaves the queue alone, so the end of a manual download
    // starts no second automatic one.
    if (loader->autoLoading())
        nextAutoItemLoader();
}
