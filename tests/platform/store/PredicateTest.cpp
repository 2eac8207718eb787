/*
 * Checks predicates written as text by parsing them, turning them into fetches on a SQLite store,
 * and evaluating them in memory on objects and plain values. The tests that need a store share a
 * fixture that saves a few rows with deliberate gaps, and each opens that file again through a new
 * context. A format can fail at two points: parsing gives null for bad syntax, and a fetch gives
 * an empty optional when a key path does not fit the model. The central test sends a table of
 * formats through both evaluators and compares each result with one expected list.
 */
#include "StoreFixture.h"

#include <store/Predicate.h>

#include <algorithm>

using Foundation::Array;
using Foundation::Date;
using Foundation::Value;
using namespace StoreTest;

namespace {

// GoogleTest builds a new fixture for each test, so each has its own folder and file. The store
// opened in SetUp is local to it and gone before the test body runs, so the tests read what was
// saved and not objects left over in the first context.
class PredicateTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_model = makeModel();
        auto store = openStore(m_folder.file("Fixture.sqlite"), m_model);
        // A fatal failure in SetUp keeps the test body from running, so a store that did not open
        // does not show up as a list of wrong predicates.
        ASSERT_TRUE(store.added);
        auto& context = *store.context;

        // The title is a Value so that level 3 can go without one, which is how "SOME levels.title
        // == nil" finds a4.
        struct Level { int id; Value title; };
        std::vector<std::shared_ptr<Store::ManagedObject>> levels;
        // The identifiers must run from 1 without gaps, because the asana rows use them as
        // one-based positions in the vector.
        for (auto const& level : { Level { 1, "Beginner" }, Level { 2, "Intermediate" }, Level { 3, Value() } }) {
            auto object = context.insertObject("AsanaLevel");
            object->setValue("identifier", level.id);
            object->setValue("title", level.title);
            levels.push_back(object);
        }
        struct AsanaRow { char const* id; Value name, sanskrit, duration, weight, isOwn, created; std::vector<int> levels; };
        // The gaps matter as much as the values. a3 has null for duration, isOwn and created and
        // no levels at all, while a5 has a real duration of 0 and a real false, so null can be
        // told from zero and from false. Changing a cell can change the expected lists of many
        // cases.
        AsanaRow rows[] = {
            { "a1", "Tree", "Vrksasana", 30, 1.5, true, Date { 1000 }, { 1, 2 } },
            { "a2", "tree pose", "vrksasana b", 60, Value(), false, Date { 2000 }, { 2 } },
            { "a3", "Crane", "Bakasana", Value(), 2.0, Value(), Value(), {} },
            { "a4", "Caf\xC3\xA9", Value(), 10, 0.5, true, Date { 3000 }, { 3 } },
            { "a5", Value(), "Savasana", 0, Value(), false, Date { 1500 }, { 1 } },
        };
        for (auto const& row : rows) {
            auto asana = context.insertObject("Asana");
            asana->setValue("identifier", row.id);
            asana->setValue("name", row.name);
            asana->setValue("sanskritName", row.sanskrit);
            asana->setValue("duration", row.duration);
            asana->setValue("weight", row.weight);
            asana->setValue("isOwn", row.isOwn);
            asana->setValue("created", row.created);
            // Only this side of the relationship is set. The case "ANY asanas.identifier == 'a5'"
            // reads it from the level's side, so it also relies on the inverse named in the model.
            for (int level : row.levels)
                asana->addObject("levels", levels[size_t(level - 1)]);
        }
        struct ProgramRow { int id; Value name, isReadonly, isQuickReceipt; };
        std::vector<std::shared_ptr<Store::ManagedObject>> programs;
        // Programs 1 and 2 have null and false for isQuickReceipt, and the long Program case must
        // accept both; program 4 has true and must drop out.
        for (auto const& row : { ProgramRow { 1, "P1", true, Value() }, ProgramRow { 2, "P2", true, false },
                 ProgramRow { 3, Value(), false, false }, ProgramRow { 4, "P4", true, true } }) {
            auto program = context.insertObject("Program");
            program->setValue("identifier", row.id);
            program->setValue("name", row.name);
            program->setValue("isReadonly", row.isReadonly);
            program->setValue("isQuickReceipt", row.isQuickReceipt);
            programs.push_back(program);
        }
        struct PoseRow { char const* asana; int program; };
        // Program 0 means no program. x2 therefore has none, while x3 belongs to program 3, which
        // has no name: "program == nil" gives x2 alone, but "program.name == nil" gives both.
        for (auto const& row : { PoseRow { "x0", 1 }, PoseRow { "x1", 1 }, PoseRow { "x2", 0 }, PoseRow { "x3", 3 } }) {
            auto pose = context.insertObject("Pose");
            pose->setValue("asanaIdentifier", row.asana);
            if (row.program)
                pose->setObject("program", programs[size_t(row.program - 1)]);
        }
        // Without the save, the store that a test opens on this file would have none of these
        // rows.
        ASSERT_TRUE(context.save());
    }

    TemporaryFolder m_folder;
    std::shared_ptr<Store::Model const> m_model;
};

