// The program detail view: its rows in pose order with each asana's names, selection, the layout
// that follows the description, and drawings in both orientations.
#include "ProgramsFixture.h"

#include <Asana.h>
#include <Pose.h>
#include <programs/PoseCell.h>
#include <programs/ProgramView.h>
#include <support/LabelFit.h>

using namespace ProgramsTest;

namespace {

// Records the row indexes in the order they arrive; an empty list proves that nobody was told of a
// selection.
class Delegate final : public ProgramViewDelegate {
public:
    void didSelectPoseAtIndex(ProgramView&, int index) override { selected.push_back(index); }
    std::vector<int> selected;
};

// Accepts every orientation, which the test that turns the device to portrait depends on.
class Screen final : public UI::ViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
};

// Puts a ProgramView over the whole of a plain screen and lets it stretch with that screen. Each
// test fills it itself, either through show() or piece by piece when the empty state matters.
class ProgramViewTest : public ProgramsTestBase {
protected:
    void SetUp() override
    {
        ProgramsTestBase::SetUp();
        screen = std::make_shared<Screen>();
        UI::Application::shared().setRootViewController(screen);
        screen->view()->setBackgroundColor(UI::Color::rgb255(60, 20, 90));
        view = std::make_shared<ProgramView>();
        view->setFrame(screen->view()->bounds());
        view->setAutoresizingMask(UI::View::FlexibleSize);
        view->setDelegate(&delegate);
        screen->view()->addSubview(view);
    }
    void TearDown() override
    {
        // The view and the screen are let go before the base class resets the application.
        view.reset();
        screen.reset();
        ProgramsTestBase::TearDown();
    }

    // Fills the view as the ready-made preview does.
    void show(std::shared_ptr<Program> const& program)
    {
        // A program without a picture gets the same fallback the grid tiles use.
        view->setThumb(UI::Image::imageNamed(program->image().value_or("myprograms_mode_fast_flat.png")));
        view->setTitle(program->localizedName());
        view->setInfo(program->localizedInfo().value_or(""));
        // The view shows the poses in the order it is given, so the sorting is done by the manager
        // before they are handed over.
        view->setSortedPoses(ProgramsManager::manager().sortedPosesForProgram(program));
        view->tableView().reloadData();
        // Frames are only worth reading after this pass, since the new texts change the heights.
        view->layoutIfNeeded();
    }

    std::shared_ptr<Screen> screen;
    std::shared_ptr<ProgramView> view;
    Delegate delegate;
};

TEST_F(ProgramViewTest, RowsFollowThePosesWithTheirAsanasNames)
{
    // Three different lengths make each pose recognisable, so the order of the rows can be checked
    // through them.
    auto program = addOwnProgram("Morning", { 30, 45, 60 });
    ASSERT_TRUE(program);
    show(program);
    auto poses = view->sortedPoses();
    ASSERT_EQ(poses.size(), 3u);
    ASSERT_EQ(view->tableView().numberOfRowsInSection(0), 3);
    std::vector<int64_t> lengths;
    for (int row = 0; row < 3; ++row) {
        // The cast gives null both for a row without a cell and for a cell of another type, and
        // the check below then names the row.
        auto* cell = dynamic_cast<PoseCell*>(view->tableView().cellForRowAtIndexPath({ 0, row }));
        ASSERT_TRUE(cell) << row;
        // A pose carries only the identifier of its asana; names and picture come from the
        // manager's catalogue, the same source the cell is compared with.
        auto asana = AsanasManager::manager().asanaWithIdentifier(poses[size_t(row)]->asanaIdentifier());
        ASSERT_TRUE(asana);
        EXPECT_EQ(cell->sanskritNameLabel().text(), asana->localizedSanskritName());
        EXPECT_EQ(cell->nameLabel().text(), asana->localizedName());
        EXPECT_EQ(cell->thumbImageView().image(), UI::Image::imageNamed(asana->thumb().value_or("")));
        lengths.push_back(poses[size_t(row)]->duration().value_or(0));
    }
    EXPECT_EQ(lengths, (std::vector<int64_t> { 30, 45, 60 })) << "rows come in pose order";

    // Unlike selectPoseAtIndex in the next test, a real tap must reach the delegate, with the row
    // as the index.
    EXPECT_TRUE(driver.tap(view->tableView().cellForRowAtIndexPath({ 0, 1 })));
    EXPECT_EQ(delegate.selected, (std::vector<int> { 1 }));
}

