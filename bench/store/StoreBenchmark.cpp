// Fetches through the object store beside the same query as a raw prepared SQLite statement that
// reads the same columns, on the same file, in the same run; and one save of 1,000 new objects.
#include <store/ManagedObjectContext.h>
#include <store/Model.h>
#include <store/PersistentStoreCoordinator.h>
#include <store/Predicate.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Compares fetches through the object store with hand-written SQL on the same SQLite file, and
// times a large save. One catalogue, filled through the store on first use, serves the four fetch
// benchmarks: the store side goes through its context, the raw side through a second connection.
// The save benchmark uses a new store each round instead. This list of names feeds the model, the
// test values and the raw SELECT, which keeps both sides on the same columns.
char const* const kStringAttributes[] = { "identifier", "name", "sanskritName", "information", "photo", "fullscreenPhoto",
    "thumb", "muscle", "video", "breathingVideo", "voice" };

// The two relationships name each other as inverse, and an asana can have several levels. The raw
// queries spell out the table and column names that follow from this model, so a renamed entity,
// attribute or relationship must be changed there too.
std::shared_ptr<Store::Model const> asanaModel()
{
    auto model = std::make_shared<Store::Model>();
    auto& asana = model->addEntity("Asana");
    for (auto const* name : kStringAttributes)
        asana.addAttribute(name, Store::AttributeType::String);
    asana.addAttribute("duration", Store::AttributeType::Integer)
        .addAttribute("breathCount", Store::AttributeType::Integer)
        .addAttribute("isBreathing", Store::AttributeType::Boolean)
        .addAttribute("isOwn", Store::AttributeType::Boolean)
        .addRelationship("levels", "AsanaLevel", "asanas", true);
    model->addEntity("AsanaLevel")
        .addAttribute("identifier", Store::AttributeType::Integer)
        .addAttribute("title", Store::AttributeType::String)
        .addRelationship("asanas", "Asana", "levels", true);
    // Comes after both entities are added, since each refers to the other.
    model->finish();
    return model;
}

