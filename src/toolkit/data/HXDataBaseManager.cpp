/*
 * Opens one SQLite store on demand and runs inserts, deletes, saves and fetches against it. Each
 * layer asks for the one below: the context needs the coordinator, which needs the model found
 * under the manager's name, and each is kept once made. Fetches by property, by format string and
 * by predicate all end in fetch(), which tells failure (null) from no match (an empty list).
 * saveChanges and removeObjectAndSave roll back a refused change, while saveAll, saveObject and
 * removeObject do not. The read-only flag must be set before the first use that opens the store.
 */
#include "HXDataBaseManager.h"

#include <foundation/Log.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Paths.h>
#include <store/ModelRegistry.h>

#include <any>
#include <cerrno>
#include <cstring>

namespace {

bool isInCaches(std::string const& path)
{
    // Asked at every opening: the caches folder is named, not made (Paths::caches() would make it).
    auto home = Foundation::Paths::home();
    // The closing slash keeps a sibling such as "Library/Caches2" from matching. A relative path,
    // like the one built from a name alone, does not match an absolute home folder.
    return !home.empty() && path.starts_with(Foundation::Paths::join(home, "Library/Caches") + "/");
}

}

HXDataBaseManager::HXDataBaseManager()
    : HXDataBaseManager(std::string())
{
    m_isReadOnly = false;
}

HXDataBaseManager::HXDataBaseManager(std::string const& name)
    : HXDataBaseManager("Library/" + name + ".sqlite", name)
{
}

HXDataBaseManager::HXDataBaseManager(std::string path, std::string name)
    : m_path(std::move(path))
    , m_name(std::move(name))
{
}

HXDataBaseManager::~HXDataBaseManager() = default;

std::shared_ptr<Store::Model const> HXDataBaseManager::managedObjectModel()
{
    if (!m_managedObjectModel)
        m_managedObjectModel = Store::ModelRegistry::model(m_name);
    return m_managedObjectModel;
}

Store::PersistentStoreCoordinator* HXDataBaseManager::persistentStoreCoordinator()
{
    if (m_persistentStoreCoordinator)
        return m_persistentStoreCoordinator.get();
    auto model = managedObjectModel();
    if (!model)
        return nullptr;
    // Kept before the store is added, so a failed opening is not tried again: later calls return
    // this same coordinator.
    m_persistentStoreCoordinator = std::make_shared<Store::PersistentStoreCoordinator>(model);
    // A store that cannot be added is not reported: the coordinator then holds no store and every
    // fetch and save fails along its normal path. A damaged file, met at the opening or by a later
    // read or write, is kept aside and a new store made in its place, or every later run would meet
    // it again and save nothing; the user is told (HXDataBaseManagerStoreSetAsideNotification)
    // unless it only cached what can be fetched again, which is made anew without a copy. A file
    // this user may not read is left where it is, and told.
    Store::PersistentStoreCoordinator::Options options;
    options.readOnly = m_isReadOnly;
    // Setting aside moves the file, so it is turned off for a read-only manager.
    options.setAsideDamaged = !m_isReadOnly;
    options.discardDamaged = isInCaches(m_path);
    options.setAsideObserver = [this](Store::PersistentStoreCoordinator::SetAside const& aside) {
        Foundation::NotificationCenter::defaultCenter().post(
            HXDataBaseManagerStoreSetAsideNotification, this, std::any(StoreSetAside { m_path, aside.aside, aside.notAFile }));
    };
    m_persistentStoreCoordinator->addSQLiteStore(m_path, options);
    if (m_persistentStoreCoordinator->isNotReadable()) {
        Foundation::Log::message("%@ may not be read by this user: left where it is", m_path);
        Foundation::NotificationCenter::defaultCenter().post(
            HXDataBaseManagerStoreNotReadableNotification, this, std::any(StoreNotReadable { m_path }));
    }
    return m_persistentStoreCoordinator.get();
}

Store::ManagedObjectContext* HXDataBaseManager::managedObjectContext()
{
    if (m_managedObjectContext)
        return m_managedObjectContext.get();
    // The call is made for its effect too: it fills m_persistentStoreCoordinator, which the
    // context then shares. Only a missing model stops here; a coordinator whose store failed to
    // open still gets a context.
    if (!persistentStoreCoordinator())
        return nullptr;
    m_managedObjectContext = std::make_unique<Store::ManagedObjectContext>(m_persistentStoreCoordinator);
    return m_managedObjectContext.get();
}

bool HXDataBaseManager::isEntitiesHashesValid()
{
    // Reads the metadata by path, without building the stack, so it can be asked before the store
    // is opened.
    auto metadata = Store::PersistentStoreCoordinator::metadataForStore(m_path);
    if (!metadata)
        return false;
    auto model = managedObjectModel();
    if (!model)
        return false;
    // A copy of the stored hashes, from which each matching entity is struck. What is left at the
    // end is an entity the model lacks: a model of A and B against a store of A, B and C leaves C,
    // and the answer is false.
    auto remaining = (*metadata)["NSStoreModelVersionHashes"].asDictionary();
    for (auto const& [entity, hash] : model->entityVersionHashes()) {
        auto const* stored = remaining.find(entity);
        if (!stored || !stored->isString() || stored->asString() != hash)
            return false;
        remaining.remove(entity);
    }
    return remaining.empty();
}

std::shared_ptr<Store::ManagedObject> HXDataBaseManager::insertObjectWithName(std::string const& entityName)
{
    auto* context = managedObjectContext();
    return context ? context->insertObject(entityName) : nullptr;
}

void HXDataBaseManager::removeObject(std::shared_ptr<Store::ManagedObject> const& object)
{
    if (object) {
        if (auto* own = object->managedObjectContext())
            own->deleteObject(*object);
    }
    if (auto* context = managedObjectContext())
        context->save();
}

