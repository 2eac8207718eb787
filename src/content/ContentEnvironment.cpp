/*
 * Keeps three replaceable callbacks in one shared Hooks object, so content code can reach asanas
 * and the user's folder without knowing who supplies them. Setters replace a callback, and readers
 * call whichever is installed at that moment.
 */
#include "ContentEnvironment.h"

#include "Asana.h"

namespace {

struct Hooks {
    ContentEnvironment::AsanaLookup lookup;
    ContentEnvironment::AsanaList all;
    ContentEnvironment::FolderProvider userDirectory;
};

// Used on the main thread only, like the managers that install the hooks.
Hooks& hooks()
{
    static Hooks instance;
    return instance;
}

}

void ContentEnvironment::setAsanaLookup(AsanaLookup lookup)
{
    hooks().lookup = std::move(lookup);
}

void ContentEnvironment::setAllAsanas(AsanaList list)
{
    hooks().all = std::move(list);
}

void ContentEnvironment::setCurrentUserDirectory(FolderProvider provider)
{
    hooks().userDirectory = std::move(provider);
}

std::shared_ptr<Asana> ContentEnvironment::asanaWithIdentifier(std::string const& identifier)
{
    // Calling an empty std::function throws, so each reader tests its hook first and falls back to
    // null or an empty result.
    return hooks().lookup ? hooks().lookup(identifier) : nullptr;
}

std::vector<std::shared_ptr<Asana>> ContentEnvironment::allAsanas()
{
    return hooks().all ? hooks().all() : std::vector<std::shared_ptr<Asana>> {};
}

std::string ContentEnvironment::currentUserDirectory()
{
    return hooks().userDirectory ? hooks().userDirectory() : std::string();
}

void ContentEnvironment::reset()
{
    hooks() = Hooks {};
}
