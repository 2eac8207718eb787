#include <data/HXDataBaseManager.h>

#include <store/ModelRegistry.h>
#include <support/WithoutReadOverride.h>

#include <sys/stat.h>

#include <foundation/Log.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Paths.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using Foundation::Value;

namespace {

class Level : public Store::ManagedObject {
public:
    std::optional<int64_t> identifier() const { return integer("identifier"); }
};

std::unique_ptr<Store::Model> catalogueModel(bool withTracks)
{
    auto model = std::make_unique<Store::Model>();
    model->addEntity("Asana")
        .addAttribute("identifier", Store::AttributeType::String)
        .addAttribute("sanskritName", Store::AttributeType::String)
        .addRelationship("levels", "AsanaLevel", "asanas", true);
    model->addEntity("AsanaLevel")
        .addAttribute("identifier", Store::AttributeType::Integer)
        .addRelationship("asanas", "Asana", "levels", true)
        .setClass<Level>();
    if (withTracks)
        model->addEntity("Track").addAttribute("title", Store::AttributeType::String);
    return model;
}

class DataBaseManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        Store::ModelRegistry::registerModel("TestAsanas", [] { return catalogueModel(false); });
        Store::ModelRegistry::registerModel("TestAsanasWithTracks", [] { return catalogueModel(true); });
        auto pattern = (std::filesystem::temp_directory_path() / "zelvo-data-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_folder = pattern;
    }
    void TearDown() override
    {
        Store::ModelRegistry::unregisterModel("TestAsanas");
        Store::ModelRegistry::unregisterModel("TestAsanasWithTracks");
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    std::string file(char const* name) const { return (m_folder / name).string(); }

    // Five asanas, inserted out of their Sanskrit order, and two levels.
    void fill(HXDataBaseManager& manager)
    {
        auto one = manager.insertObjectWithName("AsanaLevel");
        one->setValue("identifier", 1);
        auto two = manager.insertObjectWithName("AsanaLevel");
        two->setValue("identifier", 2);
        for (auto const* name : { "Savasana", "Bakasana", "Tadasana", "Adho", "Halasana" }) {
            auto asana = manager.insertObjectWithName("Asana");
            asana->setValue("identifier", std::string("id-") + name);
            asana->setValue("sanskritName", name);
            asana->addObject("levels", name[0] < 'I' ? one : two);
        }
        ASSERT_TRUE(manager.saveAll());
    }

    std::filesystem::path m_folder;
};

std::vector<std::string> names(std::optional<Store::ObjectList> const& list)
{
    std::vector<std::string> result;
    for (auto const& object : list.value_or(Store::ObjectList {}))
        result.push_back(object->string("sanskritName").value_or("nil"));
    return result;
}

}

TEST_F(DataBaseManager, StackIsBuiltOnFirstUseAndKept)
{
    HXDataBaseManager manager(file("Asanas.sqlite"), "TestAsanas");
    EXPECT_FALSE(manager.isReadOnly());
    EXPECT_FALSE(manager.model()) << "nothing is made before the first use";
    EXPECT_FALSE(std::filesystem::exists(file("Asanas.sqlite")));

    auto list = manager.objectsWithName("Asana");
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(list->empty());
    ASSERT_TRUE(manager.model());
    EXPECT_EQ(manager.model(), manager.managedObjectModel());
    auto* context = manager.managedObjectContext();
    auto* coordinator = manager.persistentStoreCoordinator();
    manager.objectsWithName("Asana");
    EXPECT_EQ(manager.managedObjectContext(), context);
    EXPECT_EQ(manager.persistentStoreCoordinator(), coordinator);
    EXPECT_TRUE(std::filesystem::exists(file("Asanas.sqlite")));
}

