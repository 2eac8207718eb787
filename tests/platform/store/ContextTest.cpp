/*
 * Runs the store's model, contexts and coordinator against real SQLite files. Most tests open a
 * context on a path, insert and change objects through it, save, and then open the same path
 * again, so that what they compare has come from the file and not from objects still in memory.
 * Failure is brought about from outside: a raw SQLite connection that holds the write lock,
 * changed file permissions, or a small disk that is filled or made read-only. The small-disk tests
 * collect their findings as text and skip themselves where such a disk cannot be mounted. Closing
 * a store before its file is copied, changed or reopened matters in several places, which is why
 * many stores live in their own block.
 */
#include "StoreFixture.h"

#include <store/ModelRegistry.h>
#include <store/Predicate.h>

#include <support/SmallDisk.h>

#include <cerrno>
#include <sqlite3.h>
#include <unistd.h>

using Foundation::Date;
using Foundation::Value;
using namespace StoreTest;

namespace {

// The object is only inserted, so nothing reaches the file until the caller saves the context.
// Left out, the name is a null Value, which reads back as nil. The object is returned so that a
// caller can chain one more setter.
std::shared_ptr<Store::ManagedObject> insertAsana(Store::ManagedObjectContext& context, char const* identifier, Value name = Value())
{
    auto asana = context.insertObject("Asana");
    asana->setValue("identifier", identifier);
    asana->setValue("name", std::move(name));
    return asana;
}

// A limit of 0 means no limit, and without sort descriptors the objects come in insertion order,
// which many tests rely on when they index the result. A failed fetch is recorded as a test
// failure and becomes an empty list, so the caller goes on. Tests that expect a fetch to fail call
// execute themselves.
Store::ObjectList fetchAll(Store::ManagedObjectContext& context, char const* entity, std::vector<Store::SortDescriptor> sort = {},
    int32_t limit = 0, std::shared_ptr<Store::Predicate const> predicate = nullptr)
{
    // The request takes entity, predicate, sort and limit in that order, which is not the order of
    // this helper's parameters.
    auto result = context.execute({ entity, std::move(predicate), std::move(sort), limit });
    EXPECT_TRUE(result.has_value());
    return result.value_or(Store::ObjectList {});
}

}

TEST(StoreContext, AttributesOfEveryKindRoundTripWithNil)
{
    TemporaryFolder folder;
    auto model = makeModel();
    {
        // The store lives in its own block so that it is closed before the same file is opened
        // again below. The values checked there must then have been read from the file.
        auto store = openStore(folder.file("Asanas.sqlite"), model);
        ASSERT_TRUE(store.added);
        auto full = insertAsana(*store.context, "full", "Tree");
        full->setValue("duration", 45);
        full->setValue("weight", 2.5);
        full->setValue("isOwn", true);
        // The half second checks that fractions of a second are stored. Both 1700000000.5 and the
        // weight 2.5 have an exact binary form, so the checks below can compare for equality
        // without a tolerance.
        full->setValue("created", Date { 1700000000.5 });
        insertAsana(*store.context, "empty");
        // An unknown name and a value of the wrong kind are both refused with false. A refused
        // value leaves the attribute as it was: duration is still 45 after the reopening.
        EXPECT_FALSE(full->setValue("nosuch", 1));
        EXPECT_FALSE(full->setValue("duration", Foundation::Array {}));
        ASSERT_TRUE(store.context->save());
        // A saved object has a positive ID; one without a row yet has the ID 0.
        EXPECT_GT(full->objectID(), 0);
    }
    auto store = openStore(folder.file("Asanas.sqlite"), model);
    auto all = fetchAll(*store.context, "Asana");
    // An assertion and not an expectation, because the lines below index both elements and a
    // shorter list would be read past its end.
    ASSERT_EQ(all.size(), 2u);
    auto const& full = all[0];
    EXPECT_EQ(full->string("name"), "Tree");
    EXPECT_EQ(full->integer("duration"), 45);
    EXPECT_EQ(full->real("weight"), 2.5);
    EXPECT_EQ(full->boolean("isOwn"), true);
    EXPECT_EQ(full->date("created"), (Date { 1700000000.5 }));
    // SQLite has no boolean storage class of its own, so a stored true comes back from a column as
    // a number. The kind has to be put right from the model, or isOwn would read as the integer 1.
    EXPECT_TRUE(full->value("isOwn").isBool());
    EXPECT_TRUE(full->value("duration").isInteger());

    auto const& empty = all[1];
    // Attributes that were left unset and a name the model does not know read alike, as null. Only
    // writing tells them apart, since setValue refuses the unknown name.
    for (auto const* key : { "name", "duration", "weight", "isOwn", "created", "nosuch" })
        EXPECT_TRUE(empty->value(key).isNull()) << key;
    // The typed getters return an optional, so a missing value is not mistaken for false or 0.
    EXPECT_FALSE(empty->boolean("isOwn").has_value());
    EXPECT_FALSE(empty->integer("duration").has_value());
    // Fetched objects are made by the class registered for their entity.
    EXPECT_TRUE(std::dynamic_pointer_cast<TestAsana>(full));
    EXPECT_EQ(std::dynamic_pointer_cast<TestAsana>(full)->identifier(), "full");
}

