/*
 * Keeps a list of observers and calls the matching ones directly from post, in the order they were
 * added. Adding one returns a token with its id; resetting, overwriting or destroying the token
 * removes the entry from the default center. The list has no lock, so adding, removing and posting
 * belong on one thread.
 */
#include "NotificationCenter.h"

namespace Foundation {

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept
{
    if (this != &other) {
        reset();
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

ObserverToken::~ObserverToken()
{
    reset();
}

void ObserverToken::reset()
{
    if (m_id) {
        NotificationCenter::defaultCenter().remove(m_id);
        m_id = 0;
    }
}

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never deleted, so a token destroyed during static destruction still finds a center to call.
    static NotificationCenter* s_center = new NotificationCenter;
    return *s_center;
}

ObserverToken NotificationCenter::addObserver(std::string name, Handler handler, void const* sender)
{
    // Ids start at 1 because 0 marks an inactive token.
    uint64_t id = m_nextId++;
    m_entries.push_back(Entry { id, std::move(name), sender, std::make_shared<Handler>(std::move(handler)) });
    return ObserverToken(id);
}

void NotificationCenter::remove(uint64_t id)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->id == id) {
            m_entries.erase(it);
            return;
        }
    }
}

void NotificationCenter::post(Notification const& notification)
{
    // Handlers may change the observer list, so the calls run over a copy; the shared pointer
    // keeps a handler alive even if it removes itself while running.
    std::vector<std::pair<uint64_t, std::shared_ptr<Handler>>> matching;
    for (auto const& entry : m_entries) {
        if (!entry.name.empty() && entry.name != notification.name)
            continue;
        if (entry.sender && entry.sender != notification.sender)
            continue;
        matching.emplace_back(entry.id, entry.handler);
    }
    for (auto const& [id, handler] : matching) {
        // An observer removed by an earlier handler of this post is not called.
        bool stillThere = false;
        for (auto const& entry : m_entries) {
            if (entry.id == id) {
                stillThere = true;
                break;
            }
        }
        if (stillThere && *handler)
            (*handler)(notification);
    }
}

void NotificationCenter::post(std::string name, void const* sender, std::any object, Dictionary userInfo)
{
    post(Notification { std::move(name), sender, std::move(object), std::move(userInfo) });
}

size_t NotificationCenter::observerCount(std::string const& name) const
{
    size_t count = 0;
    for (auto const& entry : m_entries) {
        if (entry.name == name)
            ++count;
    }
    return count;
}

void NotificationCenter::removeAllObservers()
{
    // Moved out first, so the handlers are destroyed once the list is empty; a token captured in
    // one then finds nothing to erase.
    auto entries = std::move(m_entries);
    m_entries.clear();
}

}
