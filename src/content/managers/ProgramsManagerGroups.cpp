// Groups of the ready-made programs and the program finder: operations of ProgramsManager that only
// read the program catalogue.
#include "ProgramsManager.h"

#include <Program.h>
#include <ProgramLevel.h>
#include <ProgramStyle.h>
#include <ProgramTarget.h>
#include <data/HXDataBaseManager.h>

#include <algorithm>

namespace {

// Fetches the objects of one entity, in the order of the sort descriptors if there are any. A
// missing manager and a failed fetch both give an empty list, so a caller cannot tell them from an
// empty catalogue.
template<typename T>
std::vector<std::shared_ptr<T>> catalogueObjects(HXDataBaseManager* manager, std::optional<std::vector<Store::SortDescriptor>> sort = std::nullopt)
{
    if (!manager)
        return {};
    auto found = manager->objects(T::EntityName, std::shared_ptr<Store::Predicate const>(), sort, 0);
    return Store::objectsOfClass<T>(found.value_or(Store::ObjectList {}));
}

// Looks up one object by its identifier and takes the first match. The result is null without a
// manager, after a failed fetch, with no match, or when the object is not of the class asked for.
template<typename T>
std::shared_ptr<T> catalogueObject(HXDataBaseManager* manager, int identifier)
{
    if (!manager)
        return nullptr;
    auto found = manager->objects(T::EntityName, "identifier", Store::Argument(int64_t(identifier)));
    if (!found || found->empty())
        return nullptr;
    return std::dynamic_pointer_cast<T>(found->front());
}

// Compares identifiers and not pointers, so two separate objects for the same record still match.
template<typename Related>
bool holds(std::vector<std::shared_ptr<Related>> const& related, std::optional<int64_t> identifier)
{
    // Without this check an unset identifier would equal that of an object which has none either,
    // and the two would count as a match.
    if (!identifier)
        return false;
    return std::any_of(related.begin(), related.end(), [&](auto const& object) { return object->identifier() == identifier; });
}

bool isYes(std::optional<bool> const& flag)
{
    return flag.value_or(false);
}

// Both ends of a range belong to it: with ages 18 to 40, 18 and 40 pass and 41 does not. An unset
// bound reads as 0, so a program without a maximum age takes no age above 0.
bool inRanges(Program const& program, int age, int weight)
{
    return program.ageMin().value_or(0) <= age && age <= program.ageMax().value_or(0) && program.weightMin().value_or(0) <= weight
        && weight <= program.weightMax().value_or(0);
}

}

// Builds the groups on the first call and hands out the same ones until reset(), which also ends
// the life of the returned reference. A program with two levels appears in both groups. An empty
// result is kept as well, so a call made while there is no catalogue keeps giving no groups until
// reset().
std::vector<ProgramLevelGroup> const& ProgramsManager::groupedPrograms()
{
    if (!m_groupedQuickReceiptProgramsArray) {
        std::vector<ProgramLevelGroup> groups;
        // Sorted once here; the loop below keeps this order, so the programs of a group stand by
        // name.
        auto byName = catalogueObjects<Program>(m_dbQRManager.get(), std::vector<Store::SortDescriptor> { { "name" } });
        for (auto const& level : programLevels()) {
            ProgramLevelGroup group { level, {} };
            for (auto const& program : byName) {
                if (holds(program->levels(), level->identifier()))
                    group.programs.push_back(program);
            }
            // Levels without programs are dropped, so a position in the result is not a level
            // identifier: if only levels 1 and 3 have programs, level 3 is at index 1.
            if (!group.programs.empty())
                groups.push_back(std::move(group));
        }
        m_groupedQuickReceiptProgramsArray = std::move(groups);
    }
    return *m_groupedQuickReceiptProgramsArray;
}