// Stores are opened on every start and by every screen that reads the catalogue: opening one is not
// worth a line of the log, read-only or not.
TEST_F(DataBaseManager, OpeningAStoreWritesNoLogLine)
{
    std::vector<std::string> lines;
    Foundation::Log::setSink([&lines](std::string_view line) { lines.emplace_back(line); });
    {
        HXDataBaseManager writable(file("Asanas.sqlite"), "TestAsanas");
        fill(writable);
    }
    HXDataBaseManager readOnly(file("Asanas.sqlite"), "TestAsanas");
    readOnly.setIsReadOnly(true);
    EXPECT_EQ(names(readOnly.objectsWithName("Asana")).size(), 5u);
    Foundation::Log::setSink({});
    EXPECT_TRUE(lines.empty()) << lines.front();
}

TEST_F(DataBaseManager, FetchEdgeCases)
{
    HXDataBaseManager manager(file("Asanas.sqlite"), "TestAsanas");
    fill(manager);
    std::vector<Store::SortDescriptor> bySanskrit { Store::SortDescriptor("sanskritName") };

    // No format with a sort order: every object in that order.
    EXPECT_EQ(names(manager.objects("Asana", std::nullopt, std::nullopt, bySanskrit, 0)),
        (std::vector<std::string> { "Adho", "Bakasana", "Halasana", "Savasana", "Tadasana" }));
    EXPECT_EQ(names(manager.objects("Asana", std::nullopt, std::nullopt, bySanskrit, 3)),
        (std::vector<std::string> { "Adho", "Bakasana", "Halasana" }));
    EXPECT_EQ(names(manager.objectsWithName("Asana")),
        (std::vector<std::string> { "Savasana", "Bakasana", "Tadasana", "Adho", "Halasana" }))
        << "the store's own order";

    EXPECT_EQ(names(manager.objects("Asana", "identifier", Value("id-Tadasana"))), (std::vector<std::string> { "Tadasana" }));
    auto none = manager.objects("Asana", "identifier", Value("no such asana"));
    ASSERT_TRUE(none.has_value()) << "no match is an empty list, not null";
    EXPECT_TRUE(none->empty());

    EXPECT_EQ(names(manager.objects("Asana", std::string("levels.identifier = %@"), Store::Arguments { 2 },
                  std::vector<Store::SortDescriptor> { Store::SortDescriptor("sanskritName", false) }, 0)),
        (std::vector<std::string> { "Tadasana", "Savasana" }));
    EXPECT_EQ(names(manager.objects("Asana", "sanskritName BEGINSWITH 'Ha'")), (std::vector<std::string> { "Halasana" }));

    auto predicate = Store::Predicate::parse("sanskritName < %@", { "C" });
    EXPECT_EQ(names(manager.objects("Asana", predicate, std::nullopt, -1)), (std::vector<std::string> { "Bakasana", "Adho" }));
    EXPECT_EQ(names(manager.objects("Asana", predicate, bySanskrit, 1)), (std::vector<std::string> { "Adho" }));

    auto levels = manager.objects("AsanaLevel", "identifier", Value(1));
    ASSERT_TRUE(levels && levels->size() == 1);
    auto level = std::dynamic_pointer_cast<Level>(levels->front());
    ASSERT_TRUE(level) << "the registered entity class";
    EXPECT_EQ(level->identifier(), 1);

    // A relationship as the property: the objects related to that object.
    auto byLevel = manager.objects("Asana", "levels", levels->front());
    ASSERT_TRUE(byLevel.has_value());
    EXPECT_EQ(names(byLevel), (std::vector<std::string> { "Bakasana", "Adho", "Halasana" }));

    // A format that does not parse or names a key the model lacks gives null, like a failed fetch.
    EXPECT_FALSE(manager.objects("Asana", "sanskritName = ").has_value());
    EXPECT_FALSE(manager.objects("Asana", "nosuch = 1").has_value());
}

TEST_F(DataBaseManager, UnknownEntityGivesNullAndOpensTheStore)
{
    HXDataBaseManager manager(file("Asanas.sqlite"), "TestAsanas");
    EXPECT_FALSE(manager.objectsWithName("Nothing").has_value());
    EXPECT_FALSE(manager.objects("Nothing", "identifier", Value(1)).has_value());
    EXPECT_TRUE(manager.model());
    EXPECT_TRUE(std::filesystem::exists(file("Asanas.sqlite")));
}

