#pragma once

#include "Value.h"

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Foundation {

struct Notification {
    std::string name;
    // The posting object's identity, for observers that listen to one sender only.
    void const* sender { nullptr };
    // The notification's object as the poster hands it over (a program, a URL text...).
    std::any object;
    Dictionary userInfo;

    template<typename T>
    T const* objectAs() const { return std::any_cast<T>(&object); }
};

// Removes its observation when destroyed (or on reset()).
class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(ObserverToken&& other) noexcept : m_id(std::exchange(other.m_id, 0)) { }
    ObserverToken& operator=(ObserverToken&&) noexcept;
    ObserverToken(ObserverToken const&) = delete;
    ObserverToken& operator=(ObserverToken const&) = delete;
    ~ObserverToken();
    void reset();
    bool isActive() const { return m_id != 0; }

private:
    friend class NotificationCenter;
    explicit ObserverToken(uint64_t id) : m_id(id) { }
    uint64_t m_id { 0 };
};

// Synchronous notifications on the posting thread (the main thread in this system). An observer
// added or removed during a post takes effect for the next post.
class NotificationCenter {
public:
    using Handler = std::function<void(Notification const&)>;

    static NotificationCenter& defaultCenter();

    // An empty name observes every notification; a sender filters by posting object.
    [[nodiscard]] ObserverToken addObserver(std::string name, Handler handler, void const* sender = nullptr);
    void post(Notification const& notification);
    void post(std::string name, void const* sender = nullptr, std::any object = {}, Dictionary userInfo = {});

    size_t observerCount(std::string const& name) const;
    // Forgets every observer; tests call it between cases.
    void removeAllObservers();

private:
    friend class ObserverToken;
    void remove(uint64_t id);

    struct Entry {
        uint64_t id;
        std::string name;
        void const* sender;
        std::shared_ptr<Handler> handler;
    };
    std::vector<Entry> m_entries;
    uint64_t m_nextId { 1 };
};

}