TEST(StoreContext, RelationshipsKeepInversesAndPersist)
{
    TemporaryFolder folder;
    auto model = makeModel();
    {
        auto store = openStore(folder.file("Programs.sqlite"), model);
        auto& context = *store.context;
        auto first = context.insertObject("Program");
        first->setValue("name", "First");
        auto second = context.insertObject("Program");
        second->setValue("name", "Second");
        auto playlist = context.insertObject("Playlist");
        // Only the to-one side is set here. The program's list of poses has to fill itself through
        // the inverse, and the poses get the positions 0, 1 and 2.
        for (int i = 0; i < 3; ++i) {
            auto pose = context.insertObject("Pose");
            pose->setValue("position", i);
            pose->setObject("program", first);
        }
        EXPECT_EQ(first->objects("poses").size(), 3u);
        // Moving a pose to another program takes it out of the first.
        auto moved = first->objects("poses")[1];
        // This changes the to-many side, and three things must follow: the pose points to the
        // second program, the second list gains it and the first loses it. The pose with position
        // 1 moves, so the first program keeps 0 and 2, which is what the reopened store is checked
        // for.
        second->addObject("poses", moved);
        EXPECT_EQ(moved->object("program"), second);
        EXPECT_EQ(first->objects("poses").size(), 2u);

        first->setObject("playlist", playlist);
        second->setObject("playlist", playlist);
        // The lists hold shared pointers, so this compares object identity as well as order: the
        // programs appear in the order in which they were attached.
        EXPECT_EQ(playlist->objects("programs"), (Store::ObjectList { first, second }));

        auto level = context.insertObject("AsanaLevel");
        auto asana = insertAsana(context, "a");
        level->addObject("asanas", asana);
        EXPECT_EQ(asana->objects("levels"), (Store::ObjectList { level }));
        EXPECT_FALSE(asana->setObject("levels", level)) << "a to-many is not set as a to-one";
        EXPECT_FALSE(asana->addObject("levels", first)) << "the destination entity is checked";
        ASSERT_TRUE(context.save());
    }
    auto store = openStore(folder.file("Programs.sqlite"), model);
    auto programs = fetchAll(*store.context, "Program");
    ASSERT_EQ(programs.size(), 2u);
    // A pose without a position becomes -1, a number the test does not store, so a lost value
    // shows up as a mismatch in the compared list.
    auto positions = [](Store::ObjectList const& poses) {
        std::vector<int64_t> result;
        for (auto const& pose : poses)
            result.push_back(pose->integer("position").value_or(-1));
        return result;
    };
    EXPECT_EQ(positions(programs[0]->objects("poses")), (std::vector<int64_t> { 0, 2 }));
    EXPECT_EQ(positions(programs[1]->objects("poses")), (std::vector<int64_t> { 1 }));
    auto playlist = programs[0]->object("playlist");
    ASSERT_TRUE(playlist);
    EXPECT_EQ(programs[1]->object("playlist"), playlist) << "one object per row in a context";
    EXPECT_EQ(playlist->objects("programs").size(), 2u);
    auto levels = fetchAll(*store.context, "AsanaLevel");
    ASSERT_EQ(levels.size(), 1u);
    ASSERT_EQ(levels[0]->objects("asanas").size(), 1u);
    // Going from the level to its asana and back must end at the very same level object, since
    // both fetches and relationships share the context's one object per row.
    EXPECT_EQ(levels[0]->objects("asanas")[0]->objects("levels"), levels);

    // Removing one side of a many-to-many removes the other, and is saved.
    auto asana = levels[0]->objects("asanas")[0];
    asana->removeObject("levels", levels[0]);
    EXPECT_TRUE(levels[0]->objects("asanas").empty());
    ASSERT_TRUE(store.context->save());
    // The first store is still open here. The second connection sees what was committed to the
    // file, so an empty list proves that the removal was saved and not merely made in memory.
    auto reopened = openStore(folder.file("Programs.sqlite"), model);
    EXPECT_TRUE(fetchAll(*reopened.context, "AsanaLevel")[0]->objects("asanas").empty());
}

TEST(StoreContext, DeleteRulesCascadeNullifyAndDeny)
{
    TemporaryFolder folder;
    auto model = makeModel();
    auto store = openStore(folder.file("Programs.sqlite"), model);
    auto& context = *store.context;
    auto program = context.insertObject("Program");
    auto other = context.insertObject("Program");
    auto playlist = context.insertObject("Playlist");
    program->setObject("playlist", playlist);
    other->setObject("playlist", playlist);
    for (int i = 0; i < 2; ++i)
        context.insertObject("Pose")->setObject("program", program);
    ASSERT_TRUE(context.save());

    // The two rules are checked at different times. The playlist's list loses the program at once,
    // before any save, while the poses are looked for after the save.
    context.deleteObject(*program);
    EXPECT_TRUE(program->isDeleted());
    EXPECT_EQ(playlist->objects("programs"), (Store::ObjectList { other })) << "nullify";
    ASSERT_TRUE(context.save());
    EXPECT_TRUE(fetchAll(context, "Pose").empty()) << "cascade";

    // A playlist that programs still use cannot be deleted.
    context.deleteObject(*playlist);
    // Deleting the playlist is accepted in memory and refused when saving, because the other
    // program still points to it. The refused deletion stays pending, so the context still has
    // changes.
    EXPECT_FALSE(context.save());
    EXPECT_TRUE(context.hasChanges());
    // With the last program that uses the playlist deleted too, nothing stands in the way any
    // more. One save then carries out both deletions, including the one refused before, without
    // the playlist being deleted a second time.
    context.deleteObject(*other);
    EXPECT_TRUE(context.save());

    auto reopened = openStore(folder.file("Programs.sqlite"), model);
    EXPECT_TRUE(fetchAll(*reopened.context, "Program").empty());
    EXPECT_TRUE(fetchAll(*reopened.context, "Pose").empty());
    EXPECT_TRUE(fetchAll(*reopened.context, "Playlist").empty());
}

TEST(StoreContext, FailedSaveReportsFalseAndKeepsTheChanges)
{
    TemporaryFolder folder;
    auto model = makeModel();
    auto path = folder.file("Options.sqlite");
    {
        auto store = openStore(path, model);
        insertAsana(*store.context, "kept", "Kept");
        ASSERT_TRUE(store.context->save());
    }
    // The third argument opens the store for reading only. The file must exist already, hence the
    // block above that makes it and closes it again.
    auto store = openStore(path, model, true);
    ASSERT_TRUE(store.added);
    auto asana = fetchAll(*store.context, "Asana").at(0);
    asana->setValue("name", "Changed");
    auto added = insertAsana(*store.context, "new");
    EXPECT_FALSE(store.context->save());
    EXPECT_EQ(store.context->saveFailureReason(), EROFS) << "a store opened for reading";
    EXPECT_TRUE(store.context->hasChanges());
    EXPECT_EQ(asana->string("name"), "Changed");
    // A failed save must not hand out row IDs: the new object keeps the ID 0 and still counts as
    // inserted, so that a later save would write it as a new row.
    EXPECT_EQ(added->objectID(), 0);
    EXPECT_TRUE(added->isInserted());
    // The context still answers with its unsaved changes.
    EXPECT_EQ(identifiers(fetchAll(*store.context, "Asana")), (std::vector<std::string> { "kept", "new" }));

    // A separate context has none of the unsaved changes, so it shows what the file holds: the old
    // name, and no second row.
    auto fresh = openStore(path, model);
    EXPECT_EQ(identifiers(fetchAll(*fresh.context, "Asana"), "name"), (std::vector<std::string> { "Kept" }));
}

