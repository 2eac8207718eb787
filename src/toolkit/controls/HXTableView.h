#pragma once

#include "TableViewCell.h"

#include <ui/ScrollView.h>

#include <map>
#include <memory>
#include <vector>

class HXTableView;

// The grid's data source. The counts and headers have the defaults a source that does not answer
// them gets: one section, no rows, no header.
class HXTableViewDelegate {
public:
    virtual ~HXTableViewDelegate() = default;
    virtual int numberOfSectionInTableView(HXTableView&) { return 1; }
    virtual int numberOfRowsForSection(HXTableView&, int /*section*/) { return 0; }
    virtual std::shared_ptr<UI::View> headerViewForSection(HXTableView&, int /*section*/) { return nullptr; }
    // A cell for a row coming into sight: one from dequeueCell, or a new one.
    virtual std::shared_ptr<TableViewCell> cellViewForIndexPath(HXTableView&, UI::IndexPath indexPath) = 0;
    // Never sent by the grid; taps are the cells' and their owner's business.
    virtual void didSelectRowAtIndexPath(HXTableView&, UI::IndexPath) { }
};

// A scrolling grid of sections of equal cells, laid out one section under another (vertical) or
// side by side in columns of two rows (horizontal). Only the cells in sight (and the first one past
// the visible edge) exist in place; the others wait in a reuse queue.
class HXTableView : public UI::ScrollView, public UI::ScrollViewDelegate {
public:
    enum Orientation { Vertical = 0, Horizontal = 1 };

    explicit HXTableView(UI::Rect frame = {});
    std::string className() const override { return "HXTableView"; }

    void reloadData();
    // The first queued cell, taken out of the queue so that no other row of this pass gets it.
    std::shared_ptr<TableViewCell> dequeueCell();
    TableViewCell* cellWithIndexPath(UI::IndexPath indexPath) const;
    UI::Rect frameForCellWithIndexPath(UI::IndexPath indexPath) const;
    bool isVisibleCellWithFrame(UI::Rect frame) const;
    void updateVisibleCells();

    void layoutSubviews() override;
    void scrollViewDidScroll(UI::ScrollView&) override { updateVisibleCells(); }

    double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double value) { m_sectionHeaderHeight = value; }
    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double value) { m_rowHeight = value; }
    double rowWidth() const { return m_rowWidth; }
    void setRowWidth(double value) { m_rowWidth = value; }
    int orientation() const { return m_orientation; }
    void setOrientation(int value) { m_orientation = value; }
    HXTableViewDelegate* tableViewDelegate() const { return m_tableViewDelegate; }
    void setTableViewDelegate(HXTableViewDelegate* delegate) { m_tableViewDelegate = delegate; }

    // What the grid holds, for its owner and tests.
    struct Section {
        int rowCount { 0 };
        int columnCount { 0 };
        double sectionOffset { 0 };
    };
    std::vector<Section> const& sections() const { return m_sections; }
    std::vector<std::shared_ptr<UI::View>> const& headers() const { return m_headers; }
    std::vector<std::shared_ptr<TableViewCell>> const& allCells() const { return m_allCells; }
    std::vector<std::shared_ptr<TableViewCell>> const& cellQueue() const { return m_cellQueue; }

protected:
    void didScroll() override;

private:
    std::shared_ptr<TableViewCell> place(UI::IndexPath indexPath);
    bool horizontal() const { return m_orientation == Horizontal; }

    std::vector<std::shared_ptr<TableViewCell>> m_allCells;
    std::vector<std::shared_ptr<TableViewCell>> m_cellQueue;
    std::map<UI::IndexPath, std::shared_ptr<TableViewCell>> m_cellByIndexPath;
    std::vector<Section> m_sections;
    std::vector<std::shared_ptr<UI::View>> m_headers;
    double m_sectionHeaderHeight { 50 };
    double m_rowHeight { 80 };
    double m_rowWidth { 200 };
    int m_orientation { Vertical };
    HXTableViewDelegate* m_tableViewDelegate { nullptr };
    bool m_inPass { false };
};