struct Folder {
    std::filesystem::path path;
    Folder()
    {
        // mkdtemp replaces the X's in place, so the pattern has to be a string of its own that can
        // be written to.
        auto pattern = (std::filesystem::temp_directory_path() / "zelvo-bench-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

// All values follow from i, so a row can be predicted: i = 75 gives identifier_75 and a duration
// of 30 + 15 = 45. The identifier differs for each i, which the checks for exactly one result rely
// on.
void fillAsana(Store::ManagedObject& asana, int i)
{
    for (auto const* name : kStringAttributes)
        asana.setValue(name, std::string(name) + "_" + std::to_string(i));
    asana.setValue("duration", 30 + i % 60);
    asana.setValue("breathCount", i % 5);
    asana.setValue("isBreathing", i % 7 == 0);
    asana.setValue("isOwn", false);
}

// A 500-asana catalogue with four levels; each asana is offered at one or two levels.
struct Catalogue {
    // Declared first and so destroyed last, after the coordinator that works on the file inside
    // it.
    Folder folder;
    std::string path;
    std::shared_ptr<Store::PersistentStoreCoordinator> coordinator;
    std::unique_ptr<Store::ManagedObjectContext> context;
    sqlite3* raw { nullptr };

    Catalogue()
    {
        path = (folder.path / "Asanas.sqlite").string();
        coordinator = std::make_shared<Store::PersistentStoreCoordinator>(asanaModel());
        coordinator->addSQLiteStore(path, {});
        context = std::make_unique<Store::ManagedObjectContext>(coordinator);
        Store::ObjectList levels;
        for (int level = 1; level <= 4; ++level) {
            auto object = context->insertObject("AsanaLevel");
            object->setValue("identifier", level);
            object->setValue("title", "AsanaLevel_" + std::to_string(level));
            levels.push_back(object);
        }
        for (int i = 0; i < 500; ++i) {
            auto asana = context->insertObject("Asana");
            fillAsana(*asana, i);
            // Asana 4 gets only the first level; asana 3 gets the fourth and, as a multiple of 3,
            // also the first. The second level is never the same as the first, and each level ends
            // up with 166 or 167 asanas.
            asana->addObject("levels", levels[size_t(i % 4)]);
            if (i % 3 == 0)
                asana->addObject("levels", levels[size_t((i + 1) % 4)]);
        }
        // Must come before the raw queries, as another connection sees only what has been
        // committed.
        context->save();
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~Catalogue()
    {
        // SQLite refuses to close a connection that still has open statements, so each raw
        // benchmark finalizes its own.
        sqlite3_close(raw);
        context.reset();
    }
};

Catalogue& catalogue()
{
    static Catalogue shared;
    return shared;
}

// Reads every column of a row the way the store does, so both sides pay for the same values.
void readRow(sqlite3_stmt* statement, std::vector<Foundation::Value>& row)
{
    row.clear();
    int columns = sqlite3_column_count(statement);
    for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(statement, c)) {
        case SQLITE_INTEGER: row.emplace_back(int64_t(sqlite3_column_int64(statement, c))); break;
        case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(statement, c)); break;
        case SQLITE_TEXT:
            // Copies the text, because SQLite's pointer is only good until the statement moves on.
            row.emplace_back(std::string(reinterpret_cast<char const*>(sqlite3_column_text(statement, c)),
                size_t(sqlite3_column_bytes(statement, c))));
            break;
        // NULL, which has no case of its own, becomes an empty value, so the row keeps one entry
        // per column.
        default: row.emplace_back(); break;
        }
    }
}

// For "t0" this gives "t0.Z_PK, t0.identifier, ..., t0.isOwn", 16 columns in all. The four names
// that are not strings are repeated by hand and must match those in asanaModel.
std::string allColumns(char const* alias)
{
    std::string columns = std::string(alias) + ".Z_PK";
    for (auto const* name : kStringAttributes)
        columns += std::string(", ") + alias + "." + name;
    for (auto const* name : { "duration", "breathCount", "isBreathing", "isOwn" })
        columns += std::string(", ") + alias + "." + name;
    return columns;
}

void BM_FetchByIdentifier_Store(benchmark::State& state)
{
    auto& c = catalogue();
    int i = 0;
    for (auto _ : state) {
        // 37 and 500 share no factor, so 500 rounds ask for each identifier once, in scattered
        // order: 0, 37, 74 and so on, with 481 followed by 18.
        auto id = "identifier_" + std::to_string((i++ * 37) % 500);
        // The predicate is parsed inside the timed loop, whereas the raw side prepares its
        // statement once beforehand.
        auto result = c.context->execute({ "Asana", Store::Predicate::parse("identifier = %@", { id }), {}, 0 });
        if (!result || result->size() != 1)
            state.SkipWithError("wrong result");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_FetchByIdentifier_Store);

void BM_FetchByIdentifier_RawSQLite(benchmark::State& state)
{
    auto& c = catalogue();
    sqlite3_stmt* statement = nullptr;
    auto sql = "SELECT " + allColumns("t0") + " FROM Asana t0 WHERE t0.identifier = ? ORDER BY t0.Z_PK";
    sqlite3_prepare_v2(c.raw, sql.c_str(), -1, &statement, nullptr);
    int i = 0;
    std::vector<Foundation::Value> row;
    for (auto _ : state) {
        auto id = "identifier_" + std::to_string((i++ * 37) % 500);
        // SQLite keeps its own copy of the text, as the binding outlives id, which ends with the
        // round.
        sqlite3_bind_text(statement, 1, id.c_str(), int(id.size()), SQLITE_TRANSIENT);
        int rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            readRow(statement, row);
            ++rows;
        }
        // A statement that has been stepped must be reset before a new value can be bound to it.
        sqlite3_reset(statement);
        if (rows != 1)
            state.SkipWithError("wrong result");
        benchmark::DoNotOptimize(row);
    }
    sqlite3_finalize(statement);
}
BENCHMARK(BM_FetchByIdentifier_RawSQLite);

void BM_AsanasOfLevel_Store(benchmark::State& state)
{
    auto& c = catalogue();
    int level = 0;
    for (auto _ : state) {
        // Asks for levels 1, 2, 3, 4 in turn and then starts over.
        auto result = c.context->execute({ "Asana", Store::Predicate::parse("levels.identifier = %@", { level++ % 4 + 1 }), {}, 0 });
        if (!result || result->empty())
            state.SkipWithError("wrong result");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_AsanasOfLevel_Store);

void BM_AsanasOfLevel_RawSQLite(benchmark::State& state)
{
    auto& c = catalogue();
    sqlite3_stmt* statement = nullptr;
    // Goes through the join table that holds the asana and level pairs. A pair occurs once and one
    // level is asked for, so no asana comes back twice.
    auto sql = "SELECT " + allColumns("a")
        + " FROM Asana a JOIN Z_Asana_levels j ON j.Z_SRC = a.Z_PK JOIN AsanaLevel l ON l.Z_PK = j.Z_DST"
          " WHERE l.identifier = ? ORDER BY a.Z_PK";
    // After this error the loop below does not run, and finalizing the null statement does
    // nothing.
    if (sqlite3_prepare_v2(c.raw, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        state.SkipWithError(sqlite3_errmsg(c.raw));
    int level = 0;
    std::vector<std::vector<Foundation::Value>> rows;
    for (auto _ : state) {
        sqlite3_bind_int64(statement, 1, level++ % 4 + 1);
        rows.clear();
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // Keeps all rows of the level at once, so that this side too ends each round with the
            // whole result in memory.
            rows.emplace_back();
            readRow(statement, rows.back());
        }
        sqlite3_reset(statement);
        if (rows.empty())
            state.SkipWithError("wrong result");
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(statement);
}
BENCHMARK(BM_AsanasOfLevel_RawSQLite);

void BM_Insert1000AndSaveOnce(benchmark::State& state)
{
    auto model = asanaModel();
    std::unique_ptr<Store::ManagedObjectContext> context;
    std::unique_ptr<Folder> folder;
    for (auto _ : state) {
        // A fresh empty store each round; making and dropping it is not timed.
        state.PauseTiming();
        // The old context goes before its folder, which is deleted when the new one is assigned in
        // the next step.
        context.reset();
        folder = std::make_unique<Folder>();
        auto coordinator = std::make_shared<Store::PersistentStoreCoordinator>(model);
        coordinator->addSQLiteStore((folder->path / "Programs.sqlite").string(), {});
        context = std::make_unique<Store::ManagedObjectContext>(coordinator);
        state.ResumeTiming();
        // The asanas get no levels, so the round measures plain rows; both the inserts and the
        // single save are timed.
        for (int i = 0; i < 1000; ++i)
            fillAsana(*context->insertObject("Asana"), i);
        if (!context->save())
            state.SkipWithError("save failed");
    }
    // The folder is declared after the context and would be destroyed first, so the context is
    // dropped by hand.
    context.reset();
    // Counts objects, not rounds, so the report gives objects per second.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Insert1000AndSaveOnce)->Unit(benchmark::kMillisecond);

}