// The expected list is compared as a whole vector, so order counts: keys stand in the order the
// rows were inserted, although the fetch names no sort key.
struct Case {
    char const* entity;
    char const* format;
    Store::Arguments arguments;
    std::vector<std::string> expected;
};

// Pose has no identifier attribute in the model, so its rows are told apart by asanaIdentifier.
char const* keyOf(std::string const& entity)
{
    return entity == "Pose" ? "asanaIdentifier" : "identifier";
}

}

// Every case runs twice: as a fetch (the predicate becomes SQL) and in memory over all objects of
// the entity. Both must give the expected objects, so the two evaluations agree on nil, types and
// string options.
TEST_F(PredicateTable, SqlAndMemoryAgree)
{
    // A comparison with null is plainly false, not unknown as in bare SQL. "duration > 20" holds
    // for a1 and a2, so its NOT must give a3, whose duration is null, along with a4 and a5. ALL
    // and NONE hold for a3 because it has no levels, while SOME does not. Date ranges are half
    // open as written: from 1000 to below 2000 takes a1 and a5 (1500) but not a2. Text given for a
    // number is converted, so "60" finds a2.
    std::vector<Case> cases = {
        { "Asana", "identifier = %@", { "a2" }, { "a2" } },
        { "Asana", "identifier=%@", { "a3" }, { "a3" } },
        { "Asana", "%K = %@", { "duration", 30 }, { "a1" } },
        { "Asana", "%K == %@", { "duration", "60" }, { "a2" } },
        { "Asana", "identifier = %@", { Value() }, {} },
        { "Asana", "isOwn = TRUE", {}, { "a1", "a4" } },
        { "Asana", "isOwn == YES", {}, { "a1", "a4" } },
        { "Asana", "isOwn = FALSE", {}, { "a2", "a5" } },
        { "Asana", "isOwn == NULL", {}, { "a3" } },
        { "Asana", "isOwn == nil", {}, { "a3" } },
        { "Asana", "isOwn != TRUE", {}, { "a2", "a3", "a5" } },
        { "Asana", "isOwn != NULL AND isOwn = TRUE", {}, { "a1", "a4" } },
        { "Asana", "NOT (duration > 20)", {}, { "a3", "a4", "a5" } },
        { "Asana", "duration > 20", {}, { "a1", "a2" } },
        { "Asana", "duration >= 30 && duration < 60", {}, { "a1" } },
        { "Asana", "duration <= 10", {}, { "a4", "a5" } },
        { "Asana", "duration =< 10 || duration => 60", {}, { "a2", "a4", "a5" } },
        { "Asana", "weight < 1.6", {}, { "a1", "a4" } },
        { "Asana", "created >= %@ AND created < %@", { Date { 1000 }, Date { 2000 } }, { "a1", "a5" } },
        { "Asana", "created < %@", { Date { 2000 } }, { "a1", "a5" } },
        { "Asana", "name contains[c] %@", { "TREE" }, { "a1", "a2" } },
        { "Asana", "name CONTAINS %@", { "Tree" }, { "a1" } },
        { "Asana", "name BEGINSWITH 'tr'", {}, { "a2" } },
        { "Asana", "name beginswith[c] \"tr\"", {}, { "a1", "a2" } },
        { "Asana", "name ENDSWITH[c] 'POSE'", {}, { "a2" } },
        { "Asana", "name LIKE[c] 'c*e'", {}, { "a3" } },
        { "Asana", "name LIKE[cd] 'c*e'", {}, { "a3", "a4" } },
        { "Asana", "name LIKE 'T?ee'", {}, { "a1" } },
        { "Asana", "name ==[cd] 'CAFE'", {}, { "a4" } },
        { "Asana", "name !=[c] 'tree'", {}, { "a2", "a3", "a4", "a5" } },
        { "Asana", "name MATCHES %@", { "[A-Z][a-z]+" }, { "a1", "a3" } },
        { "Asana", "name == nil", {}, { "a5" } },
        { "Asana", "name != nil", {}, { "a1", "a2", "a3", "a4" } },
        { "Asana", "sanskritName < 'C'", {}, { "a3" } },
        { "Asana", "levels.identifier = %@", { 2 }, { "a1", "a2" } },
        { "Asana", "ANY levels.identifier == 1", {}, { "a1", "a5" } },
        { "Asana", "SOME levels.title == nil", {}, { "a4" } },
        { "Asana", "NONE levels.identifier == 2", {}, { "a3", "a4", "a5" } },
        { "Asana", "ALL levels.identifier < 3", {}, { "a1", "a2", "a3", "a5" } },
        { "Asana", "ANY levels.title contains[c] 'inter'", {}, { "a1", "a2" } },
        { "Asana", "identifier IN %@", { Array { "a1", "a4", "zz" } }, { "a1", "a4" } },
        { "Asana", "duration IN {10, 60}", {}, { "a2", "a4" } },
        { "Asana", "NOT identifier IN {'a1'}", {}, { "a2", "a3", "a4", "a5" } },
        { "Asana", "TRUEPREDICATE", {}, { "a1", "a2", "a3", "a4", "a5" } },
        { "Asana", "FALSEPREDICATE", {}, {} },
        { "Asana", "name = 'Tree' OR duration = 0", {}, { "a1", "a5" } },
        { "Asana", "!(isOwn == TRUE) AND (name != nil)", {}, { "a2", "a3" } },
        { "AsanaLevel", "identifier > 1", {}, { "2", "3" } },
        { "AsanaLevel", "ANY asanas.identifier == 'a5'", {}, { "1" } },
        { "AsanaLevel", "identifier = %@", { "2" }, { "2" } },
        { "Program", "(isQuickReceipt == NULL OR isQuickReceipt = FALSE) AND isReadonly != NULL AND isReadonly = TRUE", {},
            { "1", "2" } },
        { "Program", "ANY poses.asanaIdentifier == 'x3'", {}, { "3" } },
        { "Program", "poses.asanaIdentifier BEGINSWITH 'x'", {}, { "1", "3" } },
        { "Pose", "program.name == 'P1'", {}, { "x0", "x1" } },
        { "Pose", "program.name == nil", {}, { "x2", "x3" } },
        { "Pose", "program == nil", {}, { "x2" } },
        { "Pose", "program.identifier > 1", {}, { "x3" } },
        { "Pose", "program.name contains[c] 'p'", {}, { "x0", "x1" } },
        { "Pose", "program != nil AND program.isReadonly = FALSE", {}, { "x3" } },
    };
    auto store = openStore(m_folder.file("Fixture.sqlite"), m_model);
    ASSERT_TRUE(store.added);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.format);
        auto predicate = Store::Predicate::parse(c.format, c.arguments);
        // The predicate is dereferenced further down, so a null one has to end the test here.
        ASSERT_TRUE(predicate);

        Store::FetchRequest request { c.entity, predicate, {}, 0 };
        auto fetched = store.context->execute(request);
        // An empty optional means the fetch failed, which differs from finding nothing:
        // FALSEPREDICATE must give a list with no objects in it.
        ASSERT_TRUE(fetched.has_value());
        auto sqlResult = identifiers(*fetched, keyOf(c.entity));

        // A null predicate fetches every object of the entity, which gives the in-memory pass its
        // full input.
        auto all = store.context->execute(Store::FetchRequest { c.entity, nullptr, {}, 0 });
        ASSERT_TRUE(all.has_value());
        Store::ObjectList filtered;
        // Filtering keeps the order of the fetch, so the result can be held against the same
        // expected list as the SQL one.
        for (auto const& object : *all) {
            if (predicate->evaluate(*object))
                filtered.push_back(object);
        }
        auto memoryResult = identifiers(filtered, keyOf(c.entity));

        // Neither check ends the test, so a failure shows whether one evaluator or both went
        // wrong, and the remaining cases still run.
        EXPECT_EQ(sqlResult, c.expected) << "in SQL";
        EXPECT_EQ(memoryResult, c.expected) << "in memory";
    }
}