TEST(StoreContext, RollbackDropsEveryUnsavedChange)
{
    TemporaryFolder folder;
    auto model = makeModel();
    auto store = openStore(folder.file("Programs.sqlite"), model);
    auto& context = *store.context;
    auto program = context.insertObject("Program");
    program->setValue("name", "Morning");
    for (int i = 0; i < 3; ++i) {
        auto pose = context.insertObject("Pose");
        pose->setValue("position", i);
        pose->setObject("program", program);
    }
    auto other = context.insertObject("Program");
    other->setValue("name", "Evening");
    ASSERT_TRUE(context.save());
    // These handles are taken before the changes. The checks after the rollback go through them,
    // so rollback has to bring the same objects back to their saved state and not replace them
    // with new ones.
    auto poses = program->objects("poses");

    // The editor's kind of change: renamed, one step dropped, one changed, one added; and a program
    // removed and a new one made.
    program->setValue("name", "Renamed");
    context.deleteObject(*poses[2]);
    poses[1]->setValue("asanaIdentifier", "changed");
    auto added = context.insertObject("Pose");
    added->setValue("position", 7);
    added->setObject("program", program);
    context.deleteObject(*other);
    auto made = context.insertObject("Program");
    made->setValue("name", "Never stored");
    ASSERT_TRUE(context.hasChanges());

    // The program had three saved poses; one was deleted and one added, so it has three both
    // before and after. The count alone would not show a rollback that did nothing, which is why
    // the deleted flag and the inverse of the third pose are checked as well.
    context.rollback();
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(program->string("name"), "Morning");
    EXPECT_EQ(program->objects("poses").size(), 3u);
    EXPECT_FALSE(poses[1]->string("asanaIdentifier"));
    EXPECT_FALSE(poses[2]->isDeleted());
    EXPECT_EQ(poses[2]->object("program"), program);
    EXPECT_FALSE(other->isDeleted());
    EXPECT_EQ(other->string("name"), "Evening");
    // What was inserted is gone: it reads as nil and takes no change.
    EXPECT_FALSE(made->string("name"));
    // The handle to a rolled-back insertion stays usable but is cut off: getters give nil and
    // setters return false, so code that still holds it cannot bring the object back.
    EXPECT_FALSE(made->setValue("name", "again"));
    EXPECT_FALSE(added->object("program"));
    EXPECT_EQ(identifiers(fetchAll(context, "Program"), "name"), (std::vector<std::string> { "Morning", "Evening" }));
    EXPECT_EQ(fetchAll(context, "Pose").size(), 3u);

    // The context goes on as before.
    program->setValue("name", "Saved later");
    // If rollback left anything behind, such as the added pose or a pending deletion, this save
    // would write it. The fresh store must therefore show three poses and both programs, with the
    // new name as the one difference.
    ASSERT_TRUE(context.save());
    auto fresh = openStore(folder.file("Programs.sqlite"), model);
    EXPECT_EQ(identifiers(fetchAll(*fresh.context, "Program"), "name"), (std::vector<std::string> { "Saved later", "Evening" }));
    EXPECT_EQ(fetchAll(*fresh.context, "Pose").size(), 3u);
}

TEST(StoreContext, FailedTransactionRollsBackEveryRow)
{
    TemporaryFolder folder;
    auto model = makeModel();
    auto path = folder.file("Programs.sqlite");
    auto store = openStore(path, model);
    // Another connection holds the write lock, so the save's transaction cannot start.
    auto blocker = openStore(path, model);
    // This insertion is not saved, so it takes no lock and writes no row. The final fetch
    // accordingly finds nothing but the asana of the other context.
    insertAsana(*blocker.context, "blocking");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 0);
    // IMMEDIATE takes SQLite's write lock at once. A plain BEGIN would wait for its first write
    // before locking, and the save below would go through.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Replaces the wait of the store's own connection with one millisecond, so that the save gives
    // up almost immediately on the held lock. It has to be set on the handle after the store is
    // open.
    sqlite3_busy_timeout(store.coordinator->store()->handle(), 1);

    auto asana = insertAsana(*store.context, "waiting");
    EXPECT_FALSE(store.context->save());
    EXPECT_EQ(asana->objectID(), 0);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The same context saves the same pending object once the lock is gone; nothing is inserted
    // again. This checks that a transaction which could not start costs the context neither its
    // changes nor its ability to save.
    EXPECT_TRUE(store.context->save());
    EXPECT_EQ(identifiers(fetchAll(*store.context, "Asana")), (std::vector<std::string> { "waiting" }));
}

TEST(StoreContext, FetchesSortLimitAndKeepInsertionOrder)
{
    TemporaryFolder folder;
    auto store = openStore(folder.file("Asanas.sqlite"), makeModel());
    auto& context = *store.context;
    // The rows mix upper and lower case, a missing name and a name whose first byte, 0xC3, is
    // higher than any ASCII letter, so that the comparisons below each give a different order.
    std::pair<char const*, char const*> const rows[] = {
        { "a", "bakasana" }, { "b", "Adho" }, { "c", nullptr }, { "d", "\xC3\x81sana" }, { "e", "Balasana" }
    };
    for (auto const& [id, sanskrit] : rows)
        insertAsana(context, id)->setValue("sanskritName", sanskrit ? Value(sanskrit) : Value());
    ASSERT_TRUE(context.save());

    EXPECT_EQ(identifiers(fetchAll(context, "Asana")), (std::vector<std::string> { "a", "b", "c", "d", "e" }));
    // Without a comparison given, nil comes first and the rest go by byte value: A (0x41), B
    // (0x42), b (0x62), then 0xC3. That gives c, b, e, a, d, and the descending order is its exact
    // reverse with nil last.
    EXPECT_EQ(identifiers(fetchAll(context, "Asana", { { "sanskritName" } })), (std::vector<std::string> { "c", "b", "e", "a", "d" }));
    EXPECT_EQ(identifiers(fetchAll(context, "Asana", { { "sanskritName", false } })),
        (std::vector<std::string> { "d", "a", "e", "b", "c" }));
    // Ignoring case, bakasana comes before Balasana because k is less than l, so a and e change
    // places. The name that is not ASCII still comes last.
    EXPECT_EQ(identifiers(fetchAll(context, "Asana", { { "sanskritName", true, Store::SortDescriptor::Comparison::CaseInsensitive } })),
        (std::vector<std::string> { "c", "b", "a", "e", "d" }));
    // The localized comparison places the non-ASCII initial among the words in a, so d moves from
    // the end to just behind Adho and ahead of both words in b.
    EXPECT_EQ(identifiers(fetchAll(context, "Asana",
                  { { "sanskritName", true, Store::SortDescriptor::Comparison::LocalizedCaseInsensitive } })),
        (std::vector<std::string> { "c", "b", "d", "a", "e" }));
    EXPECT_EQ(identifiers(fetchAll(context, "Asana", {}, 3)), (std::vector<std::string> { "a", "b", "c" }));
    // The limit applies to the sorted list. The first two by name are c and b, whereas cutting
    // before sorting would have left a and b.
    EXPECT_EQ(identifiers(fetchAll(context, "Asana", { { "sanskritName" } }, 2)), (std::vector<std::string> { "c", "b" }));
    // No match is an empty list and not a failure; the helper also checks that the fetch itself
    // succeeded.
    EXPECT_TRUE(fetchAll(context, "Asana", {}, 0, Store::Predicate::parse("identifier = 'zz'")).empty());
}