TEST_F(ProgramViewTest, SelectionOutsideTheRowsKeepsTheCurrentOne)
{
    show(addOwnProgram("Evening", { 30, 30 }));
    view->selectPoseAtIndex(1);
    EXPECT_EQ(view->tableView().indexPathForSelectedRow(), (UI::IndexPath { 0, 1 }));
    // With two rows the valid indexes are 0 and 1, so -1 and 2 are the nearest wrong values on
    // either side. Both must be ignored, not clamped or treated as a deselection.
    view->selectPoseAtIndex(-1);
    view->selectPoseAtIndex(2);
    EXPECT_EQ(view->tableView().indexPathForSelectedRow(), (UI::IndexPath { 0, 1 }));
    EXPECT_TRUE(delegate.selected.empty()) << "selecting from code tells nobody";
}

TEST_F(ProgramViewTest, DescriptionPushesHeadingAndTableDown)
{
    // No title, description or picture is set here, so the numbers below are those of a view with
    // nothing but its heading and an empty table.
    view->setSortedPoses({});
    view->tableView().reloadData();
    view->layoutIfNeeded();
    EXPECT_EQ(view->thumbImageView().frame().size.height, 0) << "no picture, no picture height";
    EXPECT_EQ(view->titleLabel().frame().size.height, 0);
    EXPECT_EQ(view->posesLabel().frame().origin.y, 130);
    EXPECT_EQ(view->tableView().numberOfRowsInSection(0), 0);
    EXPECT_FALSE(view->posesLabel().text().empty());

    std::string longText;
    for (int i = 0; i < 40; ++i)
        longText += "A description that runs on. ";
    view->setInfo(longText);
    view->layoutIfNeeded();
    double headingY = view->posesLabel().frame().origin.y;
    // The empty view had its heading at 130; a value above 150 shows that the text really pushed
    // it and that the sums below are not met by the starting layout.
    EXPECT_GT(headingY, 150);
    EXPECT_EQ(view->infoLabel().frame().maxY() + 20, headingY);
    EXPECT_EQ(view->tableView().frame().origin.y, headingY + 30);
    // The table keeps its lower edge at the bottom of the view, so a longer description makes it
    // shorter rather than pushing it out of sight.
    EXPECT_EQ(view->tableView().frame().maxY(), view->bounds().size.height);
}

// Beside the picture in the preview's 320-point column, every ready-made program's name is read
// whole in every language.
TEST_F(ProgramViewTest, TitleBesideThePictureIsReadWhole)
{
    // Without this the view could be stretched with the screen again and lose the fixed width of
    // 320 set next.
    view->setAutoresizingMask(0);
    view->setFrame({ 0, 0, 320, 600 });
    for (char const* language : { "en", "ru", "de", "es", "it", "fr" }) {
        // The language has to be set before show(), which reads the localized name and hands the
        // view a finished text.
        Foundation::Strings::setPreferredLanguages({ language });
        for (auto const& program : ProgramsManager::manager().quickReceiptPrograms()) {
            show(program);
            EXPECT_TRUE(TestSupport::showsWholeText(view->titleLabel()))
                << language << ": " << view->titleLabel().text() << " at " << view->titleLabel().effectiveFont().pointSize();
        }
    }
    // The preference is shared by the whole process and would otherwise carry over into later
    // tests. The checks in the loop do not leave the test when they fail, so a failed title still
    // gets here.
    Foundation::Strings::setPreferredLanguages({});
}

TEST_F(ProgramViewTest, DrawnInBothOrientations)
{
    auto catalogue = ProgramsManager::manager().quickReceiptPrograms();
    // The first entry is used right below, so an empty catalogue must stop the test here.
    ASSERT_FALSE(catalogue.empty());
    show(catalogue[0]);
    saveScreenshot("program_view_landscape.png");
    ASSERT_TRUE(driver.rotate(UI::InterfaceOrientation::Portrait));
    view->layoutIfNeeded();
    // The table has to follow the new width after the turn; the picture files alone would not make
    // the test fail.
    EXPECT_EQ(view->tableView().frame().size.width, view->bounds().size.width);
    saveScreenshot("program_view_portrait.png");
}

}
