#pragma once

#include <store/ManagedObjectContext.h>
#include <store/Model.h>
#include <store/PersistentStoreCoordinator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace StoreTest {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        auto pattern = (std::filesystem::temp_directory_path() / "zelvo-store-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data()))
            m_path = made;
    }
    ~TemporaryFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    std::string file(std::string const& name) const { return (m_path / name).string(); }
    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// An asana-like entity class with a computed key, as entity classes of the application have.
class TestAsana : public Store::ManagedObject {
public:
    std::optional<std::string> identifier() const { return string("identifier"); }
    Foundation::Value valueForKey(std::string_view key) const override
    {
        if (key == "localizedTitle") {
            auto name = string("name");
            return name ? Foundation::Value("Pose " + *name) : Foundation::Value();
        }
        return ManagedObject::valueForKey(key);
    }
};

// A small model in the shape of the application's stores: every attribute kind, one-to-many with
// cascade, many-to-many, a to-one with nullify and a deny rule.
inline std::shared_ptr<Store::Model const> makeModel(bool extended = false)
{
    using Store::AttributeType;
    using Store::DeleteRule;
    auto model = std::make_shared<Store::Model>();
    auto& asana = model->addEntity("Asana");
    asana.addAttribute("identifier", AttributeType::String)
        .addAttribute("name", AttributeType::String)
        .addAttribute("sanskritName", AttributeType::String)
        .addAttribute("duration", AttributeType::Integer)
        .addAttribute("weight", AttributeType::Real)
        .addAttribute("isOwn", AttributeType::Boolean)
        .addAttribute("created", AttributeType::Date)
        .addRelationship("levels", "AsanaLevel", "asanas", true);
    if (extended)
        asana.addAttribute("muscle", AttributeType::String);
    asana.setClass<TestAsana>();
    model->addEntity("AsanaLevel")
        .addAttribute("identifier", AttributeType::Integer)
        .addAttribute("title", AttributeType::String)
        .addRelationship("asanas", "Asana", "levels", true);
    model->addEntity("Program")
        .addAttribute("identifier", AttributeType::Integer)
        .addAttribute("name", AttributeType::String)
        .addAttribute("isReadonly", AttributeType::Boolean)
        .addAttribute("isQuickReceipt", AttributeType::Boolean)
        .addRelationship("poses", "Pose", "program", true, DeleteRule::Cascade)
        .addRelationship("playlist", "Playlist", "programs", false, DeleteRule::Nullify);
    model->addEntity("Pose")
        .addAttribute("position", AttributeType::Integer)
        .addAttribute("asanaIdentifier", AttributeType::String)
        .addRelationship("program", "Program", "poses", false);
    model->addEntity("Playlist")
        .addAttribute("title", AttributeType::String)
        .addRelationship("programs", "Program", "playlist", true, DeleteRule::Deny);
    if (extended)
        model->addEntity("Quote").addAttribute("text", AttributeType::String);
    EXPECT_TRUE(model->finish());
    return model;
}

struct OpenStore {
    std::shared_ptr<Store::PersistentStoreCoordinator> coordinator;
    std::unique_ptr<Store::ManagedObjectContext> context;
    bool added { false };
};

// Opened as the application opens its stores: a damaged file at a writable store's path is set
// aside and a new store made in its place, unless `setAsideDamaged` says otherwise.
inline OpenStore openStore(std::string const& path, std::shared_ptr<Store::Model const> model, bool readOnly = false,
    bool setAsideDamaged = true, Store::PersistentStoreCoordinator::Options options = {})
{
    OpenStore store;
    store.coordinator = std::make_shared<Store::PersistentStoreCoordinator>(std::move(model));
    options.readOnly = readOnly;
    options.setAsideDamaged = setAsideDamaged && !readOnly;
    store.added = store.coordinator->addSQLiteStore(path, options);
    store.context = std::make_unique<Store::ManagedObjectContext>(store.coordinator);
    return store;
}

// The names in the folder of files set aside as damaged.
inline std::vector<std::string> setAsideNames(std::string const& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        auto name = entry->path().filename().string();
        if (name.find("-damaged-") != std::string::npos)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> identifiers(Store::ObjectList const& list, char const* key = "identifier")
{
    std::vector<std::string> result;
    for (auto const& object : list)
        result.push_back(object->value(key).isNull() ? "nil" : object->value(key).toString());
    return result;
}

}
