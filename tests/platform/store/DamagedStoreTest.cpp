// A store file damaged between runs is kept aside under a dated name and a new store is made in its
// place; a store that opens, or that is only held back (locked, read-only, of an older model), is
// never moved.
#include "StoreFixture.h"

#include <store/SQLiteStore.h>
#include <support/DamagedPage.h>
#include <support/WithoutReadOverride.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>

using Foundation::Value;
using namespace StoreTest;

namespace {

std::string readBytes(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(std::string const& path, std::string const& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string randomBytes(size_t count)
{
    std::mt19937 random(81);
    std::string bytes(count, '\0');
    for (auto& byte : bytes)
        byte = char(random());
    return bytes;
}

// A store of the model holding `rows` asanas with long names, several pages long, closed cleanly.
void makeStore(std::string const& path, int rows)
{
    auto store = openStore(path, makeModel());
    ASSERT_TRUE(store.added);
    for (int row = 0; row < rows; ++row) {
        auto asana = store.context->insertObject("Asana");
        asana->setValue("identifier", "asana-" + std::to_string(row));
        asana->setValue("name", std::string(400, char('a' + row % 26)));
    }
    ASSERT_TRUE(store.context->save());
}

// Runs SQL on a file of its own, as another program would make it.
void runSQL(std::string const& path, char const* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// The first column of the first row the query answers in the database at the path.
std::string queryAnswer(std::string const& path, char const* sql)
{
    sqlite3* db = nullptr;
    std::string answer = "(no answer)";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            answer = reinterpret_cast<char const*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return answer;
}

size_t storedAsanas(OpenStore& store)
{
    auto rows = store.context->execute({ "Asana", nullptr, {}, 0 });
    return rows ? rows->size() : size_t(-1);
}

}

TEST(DamagedStore, WhatCanNeverBeAStoreIsKeptAsideAndANewStoreMadeInItsPlace)
{
    struct Case {
        char const* what;
        // Makes the damaged thing at the path and returns the bytes the kept file must hold: a file
        // SQLite cannot read is left as it was. Empty where what is kept is checked otherwise.
        std::function<std::string(std::string const&)> make;
        mode_t kind { S_IFREG };
        // The words of the log's reason.
        char const* why;
        // A database of tables not a store's keeps them: a query whose one answer is "kept".
        char const* keptQuery { nullptr };
    };
    std::vector<Case> const cases {
        { "random bytes", [](std::string const& path) {
             writeBytes(path, randomBytes(20000));
             return readBytes(path);
         }, S_IFREG, "not a database" },
        { "cut short", [](std::string const& path) {
             makeStore(path, 60);
             auto bytes = readBytes(path);
             EXPECT_GT(bytes.size(), 8u * 4096);
             writeBytes(path, bytes.substr(0, bytes.size() / 2));
             return readBytes(path);
         }, S_IFREG, "malformed" },
        { "its first page zeroed", [](std::string const& path) {
             makeStore(path, 60);
             auto bytes = readBytes(path);
             std::fill(bytes.begin(), bytes.begin() + 4096, '\0');
             writeBytes(path, bytes);
             return bytes;
         }, S_IFREG, "not a database" },
        { "its first page zeroed, its last changes in its log", [](std::string const& path) {
             // A copy taken while the store was open, its log holding a change the file does not.
             auto open = path + ".open";
             makeStore(open, 60);
             {
                 auto store = openStore(open, makeModel());
                 store.context->insertObject("Asana")->setValue("identifier", "logged");
                 EXPECT_TRUE(store.context->save());
                 std::filesystem::copy_file(open, path);
                 std::filesystem::copy_file(open + "-wal", path + "-wal");
                 std::filesystem::copy_file(open + "-shm", path + "-shm");
             }
             for (char const* suffix : { "", "-wal", "-shm" })
                 std::filesystem::remove(open + suffix);
             EXPECT_GT(std::filesystem::file_size(path + "-wal"), 0u);
             auto bytes = readBytes(path);
             std::fill(bytes.begin(), bytes.begin() + 4096, '\0');
             writeBytes(path, bytes);
             return bytes;
         }, S_IFREG, "not a database" },
        { "a table of an entity's name that is not a store's", [](std::string const& path) {
             runSQL(path, "CREATE TABLE Asana (name TEXT); INSERT INTO Asana VALUES ('kept')");
             return std::string();
         }, S_IFREG, "not a store's", "SELECT name FROM Asana" },
        { "a view in an entity's place", [](std::string const& path) {
             runSQL(path, "CREATE TABLE t (Z_PK INTEGER PRIMARY KEY, name TEXT); INSERT INTO t VALUES (1, 'kept');"
                          "CREATE VIEW Asana AS SELECT Z_PK FROM t");
             return std::string();
         }, S_IFREG, "not a store's", "SELECT name FROM t" },
        { "a metadata table of other columns", [](std::string const& path) {
             runSQL(path, "CREATE TABLE Z_METADATA (a, b); INSERT INTO Z_METADATA VALUES ('kept', 1)");
             return std::string();
         }, S_IFREG, "not a store's", "SELECT a FROM Z_METADATA" },
        { "a folder", [](std::string const& path) {
             std::filesystem::create_directory(path);
             writeBytes(path + "/inside", "kept");
             return std::string();
         }, S_IFDIR, "not a regular file (a folder)" },
        { "a pipe", [](std::string const& path) {
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             return std::string();
         }, S_IFIFO, "not a regular file (a pipe)" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryFolder folder;
        auto path = folder.file("Programs.sqlite");
        auto bytes = c.make(path);
        bool withLog = std::filesystem::exists(path + "-wal");
        auto log = withLog ? readBytes(path + "-wal") : std::string();

        auto store = openStore(path, makeModel());
        ASSERT_TRUE(store.added);
        auto const& aside = store.coordinator->setAside();
        ASSERT_TRUE(aside.has_value());
        EXPECT_NE(aside->why.find(c.why), std::string::npos) << aside->why;
        // The new store is empty and takes saves.
        EXPECT_EQ(storedAsanas(store), 0u);
        store.context->insertObject("Asana")->setValue("identifier", "new");
        EXPECT_TRUE(store.context->save());

        // One file kept, beside the store, dated, with the store's extension; nothing of it lost.
        auto kept = setAsideNames(folder.path().string());
        ASSERT_GE(kept.size(), 1u);
        EXPECT_EQ(folder.file(kept[0]), aside->aside);
        EXPECT_TRUE(kept[0].starts_with("Programs-damaged-") && kept[0].ends_with(".sqlite")) << kept[0];
        struct stat info { };
        ASSERT_EQ(::lstat(aside->aside.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & S_IFMT, c.kind);
        if (!bytes.empty()) {
            EXPECT_EQ(readBytes(aside->aside), bytes) << "kept byte for byte";
        }
        if (c.keptQuery) {
            EXPECT_EQ(queryAnswer(aside->aside, c.keptQuery), "kept");
        }
        if (c.kind == S_IFDIR) {
            EXPECT_EQ(readBytes(aside->aside + "/inside"), "kept");
        }
        // Its log and the log's index, when it has them, go with it and keep their names beside it.
        for (size_t index = 1; index < kept.size(); ++index)
            EXPECT_TRUE(kept[index] == kept[0] + "-shm" || kept[index] == kept[0] + "-wal") << kept[index];
        if (withLog) {
            ASSERT_EQ(kept, (std::vector<std::string> { kept[0], kept[0] + "-shm", kept[0] + "-wal" }));
            EXPECT_EQ(readBytes(aside->aside + "-wal"), log) << "the log goes with its store, as it was";
        }

        // The next opening finds the new store and sets nothing aside.
        store = {};
        auto again = openStore(path, makeModel());
        ASSERT_TRUE(again.added);
        EXPECT_FALSE(again.coordinator->setAside().has_value());
        EXPECT_EQ(storedAsanas(again), 1u);
        EXPECT_EQ(setAsideNames(folder.path().string()), kept);
    }
}

TEST(DamagedStore, AStoreThatOpensOrIsOnlyHeldBackIsNeverMoved)
{
    struct Case {
        char const* what;
        std::function<void(std::string const&)> make;
        bool readOnly;
        bool opens;
        // Asanas the store holds once opened.
        size_t asanas;
        // What else the file must still hold afterwards, as SQL and its one answer.
        char const* kept { nullptr };
    };
    sqlite3* locker = nullptr;
    std::vector<Case> const cases {
        { "an empty file", [](std::string const& path) { writeBytes(path, ""); }, false, true, 0 },
        { "made for an older model", [](std::string const& path) {
             auto store = openStore(path, makeModel());
             store.context->insertObject("Asana")->setValue("identifier", "kept");
             EXPECT_TRUE(store.context->save());
         }, false, true, 1 },
        { "another program's table beside a store's", [](std::string const& path) {
             runSQL(path, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('kept')");
         }, false, true, 0, "SELECT text FROM notes" },
        { "damaged, opened for reading only", [](std::string const& path) { writeBytes(path, randomBytes(4096)); }, true, false, 0 },
        { "locked by another connection", [&locker](std::string const& path) {
             makeStore(path, 1);
             runSQL(path, "PRAGMA journal_mode=DELETE");
             ASSERT_EQ(sqlite3_open(path.c_str(), &locker), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
         }, false, false, 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryFolder folder;
        auto path = folder.file("Programs.sqlite");
        c.make(path);
        auto bytes = readBytes(path);
        {
            auto store = openStore(path, makeModel(true), c.readOnly);
            EXPECT_EQ(store.added, c.opens);
            EXPECT_FALSE(store.coordinator->setAside().has_value());
            if (c.opens) {
                EXPECT_EQ(storedAsanas(store), c.asanas);
            }
        }
        if (locker) {
            sqlite3_close(locker);
            locker = nullptr;
        }
        EXPECT_TRUE(setAsideNames(folder.path().string()).empty());
        if (!c.opens) {
            EXPECT_EQ(readBytes(path), bytes) << "left as it was";
        }
        if (c.kept) {
            EXPECT_EQ(queryAnswer(path, c.kept), "kept");
        }
    }
}

namespace {

// Programs of several pages, each with a pose, beside the asanas; closed cleanly (no log left).
void makeProgramStore(std::string const& path)
{
    makeStore(path, 30);
    auto store = openStore(path, makeModel());
    for (int row = 0; row < 30; ++row) {
        auto program = store.context->insertObject("Program");
        program->setValue("identifier", row + 1);
        program->setValue("name", std::string(300, char('a' + row % 26)));
        auto pose = store.context->insertObject("Pose");
        pose->setValue("asanaIdentifier", "asana-" + std::to_string(row));
        pose->setObject("program", program);
    }
    ASSERT_TRUE(store.context->save());
}

size_t count(OpenStore& store, char const* entity)
{
    auto rows = store.context->execute({ entity, nullptr, {}, 0 });
    return rows ? rows->size() : size_t(-1);
}

}

// Damage inside a file whose header and schema are whole is met by the first read or write of the
// damaged table, after the store opened: the file is then set aside as at the opening (byte for
// byte, told once) and the work goes on in a new store; what was only added is saved there.
TEST(DamagedStore, DamageMetByAReadOrAWriteSetsTheStoreAside)
{
    using SetAside = Store::PersistentStoreCoordinator::SetAside;
    struct Case {
        char const* what;
        char const* table;
        // Reads and writes the store; checks what they answer.
        std::function<void(OpenStore&)> use;
        bool readOnly { false };
        // A store of what can be fetched again: removed, not kept.
        bool discard { false };
    };
    std::vector<Case> const cases {
        { "a new program with its pose saved into the damaged table", "Program", [](OpenStore& store) {
             auto program = store.context->insertObject("Program");
             program->setValue("name", "Morning");
             auto pose = store.context->insertObject("Pose");
             pose->setObject("program", program);
             EXPECT_TRUE(store.context->save());
             auto programs = store.context->execute({ "Program", nullptr, {}, 0 });
             ASSERT_TRUE(programs.has_value());
             EXPECT_EQ(identifiers(*programs, "name"), std::vector<std::string> { "Morning" });
             EXPECT_EQ(programs->front()->objects("poses").size(), 1u);
             EXPECT_EQ(count(store, "Asana"), 0u) << "the new store holds only what came after";
         } },
        { "a fetch of the damaged table", "Program", [](OpenStore& store) {
             EXPECT_EQ(count(store, "Program"), 0u) << "an empty list from the new store, never null";
             store.context->insertObject("Program")->setValue("name", "after");
             EXPECT_TRUE(store.context->save());
             EXPECT_EQ(count(store, "Program"), 1u);
         } },
        { "a new pose linked to a program read before", "Pose", [](OpenStore& store) {
             auto programs = store.context->execute({ "Program", nullptr, {}, 0 });
             ASSERT_TRUE(programs && programs->size() == 30u);
             auto pose = store.context->insertObject("Pose");
             pose->setValue("asanaIdentifier", "kept waiting");
             pose->setObject("program", programs->front());
             EXPECT_TRUE(store.context->save());
             // The program stayed in the file set aside: it reads as nothing now, and the pose
             // went in without it.
             EXPECT_FALSE(programs->front()->value("name").isString());
             auto poses = store.context->execute({ "Pose", nullptr, {}, 0 });
             ASSERT_TRUE(poses && poses->size() == 1u);
             EXPECT_EQ(poses->front()->string("asanaIdentifier"), "kept waiting");
             EXPECT_EQ(poses->front()->object("program"), nullptr);
             EXPECT_EQ(count(store, "Program"), 0u);
         } },
        { "a changed stored asana saved with a new program", "Program", [](OpenStore& store) {
             auto asanas = store.context->execute({ "Asana", nullptr, {}, 0 });
             ASSERT_TRUE(asanas && !asanas->empty());
             asanas->front()->setValue("name", "renamed");
             store.context->insertObject("Program")->setValue("name", "new");
             EXPECT_FALSE(store.context->save()) << "the change has no asana to change in the new store";
             store.context->rollback();
             store.context->insertObject("Program")->setValue("name", "next");
             EXPECT_TRUE(store.context->save());
             EXPECT_EQ(count(store, "Program"), 1u);
         } },
        { "a stored asana changed after a read met the damage", "Program", [](OpenStore& store) {
             auto asanas = store.context->execute({ "Asana", nullptr, {}, 0 });
             auto poses = store.context->execute({ "Pose", nullptr, {}, 0 });
             ASSERT_TRUE(asanas && !asanas->empty() && poses && !poses->empty());
             auto program = poses->front()->object("program");
             ASSERT_TRUE(program);
             EXPECT_TRUE(program->value("name").isNull()) << "its row cannot be read";
             asanas->front()->setValue("name", "renamed");
             EXPECT_FALSE(store.context->save()) << "the change has no asana to change in the new store";
             EXPECT_TRUE(asanas->front()->value("name").isNull());
             store.context->insertObject("Program")->setValue("name", "next");
             EXPECT_TRUE(store.context->save());
             EXPECT_EQ(count(store, "Program"), 1u);
         } },
        { "a sum over the damaged table", "Asana", [](OpenStore& store) {
             auto total = store.context->sum({ "Asana", nullptr, {}, 0 }, "duration");
             ASSERT_TRUE(total.has_value());
             EXPECT_EQ(*total, 0.0);
         } },
        { "a store of what can be fetched again", "Program", [](OpenStore& store) {
             EXPECT_EQ(count(store, "Program"), 0u);
         }, false, true },
        { "a read-only store", "Program", [](OpenStore& store) {
             EXPECT_FALSE(store.context->execute({ "Program", nullptr, {}, 0 }).has_value());
             EXPECT_EQ(count(store, "Asana"), 30u);
         }, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryFolder folder;
        auto path = folder.file("Programs.sqlite");
        makeProgramStore(path);
        ASSERT_TRUE(TestSupport::zeroRootPage(path, c.table));
        auto damaged = readBytes(path);

        std::vector<SetAside> told;
        Store::PersistentStoreCoordinator::Options options;
        options.discardDamaged = c.discard;
        options.setAsideObserver = [&told](SetAside const& aside) { told.push_back(aside); };
        {
            auto store = openStore(path, makeModel(), c.readOnly, true, options);
            ASSERT_TRUE(store.added) << "the header and the schema are whole";
            EXPECT_TRUE(told.empty());
            c.use(store);
            // Once set aside, the new store goes on without a word.
            count(store, c.table);
        }
        auto kept = setAsideNames(folder.path().string());
        if (c.readOnly) {
            EXPECT_TRUE(kept.empty());
            EXPECT_TRUE(told.empty());
            EXPECT_EQ(readBytes(path), damaged) << "left as it was";
            continue;
        }
        if (c.discard) {
            EXPECT_TRUE(kept.empty()) << "no copy";
            EXPECT_TRUE(told.empty());
        } else {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].why.find("malformed"), std::string::npos) << told[0].why;
            EXPECT_FALSE(told[0].notAFile);
            // The file, and the log it was open with beside it under its new name.
            ASSERT_GE(kept.size(), 1u);
            EXPECT_EQ(folder.file(kept[0]), told[0].aside);
            for (size_t index = 1; index < kept.size(); ++index)
                EXPECT_TRUE(kept[index] == kept[0] + "-shm" || kept[index] == kept[0] + "-wal") << kept[index];
            EXPECT_EQ(readBytes(told[0].aside), damaged) << "kept byte for byte";
        }
        // The next opening finds the new store whole.
        auto again = openStore(path, makeModel(), false, true, options);
        ASSERT_TRUE(again.added);
        EXPECT_NE(count(again, c.table), size_t(-1));
        EXPECT_EQ(told.size(), c.discard ? 0u : 1u);
    }
}

// A store file this user may not read is no damage: it is left where it is, and said to be so, as
// is one in a folder this user may not enter.
TEST(DamagedStore, AStoreThatMayNotBeReadIsLeftWhereItIs)
{
    for (bool folderRefused : { false, true }) {
        SCOPED_TRACE(folderRefused ? "its folder may not be entered" : "the file may not be read");
        TemporaryFolder folder;
        auto inside = folder.file("user");
        std::filesystem::create_directory(inside);
        auto path = inside + "/Programs.sqlite";
        makeProgramStore(path);
        auto bytes = readBytes(path);
        auto refused = folderRefused ? inside : path;
        int observed = 0;
        Store::PersistentStoreCoordinator::Options options;
        options.setAsideObserver = [&observed](auto const&) { ++observed; };
        {
            TestSupport::WithoutReadOverride asRights;
            if (!asRights.refuses())
                GTEST_SKIP() << "this process reads every file whatever its rights (root that cannot give up the capability)";
            ASSERT_EQ(::chmod(refused.c_str(), 0), 0);
            auto store = openStore(path, makeModel(), false, true, options);
            EXPECT_FALSE(store.added);
            EXPECT_TRUE(store.coordinator->isNotReadable());
            EXPECT_EQ(store.coordinator->openFailureReason(), EACCES);
            store.context->insertObject("Program");
            EXPECT_FALSE(store.context->save());
            EXPECT_EQ(store.context->saveFailureReason(), EACCES);
            ::chmod(refused.c_str(), folderRefused ? 0700 : 0600);
        }
        EXPECT_EQ(observed, 0);
        EXPECT_TRUE(setAsideNames(inside).empty());
        EXPECT_EQ(readBytes(path), bytes) << "left as it was";
        // Once it may be read, it opens as ever.
        auto store = openStore(path, makeModel());
        EXPECT_TRUE(store.added);
        EXPECT_FALSE(store.coordinator->isNotReadable());
        EXPECT_EQ(count(store, "Program"), 30u);
    }
}
