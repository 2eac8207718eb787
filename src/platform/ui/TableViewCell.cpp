/*
 * Builds and lays out one row of a table: content view, labels, image, accessories and editing
 * controls, with the background, separator and accessory marks painted by the cell itself. The
 * setters record state, add or remove subviews and ask for layout; layoutSubviews then turns that
 * state into a left and a right inset and gives the content view what remains. The painting code
 * works out the place of its marks from the same state, so the widths in the two must agree. Taps
 * on the cell's buttons and drags on its grip are passed to the table, which is found through the
 * superview when the event arrives.
 */
#include "TableViewCell.h"

#include "Button.h"
#include "Painter.h"
#include "TableView.h"

#include <cmath>
#include <optional>
#include <utility>

namespace UI {

namespace {

// Room kept free at the left in editing mode. The control is placed at x 4 and is 30 wide, so it
// ends at 34 and leaves 4 before the content.
constexpr double EditingControlWidth = 38;
// Width of the grip and of the room kept for it at the right. The painting code shifts its
// accessory marks by the same 40, so change both together.
constexpr double ReorderWidth = 40;

// The round control at the left of a row in editing mode. Insert or delete is fixed at
// construction, so a change of style needs a new object; setTableState drops the old one for that
// reason.
class EditingControlButton final : public Button {
public:
    explicit EditingControlButton(bool insert) : m_insert(insert) { }
    std::string className() const override { return m_insert ? "InsertControl" : "DeleteControl"; }
    bool rotated { false };
    void draw(Painter& painter, Rect const&) override
    {
        // The circle is centred in the bounds. In the 30 by 30 frame the cell gives it, it spans 4
        // to 26 both ways.
        Rect circle { bounds().midX() - 11, bounds().midY() - 11, 22, 22 };
        painter.fillEllipse(circle, m_insert ? Color::rgb255(40, 170, 40) : Color::rgb255(210, 30, 30));
        painter.strokeEllipse(circle, Color::white(), 2);
        // The bar leaves 5 free on each side of the 22 wide circle. An insert control gets a
        // second, upright bar that turns the minus into a plus.
        painter.fillRect({ circle.x() + 5, circle.midY() - 1.5, 12, 3 }, Color::white());
        if (m_insert)
            painter.fillRect({ circle.midX() - 1.5, circle.y() + 5, 3, 12 }, Color::white());
    }

private:
    bool m_insert;
};

class DeleteConfirmationButton final : public Button {
public:
    DeleteConfirmationButton()
    {
        titleLabel().setFont(Font::boldSystemFont(14));
        setTitleColor(Color::white());
    }
    std::string className() const override { return "DeleteConfirmation"; }
    void draw(Painter& painter, Rect const& dirty) override
    {
        // The rounded shape has to be painted before the base class draws, or it would cover the
        // title.
        painter.fillRoundedRect(bounds().insetBy(0, 7), 5, Color::rgb255(200, 20, 20));
        Button::draw(painter, dirty);
    }
};

// The grip of a movable row. A drag that starts on it moves its row to the row under the point
// where the drag ends; the row follows the pointer meanwhile. It finds its row and table through
// its superviews, so a row or table that goes away during the drag is simply not moved.
class ReorderControl final : public View {
public:
    ReorderControl() { setBackgroundColor(Color::clear()); }
    std::string className() const override { return "ReorderControl"; }
    bool keepsDrags() const override { return true; }
    void draw(Painter& painter, Rect const&) override
    {
        Rect b = bounds();
        // Three bars, 2 high, with tops at 6 above, 1 above and 4 below the middle. In the 40 wide
        // control they run from x 10 to 28.
        for (int i = -1; i <= 1; ++i)
            painter.fillRect({ b.maxX() - 30, b.midY() + i * 5 - 1, 18, 2 }, Color::white(0.6));
    }
    void touchesBegan(Touch const& touch) override
    {
        auto* cell = this->cell();
        auto* table = this->table();
        // The index path is taken once, at the start of the drag. It stays empty when there is no
        // cell or table or the table doesn't know the cell, and the later touch methods then do
        // nothing.
        m_from = cell && table ? table->indexPathForCell(cell) : std::nullopt;
        m_start = touch.locationInWindow;
        m_origin = cell ? cell->frame().origin : Point {};
    }
    void touchesMoved(Touch const& touch) override
    {
        auto* cell = this->cell();
        if (!m_from || !cell || !table())
            return;
        Rect frame = cell->frame();
        // Window coordinates are used because this view moves along with its cell, so a point in
        // its own coordinates would shift under the pointer. With the row at y 88, a start at 100
        // and the pointer now at 130, the row goes to 118. Only y changes, so the row stays in its
        // column.
        frame.origin.y = m_origin.y + touch.locationInWindow.y - m_start.y;
        cell->setFrame(frame);
    }
    void touchesEnded(Touch const& touch) override
    {
        // Emptied before the table is called, so that the drag is over whatever the move leads to.
        auto from = std::exchange(m_from, std::nullopt);
        auto* table = this->table();
        if (!from || !table)
            return;
        // Past the last row counts as the last row, above the first as the first.
        Point point = touch.locationIn(table);
        int rows = table->numberOfRowsInSection(from->section);
        std::optional<IndexPath> to = table->indexPathForRowAtPoint(point);
        // A row stays in its section. A drop in another section, or on no row at all, is clamped
        // by comparing it with the top of the section's first row: with 3 rows, a drop above gives
        // row 0 and any other gives row 2.
        if (!to || to->section != from->section) {
            Rect first = table->rectForRowAtIndexPath({ from->section, 0 });
            to = IndexPath { from->section, point.y < first.y() ? 0 : rows - 1 };
        }
        // When the table turns the move down, the row still has the frame the drag gave it, so the
        // table is asked to lay out its rows again.
        if (!table->userMoveRow(*from, *to))
            table->setNeedsLayout();
    }
    void touchesCancelled(Touch const&) override
    {
        // Layout is asked for only if a drag had really begun; clearing the start row also ends
        // the drag.
        if (std::exchange(m_from, std::nullopt)) {
            if (auto* table = this->table())
                table->setNeedsLayout();
        }
    }

private:
    // Null when the superview is missing or of another type; callers must test it.
    TableViewCell* cell() const { return dynamic_cast<TableViewCell*>(superview()); }
    TableView* table() const
    {
        auto* cell = this->cell();
        return cell ? dynamic_cast<TableView*>(cell->superview()) : nullptr;
    }