TEST_F(PredicateTable, ObjectArgumentsMatchByIdentity)
{
    auto store = openStore(m_folder.file("Fixture.sqlite"), m_model);
    auto programs = store.context->execute({ "Program", Store::Predicate::parse("identifier = 1"), {}, 0 });
    ASSERT_TRUE(programs && programs->size() == 1);
    auto program = programs->front();

    // A to-one relationship is compared with the object itself, not with its identifier attribute.
    // x2 has no program and x3 another one, so both stay out.
    auto poses = store.context->execute({ "Pose", Store::Predicate::parse("program == %@", { program }), {}, 0 });
    ASSERT_TRUE(poses);
    EXPECT_EQ(identifiers(*poses, "asanaIdentifier"), (std::vector<std::string> { "x0", "x1" }));

    auto self = store.context->execute({ "Program", Store::Predicate::parse("SELF == %@", { program }), {}, 0 });
    ASSERT_TRUE(self);
    ASSERT_EQ(self->size(), 1u);
    // Two fetches in one context must hand back the same object for the same row, not an equal
    // copy.
    EXPECT_EQ(self->front(), program);
    EXPECT_TRUE(Store::Predicate::parse("SELF == %@", { program })->evaluate(*program));
}

TEST_F(PredicateTable, KeyPathsOutsideTheModelFailTheFetch)
{
    auto store = openStore(m_folder.file("Fixture.sqlite"), m_model);
    // These are all sound syntax, since parsing knows nothing of the model. The fetch must refuse
    // them for an unknown key, a step beyond an attribute, a to-many relationship compared as a
    // number, IN with text in place of a list, and a key path used as a pattern.
    for (auto const* format : { "nosuch = 1", "levels.nosuch = 1", "identifier.length = 1", "levels < 3",
             "identifier IN 'abc'", "name MATCHES name.first" }) {
        SCOPED_TRACE(format);
        auto predicate = Store::Predicate::parse(format);
        // Shows that the failure below comes from the fetch and not from the syntax. A null
        // predicate would also fetch everything instead of failing.
        ASSERT_TRUE(predicate);
        EXPECT_FALSE(store.context->execute({ "Asana", predicate, {}, 0 }).has_value());
    }
    EXPECT_FALSE(store.context->execute({ "Asana", nullptr, { Store::SortDescriptor("levels.nosuch") }, 0 }).has_value());
    // A key with no single value per object leaves the order to the next key.
    auto sorted = store.context->execute({ "Asana", nullptr, { Store::SortDescriptor("levels.identifier"), Store::SortDescriptor("name") }, 0 });
    ASSERT_TRUE(sorted.has_value());
    // With the first key ignored, names decide: null comes first (a5), then Café, Crane, Tree and
    // "tree pose", as capitals sort before small letters.
    EXPECT_EQ(identifiers(*sorted), (std::vector<std::string> { "a5", "a4", "a3", "a1", "a2" }));
    EXPECT_FALSE(store.context->execute({ "Nothing", nullptr, {}, 0 }).has_value());
}

