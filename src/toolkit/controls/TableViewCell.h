#pragma once

#include <ui/IndexPath.h>
#include <ui/View.h>

#include <optional>

// A cell of the grid table view: a plain view that carries the place where the grid last put it.
// The grid sets its frame, so a cell is made with a zero frame whatever it is given.
class TableViewCell : public UI::View {
public:
    explicit TableViewCell(UI::Rect = {}) : UI::View(UI::Rect {}) { }
    std::string className() const override { return "TableViewCell"; }
    std::optional<UI::IndexPath> const& indexPath() const { return m_indexPath; }
    void setIndexPath(std::optional<UI::IndexPath> indexPath) { m_indexPath = indexPath; }

private:
    std::optional<UI::IndexPath> m_indexPath;
};

// The same cell under the toolkit's prefix.
class HXTableViewCell : public TableViewCell {
public:
    using TableViewCell::TableViewCell;
    std::string className() const override { return "HXTableViewCell"; }
};
