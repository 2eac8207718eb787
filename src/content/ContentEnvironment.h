#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Asana;

// What the content rules need from the managers that own the stores: the asana lookup across both
// asana stores, every asana of both stores, and the current user's folder. The managers install
// these when they are made; until then a lookup finds nothing and there is no user folder.
class ContentEnvironment {
public:
    using AsanaLookup = std::function<std::shared_ptr<Asana>(std::string const& identifier)>;
    using AsanaList = std::function<std::vector<std::shared_ptr<Asana>>()>;
    using FolderProvider = std::function<std::string()>;

    static void setAsanaLookup(AsanaLookup lookup);
    static void setAllAsanas(AsanaList list);
    static void setCurrentUserDirectory(FolderProvider provider);

    // The catalogue asana first, then the user's own asana; null when neither store has it.
    static std::shared_ptr<Asana> asanaWithIdentifier(std::string const& identifier);
    static std::vector<std::shared_ptr<Asana>> allAsanas();
    // Empty when no user is loaded.
    static std::string currentUserDirectory();

    // Drops every hook (tests).
    static void reset();
};
