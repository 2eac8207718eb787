#pragma once

#include <ui/TableView.h>
#include <ui/WebView.h>

#include <memory>
#include <optional>

// What the help menu, the topic list and the pages share.
namespace HelpPageSupport {

// The menus' grouped table on the popover background: 46-point rows in the purple separator colour,
// no scroll indicator, flexible in both directions; zero frame until its screen shows it.
std::shared_ptr<UI::TableView> makeMenuTable(UI::TableViewDataSource* dataSource, UI::TableViewDelegate* delegate,
    UI::TableView::SeparatorStyle separatorStyle);
void deselectSelectedRow(UI::TableView& table);
// The loaded page's height as the page itself reports it; nothing when it reports none.
std::optional<double> pageHeight(UI::WebView& webView);

}