TEST(StoreContext, FetchesSeeUnsavedChanges)
{
    TemporaryFolder folder;
    auto store = openStore(folder.file("Asanas.sqlite"), makeModel());
    auto& context = *store.context;
    for (auto const* id : { "a", "b", "c" })
        insertAsana(context, id)->setValue("duration", 10);
    ASSERT_TRUE(context.save());
    auto all = fetchAll(context, "Asana");
    all[0]->setValue("duration", 99);  // no longer matches
    context.deleteObject(*all[1]);     // gone
    insertAsana(context, "new")->setValue("duration", 10);
    insertAsana(context, "first")->setValue("duration", 1);

    // All three saved rows still hold 10 in the file. With the pending changes a has 99 and drops
    // out, b is deleted, c stays at 10, and the two new objects with 10 and 1 join behind the
    // saved one.
    auto predicate = Store::Predicate::parse("duration < 50");
    EXPECT_EQ(identifiers(fetchAll(context, "Asana", {}, 0, predicate)), (std::vector<std::string> { "c", "new", "first" }));
    // Both the sort and the limit must work on the merged result. The unsaved object with duration
    // 1 comes first; c and new tie at 10, and c wins the second place as the earlier insertion.
    EXPECT_EQ(identifiers(fetchAll(context, "Asana", { { "duration" } }, 2, predicate)), (std::vector<std::string> { "first", "c" }));
    ASSERT_TRUE(context.save());
    // The same predicate gives the same list in the same order once the changes are rows, so a
    // caller cannot tell from the result whether a save lies in between.
    EXPECT_EQ(identifiers(fetchAll(context, "Asana", {}, 0, predicate)), (std::vector<std::string> { "c", "new", "first" }));
}

TEST(StoreContext, ObjectsStayValidWhileTheContextLives)
{
    TemporaryFolder folder;
    // Both pointers are declared outside the block so that they outlive the store and its context.
    std::shared_ptr<Store::ManagedObject> kept;
    std::shared_ptr<Store::ManagedObject> level;
    {
        // Nothing outside holds the model: the objects must not outlive what they point into.
        auto store = openStore(folder.file("Asanas.sqlite"), makeModel());
        insertAsana(*store.context, "a", "Tree");
        ASSERT_TRUE(store.context->save());
        {
            auto fetched = fetchAll(*store.context, "Asana");
            kept = fetched.at(0);
        }
        // The caller's list is gone; the object lives on in the context.
        EXPECT_EQ(kept->string("name"), "Tree");
        level = store.context->insertObject("AsanaLevel");
        // The link between the two objects is left unsaved when the context goes away, so an
        // object with pending changes and a live relationship is covered too.
        kept->addObject("levels", level);
    }
    // With the context gone the objects answer nil and refuse changes instead of crashing.
    EXPECT_TRUE(kept->value("name").isNull());
    EXPECT_TRUE(kept->objects("levels").empty());
    EXPECT_FALSE(kept->setValue("name", "x"));
    EXPECT_EQ(kept->managedObjectContext(), nullptr);
    // The entity must still be readable although the context is gone and the test holds no model,
    // so its memory cannot be released together with the context.
    EXPECT_EQ(kept->entity().name(), "Asana");
    // Evaluating a predicate reads the object's values, and on a detached object they are nil. The
    // stored name was Tree, so the match shows that no old value is returned.
    EXPECT_TRUE(Store::Predicate::parse("name == nil")->evaluate(*kept));
}

TEST(StoreContext, MigrationAddsEntitiesAndAttributesAndKeepsData)
{
    TemporaryFolder folder;
    auto path = folder.file("Asanas.sqlite");
    auto before = makeModel();
    {
        auto store = openStore(path, before);
        auto level = store.context->insertObject("AsanaLevel");
        level->setValue("identifier", 1);
        insertAsana(*store.context, "a", "Tree")->addObject("levels", level);
        ASSERT_TRUE(store.context->save());
    }
    // The metadata is read from the path alone, without a model or a context. The hashes form a
    // dictionary with one entry for each entity of the model that made the store.
    auto hashesBefore = Store::PersistentStoreCoordinator::metadataForStore(path).value()["NSStoreModelVersionHashes"];
    EXPECT_EQ(hashesBefore.size(), before->entities().size());

    // The extended model gives Asana a muscle attribute and adds a Quote entity. Opening the old
    // file with it has to bring the file up to date, with no step called for by the test.
    auto after = makeModel(true);
    {
        auto store = openStore(path, after);
        ASSERT_TRUE(store.added);
        auto asanas = fetchAll(*store.context, "Asana");
        ASSERT_EQ(asanas.size(), 1u);
        EXPECT_EQ(asanas[0]->string("name"), "Tree");
        EXPECT_TRUE(asanas[0]->value("muscle").isNull());
        // Relationship data must survive the migration as well as attribute values: the link to
        // the level was stored before it and is read after it.
        EXPECT_EQ(asanas[0]->objects("levels").size(), 1u);
        asanas[0]->setValue("muscle", "back");
        store.context->insertObject("Quote")->setValue("text", "Breathe.");
        ASSERT_TRUE(store.context->save());
    }
    auto hashesAfter = Store::PersistentStoreCoordinator::metadataForStore(path).value()["NSStoreModelVersionHashes"];
    EXPECT_EQ(hashesAfter.size(), after->entities().size());
    // A hash depends on the entity's own definition. Asana gained an attribute, so its hash
    // changes, while the untouched Pose keeps the hash it had.
    EXPECT_NE(hashesAfter["Asana"], hashesBefore["Asana"]);
    EXPECT_EQ(hashesAfter["Pose"], hashesBefore["Pose"]);

    auto store = openStore(path, after);
    EXPECT_EQ(fetchAll(*store.context, "Asana")[0]->string("muscle"), "back");
    EXPECT_EQ(fetchAll(*store.context, "Quote").size(), 1u);
    EXPECT_TRUE(setAsideNames(folder.path()).empty()) << "a store that migrates is no damaged one";
}

TEST(StoreContext, StoresThatCannotBeOpened)
{
    TemporaryFolder folder;
    auto model = makeModel();
    // Opening a store may create its file but not the folders that lead to it.
    EXPECT_FALSE(openStore(folder.file("missing/folder/Store.sqlite"), model).added);
    EXPECT_FALSE(openStore(folder.file("absent.sqlite"), model, true).added) << "read-only creates nothing";
    EXPECT_FALSE(std::filesystem::exists(folder.file("absent.sqlite")));

    auto garbage = folder.file("garbage.sqlite");
    FILE* file = fopen(garbage.c_str(), "wb");
    ASSERT_TRUE(file);
    // A SQLite file begins with a fixed header. This text does not, so it is rejected as no
    // database, which is a different case from the file that does not exist above.
    fputs("this is not a database, not even close; it is just some text that is long enough", file);
    fclose(file);
    auto store = openStore(garbage, model, false, false);
    EXPECT_FALSE(store.added);
    EXPECT_FALSE(Store::PersistentStoreCoordinator::metadataForStore(garbage).has_value());
    // A context over a coordinator without a store fails every fetch and save, and crashes on none.
    EXPECT_FALSE(store.context->execute({ "Asana", nullptr, {}, 0 }).has_value());
    // Inserting needs the context and its model but no file, so it works even here. The lack of a
    // store shows when the context is saved.
    auto object = store.context->insertObject("Asana");
    ASSERT_TRUE(object);
    EXPECT_FALSE(store.context->save());
}

