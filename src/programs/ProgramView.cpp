/*
 * Shows one program's picture, title and description above a table of its poses. The constructor
 * creates the parts without frames; layoutSubviews places them from top to bottom, each starting
 * where the one above ends. The setters for picture and description ask for a new layout because
 * the size of either moves everything below. The view is both data source and delegate of its
 * table: rows are read from the sorted poses, and a selected row goes to the view's delegate as an
 * index.
 */
#include "ProgramView.h"

#include "PoseCell.h"

#include <Asana.h>
#include <AsanasManager.h>
#include <Pose.h>
#include <foundation/Strings.h>
#include <graphics/HXUILabelAdditions.h>

#include <algorithm>

static constexpr char const* AsanaCellIdentifier = "AsanaCellIdentifier";

ProgramView::ProgramView()
{
    setBackgroundColor(UI::Color::clear());

    m_thumbImageView = std::make_shared<UI::ImageView>();
    m_thumbImageView->setBackgroundColor(UI::Color::clear());
    addSubview(m_thumbImageView);

    m_titleLabel = std::make_shared<UI::Label>();
    m_titleLabel->setBackgroundColor(UI::Color::clear());
    m_titleLabel->setTextColor(UI::Color::rgb255(208, 46, 109));
    m_titleLabel->setFont(UI::Font::boldSystemFont(19));
    m_titleLabel->setShadow(UI::Color::black(), { 0, -1 });
    m_titleLabel->setNumberOfLines(2);
    m_titleLabel->setLineBreakMode(UI::LineBreakMode::WordWrap);
    // Beside the picture there is room for about twelve letters a line: longer names (a single long
    // German word) shrink rather than lose their end.
    m_titleLabel->setAdjustsFontSizeToFitWidth(true);
    m_titleLabel->setMinimumFontSize(12);
    addSubview(m_titleLabel);

    m_infoLabel = std::make_shared<UI::Label>();
    m_infoLabel->setBackgroundColor(UI::Color::clear());
    m_infoLabel->setTextColor(UI::Color::rgb255(255, 186, 0));
    m_infoLabel->setFont(UI::Font::systemFont(12));
    // Zero sets no limit on the lines; layoutSubviews measures the text and gives the label the
    // height it needs.
    m_infoLabel->setNumberOfLines(0);
    m_infoLabel->setLineBreakMode(UI::LineBreakMode::WordWrap);
    addSubview(m_infoLabel);

    m_posesLabel = std::make_shared<UI::Label>();
    m_posesLabel->setBackgroundColor(UI::Color::clear());
    m_posesLabel->setTextColor(UI::Color::rgb255(255, 186, 0));
    m_posesLabel->setFont(UI::Font::boldSystemFont(16));
    m_posesLabel->setText(Foundation::Strings::localized("QuickRecipesProgramAsanas"));
    addSubview(m_posesLabel);

    m_tableView = std::make_shared<UI::TableView>(UI::Rect {}, UI::TableView::Style::Grouped);
    // A clear background view lets whatever lies behind the program show through the grouped
    // table.
    auto plain = std::make_shared<UI::View>();
    plain->setBackgroundColor(UI::Color::clear());
    m_tableView->setBackgroundView(plain);
    m_tableView->setBackgroundColor(UI::Color::clear());
    m_tableView->setSeparatorColor(UI::Color::rgb255(224, 153, 228));
    m_tableView->setDelegate(this);
    m_tableView->setDataSource(this);
    m_tableView->setRowHeight(65);
    m_tableView->setShowsVerticalScrollIndicator(false);
    addSubview(m_tableView);
}

void ProgramView::setThumb(UI::ImageRef image)
{
    m_thumbImageView->setImage(std::move(image));
    setNeedsLayout();
}

void ProgramView::setInfo(std::string info)
{
    m_infoLabel->setText(std::move(info));
    setNeedsLayout();
}

void ProgramView::selectPoseAtIndex(int index)
{
    // An index outside the poses is ignored, so the present selection stays.
    if (index < 0 || index >= int(m_sortedPoses.size()))
        return;
    m_tableView->selectRowAtIndexPath(UI::IndexPath { 0, index }, false, UI::TableView::ScrollPosition::None);
}

void ProgramView::layoutSubviews()
{
    UI::View::layoutSubviews();
    double width = bounds().size.width;
    double height = bounds().size.height;
    // Without a picture the size is zero, and the title then starts at the left margin of 10.
    UI::Size image = m_thumbImageView->image() ? m_thumbImageView->image()->size() : UI::Size {};
    m_thumbImageView->setFrame({ 10, 0, image.width, image.height });
    double titleX = 10 + image.width;
    m_titleLabel->setFrame({ titleX, 0, width - titleX, image.height });
    // Measured at the same width the label gets below, 10 points off each side; the two have to
    // change together or the text no longer fits its frame.
    double infoHeight = HXUILabelAdditions::contentHeightForWidth(*m_infoLabel, float(width - 20));
    // The description starts below a picture taller than the 110 points it was placed for.
    m_infoLabel->setFrame({ 10, std::max(110.0, image.height + 6), width - 20, infoHeight });
    // With a picture 130 high and a description 45 high, the description starts at 136, the
    // heading at 136 + 45 + 20 = 201 and the table at 201 + 20 + 10 = 231.
    double headingY = m_infoLabel->frame().maxY() + 20;
    m_posesLabel->setFrame({ 10, headingY, width, 20 });
    double tableY = m_posesLabel->frame().maxY() + 10;
    // The table takes the height that is left, so a longer description makes it shorter; its rows
    // scroll within that.
    m_tableView->setFrame({ 0, tableY, width, height - tableY });
}

int ProgramView::numberOfRowsInSection(UI::TableView&, int)
{
    return int(m_sortedPoses.size());
}

std::shared_ptr<UI::TableViewCell> ProgramView::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    // The cast gives null both when no used cell is waiting and when the cell is of another type;
    // either way a new one is made under the same identifier, so that it can be reused later.
    auto cell = std::dynamic_pointer_cast<PoseCell>(table.dequeueReusableCellWithIdentifier(AsanaCellIdentifier));
    if (!cell)
        cell = std::make_shared<PoseCell>(AsanaCellIdentifier);
    // The poses can be replaced before the table loads again, so a row it still asks for may lie
    // past their end.
    if (indexPath.row < 0 || indexPath.row >= int(m_sortedPoses.size()))
        return cell;
    auto const& pose = m_sortedPoses[size_t(indexPath.row)];
    // A null pose and an identifier the manager does not find both end up as a null asana, handled
    // by the empty row below.
    auto asana = pose ? AsanasManager::manager().asanaWithIdentifier(pose->asanaIdentifier()) : nullptr;
    if (asana) {
        auto thumb = asana->thumb();
        // An asana without a picture clears the image, as a reused cell would otherwise keep the
        // one from its earlier row.
        cell->setThumbImage(thumb ? UI::Image::imageNamed(*thumb) : nullptr);
        cell->setSanskritName(asana->localizedSanskritName());
        cell->setName(asana->localizedName());
    } else {
        // A pose whose asana is gone shows an empty row rather than the previous row's texts.
        cell->setThumbImage(nullptr);
        cell->setSanskritName({});
        cell->setName({});
    }
    return cell;
}

void ProgramView::didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath)
{
    // The table has a single list of poses, so the row alone is the index and the section is
    // dropped.
    if (m_delegate)
        m_delegate->didSelectPoseAtIndex(*this, indexPath.row);
}