// The same scheme as groupedPrograms(), by target: built once, kept until reset(), with targets in
// the order of their identifiers and those without programs left out. A program with several
// targets is listed under each of them.
std::vector<ProgramTargetGroup> const& ProgramsManager::groupedByTargetPrograms()
{
    if (!m_groupedByGoalQuickReceiptProgramsArray) {
        std::vector<ProgramTargetGroup> groups;
        auto byName = catalogueObjects<Program>(m_dbQRManager.get(), std::vector<Store::SortDescriptor> { { "name" } });
        auto targets = catalogueObjects<ProgramTarget>(m_dbQRManager.get(), std::vector<Store::SortDescriptor> { { "identifier" } });
        for (auto const& target : targets) {
            ProgramTargetGroup group { target, {} };
            for (auto const& program : byName) {
                if (holds(program->targets(), target->identifier()))
                    group.programs.push_back(program);
            }
            if (!group.programs.empty())
                groups.push_back(std::move(group));
        }
        m_groupedByGoalQuickReceiptProgramsArray = std::move(groups);
    }
    return *m_groupedByGoalQuickReceiptProgramsArray;
}

// Drops both groupings, and the next call that needs one reads the catalogue again. References
// obtained earlier from the grouping methods must not be used after this.
void ProgramsManager::reset()
{
    m_groupedQuickReceiptProgramsArray.reset();
    m_groupedByGoalQuickReceiptProgramsArray.reset();
}

// The order by identifier matters: groupedPrograms() takes the order of its groups from here.
std::vector<std::shared_ptr<ProgramLevel>> ProgramsManager::programLevels()
{
    return catalogueObjects<ProgramLevel>(m_dbQRManager.get(), std::vector<Store::SortDescriptor> { { "identifier" } });
}

// No sort is asked for, so callers should not count on an order.
std::vector<std::shared_ptr<ProgramStyle>> ProgramsManager::programStyles()
{
    return catalogueObjects<ProgramStyle>(m_dbQRManager.get());
}

std::vector<std::shared_ptr<ProgramTarget>> ProgramsManager::programTargets()
{
    return catalogueObjects<ProgramTarget>(m_dbQRManager.get());
}

std::shared_ptr<ProgramLevel> ProgramsManager::programLevel(int identifier)
{
    return catalogueObject<ProgramLevel>(m_dbQRManager.get(), identifier);
}

std::shared_ptr<ProgramStyle> ProgramsManager::programStyle(int identifier)
{
    return catalogueObject<ProgramStyle>(m_dbQRManager.get(), identifier);
}

std::shared_ptr<ProgramTarget> ProgramsManager::programTarget(int identifier)
{
    return catalogueObject<ProgramTarget>(m_dbQRManager.get(), identifier);
}

// Picks the single best program. Readiness flags, age, weight and, on request, duration decide who
// takes part; level and goals only rank those left. Null therefore means that nobody passed the
// filters, not that the level or goals did not fit.
std::shared_ptr<Program> ProgramsManager::findProgramWithAge(int age, int weight,
    std::vector<std::shared_ptr<ProgramTarget>> const& targets, std::shared_ptr<ProgramLevel> const& level,
    std::shared_ptr<ProgramStyle> const&, int minDuration, int maxDuration, bool neededAnalyzeDurations)
{
    struct Candidate {
        double target;
        double level;
        std::shared_ptr<Program> program;
    };
    std::vector<Candidate> candidates;
    // Without a chosen level this stays unset, and holds() then matches nothing.
    auto chosenLevel = level ? level->identifier() : std::nullopt;
    for (auto const& program : quickReceiptPrograms()) {
        if (!isYes(program->isReadonly()) || !isYes(program->isQuickReceipt()))
            continue;
        if (neededAnalyzeDurations) {
            // Durations are in seconds and the limits in minutes, both limits included: 1800
            // seconds give 30, which passes for 30 to 45. A program without a duration counts as 0
            // minutes.
            auto minutes = program->duration().value_or(0) / 60;
            if (minutes < minDuration || minutes > maxDuration)
                continue;
        }
        if (!inRanges(*program, age, weight))
            continue;
        auto goals = program->targets();
        double goalScore = 0;
        if (!goals.empty()) {
            size_t shared = 0;
            for (auto const& goal : goals) {
                if (holds(targets, goal->identifier()))
                    ++shared;
            }
            // The share is taken of the program's own goals, not of the wanted ones. With goals 2
            // and 3 wanted, a program with goals 1 and 2 scores 1/2 = 0.5, while one with goal 2
            // alone scores 1.0.
            goalScore = double(shared) / double(goals.size());
        }
        auto levels = program->levels();
        // A program whose first level has identifier 5 suits whatever level was chosen, even none.
        bool suits = holds(levels, chosenLevel) || (!levels.empty() && levels.front()->identifier().value_or(0) == 5);
        candidates.push_back({ goalScore, suits ? 1.0 : 0.0, program });
    }
    if (candidates.empty())
        return nullptr;
    // Level outweighs goals: a program that suits the level with goal score 0 goes before one that
    // does not with score 1.0. The sort is stable, so equal candidates keep the order of
    // quickReceiptPrograms() and the choice is repeatable.
    std::stable_sort(candidates.begin(), candidates.end(), [](Candidate const& a, Candidate const& b) {
        if (a.level != b.level)
            return a.level > b.level;
        return a.target > b.target;
    });
    return candidates.front().program;
}