    // The row's place when the drag began; empty means that no drag is under way.
    std::optional<IndexPath> m_from;
    // Where the drag began, in window coordinates.
    Point m_start;
    // The cell's origin when the drag began, in its superview's coordinates. Each move is computed
    // from it afresh, so rounding doesn't add up.
    Point m_origin;
};

}

// Creates the parts that exist for the whole life of the cell. The image view and text label are
// there in every style, while the detail label is left null in the default style, so code shared
// by the styles must test it. Accessories, editing controls and background views come later, when
// a setter needs them.
TableViewCell::TableViewCell(Style style, std::string reuseIdentifier)
    : View({ 0, 0, 320, 44 })
    , m_style(style)
    , m_reuseIdentifier(std::move(reuseIdentifier))
{
    setBackgroundColor(Color::white());
    m_contentView = std::make_shared<View>(bounds());
    m_contentView->setAutoresizingMask(FlexibleSize);
    addSubview(m_contentView);
    m_imageView = std::make_shared<ImageView>();
    m_contentView->addSubview(m_imageView);
    m_textLabel = std::make_shared<Label>();
    // A clear background lets the selection colour show behind the text, which turns white while
    // highlighted.
    m_textLabel->setBackgroundColor(Color::clear());
    m_textLabel->setHighlightedTextColor(Color::white());
    m_textLabel->setFont(Font::boldSystemFont(style == Style::Value2 ? 12 : 18));
    if (style == Style::Value2) {
        m_textLabel->setTextColor(Color::rgb255(82, 102, 145));
        m_textLabel->setTextAlignment(TextAlignment::Right);
    }
    m_contentView->addSubview(m_textLabel);
    if (style != Style::Default) {
        m_detailTextLabel = std::make_shared<Label>();
        m_detailTextLabel->setBackgroundColor(Color::clear());
        m_detailTextLabel->setHighlightedTextColor(Color::white());
        if (style == Style::Value1) {
            m_detailTextLabel->setFont(Font::systemFont(17));
            m_detailTextLabel->setTextColor(Color::rgb255(56, 84, 135));
            m_detailTextLabel->setTextAlignment(TextAlignment::Right);
        } else if (style == Style::Value2) {
            m_detailTextLabel->setFont(Font::boldSystemFont(15));
        } else {
            m_detailTextLabel->setFont(Font::systemFont(14));
            m_detailTextLabel->setTextColor(Color::white(0.5));
        }
        m_contentView->addSubview(m_detailTextLabel);
    }
}

// Null while the cell is not a direct subview of a table. The button actions then do nothing.
TableView* TableViewCell::table() const
{
    return dynamic_cast<TableView*>(superview());
}

void TableViewCell::setAccessoryType(AccessoryType type)
{
    m_accessoryType = type;
    // The button is made on first need and afterwards only hidden, so its action is added just
    // once however often the type changes.
    if (type == AccessoryType::DetailDisclosureButton && !m_detailButton) {
        m_detailButton = std::make_shared<Button>(Button::Type::DetailDisclosure);
        // The row is looked up at the time of the tap, because the index path of a cell can change
        // after the button was made. The action holds a bare pointer to the cell, so the button
        // must not fire after the cell is gone.
        m_detailButton->addTarget(Control::TouchUpInside, [this](Control&) {
            if (auto* t = table()) {
                if (auto ip = t->indexPathForCell(this))
                    t->userTapAccessory(*ip);
            }
        });
        addSubview(m_detailButton);
    }
    if (m_detailButton)
        m_detailButton->setHidden(type != AccessoryType::DetailDisclosureButton);
    setNeedsLayout();
}

// Replaces the accessory view. The old one leaves the cell first; null just removes it. Layout
// decides whether it is visible, since the editing accessory can be a subview at the same time.
void TableViewCell::setAccessoryView(std::shared_ptr<View> view)
{
    if (m_accessoryView)
        m_accessoryView->removeFromSuperview();
    m_accessoryView = std::move(view);
    if (m_accessoryView)
        addSubview(m_accessoryView);
    setNeedsLayout();
}

void TableViewCell::setEditingAccessoryType(AccessoryType type)
{
    m_editingAccessoryType = type;
    setNeedsLayout();
}

void TableViewCell::setEditingAccessoryView(std::shared_ptr<View> view)
{
    if (m_editingAccessoryView)
        m_editingAccessoryView->removeFromSuperview();
    m_editingAccessoryView = std::move(view);
    if (m_editingAccessoryView)
        addSubview(m_editingAccessoryView);
    setNeedsLayout();
}

// Brings the subviews in line with the two flags. Selection and highlight are kept apart, so the
// end of a highlight leaves a selected row lit. With selection style None the flags are still
// stored but nothing lights up.
void TableViewCell::updateHighlight()
{
    bool on = (m_selected || m_highlighted) && m_selectionStyle != SelectionStyle::None;
    m_textLabel->setHighlighted(on);
    if (m_detailTextLabel)
        m_detailTextLabel->setHighlighted(on);
    m_imageView->setHighlighted(on);
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setHidden(!on);
    setNeedsDisplay();
}

void TableViewCell::setSelected(bool selected, bool)
{
    m_selected = selected;
    updateHighlight();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    m_highlighted = highlighted;
    updateHighlight();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view)
{
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    // Index 0 puts it behind the other subviews, including a selected background that was set
    // earlier.
    if (m_backgroundView)
        insertSubview(m_backgroundView, 0);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view)
{
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->removeFromSuperview();
    m_selectedBackgroundView = std::move(view);
    if (m_selectedBackgroundView) {
        // Index 1 lies just above the background view and still below the content. Without a
        // background view, index 0 is the place behind everything.
        insertSubview(m_selectedBackgroundView, m_backgroundView ? 1 : 0);
        m_selectedBackgroundView->setHidden(!m_selected);
    }
    setNeedsLayout();
}

// Enters or leaves editing mode and creates or drops the controls to match. The editing style is
// read here, so setTableState has to be called first; after a change of style it is this method
// that builds the new control.
void TableViewCell::setEditing(bool editing, bool)
{
    m_editing = editing;
    // Leaving editing mode must also take back an open confirmation, or its button would stay on
    // the row and keep its room.
    if (!editing)
        showDeleteConfirmation(false);
    bool wantsControl = editing && m_editingStyle != TableViewCellEditingStyle::None;
    if (wantsControl && !m_editingControl) {
        m_editingControl = std::make_shared<EditingControlButton>(m_editingStyle == TableViewCellEditingStyle::Insert);
        m_editingControl->addTarget(Control::TouchUpInside, [this](Control&) {
            if (auto* t = table()) {
                if (auto ip = t->indexPathForCell(this))
                    t->userTapEditingControl(*ip);
            }
        });
        addSubview(m_editingControl);
    } else if (!wantsControl && m_editingControl) {
        m_editingControl->removeFromSuperview();
        m_editingControl.reset();
    }
    updateReorderControl();
    setNeedsLayout();
}

void TableViewCell::setShowsReorderControl(bool value)
{
    m_showsReorderControl = value;
    updateReorderControl();
    setNeedsLayout();
}

// Keeps one rule: the grip exists exactly while the cell is editing, wants a grip and may be
// moved. Each method that changes one of these three has to call this. Calling it again without a
// change does nothing.
void TableViewCell::updateReorderControl()
{
    bool wanted = m_editing && m_showsReorderControl && m_canMove;
    if (wanted && !m_reorderControl) {
        m_reorderControl = std::make_shared<ReorderControl>();
        addSubview(m_reorderControl);
    } else if (!wanted && m_reorderControl) {
        m_reorderControl->removeFromSuperview();
        m_reorderControl.reset();
    }
}

void TableViewCell::setIndentationLevel(int level)
{
    m_indentationLevel = level;
    setNeedsLayout();
}

void TableViewCell::setIndentationWidth(double width)
{
    m_indentationWidth = width;
    setNeedsLayout();
}

// Takes over what the table has decided for this row. It does not create an editing control
// itself; that is left to setEditing, which should follow.
void TableViewCell::setTableState(TableView*, TableViewCellEditingStyle editingStyle, bool canMove, bool grouped)
{
    bool styleChanged = editingStyle != m_editingStyle;
    m_editingStyle = editingStyle;
    m_canMove = canMove;
    m_grouped = grouped;
    // The old control was built for the other style and can't be switched, so it is removed.
    if (styleChanged && m_editingControl) {
        m_editingControl->removeFromSuperview();
        m_editingControl.reset();
    }
    updateReorderControl();
}

void TableViewCell::showDeleteConfirmation(bool show, std::string const& title)
{
    m_showingDeleteConfirmation = show;
    if (show && !m_deleteButton) {
        m_deleteButton = std::make_shared<DeleteConfirmationButton>();
        m_deleteButton->addTarget(Control::TouchUpInside, [this](Control&) {
            if (auto* t = table()) {
                if (auto ip = t->indexPathForCell(this))
                    t->userConfirmDelete(*ip);
            }
        });
        addSubview(m_deleteButton);
    }
    if (m_deleteButton) {
        // The title is set on hiding too. As setEditing passes none, leaving editing mode puts the
        // default title back.
        m_deleteButton->setTitle(title);
        m_deleteButton->setHidden(!show);
    }
    setNeedsLayout();
}

// Works inwards from both edges. Each control at the right adds its width to the running right
// inset, so the order of the steps is the order of the controls from the edge. What is left
// between the insets goes to the content view, and the style then divides that among the labels.
void TableViewCell::layoutSubviews()
{
    Rect b = bounds();
    // An editing row with control, indentation level 2 and width 10 starts its content at 38 + 20
    // = 58.
    double left = m_editing && m_editingControl ? EditingControlWidth : 0;
    left += m_indentationLevel * m_indentationWidth;
    double right = 0;
    std::shared_ptr<View> accessory = m_editing ? m_editingAccessoryView : m_accessoryView;
    AccessoryType type = m_editing ? m_editingAccessoryType : m_accessoryType;
    if (m_editingControl)
        m_editingControl->setFrame({ 4, std::floor(b.midY() - 15), 30, 30 });
    // The confirmation takes the place of the grip, which is hidden below, so only one of the two
    // widths is counted. In a 320 wide cell a 64 wide button spans 248 to 312, and the inset of 76
    // ends the content at 244.
    if (m_showingDeleteConfirmation && m_deleteButton) {
        double w = std::max(64.0, m_deleteButton->sizeThatFits({}).width + 20);
        m_deleteButton->setFrame({ b.maxX() - w - 8, 0, w, b.height() });
        right = w + 12;
    } else if (m_editing && m_showsReorderControl && m_canMove) {
        right = ReorderWidth;
    }
    if (m_reorderControl) {
        m_reorderControl->setFrame({ b.maxX() - ReorderWidth, 0, ReorderWidth, b.height() });
        m_reorderControl->setHidden(m_showingDeleteConfirmation);
    }
    // A custom accessory view wins over the accessory type. It keeps its own size, is centred in
    // height and stands 10 from the edge or from the control to its right.
    if (accessory) {
        Rect f = accessory->frame();
        accessory->setFrame({ b.maxX() - right - f.width() - 10, std::floor(b.midY() - f.height() / 2), f.width(), f.height() });
        right += f.width() + 10;
    } else if (type == AccessoryType::DetailDisclosureButton && m_detailButton && !m_editing) {
        m_detailButton->setFrame({ b.maxX() - right - 39, std::floor(b.midY() - 15.5), 29, 31 });
        // The 29 wide button plus 10 of margin. The two painted marks have no view, so the next
        // branch only keeps 30 free for them.
        right += 39;
    } else if (type == AccessoryType::DisclosureIndicator || type == AccessoryType::Checkmark) {
        right += 30;
    }
    // Both accessory views may be subviews at once, so visibility follows the mode on every
    // layout.
    if (m_accessoryView)
        m_accessoryView->setHidden(m_editing);
    if (m_editingAccessoryView)
        m_editingAccessoryView->setHidden(!m_editing);
    if (m_detailButton)
        m_detailButton->setHidden(m_editing || m_accessoryType != AccessoryType::DetailDisclosureButton);
    if (m_backgroundView)
        m_backgroundView->setFrame(b);
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setFrame(b);
    // One unit at the bottom stays free for the separator line that the cell paints. The widths
    // are held at zero or more for cells narrower than their controls.
    m_contentView->setFrame({ left, 0, std::max(0.0, b.width() - left - right), std::max(0.0, b.height() - 1) });

    Rect c = m_contentView->bounds();
    double x = 10;
    // The image keeps its own size, and the text starts 10 after it: a 32 wide image moves x from
    // 10 to 52. Without an image the view gets an empty frame and the text starts at 10.
    if (auto image = m_imageView->image()) {
        Size s = image->size();
        m_imageView->setFrame({ x, std::floor((c.height() - s.height) / 2), s.width, s.height });
        x += s.width + 10;
    } else {
        m_imageView->setFrame({});
    }
    double textWidth = std::max(0.0, c.width() - x - 10);
    switch (m_style) {
    case Style::Default:
        m_textLabel->setFrame({ x, 0, textWidth, c.height() });
        break;
    case Style::Value1: {
        // The detail text gets the width it needs, but at most half. In a 320 wide content view
        // textWidth is 300, so a long detail gets 150 and starts at 160, while the text label ends
        // at 154, 6 before it.
        double detailWidth = m_detailTextLabel->text().empty() ? 0 : std::min(textWidth / 2, m_detailTextLabel->font().sizeOfText(m_detailTextLabel->text()).width);
        m_textLabel->setFrame({ x, 0, textWidth - detailWidth - 6, c.height() });
        m_detailTextLabel->setFrame({ c.width() - 10 - detailWidth, 0, detailWidth, c.height() });
        break;
    }
    case Style::Value2:
        // A fixed column of 67 for the right-aligned caption, then a gap of 6. With x at 10 the
        // detail starts at 83.
        m_textLabel->setFrame({ x, 0, 67, c.height() });
        m_detailTextLabel->setFrame({ x + 73, 0, std::max(0.0, textWidth - 73), c.height() });
        break;
    case Style::Subtitle: {
        double h1 = m_textLabel->font().lineHeight(), h2 = m_detailTextLabel->font().lineHeight();
        // The two lines are centred as one block. With a content height of 43 and line heights of
        // 22 and 18, y is 1 and the detail line starts at 23.
        double y = std::floor((c.height() - h1 - h2) / 2);
        m_textLabel->setFrame({ x, y, textWidth, h1 });
        m_detailTextLabel->setFrame({ x, y + h1, textWidth, h2 });
        break;
    }
    }
}

// Paints what has no view of its own: the selection gradient, the separator and the simple
// accessory marks. The gradient comes first so that the marks lie on top of it.
void TableViewCell::draw(Painter& painter, Rect const&)
{
    Rect b = bounds();
    // With a selected background view set, that view shows the state, so no gradient is painted
    // and the marks keep their normal colours.
    bool on = (m_selected || m_highlighted) && m_selectionStyle != SelectionStyle::None && !m_selectedBackgroundView;
    if (on) {
        if (m_selectionStyle == SelectionStyle::Gray)
            painter.fillVerticalGradient(b, Color::white(0.75), Color::white(0.6));
        else
            painter.fillVerticalGradient(b, Color::rgb255(5, 140, 245), Color::rgb255(1, 93, 230));
    }
    // Fills the line that layout kept free below the content view. Grouped rows and rows with the
    // gradient go without it.
    if (!m_grouped && !on)
        painter.fillRect({ 0, b.maxY() - 1, b.width(), 1 }, Color::white(0.88));
    AccessoryType type = m_editing ? m_editingAccessoryType : m_accessoryType;
    bool hasView = m_editing ? bool(m_editingAccessoryView) : bool(m_accessoryView);
    if (!hasView && !m_showingDeleteConfirmation) {
        Color mark = on ? Color::white() : Color::white(0.5);
        double x = b.maxX() - 20;
        // Moves the mark left of the grip under the same condition by which layout reserves the
        // grip's width. In a 320 wide cell x goes from 300 to 260.
        if (m_editing && m_showsReorderControl && m_canMove)
            x -= 40;
        if (type == AccessoryType::DisclosureIndicator) {
            painter.drawLine({ x - 4, b.midY() - 5 }, { x + 1, b.midY() }, mark, 2.5);
            painter.drawLine({ x + 1, b.midY() }, { x - 4, b.midY() + 5 }, mark, 2.5);
        } else if (type == AccessoryType::Checkmark) {
            Color check = on ? Color::white() : Color::rgb255(50, 79, 133);
            painter.drawLine({ x - 8, b.midY() }, { x - 3, b.midY() + 5 }, check, 2.5);
            painter.drawLine({ x - 3, b.midY() + 5 }, { x + 5, b.midY() - 6 }, check, 2.5);
        }
    }
}

// Adds to the line only what applies, each part with a leading space, so a plain cell adds
// nothing.
void TableViewCell::describeDetails(std::string& line) const
{
    if (!m_reuseIdentifier.empty())
        line += " reuse=" + m_reuseIdentifier;
    if (m_selected)
        line += " selected";
    if (m_editing)
        line += " editing";
}

}