TEST(Predicate, MalformedFormatsDoNotParse)
{
    // Besides broken syntax, the list has placeholders with no argument to fill them, an unknown
    // placeholder and string option, a key path inside a braced list, and 1e999, which is too
    // large for a double.
    for (auto const* format : { "", "identifier = ", "(name = 'a'", "name = 'a')", "name == %@", "name = 'unterminated",
             "name contains[x] 'a'", "'abc'", "name", "AND", "name = 1 AND", "%K = 1", "a = %z", "a = {1, b}", "a..b = 1",
             "ANY", "NOT", "a = 1e999" }) {
        SCOPED_TRACE(format);
        EXPECT_FALSE(Store::Predicate::parse(format));
    }
    EXPECT_FALSE(Store::Predicate::parse("%K = 1", { 5 })) << "a key path argument must be text";
}

TEST(Predicate, NestingDeeperThanTheLimitIsRefused)
{
    std::string shallow = std::string(10, '(') + "a = 1" + std::string(10, ')');
    EXPECT_TRUE(Store::Predicate::parse(shallow));
    // Brackets, NOT and braces can each nest, so each needs to be held to the limit. The balanced
    // brackets and the NOT chain are well formed and can fail for their depth alone; the two
    // unclosed inputs would be refused anyway, but must be refused without exhausting the stack.
    for (auto const& deep : { std::string(100000, '('), std::string(5000, '(') + "a = 1" + std::string(5000, ')'),
             [] {
                 std::string text;
                 for (int i = 0; i < 20000; ++i)
                     text += "NOT ";
                 return text + "a = 1";
             }(),
             "a IN " + std::string(20000, '{') }) {
        EXPECT_FALSE(Store::Predicate::parse(deep));
    }
}

