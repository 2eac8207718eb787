#pragma once

#include <memory>
#include <string>
#include <vector>

class Asana;

// What the asana base asks of the social side: the timeline post of a newly created own asana
// (sent only when the user's sharing switches allow it). The social part installs the real one;
// until then the default records each call, so the screens run on their own.
class AsanasServices {
public:
    virtual ~AsanasServices() = default;

    static AsanasServices& shared();
    // nullptr puts the recording default back.
    static void install(std::shared_ptr<AsanasServices> services);

    virtual void postToTimelineAsanaCreate(std::shared_ptr<Asana> const& asana);

    // Every call in order, as "name: argument".
    std::vector<std::string> const& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

protected:
    void record(std::string call) { m_calls.push_back(std::move(call)); }

private:
    std::vector<std::string> m_calls;
};
