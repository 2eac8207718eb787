// The quick recipes screen over a small catalogue made for the cases: strips by level and by goal,
// tiles, the layout in both orientations, paging by the arrows, the grouping control, rebuilding on
// activation and opening a program's preview.
#include "ProgramsFixture.h"

#include <ContentModels.h>
#include <foundation/FileSystem.h>
#include <foundation/Json.h>
#include <ProgramLevel.h>
#include <ProgramTarget.h>
#include <helpers/ApplicationNotifications.h>
#include <programs/AddProgramController.h>
#include <programs/ProgramListItem.h>
#include <programs/QuickRecipesController.h>
#include <support/LabelFit.h>

#include <fstream>
#include <map>
#include <numbers>

using namespace ProgramsTest;
using Foundation::FileSystem;

namespace UI {
// Geometry in failure messages as text rather than bytes.
inline void PrintTo(Rect const& rect, std::ostream* out) { *out << toString(rect); }
// These functions have to stand in namespace UI: googletest finds them through the namespace of
// the type it prints.
inline void PrintTo(Size const& size, std::ostream* out) { *out << toString(size); }
inline void PrintTo(Point const& point, std::ostream* out) { *out << toString(point); }
// The order top, left, bottom, right is also the one in which the tests write their expected
// insets.
inline void PrintTo(EdgeInsets const& e, std::ostream* out) { *out << e.top << ", " << e.left << ", " << e.bottom << ", " << e.right; }
}