// A refused save says why, as the system would: the disk full (while the store is open), or a folder
// that cannot be written to (where the store opens for reading only).
TEST(StoreContext, ARefusedSaveSaysWhy)
{
    TemporaryFolder folder;
    auto model = makeModel();
    auto disk = folder.file("disk");
    ASSERT_TRUE(std::filesystem::create_directory(disk));
    // The callback runs with the folder turned into a small disk. Its checks go through
    // found.expect, which gathers failures as text; run returns that text, empty if all checks
    // held, or nothing at all if no disk could be mounted.
    auto findings = TestSupport::SmallDisk::run(disk, [&](TestSupport::SmallDisk::Findings& found) {
        auto path = disk + "/Store.sqlite";
        {
            auto store = openStore(path, model);
            insertAsana(*store.context, "kept", "Kept");
            // The reason is 0 after a save that worked. This save also creates the store while
            // there is still room, so the later refusal concerns writing to an open store and not
            // opening one.
            found.expect(store.context->save() && store.context->saveFailureReason() == 0, "the first save");
            found.expect(TestSupport::SmallDisk::fill(disk), "the disk is filled");
            // A name of 20000 characters needs about five pages of 4096 bytes, so the save cannot
            // be satisfied from a little space left over in the files.
            insertAsana(*store.context, "more", Value(std::string(20000, 'm')));
            found.expect(!store.context->save(), "a full disk refuses the save");
            found.expect(store.context->saveFailureReason() == ENOSPC, "ENOSPC, not " + std::to_string(store.context->saveFailureReason()));
            // Room again before the store closes, so that it closes cleanly, without its log.
            TestSupport::SmallDisk::empty(disk);
        }
        found.expect(TestSupport::SmallDisk::setReadOnly(disk, true), "the disk is made read-only");
        // No read-only flag is passed. That the store ends up read-only is its own doing when the
        // folder refuses writing, and the save then reports EROFS and not the ENOSPC of the full
        // disk.
        auto store = openStore(path, model);
        found.expect(store.added && store.coordinator->store()->isReadOnly(), "a folder that cannot be written gives a store to read");
        insertAsana(*store.context, "new", "New");
        found.expect(!store.context->save() && store.context->saveFailureReason() == EROFS,
            "the save names why the store is read-only, not " + std::to_string(store.context->saveFailureReason()));
        TestSupport::SmallDisk::setReadOnly(disk, false);
        // A full disk or a folder that cannot be written damages no store: nothing is set aside.
        found.expect(setAsideNames(disk).empty(), "nothing set aside");
    });
    if (!findings)
        GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(*findings, "");
}

// A store in write-ahead mode cannot be opened for writing where the index of its log cannot be made
// beside it: the disk full, the folder not writable. It is then read as it stands, its log's last
// changes too, and each save is refused with the reason; one that is not up to the model (it would
// need a migration) cannot be read so and is not opened.
TEST(StoreContext, AStoreThatCannotBeWrittenIsStillRead)
{
    TemporaryFolder folder;
    auto model = makeModel();
    auto disk = folder.file("disk");
    ASSERT_TRUE(std::filesystem::create_directory(disk));
    auto findings = TestSupport::SmallDisk::run(disk, [&](TestSupport::SmallDisk::Findings& found) {
        auto closed = disk + "/Closed.sqlite";
        auto logged = disk + "/Logged.sqlite";
        {
            auto store = openStore(closed, model);
            insertAsana(*store.context, "kept", "Kept");
            found.expect(store.context->save(), "the closed store's save");
        }
        {
            // The changes of a store that was not closed stay in its log: a copy taken while it is open.
            auto store = openStore(disk + "/Open.sqlite", model);
            insertAsana(*store.context, "kept", "Kept");
            found.expect(store.context->save(), "the first save");
            insertAsana(*store.context, "logged", "Logged");
            found.expect(store.context->save(), "the second save");
            std::error_code error;
            // The copy has to be made while the store is open, because SQLite moves the log into
            // the database and removes it when the last connection closes. The shared-memory file
            // is not copied, so whoever opens the copy has to build the log's index anew.
            std::filesystem::copy_file(disk + "/Open.sqlite", logged, error);
            std::filesystem::copy_file(disk + "/Open.sqlite-wal", logged + "-wal", error);
            found.expect(!error && std::filesystem::file_size(logged + "-wal") > 0, "a copy with its log");
        }
        std::filesystem::remove(disk + "/Open.sqlite");
        // Filled only after both stores are prepared, since from here on nothing can be created in
        // the folder.
        found.expect(TestSupport::SmallDisk::fill(disk), "the disk is filled");

        struct Case {
            char const* what;
            std::string path;
            bool extendedModel;
            std::vector<std::string> rows; // empty: not opened
            int reason;
        };
        Case const cases[] = {
            { "closed cleanly, then the disk full", closed, false, { "kept" }, ENOSPC },
            { "its last changes in its log, then the disk full", logged, false, { "kept", "logged" }, ENOSPC },
            { "made for an older model, the disk full", closed, true, {}, ENOSPC },
        };
        for (auto const& c : cases) {
            std::string what = c.what;
            auto store = openStore(c.path, c.extendedModel ? makeModel(true) : model);
            if (c.rows.empty()) {
                found.expect(!store.added, what + ": not opened");
                // With no store added there is no save to ask, so the reason comes from the
                // coordinator that tried to open it.
                found.expect(store.coordinator->openFailureReason() == c.reason, what + ": the reason");
                continue;
            }
            found.expect(store.added && store.coordinator->store()->isReadOnly(), what + ": opened for reading");
            // Sorted by identifier so that the expected lists have a fixed order. The fetch is
            // called directly so that a failure ends up among the findings.
            auto rows = store.context->execute({ "Asana", nullptr, { { "identifier", true } }, 0 });
            found.expect(rows && identifiers(*rows) == c.rows, what + ": the rows stored");
            insertAsana(*store.context, "new", "New");
            found.expect(!store.context->save() && store.context->saveFailureReason() == c.reason,
                what + ": a save refused, for " + std::to_string(store.context->saveFailureReason()));
        }
        // Two readers of one store at once, as the user list and the logged-in user's options are.
        {
            // Both stay open together, so the way the first one reads the file must not lock the
            // second one out.
            auto first = openStore(logged, model);
            auto second = openStore(logged, model);
            found.expect(first.added && second.added, "two readers at once");
        }
        // A folder that cannot be written: the log's changes are read there too.
        TestSupport::SmallDisk::empty(disk);
        found.expect(TestSupport::SmallDisk::setReadOnly(disk, true), "the disk is made read-only");
        {
            auto store = openStore(logged, model);
            auto rows = store.added ? store.context->execute({ "Asana", nullptr, { { "identifier", true } }, 0 }) : std::nullopt;
            found.expect(rows && identifiers(*rows) == std::vector<std::string> { "kept", "logged" }, "read-only folder: the rows stored");
            insertAsana(*store.context, "new", "New");
            found.expect(!store.context->save() && store.context->saveFailureReason() == EROFS, "read-only folder: a save refused");
        }
        TestSupport::SmallDisk::setReadOnly(disk, false);
        // A full disk or a folder that cannot be written damages no store: nothing is set aside.
        found.expect(setAsideNames(disk).empty(), "nothing set aside");
    });
    if (!findings)
        GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(*findings, "");
}

