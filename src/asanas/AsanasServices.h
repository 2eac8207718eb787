#pragma once

#include <memory>

class Asana;

// What the asana base asks of the social side: the timeline post of a newly created own asana
// (sent only when the user's sharing switches allow it). The application installs the real one at
// start; without it nothing is posted.
class AsanasServices {
public:
    virtual ~AsanasServices() = default;

    static AsanasServices& shared();
    // nullptr puts the neutral default back.
    static void install(std::shared_ptr<AsanasServices> services);

    virtual void postToTimelineAsanaCreate(std::shared_ptr<Asana> const& asana);
};