TEST_F(DataBaseManager, EntityHashes)
{
    HXDataBaseManager absent(file("Absent.sqlite"), "TestAsanas");
    EXPECT_FALSE(absent.isEntitiesHashesValid());
    EXPECT_FALSE(std::filesystem::exists(file("Absent.sqlite")));

    {
        HXDataBaseManager writer(file("Asanas.sqlite"), "TestAsanas");
        fill(writer);
    }
    HXDataBaseManager same(file("Asanas.sqlite"), "TestAsanas");
    EXPECT_TRUE(same.isEntitiesHashesValid());

    {
        HXDataBaseManager bigger(file("Bigger.sqlite"), "TestAsanasWithTracks");
        ASSERT_TRUE(bigger.objectsWithName("Track"));
        EXPECT_TRUE(bigger.isEntitiesHashesValid());
    }
    HXDataBaseManager smaller(file("Bigger.sqlite"), "TestAsanas");
    EXPECT_FALSE(smaller.isEntitiesHashesValid()) << "the store holds an entity the model lacks";
    HXDataBaseManager newer(file("Asanas.sqlite"), "TestAsanasWithTracks");
    EXPECT_FALSE(newer.isEntitiesHashesValid()) << "the model has an entity the store lacks";
    // Opening migrates the store to the model.
    EXPECT_EQ(names(newer.objectsWithName("Asana")).size(), 5u);
    EXPECT_TRUE(newer.isEntitiesHashesValid());
}

TEST_F(DataBaseManager, SavesAndRemovals)
{
    auto path = file("Programs.sqlite");
    {
        HXDataBaseManager manager(path, "TestAsanas");
        fill(manager);
        auto asana = manager.objects("Asana", "identifier", Value("id-Adho"))->at(0);
        asana->setValue("sanskritName", "Adho Mukha");
        EXPECT_TRUE(manager.saveObject(asana));
        manager.removeObject(manager.objects("Asana", "identifier", Value("id-Halasana"))->at(0));
    }
    HXDataBaseManager manager(path, "TestAsanas");
    EXPECT_EQ(names(manager.objectsWithName("Asana")), (std::vector<std::string> { "Savasana", "Bakasana", "Tadasana", "Adho Mukha" }));
    EXPECT_FALSE(manager.saveObject(nullptr));
}

TEST_F(DataBaseManager, ReadOnlyStoreKeepsUnsavedChanges)
{
    auto path = file("Asanas.sqlite");
    {
        HXDataBaseManager writer(path, "TestAsanas");
        fill(writer);
    }
    HXDataBaseManager manager(path, "TestAsanas");
    manager.setIsReadOnly(true);
    auto asana = manager.objects("Asana", "identifier", Value("id-Adho"))->at(0);
    asana->setValue("sanskritName", "Changed");
    EXPECT_FALSE(manager.saveAll());
    EXPECT_FALSE(manager.saveObject(asana));
    EXPECT_EQ(asana->string("sanskritName"), "Changed");

    // A removal that cannot be saved leaves the object deleted in the context and reports nothing.
    auto other = manager.objects("Asana", "identifier", Value("id-Bakasana"))->at(0);
    manager.removeObject(other);
    EXPECT_TRUE(other->isDeleted());
    EXPECT_EQ(manager.objectsWithName("Asana")->size(), 4u);

    manager.setIsReadOnly(false);
    EXPECT_FALSE(manager.saveAll()) << "the flag is read only when the store is opened";
    HXDataBaseManager fresh(path, "TestAsanas");
    EXPECT_EQ(fresh.objectsWithName("Asana")->size(), 5u);
}

