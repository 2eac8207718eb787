// The program grid and its tiles: placement for both widths, lengths, pictures, the rewarded badge,
// wobbling and the taps that reach the delegate.
#include "ProgramsFixture.h"

#include <programs/ProgramListView.h>
#include <programs/ProgramModeView.h>

using namespace ProgramsTest;

namespace {

// Opened and deleted programs go into two separate lists, so a test can check that one kind of tap
// did not also report the other. Nothing empties them between taps, so the expected sizes add up
// over a whole test.
class Delegate final : public ProgramListViewDelegate {
public:
    void didSelectProgam(ProgramListView&, std::shared_ptr<Program> const& program) override { selected.push_back(program); }
    void didTouchDeleteButtonForProgam(ProgramListView&, std::shared_ptr<Program> const& program) override { deleted.push_back(program); }
    std::vector<std::shared_ptr<Program>> selected;
    std::vector<std::shared_ptr<Program>> deleted;
};

class ProgramGridTest : public ProgramsTestBase {
protected:
    void SetUp() override
    {
        ProgramsTestBase::SetUp();
        root = std::make_shared<UI::ViewController>();
        UI::Application::shared().setRootViewController(root);
        grid = std::make_shared<ProgramListView>();
        grid->setFrame({ 0, 0, 768, 700 });
        grid->setDelegate(&delegate);
        root->view()->addSubview(grid);
    }
    void TearDown() override
    {
        // The test lets go of the grid and its controller first; the base class then resets the
        // application and takes the services away.
        grid.reset();
        root.reset();
        ProgramsTestBase::TearDown();
    }

    // Adds the programs through the manager, each with one 30-second exercise, and returns them in
    // the order they were made. The index in the name lets a test match a tile's title to its
    // place in the list.
    std::vector<std::shared_ptr<Program>> programs(size_t count)
    {
        std::vector<std::shared_ptr<Program>> list;
        for (size_t i = 0; i < count; ++i)
            list.push_back(addOwnProgram("Program " + std::to_string(i), { 30 }));
        return list;
    }

    std::shared_ptr<UI::ViewController> root;
    std::shared_ptr<ProgramListView> grid;
    Delegate delegate;
};

TEST_F(ProgramGridTest, EmptyGridHasNoTilesAndNoHeight)
{
    // The first reload comes before any list was set, the second after an explicitly empty one;
    // both must give no tiles.
    grid->reloadData();
    EXPECT_TRUE(grid->itemViews().empty());
    EXPECT_EQ(grid->scrollView().contentSize().height, 0);
    grid->setPrograms(std::vector<std::shared_ptr<Program>> {});
    grid->reloadData();
    EXPECT_TRUE(grid->itemViews().empty());
}

TEST_F(ProgramGridTest, TilesCentreInFourColumnsAndMoveOnResize)
{
    grid->setPrograms(programs(5));
    grid->reloadData();
    ASSERT_EQ(grid->itemViews().size(), 5u);
    std::vector<double> xs;
    for (size_t i = 0; i < 4; ++i)
        xs.push_back(grid->itemViews()[i]->frame().origin.x);
    // A column is 768 / 4 = 192 points wide and a tile 166, which leaves (192 - 166) / 2 = 13 on
    // the left. The next columns follow at 13 + 192 = 205, 397 and 589.
    EXPECT_EQ(xs, (std::vector<double> { 13, 205, 397, 589 }));
    EXPECT_EQ(grid->itemViews()[4]->frame().origin, (UI::Point { 13, 188 }));
    EXPECT_EQ(grid->itemViews()[4]->frame().size, (UI::Size { 166, 188 }));
    // The fifth tile opens a second row, so the content is two rows of 188 high.
    EXPECT_EQ(grid->scrollView().contentSize().height, 376);

    // The bare pointer serves only to tell whether the same tile object is still there after the
    // resize.
    auto* first = grid->itemViews()[0].get();
    grid->setFrame({ 0, 0, 684, 700 });
    grid->layoutIfNeeded();
    EXPECT_EQ(grid->itemViews()[0].get(), first) << "a resize moves the tiles it has";
    xs.clear();
    for (size_t i = 0; i < 4; ++i)
        xs.push_back(grid->itemViews()[i]->frame().origin.x);
    // The columns are now 684 / 4 = 171 wide and the margin (171 - 166) / 2 = 2.5, which comes out
    // as 2: tiles stand on whole points.
    EXPECT_EQ(xs, (std::vector<double> { 2, 173, 344, 515 }));
}

TEST_F(ProgramGridTest, TileShowsLengthInWholeMinutesAndAFallbackPicture)
{
    struct Case {
        int64_t seconds;
        std::string shown;
    };
    // The cases sit at the edges of a minute: 59 seconds show nothing, and 119 are cut down to 1
    // minute rather than rounded to 2.
    std::vector<Case> cases { { 59, "" }, { 60, "1 min" }, { 119, "1 min" }, { 3600, "60 min" } };
    auto list = programs(cases.size());
    // Replaces the 30 seconds every program from programs() starts with.
    for (size_t i = 0; i < cases.size(); ++i)
        list[i]->setDuration(cases[i].seconds);
    // Only the second program gets a picture of its own, so the first tile has to show the
    // fallback.
    list[1]->setImage(std::string("myprograms_mode_teacher.png"));
    grid->setPrograms(list);
    grid->reloadData();
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(grid->itemViews()[i]->timeLabel().text(), cases[i].shown) << cases[i].seconds;
        EXPECT_EQ(grid->itemViews()[i]->titleLabel().text(), "Program " + std::to_string(i));
    }
    EXPECT_EQ(grid->itemViews()[0]->thumbImageView().image(), UI::Image::imageNamed("myprograms_mode_fast_flat.png"));
    EXPECT_EQ(grid->itemViews()[1]->thumbImageView().image(), UI::Image::imageNamed("myprograms_mode_teacher.png"));
}