namespace {

// One row of the test catalogue, written to the store and the strings file by SetUp. The levels
// and targets are identifiers of records that SetUp creates beforehand.
struct CatalogueProgram {
    int64_t identifier;
    char const* name;
    // What the interface shows; ordered unlike the stored names.
    char const* title;
    // In seconds; the values are chosen around whole minutes for the test of the time labels.
    int64_t duration;
    std::vector<int64_t> levels;
    std::vector<int64_t> targets;
    // Null leaves the program without a picture, and its tile then shows the fallback.
    char const* image;
};

// Level 3 has no program and gets no strip; "Delta" has two levels.
std::vector<CatalogueProgram> const Catalogue = {
    { 101, "Echo", "Morning lift", 59, { 1 }, { 1 }, nullptr },
    { 102, "Alpha", "Sun salute", 60, { 1 }, { 1, 2 }, nullptr },
    { 103, "Delta", "Hip opener", 119, { 1, 2 }, { 2 }, nullptr },
    { 104, "Charlie", "Twist flow", 3600, { 1 }, { 3 }, "myprograms_mode_recipes.png" },
    { 105, "Bravo", "Zen balance", 600, { 1 }, { 1 }, nullptr },
    { 106, "Foxtrot", "Strong legs", 900, { 2 }, { 2 }, nullptr },
    { 107, "Golf", "Warrior series", 900, { 2 }, { 2 }, nullptr },
    { 108, "Hotel", "Quiet evening", 900, { 2 }, { 3 }, nullptr },
    { 109, "India", "Everyday stretch", 1200, { 5 }, {}, nullptr },
};

// Turns programs into a list of stored names that can be compared in one step; a program without a
// name shows up as "?" instead of stopping the test.
std::vector<std::string> storedNames(std::vector<std::shared_ptr<Program>> const& programs)
{
    std::vector<std::string> names;
    for (auto const& program : programs)
        names.push_back(program->name().value_or("?"));
    return names;
}

// Builds a whole bundle in a temporary folder, with a strings file and a program store made from
// Catalogue, and points the managers at it. Tests then call open() to get the screen inside a
// navigation controller and settle() after a change that needs time and layout.
class QuickRecipesTest : public ProgramsTestBase {
protected:
    void SetUp() override
    {
        ProgramsTestBase::SetUp();
        ContentModels::registerModels();
        FileSystem::createDirectories(bundle.path() + "/en.lproj");
        // The real interface texts are needed because tests look for words such as "Level" and
        // "Goal", and tap on them.
        FileSystem::copyFile(ManagersTest::realBundle() + "/en.lproj/Localizable.strings", bundle.path() + "/en.lproj/Localizable.strings");
        {
            // The stream lives in a block of its own so that the file is written out and closed
            // before anything reads it.
            std::ofstream strings(bundle.path() + "/en.lproj/Localizable_Programs.strings");
            strings << "\"Level_1\" = \"Beginner\";\n\"Level_2\" = \"Elementary\";\n\"Level_3\" = \"Intermediate\";\n"
                       "\"Level_5\" = \"All levels\";\n\"Target_1\" = \"Flexibility\";\n\"Target_2\" = \"Strength\";\n"
                       "\"Target_3\" = \"Stress relief and a calm mind\";\n";
            // Each program has one entry under its identifier, with the name and the description
            // parted by a bar: 101 gives "Morning lift|About Morning lift".
            for (auto const& entry : Catalogue)
                strings << '"' << entry.identifier << "\" = \"" << entry.title << "|About " << entry.title << "\";\n";
        }
        {
            // The store is closed at the end of this block, before the manager is told to load the
            // same file.
            HXDataBaseManager store(bundle.path() + "/QRPrograms.sqlite", ContentModels::ProgramsModelName);
            std::map<int64_t, std::shared_ptr<Store::ManagedObject>> levels, targets;
            // Creates a level or a target with nothing but its identifier; the titles come from
            // the strings file.
            auto make = [&](char const* entity, int64_t identifier) {
                auto object = store.insertObjectWithName(entity);
                object->setValue("identifier", identifier);
                return object;
            };
            // Level 3 is created although no program uses it, so that the screen has an empty
            // level to leave out.
            for (int64_t i : { 1, 2, 3, 5 })
                levels[i] = make(ProgramLevel::EntityName, i);
            for (int64_t i : { 1, 2, 3 })
                targets[i] = make(ProgramTarget::EntityName, i);
            // The records for levels and targets must exist by now, since the relations below take
            // them from the maps.
            for (auto const& entry : Catalogue) {
                auto program = std::dynamic_pointer_cast<Program>(store.insertObjectWithName(Program::EntityName));
                program->setIdentifier(entry.identifier);
                program->setName(std::string(entry.name));
                program->setDuration(entry.duration);
                program->setIsQuickReceipt(true);
                program->setIsReadonly(true);
                if (entry.image)
                    program->setImage(std::string(entry.image));
                for (auto i : entry.levels)
                    program->addObject("levels", levels[i]);
                for (auto i : entry.targets)
                    program->addObject("targets", targets[i]);
            }
            // A fatal failure in SetUp keeps the test body from running on a half-made catalogue.
            ASSERT_TRUE(store.saveAll());
        }
        // The catalogue and the strings come from the made bundle, the pictures from the real one.
        UI::Image::setResourceFolder(ManagersTest::realBundle());
        // The order matters: the new path has to be in place before the cached strings are dropped
        // and the manager loads its programs again.
        Foundation::Paths::setBundle(bundle.path());
        Foundation::Strings::clearCache();
        ProgramsManager::update();
    }
    void TearDown() override
    {
        // The screen is released first, while the manager and the services it was built on are
        // still there. The picture folder is put back last, as it would otherwise stay set for
        // other tests.
        screen.reset();
        ProgramsTestBase::TearDown();
        UI::Image::setResourceFolder({});
    }

    void open(UI::InterfaceOrientation orientation = UI::InterfaceOrientation::LandscapeLeft)
    {
        // Starts from a fresh application in the wanted orientation, so a test can call open()
        // twice and get a screen that was laid out that way from the beginning.
        UI::Application::reset(orientation);
        // The empty controller at the bottom lets the screen be pushed as in the app and popped
        // again later.
        navigation = std::make_shared<UI::NavigationController>(std::make_shared<UI::ViewController>());
        UI::Application::shared().setRootViewController(navigation);
        driver.wait(1);
        screen = std::make_shared<QuickRecipesController>();
        navigation->pushViewController(screen, true);
        settle();
    }

