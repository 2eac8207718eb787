#pragma once

#include <store/Model.h>

#include <memory>

// The three object models of the application's stores: "Asanas" (the asana catalogue and each
// user's own-asana store), "Programs" (the program catalogue and each user's program store) and
// "Options" (each user's profile and settings). Fetched objects are made of the entity classes of
// this folder.
class ContentModels {
public:
    static constexpr char const* AsanasModelName = "Asanas";
    static constexpr char const* ProgramsModelName = "Programs";
    static constexpr char const* OptionsModelName = "Options";

    // Registers the three models under their names; harmless to call again. Call before the first
    // store of these models is opened.
    static void registerModels();

    static std::unique_ptr<Store::Model> makeAsanasModel();
    static std::unique_ptr<Store::Model> makeProgramsModel();
    static std::unique_ptr<Store::Model> makeOptionsModel();
};