// A new store that a nearly full disk has no room for is refused with the disk full as the reason,
// whichever of its first writes found no room: the reason is taken at the step that failed, not
// from the rollback after it.
TEST(StoreContext, ANewStoreWithoutRoomIsRefusedAsTheDiskFull)
{
    TemporaryFolder folder;
    auto model = makeModel();
    auto disk = folder.file("disk");
    ASSERT_TRUE(std::filesystem::create_directory(disk));
    auto findings = TestSupport::SmallDisk::run(disk, [&](TestSupport::SmallDisk::Findings& found) {
        int refused = 0;
        // Tries 0, 4, 8 and so on up to 96 KB of free space, 25 rounds in all. Each step lets a
        // little more be written before the disk is full, which moves the failure to a later point
        // in the creation of the store.
        for (uintmax_t room = 0; room <= 96 * 1024; room += 4 * 1024) {
            found.expect(TestSupport::SmallDisk::fill(disk), "the disk is filled");
            auto filler = disk + "/filler";
            // The free space is made by shortening the file that filled the disk, so the name
            // above must be the one that fill uses. The sizes are unsigned: taking 12 KB from an 8
            // KB filler would wrap to a huge number, and std::min makes it 0 instead.
            std::filesystem::resize_file(filler, std::filesystem::file_size(filler) - std::min(room, std::filesystem::file_size(filler)));
            auto path = disk + "/New.sqlite";
            {
                auto store = openStore(path, model);
                // A store that opens is no failure, since with enough room it should. Only the
                // refused rounds are counted and checked for their reason.
                if (!store.added) {
                    ++refused;
                    found.expect(store.coordinator->openFailureReason() == ENOSPC,
                        std::to_string(room / 1024) + " KB free: refused for " + std::to_string(store.coordinator->openFailureReason()));
                }
            }
            // Clears whatever a round left behind, a half-made database and its log or journal
            // included, so that the next one starts with a new store again. Removing a file that
            // is not there is no error.
            for (char const* suffix : { "", "-wal", "-shm", "-journal" })
                std::filesystem::remove(path + suffix);
            TestSupport::SmallDisk::empty(disk);
        }
        // The round without any free space accounts for one refusal. A second one must have come
        // with some room available, which shows that a later write was reached and failed too.
        found.expect(refused > 1, "refused with a few kilobytes free too: " + std::to_string(refused));
        // A full disk or a folder that cannot be written damages no store: nothing is set aside.
        found.expect(setAsideNames(disk).empty(), "nothing set aside");
    });
    if (!findings)
        GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(*findings, "");
}

// A store read as it stands because it could not be written when it was opened is tried for writing
// again at each save: while the disk is still full (or the folder still read-only) the save is refused
// with the reason it meets now, and once it can be written the save takes every change it kept, its
// log's last changes with them.
TEST(StoreContext, AStoreReadWhileItCouldNotBeWrittenTakesSavesOnceItCan)
{
    TemporaryFolder folder;
    auto model = makeModel();
    auto disk = folder.file("disk");
    ASSERT_TRUE(std::filesystem::create_directory(disk));
    auto findings = TestSupport::SmallDisk::run(disk, [&](TestSupport::SmallDisk::Findings& found) {
        using TestSupport::SmallDisk;
        // A store closed cleanly, or (a copy taken while it was open) with its last changes in its log.
        auto make = [&](std::string const& path, bool withLog) {
            // With a log wanted, the store is built under another name and copied to the path, so
            // that closing it cannot touch the copy or its log. Otherwise it is built at the path
            // itself.
            auto source = withLog ? path + ".open" : path;
            {
                auto store = openStore(source, model);
                insertAsana(*store.context, "kept", "Kept");
                found.expect(store.context->save(), path + ": the first save");
                if (withLog) {
                    insertAsana(*store.context, "logged", "Logged");
                    found.expect(store.context->save(), path + ": the second save");
                    std::error_code error;
                    std::filesystem::copy_file(source, path, error);
                    std::filesystem::copy_file(source + "-wal", path + "-wal", error);
                    found.expect(!error && std::filesystem::file_size(path + "-wal") > 0, path + ": a copy with its log");
                }
            }
            for (char const* suffix : { "", "-wal", "-shm" }) {
                // Only the separate source is removed. Without a log the source is the path
                // itself, and removing it would delete the very store the case is about.
                if (withLog)
                    std::filesystem::remove(source + suffix);
            }
        };
        struct Case {
            char const* what;
            bool withLog;
            bool readOnlyFolder; // else the disk full
            std::vector<std::string> rows;
        };
        Case const cases[] = {
            { "closed cleanly, the disk full", false, false, { "kept", "new" } },
            { "its last changes in its log, the disk full", true, false, { "kept", "logged", "new" } },
            { "its last changes in its log, the folder read-only", true, true, { "kept", "logged", "new" } },
        };
        int number = 0;
        for (auto const& c : cases) {
            std::string what = c.what;
            auto path = disk + "/Store" + std::to_string(++number) + ".sqlite";
            // Made before the disk is blocked, since building a store needs writing.
            make(path, c.withLog);
            int reason = c.readOnlyFolder ? EROFS : ENOSPC;
            // Gives both kinds of obstacle one switch: true makes the folder read-only or fills
            // the disk, false undoes the same. It returns whether that worked; emptying the disk
            // is taken as having worked.
            auto block = [&](bool blocked) {
                if (c.readOnlyFolder)
                    return SmallDisk::setReadOnly(disk, blocked);
                if (blocked)
                    return SmallDisk::fill(disk);
                SmallDisk::empty(disk);
                return true;
            };
            found.expect(block(true), what + ": the disk refuses writing");
            auto store = openStore(path, model);
            found.expect(store.added && store.coordinator->store()->isReadOnly(), what + ": opened for reading");
            // Without a store the rest of the case has nothing to work on. The obstacle must still
            // be lifted here, or building the store of the next case would fail as well.
            if (!store.added) {
                block(false);
                continue;
            }
            insertAsana(*store.context, "new", "New");
            // Two attempts on the same pending object: a refused save must leave both the change
            // and the store in a state from which the next save can try again.
            for (int attempt = 0; attempt < 2; ++attempt) {
                found.expect(!store.context->save() && store.context->saveFailureReason() == reason,
                    what + ": still refused, for " + std::to_string(store.context->saveFailureReason()));
            }
            found.expect(block(false), what + ": the disk takes writing again");
            // Nothing is reopened or inserted again. The store that was opened for reading has to
            // become writable within this save and take the object that was refused twice.
            found.expect(store.context->save(), what + ": the save taken once it can be");
            found.expect(!store.coordinator->store()->isReadOnly(), what + ": the store now written");
            auto rows = store.context->execute({ "Asana", nullptr, { { "identifier", true } }, 0 });
            found.expect(rows && identifiers(*rows) == c.rows, what + ": the rows after the save");
            // A second connection reads the file while the first is open, so this list holds what
            // was stored and cannot come from the first context. For a store with a log it must
            // include the row that was only in the log.
            auto again = openStore(path, model);
            auto stored = again.added ? again.context->execute({ "Asana", nullptr, { { "identifier", true } }, 0 }) : std::nullopt;
            found.expect(stored && identifiers(*stored) == c.rows, what + ": the rows stored");
        }
        // A full disk or a folder that cannot be written damages no store: nothing is set aside.
        found.expect(setAsideNames(disk).empty(), "nothing set aside");
    });
    if (!findings)
        GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(*findings, "");
}