TEST_F(DataBaseManager, RefusedSaveIsLoggedAndItsChangesDropped)
{
    auto path = file("Asanas.sqlite");
    {
        HXDataBaseManager writer(path, "TestAsanas");
        fill(writer);
    }
    std::vector<std::string> lines;
    Foundation::Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    HXDataBaseManager manager(path, "TestAsanas");
    manager.setIsReadOnly(true);
    auto asana = manager.objects("Asana", "identifier", Value("id-Adho"))->at(0);
    asana->setValue("sanskritName", "Changed");
    manager.insertObjectWithName("Asana")->setValue("identifier", "id-New");
    EXPECT_FALSE(manager.saveChanges("the asana"));
    EXPECT_EQ(asana->string("sanskritName"), "Adho");
    EXPECT_EQ(manager.objectsWithName("Asana")->size(), 5u);

    auto other = manager.objects("Asana", "identifier", Value("id-Bakasana"))->at(0);
    EXPECT_FALSE(manager.removeObjectAndSave(other, "the removal"));
    EXPECT_FALSE(other->isDeleted());
    EXPECT_EQ(manager.objectsWithName("Asana")->size(), 5u);
    Foundation::Log::setSink({});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("error: cannot save the asana"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("error: cannot save the removal"), std::string::npos) << lines[1];

    // A store that takes the change: saved, nothing logged.
    HXDataBaseManager writable(path, "TestAsanas");
    auto removed = writable.objects("Asana", "identifier", Value("id-Bakasana"))->at(0);
    EXPECT_TRUE(writable.removeObjectAndSave(removed, "the removal"));
    EXPECT_EQ(HXDataBaseManager(path, "TestAsanas").objectsWithName("Asana")->size(), 4u);
}

TEST_F(DataBaseManager, MissingModelOrFolderFailsQuietly)
{
    HXDataBaseManager noModel(file("X.sqlite"), "NoSuchModel");
    EXPECT_FALSE(noModel.objectsWithName("Asana").has_value());
    EXPECT_FALSE(noModel.insertObjectWithName("Asana"));
    EXPECT_FALSE(noModel.saveAll());
    EXPECT_FALSE(noModel.isEntitiesHashesValid());

    HXDataBaseManager noFolder(file("missing/Asanas.sqlite"), "TestAsanas");
    EXPECT_FALSE(noFolder.objectsWithName("Asana").has_value());
    EXPECT_TRUE(noFolder.persistentStoreCoordinator()) << "the coordinator is kept even without a store";
    auto asana = noFolder.insertObjectWithName("Asana");
    ASSERT_TRUE(asana);
    EXPECT_FALSE(noFolder.saveAll());

    HXDataBaseManager named("TestAsanas");
    EXPECT_EQ(named.path(), "Library/TestAsanas.sqlite");
    EXPECT_EQ(named.name(), "TestAsanas");
}