bool HXDataBaseManager::saveObject(std::shared_ptr<Store::ManagedObject> const& object)
{
    auto* context = object ? object->managedObjectContext() : nullptr;
    return context && context->save();
}

bool HXDataBaseManager::saveAll()
{
    auto* context = managedObjectContext();
    return context && context->save();
}

bool HXDataBaseManager::saveChanges(std::string_view what)
{
    // Cleared first, so that a success leaves 0 and not the errno of an earlier failure.
    m_lastSaveFailure = 0;
    auto* context = managedObjectContext();
    if (!context) {
        // No save was tried, so there is no reason to ask the context for; EIO keeps the value
        // from reading as success.
        m_lastSaveFailure = EIO;
        Foundation::Log::message("error: cannot save %@: the store %@ is not open", std::string(what), m_name);
        return false;
    }
    if (context->save())
        return true;
    m_lastSaveFailure = context->saveFailureReason();
    // A store that could not be opened refuses every change: the log says so, with the system's word
    // for why ("Read-only file system", "No space left on device").
    bool opened = persistentStoreCoordinator() && persistentStoreCoordinator()->store();
    // A reason of 0 means there is no errno for the refusal, so strerror has nothing to name.
    std::string why = m_lastSaveFailure ? std::strerror(m_lastSaveFailure) : std::string("a rule of the store");
    Foundation::Log::message(opened ? "error: cannot save %@: the store %@ refused the change (%@)"
                                    : "error: cannot save %@: the store %@ could not be opened (%@)",
        std::string(what), m_name, why);
    // Drops every unsaved change in the context, not only the one `what` names; pending edits made
    // elsewhere through this manager go too.
    context->rollback();
    return false;
}

bool HXDataBaseManager::removeObjectAndSave(std::shared_ptr<Store::ManagedObject> const& object, std::string_view what)
{
    auto* context = managedObjectContext();
    // An object from another context is left alone, since neither this save nor its rollback would
    // cover it. For it, as for null, the call only saves, and true then does not mean that
    // anything was deleted.
    if (object && context && object->managedObjectContext() == context)
        context->deleteObject(*object);
    return saveChanges(what);
}

std::optional<Store::ObjectList> HXDataBaseManager::fetch(std::string const& entityName,
    std::shared_ptr<Store::Predicate const> predicate, std::vector<Store::SortDescriptor> sortDescriptors, int32_t fetchLimit)
{
    auto* context = managedObjectContext();
    if (!context || !context->entity(entityName))
        return std::nullopt;
    Store::FetchRequest request;
    request.entityName = entityName;
    request.predicate = std::move(predicate);
    request.sortDescriptors = std::move(sortDescriptors);
    // Zero or less means no limit; objectsWithName relies on this to get every object.
    request.fetchLimit = fetchLimit > 0 ? fetchLimit : 0;
    return context->execute(request);
}

std::optional<double> HXDataBaseManager::sum(std::string const& entityName, std::string const& attribute,
    std::shared_ptr<Store::Predicate const> const& predicate)
{
    auto* context = managedObjectContext();
    if (!context || !context->entity(entityName))
        return std::nullopt;
    Store::FetchRequest request;
    request.entityName = entityName;
    request.predicate = predicate;
    return context->sum(request, attribute);
}

std::optional<Store::ObjectList> HXDataBaseManager::objects(
    std::string const& entityName, std::string const& property, Store::Argument const& value)
{
    // %K takes the attribute's name and %@ the value, so neither has to be quoted into the format
    // text.
    return objects(entityName, std::optional<std::string>("%K = %@"), Store::Arguments { Store::Argument(property), value },
        std::vector<Store::SortDescriptor> { Store::SortDescriptor(property, true) }, 0);
}

std::optional<Store::ObjectList> HXDataBaseManager::objectsWithName(std::string const& entityName)
{
    return objects(entityName, std::nullopt, std::nullopt, std::vector<Store::SortDescriptor> {}, 0);
}

std::optional<Store::ObjectList> HXDataBaseManager::objects(std::string const& entityName, std::string const& predicateString)
{
    return objects(entityName, std::optional<std::string>(predicateString), std::nullopt, std::nullopt, 0);
}

std::optional<Store::ObjectList> HXDataBaseManager::objects(std::string const& entityName,
    std::optional<std::string> const& predicateString, std::optional<Store::Arguments> const& arguments,
    std::optional<std::vector<Store::SortDescriptor>> const& sortDescriptors, int32_t fetchLimit)
{
    // The entity is looked up first, so an unknown entity opens the store and gives null.
    auto* context = managedObjectContext();
    if (!context || !context->entity(entityName))
        return std::nullopt;
    std::shared_ptr<Store::Predicate const> predicate;
    if (predicateString) {
        // A format without arguments is parsed with an empty list. A failed parse must return
        // here, because a null predicate passed on to fetch would select every object.
        predicate = Store::Predicate::parse(*predicateString, arguments.value_or(Store::Arguments {}));
        if (!predicate)
            return std::nullopt;
    }
    return fetch(entityName, std::move(predicate), sortDescriptors.value_or(std::vector<Store::SortDescriptor> {}), fetchLimit);
}

std::optional<Store::ObjectList> HXDataBaseManager::objects(std::string const& entityName,
    std::shared_ptr<Store::Predicate const> const& predicate, std::optional<std::vector<Store::SortDescriptor>> const& sortDescriptors,
    int32_t fetchLimit)
{
    // No parsing here: the predicate goes on as it is, and null selects every object.
    return fetch(entityName, predicate, sortDescriptors.value_or(std::vector<Store::SortDescriptor> {}), fetchLimit);
}
