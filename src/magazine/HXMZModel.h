#pragma once

#include <store/Model.h>

#include <memory>

// The magazine store's model "HXMagazine": articles, their links and the magazine's state.
class HXMZModel {
public:
    static constexpr char const* ModelName = "HXMagazine";
    static std::unique_ptr<Store::Model> makeModel();
    // Registers the model under its name once per process.
    static void registerModel();
};