// A damaged store file is kept aside and the manager works on a new store, saying so once to whoever
// tells the user; a store of the caches folder is only made anew, and a read-only store (a catalogue)
// is never moved.
TEST_F(DataBaseManager, ADamagedStoreIsKeptAsideAndToldOnceUnlessItIsACache)
{
    Foundation::Paths::setHome(m_folder.string());
    struct HomeBack {
        ~HomeBack() { Foundation::Paths::setHome({}); }
    } back;
    std::vector<HXDataBaseManager::StoreSetAside> told;
    auto observer = Foundation::NotificationCenter::defaultCenter().addObserver(HXDataBaseManagerStoreSetAsideNotification,
        [&told](Foundation::Notification const& notification) {
            if (auto const* store = notification.objectAs<HXDataBaseManager::StoreSetAside>())
                told.push_back(*store);
        });
    auto damage = [](std::string const& path) { std::ofstream(path, std::ios::binary) << std::string(5000, '\x5a'); };
    auto asideIn = [](std::filesystem::path const& folder) {
        std::vector<std::string> found;
        for (auto const& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().filename().string().find("-damaged-") != std::string::npos)
                found.push_back(entry.path().string());
        }
        return found;
    };

    auto user = file("Programs.sqlite");
    damage(user);
    {
        HXDataBaseManager manager(user, "TestAsanas");
        fill(manager);
        EXPECT_EQ(names(manager.objectsWithName("Asana")).size(), 5u);
    }
    auto kept = asideIn(m_folder);
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].path, user);
    EXPECT_EQ(told[0].aside, kept[0]);
    // The next manager of the store finds the new one: nothing more to tell.
    EXPECT_EQ(HXDataBaseManager(user, "TestAsanas").objectsWithName("Asana")->size(), 5u);
    EXPECT_EQ(told.size(), 1u);

    // A cache is made anew without a word and without a copy, at each damage.
    auto cache = Foundation::Paths::join(Foundation::Paths::caches(), "Cache.sqlite");
    for (int round = 0; round < 2; ++round) {
        damage(cache);
        HXDataBaseManager cached(cache, "TestAsanas");
        EXPECT_TRUE(cached.objectsWithName("Asana").has_value());
        fill(cached);
    }
    EXPECT_TRUE(asideIn(Foundation::Paths::caches()).empty());
    EXPECT_EQ(told.size(), 1u);

    // A folder at a store's name is no file, and told so.
    auto folder = file("AsanasBase.sqlite");
    std::filesystem::create_directory(folder);
    EXPECT_TRUE(HXDataBaseManager(folder, "TestAsanas").objectsWithName("Asana").has_value());
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].path, folder);
    EXPECT_TRUE(told[1].notAFile);
    EXPECT_FALSE(told[0].notAFile);
    EXPECT_TRUE(std::filesystem::is_directory(told[1].aside));
    told.pop_back();

    auto catalogue = file("Catalogue.sqlite");
    damage(catalogue);
    HXDataBaseManager readOnly(catalogue, "TestAsanas");
    readOnly.setIsReadOnly(true);
    EXPECT_FALSE(readOnly.objectsWithName("Asana").has_value());
    EXPECT_EQ(asideIn(m_folder).size(), 2u) << "the two kept before, not the catalogue";
    EXPECT_TRUE(std::filesystem::is_regular_file(catalogue));
    EXPECT_EQ(told.size(), 1u);
}

// A store this user may not read is told as such, by each manager that meets it, and never moved.
TEST_F(DataBaseManager, AStoreThatMayNotBeReadIsToldAndLeftWhereItIs)
{
    auto path = file("Options.sqlite");
    {
        HXDataBaseManager manager(path, "TestAsanas");
        fill(manager);
    }
    TestSupport::WithoutReadOverride asRights;
    if (!asRights.refuses())
        GTEST_SKIP() << "this process reads every file whatever its rights (root that cannot give up the capability)";
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    std::vector<std::string> told;
    int setAside = 0;
    auto notReadable = Foundation::NotificationCenter::defaultCenter().addObserver(HXDataBaseManagerStoreNotReadableNotification,
        [&told](Foundation::Notification const& notification) {
            if (auto const* store = notification.objectAs<HXDataBaseManager::StoreNotReadable>())
                told.push_back(store->path);
        });
    auto aside = Foundation::NotificationCenter::defaultCenter().addObserver(HXDataBaseManagerStoreSetAsideNotification,
        [&setAside](Foundation::Notification const&) { ++setAside; });
    for (int start = 0; start < 2; ++start) {
        HXDataBaseManager manager(path, "TestAsanas");
        EXPECT_FALSE(manager.objectsWithName("Asana").has_value());
        manager.insertObjectWithName("AsanaLevel");
        EXPECT_FALSE(manager.saveChanges("a level"));
        EXPECT_EQ(manager.lastSaveFailure(), EACCES);
        EXPECT_EQ(told.size(), size_t(start + 1)) << "once for each opening";
    }
    EXPECT_EQ(told, (std::vector<std::string> { path, path }));
    EXPECT_EQ(setAside, 0);
    ::chmod(path.c_str(), 0600);
    EXPECT_EQ(HXDataBaseManager(path, "TestAsanas").objectsWithName("Asana")->size(), 5u) << "left as it was";
}