TEST(StoreModel, FinishChecksNamesAndInverses)
{
    {
        Store::Model model;
        model.addEntity("A").addRelationship("b", "B", "a", false);
        // A.b names B.a as its inverse, but B.a names a relationship that A does not have. The two
        // sides must name each other, or changes to one could not be carried over to the other.
        model.addEntity("B").addRelationship("a", "A", "wrong", true);
        EXPECT_FALSE(model.finish());
    }
    {
        Store::Model model;
        // SQL takes parameters for values but not for table or column names, so a name with quotes
        // and semicolons is turned down when the model is finished.
        model.addEntity("A\"; DROP TABLE x; --").addAttribute("x", Store::AttributeType::String);
        EXPECT_FALSE(model.finish());
    }
    {
        Store::Model model;
        // A well-formed name can be refused too: Z_PK is the column in which Core Data's SQLite
        // files keep a row's primary key.
        model.addEntity("A").addAttribute("Z_PK", Store::AttributeType::Integer);
        EXPECT_FALSE(model.finish());
    }
    {
        Store::Model model;
        // The second attribute of the same name is refused even though its type differs; neither
        // definition wins over the other.
        model.addEntity("A").addAttribute("x", Store::AttributeType::String).addAttribute("x", Store::AttributeType::Integer);
        EXPECT_FALSE(model.finish());
    }
    Store::ModelRegistry::registerModel("StoreModelTest", [] { return std::unique_ptr<Store::Model>(); });
    EXPECT_FALSE(Store::ModelRegistry::model("StoreModelTest"));
    // Registering the name again replaces the builder, and the null result of the first one must
    // not have been remembered, or the lookup below would still find nothing.
    Store::ModelRegistry::registerModel("StoreModelTest", [] {
        auto model = std::make_unique<Store::Model>();
        model->addEntity("A").addAttribute("x", Store::AttributeType::String);
        return model;
    });
    auto model = Store::ModelRegistry::model("StoreModelTest");
    ASSERT_TRUE(model);
    EXPECT_EQ(Store::ModelRegistry::model("StoreModelTest"), model) << "built once";
    // The registry is shared by the whole process, so the test takes its name out again. This also
    // drops the model already built, although the local pointer still holds it.
    Store::ModelRegistry::unregisterModel("StoreModelTest");
    EXPECT_FALSE(Store::ModelRegistry::model("StoreModelTest"));
}

// With unsaved changes in the context a fetch sorts in memory; the order must be the store's.
TEST(StoreContext, InMemorySortingMatchesTheStore)
{
    TemporaryFolder folder;
    auto store = openStore(folder.file("Programs.sqlite"), makeModel());
    auto& context = *store.context;
    // Alpha and alpha differ in case alone, one program has no name, and one name starts with a
    // byte outside ASCII. These are the places where SQLite's ordering and one done in memory
    // could part ways.
    char const* const names[] = { "beta", "Alpha", nullptr, "\xC3\xA9t\xC3\xA9", "alpha", "Zed", "eta" };
    Store::ObjectList programs;
    for (auto const* name : names) {
        auto program = context.insertObject("Program");
        program->setValue("name", name ? Value(name) : Value());
        // The size is read before the program is appended, so the identifiers run from 0 to 6 and
        // equal the index in the list.
        program->setValue("identifier", int(programs.size()));
        programs.push_back(program);
    }
    for (size_t i = 0; i < 14; ++i) {
        auto pose = context.insertObject("Pose");
        pose->setValue("position", int(i % 3));
        pose->setValue("asanaIdentifier", "p" + std::to_string(i));
        // Poses 4 and 9 get no program, so a sort by a key such as program.name runs into a
        // missing object. The other twelve share programs, for instance 0 and 7, which makes ties.
        if (i % 5 != 4)
            pose->setObject("program", programs[i % programs.size()]);
    }
    ASSERT_TRUE(context.save());

    using C = Store::SortDescriptor::Comparison;
    // Some orders leave ties on purpose of comparison. Ignoring case, poses 1, 8 and 11 belong to
    // Alpha or alpha and compare equal, and with no second key both ways of sorting must settle
    // them alike.
    std::vector<std::vector<Store::SortDescriptor>> orders = {
        { { "program.name" }, { "position", false } },
        { { "program.name", true, C::CaseInsensitive } },
        { { "program.name", false, C::LocalizedCaseInsensitive }, { "position" } },
        { { "position" }, { "program.identifier", false } },
    };
    for (auto const& order : orders) {
        auto fromStore = identifiers(fetchAll(context, "Pose", order), "asanaIdentifier");
        auto marker = context.insertObject("Playlist"); // any unsaved change makes the fetch sort in memory
        auto inMemory = identifiers(fetchAll(context, "Pose", order), "asanaIdentifier");
        // Without this the next round's first fetch would also run with an unsaved change, and
        // both lists would come from the sort in memory.
        context.deleteObject(*marker);
        EXPECT_EQ(fromStore, inMemory) << order.front().key;
        // Equal lists could still both be short. Poses 4 and 9 have no program, and a join that
        // drops such rows would return 12 and not 14.
        EXPECT_EQ(fromStore.size(), 14u);
    }
}

