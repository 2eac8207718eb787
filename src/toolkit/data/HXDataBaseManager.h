#pragma once

#include <store/ManagedObjectContext.h>
#include <store/Model.h>
#include <store/PersistentStoreCoordinator.h>
#include <store/Predicate.h>
#include <store/SortDescriptor.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Posted (on the main thread) when a manager found its store file damaged and kept it aside, with
// a new, empty store in its place: when it opened the store, or when a later read or write met the
// damage. The object is a HXDataBaseManager::StoreSetAside. Not posted for a store in the caches
// folder, which is only made anew (the damaged file removed).
inline constexpr char HXDataBaseManagerStoreSetAsideNotification[] = "HXDataBaseManagerStoreSetAsideNotification";
// Posted (on the main thread) when a manager could not open its store because this user may not read
// the file (nothing is moved); the object is a HXDataBaseManager::StoreNotReadable.
inline constexpr char HXDataBaseManagerStoreNotReadableNotification[] = "HXDataBaseManagerStoreNotReadableNotification";

// The one gateway to a persistent object store: one model (looked up by name in
// Store::ModelRegistry) and one SQLite file. The stack is built on first use; objects handed out
// belong to the manager's context and stay valid while the manager lives.
class HXDataBaseManager {
public:
    struct StoreSetAside {
        // The store's path, and where the damaged file now lies.
        std::string path;
        std::string aside;
        // Something else than a file (a folder, a pipe) stood at the store's name.
        bool notAFile { false };
    };
    struct StoreNotReadable {
        std::string path;
    };

    // init: no name, not read-only.
    HXDataBaseManager();
    // initWithName: the store "Library/<name>.sqlite", relative to the working folder.
    explicit HXDataBaseManager(std::string const& name);
    // initWithPath:name: keeps both; opens nothing.
    HXDataBaseManager(std::string path, std::string name);
    ~HXDataBaseManager();

    HXDataBaseManager(HXDataBaseManager const&) = delete;
    HXDataBaseManager& operator=(HXDataBaseManager const&) = delete;

    std::string const& path() const { return m_path; }
    std::string const& name() const { return m_name; }

    std::shared_ptr<Store::Model const> managedObjectModel();
    Store::PersistentStoreCoordinator* persistentStoreCoordinator();
    Store::ManagedObjectContext* managedObjectContext();
    // Whether the store file was written with exactly the current model.
    bool isEntitiesHashesValid();
    // The model if it was already made; never makes it.
    std::shared_ptr<Store::Model const> model() const { return m_managedObjectModel; }

    std::shared_ptr<Store::ManagedObject> insertObjectWithName(std::string const& entityName);
    // Deletes the object from its own context, then saves this manager's context; the outcome is not reported.
    void removeObject(std::shared_ptr<Store::ManagedObject> const& object);
    // Saves the object's own context.
    bool saveObject(std::shared_ptr<Store::ManagedObject> const& object);
    bool saveAll();
    // Saves this manager's context. When the store refuses, the refusal is logged with `what` and
    // why, and every unsaved change is dropped, so the objects handed out read what the store holds.
    bool saveChanges(std::string_view what);
    // Why the last saveChanges (or removeObjectAndSave) failed, as an errno value
    // (Store::ManagedObjectContext::saveFailureReason); 0 after one that succeeded.
    int lastSaveFailure() const { return m_lastSaveFailure; }
    // Deletes the object, then saves as saveChanges does; false when the store refused (the object
    // is then back as it was).
    bool removeObjectAndSave(std::shared_ptr<Store::ManagedObject> const& object, std::string_view what);

    // Objects whose property equals the value, ascending by that property.
    std::optional<Store::ObjectList> objects(std::string const& entityName, std::string const& property, Store::Argument const& value);
    // Every object of the entity, in the store's order.
    std::optional<Store::ObjectList> objectsWithName(std::string const& entityName);
    std::optional<Store::ObjectList> objects(std::string const& entityName, std::string const& predicateString);
    // The general fetch. Null when the model lacks the entity, the format does not parse against the
    // model, or the store fails; an empty list when nothing matches.
    std::optional<Store::ObjectList> objects(std::string const& entityName, std::optional<std::string> const& predicateString,
        std::optional<Store::Arguments> const& arguments, std::optional<std::vector<Store::SortDescriptor>> const& sortDescriptors,
        int32_t fetchLimit);
    std::optional<Store::ObjectList> objects(std::string const& entityName, std::shared_ptr<Store::Predicate const> const& predicate,
        std::optional<std::vector<Store::SortDescriptor>> const& sortDescriptors, int32_t fetchLimit);

    // The total of a number attribute over the objects that match (all when there is no predicate),
    // unsaved changes included; null when the model lacks the entity or the attribute is not a
    // number, or the store fails.
    std::optional<double> sum(std::string const& entityName, std::string const& attribute,
        std::shared_ptr<Store::Predicate const> const& predicate = nullptr);

    // Read when the store is opened; setting it after the first use changes nothing.
    bool isReadOnly() const { return m_isReadOnly; }
    void setIsReadOnly(bool isReadOnly) { m_isReadOnly = isReadOnly; }

private:
    std::optional<Store::ObjectList> fetch(std::string const& entityName, std::shared_ptr<Store::Predicate const> predicate,
        std::vector<Store::SortDescriptor> sortDescriptors, int32_t fetchLimit);

    std::string m_path;
    std::string m_name;
    // Declared so that destruction releases the context first, then the model, then the coordinator.
    std::shared_ptr<Store::PersistentStoreCoordinator> m_persistentStoreCoordinator;
    std::shared_ptr<Store::Model const> m_managedObjectModel;
    std::unique_ptr<Store::ManagedObjectContext> m_managedObjectContext;
    bool m_isReadOnly { false };
    int m_lastSaveFailure { 0 };
};
