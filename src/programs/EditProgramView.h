#pragma once

#include "EditPoseCell.h"
#include "PoseCell.h"

#include <EditItem.h>
#include <ui/Button.h>
#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/TableView.h>
#include <ui/TextField.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class EditProgramView;

// What the step list tells its owner. Share and print are optional.
class EditProgramViewDelegate {
public:
    virtual ~EditProgramViewDelegate() = default;
    virtual void didSelectPoseAtIndex(EditProgramView&, int index) = 0;
    virtual void editButtonTouchedInEditProgramView(EditProgramView&) = 0;
    virtual void shareButtonTappedInEditProgramView(EditProgramView&) { }
    virtual void printButtonTappedInEditProgramView(EditProgramView&) { }
};

// The panel of a program being composed: the name, print and share buttons, the total in minutes,
// the steps with their seconds or breaths, and a comment under them. In editing mode steps are
// typed, moved and deleted in place in the step array; outside it a tap on a step goes to the
// owner, who also saves the array. A value being typed is committed to its own step before
// anything moves the rows: reloading, deleting, moving and the edit button.
class EditProgramView : public UI::View,
                        public UI::TableViewDataSource,
                        public UI::TableViewDelegate,
                        public UI::TextFieldDelegate,
                        public PoseCellDelegate,
                        public EditPoseCellDelegate {
public:
    // The name field's tag, by which scripts and tests reach it while it is empty.
    static constexpr int ProgramNameFieldTag = 1120;

    // Built at the main screen's size; the owner sets the frame.
    EditProgramView();
    ~EditProgramView() override;
    std::string className() const override { return "EditProgramView"; }

    std::vector<EditItem>& editItems() { return m_editItems; }
    std::vector<EditItem> const& editItems() const { return m_editItems; }
    // The owner calls reloadTable after replacing the steps.
    void setEditItems(std::vector<EditItem> items);
    bool showDuratons() const { return m_showDuratons; }
    void setShowDuratons(bool show);
    bool editing() const;
    void setEditing(bool editing);
    std::string programName() const;
    void setProgramName(std::string name);
    // The step whose value is being typed.
    std::optional<size_t> selectedItem() const { return m_selectedItem; }

    EditProgramViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(EditProgramViewDelegate* delegate) { m_delegate = delegate; }

    void reloadTable();
    void reloadProgramDuration();
    void selectPoseAtIndex(int index);
    // Commits the value being typed, when a step's field has the keyboard; false when the value was
    // refused (its alert shows and the step keeps what it held).
    bool endEditing();
    using UI::View::endEditing;
    // Brings the row being typed into sight when it is not wholly in sight: to the middle while the
    // keyboard covers some of the screen, else only as far as the row needs to show whole.
    void updateScrollPosition();

    void editButtonTapped();
    void shareButtonTapped();
    void printButtonTapped();

    void layoutSubviews() override;

    // UI::TableViewDataSource
    int numberOfRowsInSection(UI::TableView&, int section) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;
    bool canMoveRowAtIndexPath(UI::TableView&, UI::IndexPath) override { return true; }
    void commitEditingStyle(UI::TableView&, UI::TableViewCellEditingStyle style, UI::IndexPath indexPath) override;
    void moveRowAtIndexPath(UI::TableView&, UI::IndexPath from, UI::IndexPath to) override;
    // UI::TableViewDelegate
    void didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;
    UI::TableViewCellEditingStyle editingStyleForRowAtIndexPath(UI::TableView&, UI::IndexPath) override;
    void scrollViewDidEndScrollingAnimation(UI::ScrollView&) override { m_scrolling = false; }
    // UI::TextFieldDelegate (the name field)
    bool textFieldShouldReturn(UI::TextField& field) override;
    // PoseCellDelegate
    void accessoryButtonTappedForCell(PoseCell&) override { }
    // EditPoseCellDelegate
    void didBeginDurationEditingInCell(EditPoseCell& cell) override;
    void didEndDurationEditingInCell(EditPoseCell& cell) override;

    UI::TextField& programTextField() { return *m_programTextField; }
    UI::TableView& tableView() { return *m_tableView; }
    UI::Label& durationLabel() { return *m_durationLabel; }
    UI::Button& printButton() { return *m_printButton; }
    UI::Button& shareButton() { return *m_shareButton; }
    UI::Button& editButton() { return *m_editButton; }
    UI::View& sectionHeaderView() { return *m_sectionHeaderView; }
    UI::Label& commentLabel() { return *m_commentLabel; }
    bool scrolling() const { return m_scrolling; }

private:
    std::shared_ptr<UI::Button> makeButton(std::string const& title, double x);
    std::optional<size_t> stepOfCell(UI::TableViewCell const& cell) const;
    void showStep(EditPoseCell& cell, EditItem const& item);

    std::vector<EditItem> m_editItems;
    std::optional<size_t> m_selectedItem;
    // The row whose field has the keyboard, also once it has scrolled out of sight.
    std::weak_ptr<UI::View> m_editingCell;
    EditProgramViewDelegate* m_delegate { nullptr };
    bool m_showDuratons { false };
    bool m_scrolling { false };
    // Whether the value committed by the last endEditing was refused.
    bool m_typingRefused { false };

    std::shared_ptr<UI::Label> m_nameCaptionLabel;
    std::shared_ptr<UI::TextField> m_programTextField;
    std::shared_ptr<UI::TableView> m_tableView;
    std::shared_ptr<UI::ImageView> m_durationBackground;
    std::shared_ptr<UI::Label> m_durationLabel;
    std::shared_ptr<UI::Button> m_printButton;
    std::shared_ptr<UI::Button> m_shareButton;
    std::shared_ptr<UI::View> m_sectionHeaderView;
    std::shared_ptr<UI::Button> m_editButton;
    std::shared_ptr<UI::Label> m_commentLabel;
};
