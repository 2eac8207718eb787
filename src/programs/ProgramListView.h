/*
 * Declares the grid of program tiles and the delegate that hears which program was tapped. The
 * grid is itself the delegate of its tiles: a tile reports itself, the grid finds the program at
 * the same position and passes it on. Programs, column count and editing state are kept here, so a
 * rebuild can apply them to new tiles.
 */
#pragma once

#include "ProgramListItem.h"

#include <ui/ScrollView.h>

#include <memory>
#include <optional>
#include <vector>

class Program;
class ProgramListView;

// Each method is optional.
class ProgramListViewDelegate {
public:
    virtual ~ProgramListViewDelegate() = default;
    virtual void didSelectProgam(ProgramListView&, std::shared_ptr<Program> const&) { }
    virtual void didTouchDeleteButtonForProgam(ProgramListView&, std::shared_ptr<Program> const&) { }
};

// The scrolling grid of program tiles, a fixed number to a row, each centred in its column. A
// rotation moves the tiles it has; only reloadData makes new ones.
class ProgramListView : public UI::View, public ProgramListItemDelegate {
public:
    ProgramListView();
    std::string className() const override { return "ProgramListView"; }

    // Storing does not rebuild.
    void setPrograms(std::optional<std::vector<std::shared_ptr<Program>>> programs) { m_programs = std::move(programs); }
    std::optional<std::vector<std::shared_ptr<Program>>> const& programs() const { return m_programs; }
    // Drops the present tiles and builds one for each stored program; needed after setPrograms,
    // but setColumnCount calls it itself.
    void reloadData();
    void layoutSubviews() override;

    void setEditing(bool editing);
    bool editing() const { return m_editing; }
    void setColumnCount(int count);
    int columnCount() const { return m_columnCount; }

    ProgramListViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(ProgramListViewDelegate* delegate) { m_delegate = delegate; }

    void didTouchProgramListItem(ProgramListItem& item) override;
    void didTouchDeleteButtonInProgramListItem(ProgramListItem& item) override;

    std::vector<std::shared_ptr<ProgramListItem>> const& itemViews() const { return m_itemViews; }
    UI::ScrollView& scrollView() { return *m_scrollView; }

private:
    // Null for a tile that is not in the grid, for a position past the end of the list, or when no
    // list is set.
    std::shared_ptr<Program> programForItem(ProgramListItem const& item) const;
    UI::Point originFor(size_t index, int columnWidth) const;

    std::optional<std::vector<std::shared_ptr<Program>>> m_programs;
    // In the order of m_programs as of the last reload.
    std::vector<std::shared_ptr<ProgramListItem>> m_itemViews;
    std::shared_ptr<UI::ScrollView> m_scrollView;
    int m_columnCount { 4 };
    bool m_editing { false };
    // Not owned: it has to outlive the view or be reset to null first.
    ProgramListViewDelegate* m_delegate { nullptr };
};
