#pragma once

#include "ImageView.h"
#include "IndexPath.h"
#include "Label.h"
#include "View.h"

namespace UI {

class Button;
class TableView;

enum class TableViewCellEditingStyle { None, Delete, Insert };

// One row of a table: a content view holding a text label, a detail label (by style) and an image
// view, an accessory at the right, and in editing mode a delete or insert control at the left and a
// reorder control at the right.
class TableViewCell : public View {
public:
    enum class Style { Default, Value1, Value2, Subtitle };
    enum class AccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
    enum class SelectionStyle { None, Blue, Gray };

    explicit TableViewCell(Style style = Style::Default, std::string reuseIdentifier = {});
    std::string className() const override { return "TableViewCell"; }
    std::string displayText() const override { return m_textLabel->text(); }

    Style style() const { return m_style; }
    std::string const& reuseIdentifier() const { return m_reuseIdentifier; }
    View& contentView() { return *m_contentView; }
    std::shared_ptr<View> const& contentViewPointer() const { return m_contentView; }
    Label& textLabel() { return *m_textLabel; }
    Label const& textLabel() const { return *m_textLabel; }
    // The detail label of the value and subtitle styles; null in the default style.
    Label* detailTextLabel() { return m_detailTextLabel.get(); }
    ImageView& imageView() { return *m_imageView; }

    AccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(AccessoryType type);
    std::shared_ptr<View> const& accessoryView() const { return m_accessoryView; }
    void setAccessoryView(std::shared_ptr<View> view);
    AccessoryType editingAccessoryType() const { return m_editingAccessoryType; }
    void setEditingAccessoryType(AccessoryType type);
    void setEditingAccessoryView(std::shared_ptr<View> view);

    SelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(SelectionStyle style) { m_selectionStyle = style; }
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    std::shared_ptr<View> const& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated = false);
    bool showsReorderControl() const { return m_showsReorderControl; }
    void setShowsReorderControl(bool value);
    TableViewCellEditingStyle editingStyle() const { return m_editingStyle; }
    bool isShowingDeleteConfirmation() const { return m_showingDeleteConfirmation; }
    int indentationLevel() const { return m_indentationLevel; }
    void setIndentationLevel(int level);
    double indentationWidth() const { return m_indentationWidth; }
    void setIndentationWidth(double width);

    virtual void prepareForReuse() { }

    void layoutSubviews() override;
    void draw(Painter& painter, Rect const& dirty) override;

    // Set by the table that shows the cell.
    void setTableState(TableView* table, TableViewCellEditingStyle editingStyle, bool canMove, bool grouped);
    void showDeleteConfirmation(bool show, std::string const& title = "Delete");
    // The buttons of editing mode, for tests and the driver.
    Button* editingControl() const { return m_editingControl.get(); }
    Button* deleteConfirmationButton() const { return m_deleteButton.get(); }
    Button* detailButton() const { return m_detailButton.get(); }
    // The grip at the right of a movable row in editing mode; a drag on it moves the row.
    View* reorderControl() const { return m_reorderControl.get(); }

protected:
    void describeDetails(std::string& line) const override;

private:
    void updateHighlight();
    void updateReorderControl();
    TableView* table() const;

    Style m_style;
    std::string m_reuseIdentifier;
    std::shared_ptr<View> m_contentView;
    std::shared_ptr<Label> m_textLabel;
    std::shared_ptr<Label> m_detailTextLabel;
    std::shared_ptr<ImageView> m_imageView;
    AccessoryType m_accessoryType { AccessoryType::None };
    AccessoryType m_editingAccessoryType { AccessoryType::None };
    std::shared_ptr<View> m_accessoryView;
    std::shared_ptr<View> m_editingAccessoryView;
    std::shared_ptr<Button> m_detailButton;
    std::shared_ptr<Button> m_editingControl;
    std::shared_ptr<Button> m_deleteButton;
    std::shared_ptr<View> m_reorderControl;
    std::shared_ptr<View> m_backgroundView;
    std::shared_ptr<View> m_selectedBackgroundView;
    SelectionStyle m_selectionStyle { SelectionStyle::Blue };
    bool m_selected { false };
    bool m_highlighted { false };
    bool m_editing { false };
    bool m_showsReorderControl { false };
    bool m_canMove { false };
    bool m_grouped { false };
    bool m_showingDeleteConfirmation { false };
    TableViewCellEditingStyle m_editingStyle { TableViewCellEditingStyle::None };
    int m_indentationLevel { 0 };
    double m_indentationWidth { 10 };
    TableView* m_table { nullptr };
};

}
