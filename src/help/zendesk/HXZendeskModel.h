#pragma once

#include <store/Model.h>

#include <memory>

// The object model of the users' ticket stores ("Zendesk.sqlite" in each user's folder).
class HXZendeskModel {
public:
    static constexpr char const* Name = "HXZendesk";

    static std::unique_ptr<Store::Model> makeModel();
    // Registers the model under its name, once per process.
    static void registerModel();
};