    // Runs the clock and the layout pass a drawn frame would run.
    void settle(double seconds = 1)
    {
        driver.wait(seconds);
        UI::Application::shared().window().layoutIfNeeded();
    }

    // Looks only among the strips by level, whichever grouping is shown; strips by goal are taken
    // from targetsListViews(). The index is checked.
    QuickRecipesListView& strip(size_t index)
    {
        return *screen->levelsListViews().at(index);
    }
    // Plain pointers in display order, to be compared with views(). Equality means that the list
    // holds exactly these strips and no other view.
    std::vector<UI::View*> stripsInList()
    {
        std::vector<UI::View*> views;
        for (auto const& view : screen->scrollView().subviews())
            views.push_back(view.get());
        return views;
    }
    static std::vector<UI::View*> views(std::vector<std::shared_ptr<QuickRecipesListView>> const& strips)
    {
        std::vector<UI::View*> result;
        for (auto const& strip : strips)
            result.push_back(strip.get());
        return result;
    }

    // Declared in the fixture so that the folder lasts as long as the test that reads from it.
    ManagersTest::TemporaryFolder bundle;
    std::shared_ptr<QuickRecipesController> screen;
};

TEST_F(QuickRecipesTest, StripsPerLevelAndGoalHoldTheirProgramsByStoredName)
{
    open();
    EXPECT_EQ(screen->title(), "Quick recipes");
    EXPECT_EQ(screen->grouping(), QuickRecipesController::ByLevel);
    EXPECT_EQ(screen->segmentedView().selectedIndex(), 0);
    ASSERT_EQ(screen->segmentedView().itemButtons().size(), 2u);
    EXPECT_EQ(screen->segmentedView().itemButtons()[0]->currentTitle(), "Level");
    EXPECT_EQ(screen->segmentedView().itemButtons()[1]->currentTitle(), "Goal");

    struct Expected {
        std::string title;
        std::vector<std::string> names;
    };
    // One check for both groupings. A wrong count leaves the function at that point, before an
    // index could run past the shorter list, but the test itself goes on.
    auto check = [&](std::vector<std::shared_ptr<QuickRecipesListView>> const& strips, std::vector<Expected> const& expected) {
        ASSERT_EQ(strips.size(), expected.size());
        for (size_t i = 0; i < strips.size(); ++i) {
            EXPECT_EQ(strips[i]->categoryTitleLabel().text(), expected[i].title);
            EXPECT_EQ(storedNames(strips[i]->programs()), expected[i].names) << expected[i].title;
            ASSERT_EQ(strips[i]->itemViews().size(), expected[i].names.size());
            // The cast turns the controller into the interface type the strip returns, so that
            // both sides of the comparison are pointers of one type.
            EXPECT_EQ(strips[i]->delegate(), static_cast<QuickRecipesListViewDelegate*>(screen.get()));
        }
    };
    // An empty level makes no strip; "Delta" has two levels and stands in both of their strips.
    check(screen->levelsListViews(), {
        { "Beginner", { "Alpha", "Bravo", "Charlie", "Delta", "Echo" } },
        { "Elementary", { "Delta", "Foxtrot", "Golf", "Hotel" } },
        { "All levels", { "India" } },
    });
    // "India" has no goal and is therefore in none of these strips, though it has a level strip of
    // its own.
    check(screen->targetsListViews(), {
        { "Flexibility", { "Alpha", "Bravo", "Echo" } },
        { "Strength", { "Alpha", "Delta", "Foxtrot", "Golf" } },
        { "Stress relief and a calm mind", { "Charlie", "Hotel" } },
    });
    // Delta is fourth in the first strip and first in the second; both places must hold one
    // object, not two copies.
    EXPECT_EQ(strip(0).programs()[3], strip(1).programs()[0]) << "the same catalogue program";
    EXPECT_EQ(stripsInList(), views(screen->levelsListViews()));
    // Tiles carry the names the interface shows, in the stored names' order.
    EXPECT_EQ(strip(0).itemViews()[0]->titleLabel().text(), "Sun salute");
    // Echo comes last by its stored name, although its title "Morning lift" would stand before
    // "Sun salute" if the shown names set the order.
    EXPECT_EQ(strip(0).itemViews()[4]->titleLabel().text(), "Morning lift");
}

TEST_F(QuickRecipesTest, TilesShowMinutesFromAMinuteOnAndTheirPictures)
{
    open();
    auto const& tiles = strip(0).itemViews();
    ASSERT_EQ(tiles.size(), 5u);
    struct Case {
        size_t tile;
        char const* time;
        char const* picture;
    };
    // Alpha 60 s, Bravo 600 s, Charlie 3600 s with its own picture, Delta 119 s, Echo 59 s.
    Case const cases[] = {
        { 0, "1 min", "myprograms_mode_fast_flat.png" },
        { 1, "10 min", "myprograms_mode_fast_flat.png" },
        { 2, "60 min", "myprograms_mode_recipes.png" },
        { 3, "1 min", "myprograms_mode_fast_flat.png" },
        { 4, "", "myprograms_mode_fast_flat.png" },
    };
    // Each case names its tile by index, in the stored names' order given above.
    for (auto const& c : cases) {
        EXPECT_EQ(tiles[c.tile]->timeLabel().text(), c.time) << c.tile;
        auto picture = UI::Image::imageNamed(c.picture);
        // Two pictures that both failed to load would compare equal, so the expected one must
        // exist first.
        ASSERT_TRUE(picture);
        EXPECT_EQ(tiles[c.tile]->thumbImageView().image(), picture) << c.tile;
        EXPECT_FALSE(tiles[c.tile]->editing());
        // A tile reports to its strip, and the strip in turn to the screen; this is the first link
        // of that chain.
        EXPECT_EQ(tiles[c.tile]->delegate(), &strip(0));
    }
}

TEST_F(QuickRecipesTest, EveryReadyMadeNameReadsWholeOnItsTile)
{
    // The names of the shipped catalogue, in every language.
    char const* source = std::getenv("ZELVO_SOURCE_DIR");
    // Without the variable the pointer is null, and making a string from it on the next line would
    // be undefined behaviour.
    ASSERT_TRUE(source);
    auto text = Foundation::FileSystem::readText(std::string(source) + "/resources/catalogue/programs.json");
    ASSERT_TRUE(text);
    auto catalogue = Foundation::Json::parse(*text);
    ASSERT_TRUE(catalogue);
    size_t names = 0;
    for (auto const& program : (*catalogue)["programs"].asArray()) {
        for (auto const& [language, name] : program["name"].asDictionary()) {
            // Every name gets a new tile, so a font made smaller for one long name cannot affect
            // the next.
            ProgramListItem tile;
            tile.setTitle(name.asString());
            EXPECT_TRUE(TestSupport::showsWholeText(tile.titleLabel()))
                << language << " " << name.asString() << " at " << tile.titleLabel().effectiveFont().pointSize();
            ++names;
        }
    }
    // Guards against a pass with nothing checked, for instance when the file has no names where
    // the loops look for them.
    EXPECT_GT(names, 12u);
    ProgramListItem tile;
    tile.setTitle("Core Power");
    // Shrinking the font is only for names that need it; a tile that made every title small would
    // pass the loop above.
    EXPECT_EQ(tile.titleLabel().effectiveFont().pointSize(), 12) << "a name that fits keeps its size";
}

TEST_F(QuickRecipesTest, LayoutInBothOrientations)
{
    // The values that differ between the orientations; everything else in the layout follows from
    // the width or stays the same.
    struct Case {
        UI::InterfaceOrientation orientation;
        double width;
        double pitch;
        double listHeight;
        int slot;
    };
    // Four slots share the width left between the insets of 70 and 10: (1024 - 80) / 4 = 236 and
    // (768 - 80) / 4 = 172. Strips are 168 high, so the pitch leaves 10 points between them in
    // landscape and 54 in portrait.
    Case const cases[] = {
        { UI::InterfaceOrientation::LandscapeLeft, 1024, 178, 3 * 178 + 14, 236 },
        { UI::InterfaceOrientation::Portrait, 768, 222, 3 * 222, 172 },
    };
    // Takes the whole layout from the outside in: the control, the list, the three strips, then
    // the parts of the first strip. The text in how is added to each failure, as the same checks
    // run four times.
    auto checkLayout = [&](Case const& c, char const* how) {
        SCOPED_TRACE(how);
        EXPECT_EQ(screen->contentView()->bounds().size.width, c.width);
        // The control is 280 wide and centred, so it starts at 512 - 140 = 372 in landscape and at
        // 384 - 140 = 244 in portrait.
        EXPECT_EQ(screen->segmentedView().frame(), (UI::Rect { c.width / 2 - 140, 9, 280, 44 }));
        UI::Rect list = screen->scrollView().frame();
        EXPECT_EQ(list.origin, (UI::Point { 0, 58 }));
        EXPECT_EQ(list.width(), c.width);
        EXPECT_EQ(screen->scrollView().contentSize(), (UI::Size { c.width, c.listHeight }));
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(strip(i).frame(), (UI::Rect { 0, double(i) * c.pitch, c.width, 168 })) << i;

        auto& first = strip(0);
        EXPECT_EQ(first.slotWidth(), c.slot);
        EXPECT_EQ(first.scrollView().frame(), (UI::Rect { 0, 0, c.width, 168 }));
        EXPECT_EQ(first.scrollView().contentInset(), (UI::EdgeInsets { 0, 70, 0, 10 }));
        // Five slots are wider than the four in sight, 1180 against 944 points in landscape, so
        // this strip can scroll.
        EXPECT_EQ(first.scrollView().contentSize(), (UI::Size { 5.0 * c.slot, 168 }));
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(first.itemViews()[i]->frame(), (UI::Rect { double(int(i) * c.slot + (c.slot - 166) / 2), -10, 166, 188 })) << i;
        // The arrows lie over the ends of the strip: the left one from 60 to 80, the right one
        // ending 10 points before the edge.
        EXPECT_EQ(first.previousButton().frame(), (UI::Rect { 60, 0, 20, 168 }));
        EXPECT_EQ(first.nextButton().frame(), (UI::Rect { c.width - 30, 0, 20, 168 }));
        EXPECT_EQ(first.levelImageView().frame(), (UI::Rect { 0, 0, 30, 168 }));
        // The band is centred on the strip, with 24 points left above and below its 120.
        EXPECT_EQ(first.backgroundImageView().frame(), (UI::Rect { 0, 24, c.width, 120 }));
        // The title stands upright in a 22-point column.
        auto& title = first.categoryTitleLabel();
        // A quarter turn swaps the sides: the label is laid out 168 wide and 22 high, and its
        // frame in the strip is 22 wide and 168 high.
        EXPECT_EQ(title.frame(), (UI::Rect { 0, 0, 22, 168 }));
        EXPECT_EQ(title.bounds().size, (UI::Size { 168, 22 }));
        EXPECT_EQ(title.rotation(), -std::numbers::pi / 2);
    };

    // Each orientation is checked both as the first layout and after a turn, since a screen could
    // be right in one case and keep old values in the other.
    open(cases[0].orientation);
    checkLayout(cases[0], "opened in landscape");
    auto const* tile = strip(0).itemViews()[0].get();
    ASSERT_TRUE(driver.rotate(cases[1].orientation));
    settle();
    checkLayout(cases[1], "turned to portrait");
    // The tile is the same object as before the turn, so tiles are placed again and not created
    // again.
    EXPECT_EQ(strip(0).itemViews()[0].get(), tile) << "turning moves the tiles it has";

    // Drops the first screen before open() makes the next one in a fresh application.
    screen.reset();
    open(cases[1].orientation);
    checkLayout(cases[1], "opened in portrait");
    ASSERT_TRUE(driver.rotate(cases[0].orientation));
    settle();
    checkLayout(cases[0], "turned to landscape");

    // A title that needs two lines along the strip gets a column as wide as the two lines.
    ASSERT_TRUE(driver.tapText("Goal"));
    settle();
    auto& longTitle = screen->targetsListViews().at(2)->categoryTitleLabel();
    // The third goal has the long title. More than 30 points means that it took a second line,
    // while the first goal's short title keeps its 22 even in the same list.
    EXPECT_GT(longTitle.frame().width(), 30);
    EXPECT_EQ(longTitle.frame().height(), 168);
    // The turned label's height is the width of its column, so the two have to grow together.
    EXPECT_EQ(longTitle.bounds().size.height, longTitle.frame().width());
    EXPECT_EQ(screen->targetsListViews().at(0)->categoryTitleLabel().frame().width(), 22);
}

TEST_F(QuickRecipesTest, ArrowsPageOneTileAtATimeOnTheClock)
{
    open();
    auto& five = strip(0);
    auto& list = five.scrollView();
    int slot = five.slotWidth();
    // Writes the visible arrows as two characters, with "-" for a hidden one: "->" means that only
    // the way forward is open.
    auto arrows = [&](QuickRecipesListView& strip) {
        return std::string(strip.previousButton().isHidden() ? "-" : "<") + (strip.nextButton().isHidden() ? "-" : ">");
    };

    // New strips rest on their first slot, clear of the title column.
    EXPECT_EQ(list.contentOffset().x, -70);
    EXPECT_EQ(arrows(five), "->");
    // Four slots of 236 fill the 944 points between the insets exactly, so there is nothing to
    // page to.
    EXPECT_EQ(arrows(strip(1)), "--") << "four tiles all fit";
    EXPECT_EQ(arrows(strip(2)), "--");

    ASSERT_TRUE(driver.tap(&five.nextButton()));
    // The offset reads as the target at once, 236 - 70 = 166, while the move itself still runs on
    // the clock. That is also the farthest position: 1180 + 10 - 1024 = 166.
    EXPECT_EQ(list.contentOffset().x, slot - 70);
    EXPECT_FALSE(list.isScrollEnabled()) << "no drag during the move";
    EXPECT_EQ(arrows(five), "->") << "the arrows wait for the end of the move";
    // Half a second is enough for the move to end, after which dragging is allowed again and the
    // arrows are updated.
    driver.wait(0.5);
    EXPECT_TRUE(list.isScrollEnabled());
    EXPECT_EQ(arrows(five), "<-") << "the fifth tile is in sight";

    ASSERT_TRUE(driver.tap(&five.previousButton()));
    EXPECT_EQ(list.contentOffset().x, -70);
    driver.wait(0.5);
    EXPECT_EQ(arrows(five), "->");
    // The left arrow is hidden here and cannot be tapped, so its handler is called directly.
    five.previousButtonTouched();
    EXPECT_EQ(list.contentOffset().x, -70) << "nothing before the first slot";
    // No move started, so there is no end of a move that could allow scrolling again; the handler
    // must not have switched it off.
    EXPECT_TRUE(list.isScrollEnabled());

    // Left between two slots, the strip goes back to the earlier one.
    list.setContentOffset({ -70 + slot / 2.0, 0 });
    five.previousButtonTouched();
    // The start was -70 + 118 = 48, halfway into the first slot. Going back a full slot from there
    // would give -188, beyond the beginning.
    EXPECT_EQ(list.contentOffset().x, -70);
    driver.wait(0.5);
    EXPECT_EQ(arrows(five), "->");
    EXPECT_TRUE(list.isScrollEnabled());
}

TEST_F(QuickRecipesTest, ArrowsHideWhileTheUserDragsAStrip)
{
    open();
    auto& five = strip(0);
    auto& list = five.scrollView();
    UI::View& tile = *five.itemViews()[1];
    UI::Rect tileFrame = tile.frame();
    // The middle of a 166 by 188 tile, turned into window coordinates because touches are sent to
    // the application in those.
    UI::Point start = tile.convertPoint({ 83, 94 }, nullptr);
    auto& app = UI::Application::shared();

    app.sendTouch(start, UI::TouchPhase::Began);
    // The finger moves in two steps, 60 points and then 120, so the strip sees a drag in progress
    // and not one jump.
    app.sendTouch({ start.x - 60, start.y }, UI::TouchPhase::Moved);
    app.sendTouch({ start.x - 120, start.y }, UI::TouchPhase::Moved);
    EXPECT_TRUE(five.isScrolling());
    EXPECT_TRUE(five.previousButton().isHidden());
    EXPECT_TRUE(five.nextButton().isHidden());
    // Asks for a layout in the middle of the drag, which is when a careless layout pass would
    // shift the tiles or reset the offset.
    five.setNeedsLayout();
    five.layoutIfNeeded();
    EXPECT_EQ(tile.frame(), tileFrame) << "tiles stay put under the finger";
    // The strip follows the finger point for point: 120 to the left takes the offset from -70 to
    // 50.
    EXPECT_EQ(list.contentOffset().x, -70 + 120);

    app.sendTouch({ start.x - 120, start.y }, UI::TouchPhase::Ended);
    EXPECT_FALSE(five.isScrolling());
    // At 50 the strip lies between its two ends, -70 and 166, so there are tiles to go to on both
    // sides.
    EXPECT_FALSE(five.previousButton().isHidden()) << "back, updated for where the strip rests";
    EXPECT_FALSE(five.nextButton().isHidden());
    driver.wait(1);
    // The touch began and ended over tiles, which must not count as a tap once it has become a
    // drag.
    EXPECT_EQ(navigation->topViewController(), screen.get()) << "the end of a drag opens nothing";
}

// The layout leaves the vertical position as it is, within the strips shown: every grouping's strips
// fit the list, so an offset set beyond them goes back to the top.
TEST_F(QuickRecipesTest, SwitchingTheGroupingKeepsTheVerticalPosition)
{
    open(UI::InterfaceOrientation::Portrait);
    auto& list = screen->scrollView();
    list.setContentOffset({ 0, 100 });
    // Moves the first strip away from its start, so that its position can be recognised when the
    // level strips return.
    strip(0).nextButtonTouched();
    driver.wait(0.5);
    // Read after the wait, when the strip is at rest at the place it should be found again.
    double levelOffset = strip(0).scrollView().contentOffset().x;
    auto levels = views(screen->levelsListViews());

    ASSERT_TRUE(driver.tapText("Goal"));
    EXPECT_EQ(screen->grouping(), QuickRecipesController::ByGoal);
    EXPECT_EQ(stripsInList(), views(screen->targetsListViews()));
    // Three strips of 222 make 666 points, which fits the list in portrait, so the offset of 100
    // set above lies outside the allowed range.
    EXPECT_EQ(list.contentOffset().y, 0);
    EXPECT_EQ(list.contentSize().height, 3 * 222);

    // The selected segment again changes nothing.
    auto goals = stripsInList();
    // The same choice is made twice, once by calling the handler and once by a tap, as either way
    // might rebuild or swap the strips.
    screen->didSelectItemAtIndex(screen->segmentedView(), QuickRecipesController::ByGoal);
    ASSERT_TRUE(driver.tapText("Goal"));
    EXPECT_EQ(screen->grouping(), QuickRecipesController::ByGoal);
    EXPECT_EQ(stripsInList(), goals);

    ASSERT_TRUE(driver.tapText("Level"));
    // Comparing the pointers shows that the level strips were kept while the goals were on show,
    // which is also why their horizontal positions survive.
    EXPECT_EQ(stripsInList(), levels) << "the same strips come back";
    EXPECT_EQ(strip(0).scrollView().contentOffset().x, levelOffset) << "where they were left";
    EXPECT_EQ(list.contentOffset().y, 0);
}

TEST_F(QuickRecipesTest, BecomingActiveRebuildsTheStripsAndKeepsTheGrouping)
{
    open();
    ASSERT_TRUE(driver.tapText("Goal"));
    // This reference belongs to the strips that exist now; it must not be used once the
    // notification below has replaced them.
    auto& moved = *screen->targetsListViews().at(1);
    moved.nextButtonTouched();
    driver.wait(0.5);
    // The strip must really have left its start, or finding the new one at -70 would prove
    // nothing.
    ASSERT_NE(moved.scrollView().contentOffset().x, -70);
    // The old strips are remembered as bare addresses for comparison only, and are not followed
    // after the rebuild.
    auto oldGoals = views(screen->targetsListViews());
    auto oldLevels = views(screen->levelsListViews());

    // The results are read straight after this line without a wait, so the rebuild has to be done
    // by the time post() returns.
    Foundation::NotificationCenter::defaultCenter().post(ApplicationBecomeActiveNotification);
    EXPECT_EQ(screen->grouping(), QuickRecipesController::ByGoal);
    EXPECT_EQ(screen->segmentedView().selectedIndex(), 1);
    auto goals = views(screen->targetsListViews());
    ASSERT_EQ(goals.size(), 3u);
    for (size_t i = 0; i < goals.size(); ++i) {
        EXPECT_NE(goals[i], oldGoals[i]) << "built anew";
        EXPECT_EQ(screen->targetsListViews()[i]->scrollView().contentOffset().x, -70) << "back at the first slot";
    }
    // The strips of the grouping that is not on show are built anew as well, not just the visible
    // ones.
    EXPECT_NE(views(screen->levelsListViews()), oldLevels);
    // The list must show the new goal strips; a rebuild that replaced only the stored strips would
    // leave the old ones on screen.
    EXPECT_EQ(stripsInList(), goals);
    EXPECT_EQ(storedNames(screen->targetsListViews()[1]->programs()), (std::vector<std::string> { "Alpha", "Delta", "Foxtrot", "Golf" }));
}

TEST_F(QuickRecipesTest, TileOpensThePreviewOfItsProgramAndThePoppedScreenStopsListening)
{
    open();
    auto& elementary = strip(1);
    // Third in "Elementary" after Delta and Foxtrot. The program is held here so that it can be
    // compared with what the preview received.
    auto expected = elementary.programs().at(2);
    ASSERT_TRUE(driver.tap(&elementary.itemViews().at(2)->titleLabel()));
    driver.wait(1);
    auto* preview = dynamic_cast<AddProgramController*>(navigation->topViewController());
    ASSERT_TRUE(preview);
    // Checks for the same object, so the tap handed on the catalogue's program itself.
    EXPECT_EQ(preview->program(), expected);
    EXPECT_EQ(expected->name(), "Golf");
    // A tap on a tile leads to the preview; no practice screen may have been asked for on the way.
    EXPECT_EQ(services->practiceScreens, 0);

    // Takes both the preview and the recipes screen off the stack, after which preview points to
    // nothing usable.
    navigation->popToRootViewControllerAnimated(false);
    driver.wait(1);
    // The weak pointer does not keep the screen alive. Once the fixture's own pointer is dropped,
    // expired() shows whether something else, such as a strip, still owns it.
    std::weak_ptr<QuickRecipesController> gone = screen;
    screen.reset();
    EXPECT_TRUE(gone.expired()) << "the strips do not keep their screen";
    EXPECT_EQ(Foundation::NotificationCenter::defaultCenter().observerCount(ApplicationBecomeActiveNotification), 0u);
    // Posting once more shows that the notification can be sent without a listener left from the
    // closed screen.
    Foundation::NotificationCenter::defaultCenter().post(ApplicationBecomeActiveNotification);
}

TEST_F(QuickRecipesTest, Screenshots)
{
    open();
    // The first strip is paged on so that the picture shows a left arrow; the wait inside
    // saveScreenshot lets the move end first.
    strip(0).nextButtonTouched();
    saveScreenshot("quick-recipes-landscape.png");
    screen.reset();
    open(UI::InterfaceOrientation::Portrait);
    ASSERT_TRUE(driver.tapText("Goal"));
    saveScreenshot("quick-recipes-portrait.png");
}

}
