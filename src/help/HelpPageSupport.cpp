/*
 * Helpers shared by the help screens: one builds a styled table, one clears its selection, and one
 * asks a loaded page for its height.
 */
#include "HelpPageSupport.h"

#include <ui/Color.h>

#include <cstdlib>

namespace HelpPageSupport {

std::shared_ptr<UI::TableView> makeMenuTable(UI::TableViewDataSource* dataSource, UI::TableViewDelegate* delegate,
    UI::TableView::SeparatorStyle separatorStyle)
{
    auto table = std::make_shared<UI::TableView>(UI::Rect {}, UI::TableView::Style::Grouped);
    table->setBackgroundColor(UI::Color::clear());
    table->setBackgroundView(std::make_shared<UI::View>());
    table->setAutoresizingMask(UI::View::FlexibleSize);
    table->setSeparatorColor(UI::Color::rgb255(224, 153, 228));
    table->setSeparatorStyle(separatorStyle);
    table->setDelegate(delegate);
    table->setDataSource(dataSource);
    table->setRowHeight(46);
    table->setShowsVerticalScrollIndicator(false);
    return table;
}

void deselectSelectedRow(UI::TableView& table)
{
    // With no row selected the index path is empty and nothing happens.
    if (auto selected = table.indexPathForSelectedRow())
        table.deselectRowAtIndexPath(*selected, false);
}

std::optional<double> pageHeight(UI::WebView& webView)
{
    auto answer = webView.stringByEvaluatingJavaScriptFromString("document.body.offsetHeight;");
    // Without this check strtod would turn an empty answer into 0, and the caller would take that
    // for a real height. An answer of "412" gives 412.0.
    if (answer.empty())
        return std::nullopt;
    return std::strtod(answer.c_str(), nullptr);
}

}