// Unlike the search for one program, this one uses goals, level and style as filters, and the
// style counts. A program must share at least one goal and hold both the chosen level and style,
// so a null level or style, or an empty target list, gives an empty result.
ProgramsManager::ProgramList ProgramsManager::findProgramWithAge(int age, int weight,
    std::vector<std::shared_ptr<ProgramTarget>> const& targets, std::shared_ptr<ProgramLevel> const& level,
    std::shared_ptr<ProgramStyle> const& style, int)
{
    ProgramList kept;
    auto chosenLevel = level ? level->identifier() : std::nullopt;
    auto chosenStyle = style ? style->identifier() : std::nullopt;
    for (auto const& program : quickReceiptPrograms()) {
        if (!inRanges(*program, age, weight))
            continue;
        auto goals = program->targets();
        bool sharesGoal = std::any_of(goals.begin(), goals.end(), [&](auto const& goal) { return holds(targets, goal->identifier()); });
        if (sharesGoal && holds(program->levels(), chosenLevel) && holds(program->styles(), chosenStyle))
            kept.push_back(program);
    }
    return kept;
}

int ProgramsManager::quickReceiptProgramLevelCount()
{
    return int(groupedPrograms().size());
}

// The index is a position among the groups of groupedPrograms(), below
// quickReceiptProgramLevelCount(), and not a level identifier. An index out of range gives an
// empty list.
ProgramsManager::ProgramList ProgramsManager::quickReceiptProgramsAtIndex(int index)
{
    auto const& groups = groupedPrograms();
    return index >= 0 && size_t(index) < groups.size() ? groups[size_t(index)].programs : ProgramList {};
}

// Uses the same positions as quickReceiptProgramsAtIndex(), so one index gives a level and its
// programs as long as reset() does not come in between. Out of range gives null.
std::shared_ptr<ProgramLevel> ProgramsManager::quickReceiptProgramLevelAtIndex(int index)
{
    auto const& groups = groupedPrograms();
    return index >= 0 && size_t(index) < groups.size() ? groups[size_t(index)].level : nullptr;
}

int ProgramsManager::quickReceiptProgramTargetCount()
{
    return int(groupedByTargetPrograms().size());
}

// The index is a position in groupedByTargetPrograms(); negative or too large gives an empty list.
ProgramsManager::ProgramList ProgramsManager::quickReceiptProgramsGroupedByTargetAtIndex(int index)
{
    auto const& groups = groupedByTargetPrograms();
    return index >= 0 && size_t(index) < groups.size() ? groups[size_t(index)].programs : ProgramList {};
}

// Gives the target whose programs quickReceiptProgramsGroupedByTargetAtIndex() returns for the
// same index, or null out of range.
std::shared_ptr<ProgramTarget> ProgramsManager::quickReceiptProgramTargetAtIndex(int index)
{
    auto const& groups = groupedByTargetPrograms();
    return index >= 0 && size_t(index) < groups.size() ? groups[size_t(index)].target : nullptr;
}