TEST(Predicate, EvaluatesPlainValues)
{
    // The address check of the profile and support screens.
    auto email = Store::Predicate::parse("SELF MATCHES %@", { "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}" });
    ASSERT_TRUE(email);
    EXPECT_TRUE(email->evaluate(Value("someone@example.com")));
    EXPECT_TRUE(email->evaluate(Value("a.b+c@mail.example.info")));
    EXPECT_FALSE(email->evaluate(Value("someone@example.c")));
    EXPECT_FALSE(email->evaluate(Value("someone@example.museum")));
    EXPECT_FALSE(email->evaluate(Value(" someone@example.com")));
    EXPECT_FALSE(email->evaluate(Value("someone@example.com ")));
    // Null and a number give false like any other text that does not match, so callers need not
    // check the type first.
    EXPECT_FALSE(email->evaluate(Value()));
    EXPECT_FALSE(email->evaluate(Value(42)));

    // Keys are looked up in the dictionary just as they are on an object, and a key it lacks reads
    // as null.
    Foundation::Dictionary entry { { "name", "Anna" }, { "age", 31 } };
    EXPECT_TRUE(Store::Predicate::parse("name BEGINSWITH[c] 'an' AND age >= 30")->evaluate(Value(entry)));
    EXPECT_FALSE(Store::Predicate::parse("missing != nil")->evaluate(Value(entry)));
    EXPECT_FALSE(Store::Predicate::parse("SELF MATCHES '(a'")->evaluate(Value("a"))) << "a broken pattern matches nothing";
}

TEST_F(PredicateTable, ComputedKeysOfEntityClassesFilterInMemory)
{
    auto store = openStore(m_folder.file("Fixture.sqlite"), m_model);
    auto all = store.context->execute({ "Asana", nullptr, {}, 0 });
    ASSERT_TRUE(all);
    // The key comes from TestAsana, which puts "Pose " before the name. a1 gives "Pose Tree" and
    // a2 "Pose tree pose", and both contain the text when case is ignored; the bare names do not.
    // a5 has no name, so its title is null and does not match.
    auto predicate = Store::Predicate::parse("localizedTitle contains[c] %@", { "pose TREE" });
    Store::ObjectList found;
    std::copy_if(all->begin(), all->end(), std::back_inserter(found), [&](auto const& o) { return predicate->evaluate(*o); });
    EXPECT_EQ(identifiers(found), (std::vector<std::string> { "a1", "a2" }));
    // A computed key is no column, so a fetch with it fails rather than guessing.
    EXPECT_FALSE(store.context->execute({ "Asana", predicate, {}, 0 }).has_value());
}