TEST_F(ProgramGridTest, RewardedTileShowsBadgeAndNeverEdits)
{
    auto list = programs(2);
    list[1]->setFacebookRewarded(true);
    grid->setPrograms(list);
    grid->reloadData();
    auto& rewarded = *grid->itemViews()[1];
    auto badge = UI::Image::imageNamed("fb_program_logo.png");
    // A picture that failed to load would be null here, and its size is needed for the expected
    // frame below.
    ASSERT_TRUE(badge);
    EXPECT_EQ(rewarded.badgeImageView().image(), badge);
    EXPECT_EQ(rewarded.badgeImageView().frame(), (UI::Rect { { 115, 10 }, badge->size() }));

    // The mode is set for the whole grid. The ordinary tile next to the rewarded one proves that
    // editing took hold, which gives the missing wobble and delete button of the other their
    // meaning.
    grid->setEditing(true);
    EXPECT_TRUE(grid->itemViews()[0]->wobbleAnimation().has_value());
    EXPECT_FALSE(grid->itemViews()[0]->deleteButton().isHidden());
    EXPECT_FALSE(rewarded.wobbleAnimation().has_value());
    EXPECT_TRUE(rewarded.deleteButton().isHidden());
    EXPECT_FALSE(rewarded.editing());
}

TEST_F(ProgramGridTest, EditingWobblesOnceAndSurvivesRebuild)
{
    grid->setPrograms(programs(2));
    grid->reloadData();
    grid->setEditing(true);
    // Editing is switched on a second time on purpose: the repeated call must leave the tile with
    // a valid wobble.
    grid->setEditing(true);
    auto const& wobble = grid->itemViews()[0]->wobbleAnimation();
    ASSERT_TRUE(wobble);
    EXPECT_EQ(wobble->key, "wobble");
    EXPECT_DOUBLE_EQ(wobble->duration, 0.24);
    // The offset into the cycle is only checked for its range, from 0 up to but not including 0.2
    // seconds. The next check subtracts it, so that it holds for any value in that range: 0.06 is
    // a quarter of 0.24.
    EXPECT_GE(wobble->timeOffset, 0);
    EXPECT_LT(wobble->timeOffset, 0.2);
    // At a quarter of the cycle the tile leans the full two degrees one way.
    EXPECT_NEAR(wobble->angleAt(0.06 - wobble->timeOffset), -0.034906585, 1e-9);

    // Reloading while editing is on must give wobbling tiles again without another setEditing
    // call.
    grid->reloadData();
    EXPECT_TRUE(grid->itemViews()[1]->wobbleAnimation().has_value());

    // The tile really turns: frame by frame it follows the wobble's angle, leaning both ways.
    auto& tile = *grid->itemViews()[1];
    auto& loop = Foundation::RunLoop::main();
    // Read straight after the reload with no clock step between, so that the time since start is
    // also the time since the wobble began.
    double start = loop.now();
    double least = 0, most = 0;
    // Twelve frames of 1/30 second make 0.4 seconds, about 1.7 cycles of 0.24, enough for the tile
    // to lean fully to both sides.
    for (int frame = 0; frame < 12; ++frame) {
        loop.advance(1.0 / 30);
        double angle = tile.wobbleAnimation()->angleAt(loop.now() - start);
        EXPECT_NEAR(tile.rotation(), angle, 0.025) << frame;
        least = std::min(least, tile.rotation());
        most = std::max(most, tile.rotation());
    }
    // The tolerance of 0.025 above is wide against a full lean of about 0.035 radians. These two
    // limits are what a tile that barely moves would fail.
    EXPECT_LT(least, -0.01);
    EXPECT_GT(most, 0.01);

    grid->setEditing(false);
    EXPECT_FALSE(grid->itemViews()[1]->wobbleAnimation().has_value());
    EXPECT_TRUE(grid->itemViews()[1]->deleteButton().isHidden());
    EXPECT_EQ(tile.rotation(), 0);
    // Another second on the clock shows that no leftover animation step turns the tile after
    // editing has ended.
    loop.advance(1);
    EXPECT_EQ(tile.rotation(), 0);
}

