/*
 * Restyles the toolkit's ticket list and opens the screens that follow from it: a new question, or
 * the conversation of a chosen ticket. Both are created on demand, given this screen's popover
 * size and pushed on the navigation controller; without one, the new screen is simply released.
 */
#include "TicketsViewController.h"

#include "AddTicketViewController.h"
#include "TicketViewController.h"

#include <ui/Color.h>
#include <ui/Font.h>
#include <ui/ImageView.h>
#include <ui/NavigationController.h>

void TicketsViewController::loadView()
{
    HXZendeskTicketsViewController::loadView();
    auto const& table = ticketsTableView();
    table->setRowHeight(65);
    table->setSeparatorColor(UI::Color::rgb255(224, 153, 228));
    table->setShowsVerticalScrollIndicator(false);
    addSupportNavigationButtons("AskButtonTitle");
}

void TicketsViewController::addTicket()
{
    auto question = std::make_shared<AddTicketViewController>();
    question->setContentSizeForViewInPopover(contentSizeForViewInPopover());
    if (auto* navigation = navigationController())
        navigation->pushViewController(question, true);
}

void TicketsViewController::showTicketAtIndex(int row)
{
    auto ticket = ticketForRow(row);
    // A row that has no ticket opens nothing.
    if (!ticket)
        return;
    auto conversation = std::make_shared<TicketViewController>();
    conversation->setContentSizeForViewInPopover(contentSizeForViewInPopover());
    // The ticket is handed over before the push, so the conversation has it when its view loads.
    conversation->setTicket(ticket);
    if (auto* navigation = navigationController())
        navigation->pushViewController(conversation, true);
}

std::shared_ptr<UI::TableViewCell> TicketsViewController::cellForRowAtIndexPath(UI::IndexPath indexPath, std::string const& reuseIdentifier)
{
    // The toolkit's own cell is kept with its content; just the selection, font, colour and
    // accessory are changed here.
    auto cell = HXZendeskTicketsViewController::cellForRowAtIndexPath(indexPath, reuseIdentifier);
    cell->setSelectionStyle(UI::TableViewCell::SelectionStyle::None);
    cell->textLabel().setFont(UI::Font::boldSystemFont(16));
    cell->textLabel().setTextColor(UI::Color::rgb255(102, 47, 141));
    cell->setAccessoryView(std::make_shared<UI::ImageView>(UI::Image::imageNamed("support_accessory.png")));
    return cell;
}
