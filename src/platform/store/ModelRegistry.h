#pragma once

#include "Model.h"

#include <functional>
#include <memory>
#include <string>

namespace Store {

// Models by name. There is no compiled model file: each store owner registers a builder for its
// model, and stores look the model up here by the name they were given.
class ModelRegistry {
public:
    using Builder = std::function<std::unique_ptr<Model>()>;

    // Replaces any model registered under the name. The builder runs on the first lookup.
    static void registerModel(std::string const& name, Builder builder);
    // Registers a ready model.
    static void registerModel(std::string const& name, std::shared_ptr<Model const> model);
    static void unregisterModel(std::string const& name);

    // The finished model, or null when none is registered under the name or it does not finish.
    static std::shared_ptr<Model const> model(std::string const& name);
};

}
