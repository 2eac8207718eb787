/*
 * Keeps a process-wide table of models by name, guarded by one mutex. An entry starts with either
 * a builder or a ready model. The first successful lookup stores what the builder made, and later
 * lookups share it.
 */
#include "ModelRegistry.h"

#include <map>
#include <mutex>

namespace Store {

namespace {

struct Entry {
    ModelRegistry::Builder builder;
    std::shared_ptr<Model const> model;
};

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, Entry>& registry()
{
    static std::map<std::string, Entry> entries;
    return entries;
}

}

void ModelRegistry::registerModel(std::string const& name, Builder builder)
{
    std::lock_guard lock(registryMutex());
    registry()[name] = Entry { std::move(builder), nullptr };
}

void ModelRegistry::registerModel(std::string const& name, std::shared_ptr<Model const> model)
{
    std::lock_guard lock(registryMutex());
    registry()[name] = Entry { nullptr, std::move(model) };
}

void ModelRegistry::unregisterModel(std::string const& name)
{
    std::lock_guard lock(registryMutex());
    registry().erase(name);
}

std::shared_ptr<Model const> ModelRegistry::model(std::string const& name)
{
    std::lock_guard lock(registryMutex());
    auto it = registry().find(name);
    if (it == registry().end())
        return nullptr;
    auto& entry = it->second;
    if (!entry.model && entry.builder) {
        // Runs with the mutex held, so a builder must not call ModelRegistry itself. A failed
        // build is not kept, and the next lookup runs the builder again.
        auto built = entry.builder();
        if (!built || (!built->isFinished() && !built->finish()))
            return nullptr;
        entry.model = std::shared_ptr<Model const>(std::move(built));
    }
    // A ready model is const and cannot be finished here, so it must be finished before it is
    // looked up.
    if (entry.model && !entry.model->isFinished())
        return nullptr;
    return entry.model;
}

}