// A store file the system will not let us write, like a catalogue among installed resources, opens
// for reading: fetches work and saves fail.
TEST(StoreContext, WriteProtectedFileOpensForReading)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "write protection does not hold for the superuser";
    TemporaryFolder folder;
    auto model = makeModel();
    auto path = folder.file("Asanas.sqlite");
    {
        auto store = openStore(path, model);
        insertAsana(*store.context, "a", "Tree");
        ASSERT_TRUE(store.context->save());
    }
    // Installed catalogues are written with a rollback journal: a write-ahead log cannot be read
    // from a folder where its shared-memory file cannot be made.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Leaving write-ahead mode needs the database to itself, so the store that made the file is
    // closed by the end of the block above.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    // Read and execute remain so that the file can still be found and opened; without write
    // permission no journal or log can be created beside it.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    {
        // Opened without asking for reading only, so the store has to notice the protection by
        // itself. The change below is then accepted in memory and refused by the save.
        auto store = openStore(path, model);
        ASSERT_TRUE(store.added);
        auto all = fetchAll(*store.context, "Asana");
        ASSERT_EQ(all.size(), 1u);
        all[0]->setValue("name", "Changed");
        EXPECT_FALSE(store.context->save());
    }
    // Files can only be removed from a folder that can be written to, so the permission is given
    // back before anything is cleaned up.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
    EXPECT_TRUE(setAsideNames(folder.path()).empty());
}

TEST(StoreContext, SumsAddUpSavedAndUnsavedObjects)
{
    TemporaryFolder folder;
    auto store = openStore(folder.file("Asanas.sqlite"), makeModel());
    auto& context = *store.context;
    // The limit of 1 is there to be ignored: a sum that obeyed it would return 30 or less where 75
    // is expected. Without a predicate the request covers every Asana.
    auto sum = [&](char const* attribute, char const* predicate = nullptr) {
        return context.sum({ "Asana", predicate ? Store::Predicate::parse(predicate) : nullptr, {}, 1 }, attribute);
    };
    // A sum over nothing is 0.0, while a sum that cannot be formed has no value. The checks below
    // keep these two results apart.
    EXPECT_EQ(sum("duration"), 0.0) << "nothing to add up";
    insertAsana(context, "a")->setValue("duration", 30);
    insertAsana(context, "b")->setValue("duration", 45);
    insertAsana(context, "c"); // no duration: adds nothing
    insertAsana(context, "d")->setValue("weight", 1.5);
    // The same expectations run twice, first with the objects pending in the context and then with
    // them saved, so adding up in memory and in the store must agree, failures included.
    for (bool saved : { false, true }) {
        SCOPED_TRACE(saved ? "saved" : "unsaved");
        if (saved) {
            ASSERT_TRUE(context.save());
        }
        EXPECT_EQ(sum("duration"), 75.0) << "the fetch limit plays no part";
        // Leaves out a's 30. The asanas c and d match the predicate as well, but have no duration
        // and add nothing.
        EXPECT_EQ(sum("duration", "identifier != 'a'"), 45.0);
        EXPECT_EQ(sum("weight"), 1.5);
        EXPECT_EQ(sum("duration", "identifier = 'nobody'"), 0.0);
        // Only numbers add up; unknown names fail as a fetch does.
        EXPECT_EQ(sum("name"), std::nullopt);
        EXPECT_EQ(sum("created"), std::nullopt);
        EXPECT_EQ(sum("levels"), std::nullopt);
        EXPECT_EQ(sum("duration", "unknownKey = 1"), std::nullopt);
        EXPECT_EQ(context.sum({ "Nothing", nullptr, {}, 0 }, "duration"), std::nullopt);
    }
    // Unsaved changes count as they are now.
    auto all = fetchAll(context, "Asana", { { "identifier" } });
    all[0]->setValue("duration", 100);
    context.deleteObject(*all[1]);
    insertAsana(context, "e")->setValue("duration", 5);
    // The file still says 30 + 45 = 75. With a raised to 100, b deleted and e adding 5, the sum is
    // 105, and it stays so once the changes are saved.
    EXPECT_EQ(sum("duration"), 105.0);
    ASSERT_TRUE(context.save());
    EXPECT_EQ(sum("duration"), 105.0);
}

TEST(StoreContext, MetadataForTheNextSaveLandsWithItsChangesOrNotAtAll)
{
    TemporaryFolder folder;
    auto model = makeModel();
    auto path = folder.file("Asanas.sqlite");
    auto store = openStore(path, model);
    EXPECT_EQ(store.context->storedMetadata("Change"), std::nullopt);

    // Written with the rows of the save, and alone when the save has nothing else.
    insertAsana(*store.context, "crow");
    store.context->setMetadataForNextSave("Change", "first");
    // The value read is the one in the store, so a pending value stays invisible to the very
    // context that set it.
    EXPECT_EQ(store.context->storedMetadata("Change"), std::nullopt) << "not before the save";
    ASSERT_TRUE(store.context->save());
    EXPECT_EQ(openStore(path, model).context->storedMetadata("Change"), "first");
    // No object has changed since the last save, so the pending metadata alone must be reason
    // enough for the save to write.
    store.context->setMetadataForNextSave("Change", "alone");
    ASSERT_TRUE(store.context->save());
    EXPECT_EQ(store.context->storedMetadata("Change"), "alone");

    // A save whose rows fail writes none of it; a rollback forgets it.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // Holds the write lock, so that the save below fails with both a new row and new metadata
    // pending.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(store.coordinator->store()->handle(), 1);
    insertAsana(*store.context, "tree");
    store.context->setMetadataForNextSave("Change", "refused");
    EXPECT_FALSE(store.context->save());
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(store.context->storedMetadata("Change"), "alone");
    // A failed save keeps its changes, so without the rollback the next save would write the
    // refused value. Afterwards that save succeeds with nothing to write, and the stored value is
    // still the one from before.
    store.context->rollback();
    ASSERT_TRUE(store.context->save());
    EXPECT_EQ(store.context->storedMetadata("Change"), "alone");

    // The model's hashes are the store's own.
    store.context->setMetadataForNextSave("NSStoreModelVersionHashes", "{}");
    EXPECT_FALSE(store.context->save());
    store.context->rollback();
    auto metadata = Store::PersistentStoreCoordinator::metadataForStore(path);
    ASSERT_TRUE(metadata);
    EXPECT_TRUE((*metadata)["NSStoreModelVersionHashes"].isDictionary());
}