TEST_F(ProgramGridTest, TapsReportTheTilesProgram)
{
    auto list = programs(3);
    grid->setPrograms(list);
    grid->reloadData();
    driver.wait(0.1);
    // The tap lands on the label inside the tile, yet the delegate must get the program of the
    // tile around it.
    ASSERT_TRUE(driver.tap(&grid->itemViews()[2]->titleLabel()));
    ASSERT_EQ(delegate.selected.size(), 1u);
    EXPECT_EQ(delegate.selected[0], list[2]);

    grid->setEditing(true);
    driver.wait(0.1);
    ASSERT_TRUE(driver.tap(&grid->itemViews()[1]->thumbImageView()));
    ASSERT_EQ(delegate.selected.size(), 2u) << "a tap in editing mode still opens";
    EXPECT_EQ(delegate.selected[1], list[1]);
    EXPECT_TRUE(delegate.deleted.empty());

    // The delete button lies on the same tile, so its tap could also count as a tap on the tile;
    // the unchanged size of selected rules that out.
    ASSERT_TRUE(driver.tap(&grid->itemViews()[1]->deleteButton()));
    ASSERT_EQ(delegate.deleted.size(), 1u);
    EXPECT_EQ(delegate.deleted[0], list[1]);
    EXPECT_EQ(delegate.selected.size(), 2u) << "the delete button does not open the program";
}

}

namespace {

class ChooserDelegate final : public ProgramModeViewDelegate {
public:
    void didButtonTouchWithIndex(ProgramModeView&, int index) override { indexes.push_back(index); }
    std::vector<int> indexes;
};

using ProgramChooserTest = ProgramsTestBase;

TEST_F(ProgramChooserTest, StylesSwapBackgroundsAndIndexesFollowTheButton)
{
    ProgramModeView chooser;
    ChooserDelegate delegate;
    chooser.setDelegate(&delegate);
    EXPECT_EQ(chooser.style(), 0);
    EXPECT_TRUE(chooser.backgroundImageView().isHidden());
    EXPECT_EQ(chooser.quickReceiptButton().backgroundImageForState(UI::Control::Normal), chooser.buttonNormalImage());
    // The two styles are opposites: style 0 hides the chooser's own background and gives the
    // buttons their images, style 1 shows the background and takes the images away. Going back to
    // 0 must restore them.
    chooser.setStyle(1);
    EXPECT_FALSE(chooser.backgroundImageView().isHidden());
    EXPECT_FALSE(chooser.quickReceiptButton().backgroundImageForState(UI::Control::Normal));
    EXPECT_FALSE(chooser.fastModeButton().backgroundImageForState(UI::Control::Highlighted));
    chooser.setStyle(0);
    EXPECT_EQ(chooser.fastModeButton().backgroundImageForState(UI::Control::Highlighted), chooser.buttonHighlightedImage());

    EXPECT_EQ(chooser.quickReceiptButton().nameLabel().text(), "Quick recipes");
    EXPECT_EQ(chooser.personalTeacherButton().frame().origin.y, 135);
    // The chooser is not in any window, so the events are sent to the buttons directly instead of
    // through a tap.
    chooser.fastModeButton().sendActionsForControlEvents(UI::Control::TouchUpInside);
    chooser.personalTeacherButton().sendActionsForControlEvents(UI::Control::TouchUpInside);
    chooser.quickReceiptButton().sendActionsForControlEvents(UI::Control::TouchUpInside);
    // A button the chooser does not own is reported as index 0, the same as quick recipes. That is
    // why the expected list ends with two zeros after 2 for fast mode and 1 for the teacher.
    UI::Button stranger;
    chooser.buttonTouched(&stranger);
    EXPECT_EQ(delegate.indexes, (std::vector<int> { 2, 1, 0, 0 }));
}

TEST_F(ProgramChooserTest, LongDescriptionGrowsDownwardsOnly)
{
    ProgramCategoryButton button;
    button.setInfo("Short.");
    button.layoutIfNeeded();
    // Taken before the longer text is set, because the same label is measured again afterwards.
    double shortHeight = button.infoLabel().frame().size.height;
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "A longer description of this way. ";
    button.setInfo(text);
    button.layoutIfNeeded();
    EXPECT_GT(button.infoLabel().frame().size.height, shortHeight);
    // The name ends at 12 + 20 = 32 and the description starts at 36. Only its height may change;
    // a moved origin or width would run into the name or the picture side.
    EXPECT_EQ(button.infoLabel().frame().origin, (UI::Point { 105, 36 }));
    EXPECT_EQ(button.infoLabel().frame().size.width, 180);
    EXPECT_EQ(button.nameLabel().frame(), (UI::Rect { 105, 12, 180, 20 }));
}

}
