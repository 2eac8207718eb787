/*
 * Shows a ticket's comments as bubbles and opens the reply screen. Cells are made empty in
 * cellForRowAtIndexPath and filled in updateCell, while heightForRowAtIndexPath measures the same
 * text through the cell class. All three work without the table's separators, which loadView turns
 * off.
 */
#include "TicketViewController.h"

#include "AddCommentViewController.h"
#include "CommentTableViewCell.h"

#include <ui/NavigationController.h>

void TicketViewController::loadView()
{
    HXZendeskTicketViewController::loadView();
    auto const& table = commentsTableView();
    table->setContentInset({ 10, 0, 10, 0 });
    table->setSeparatorStyle(UI::TableView::SeparatorStyle::None);
    addSupportNavigationButtons("ReplyButtonTitle");
}

std::shared_ptr<UI::TableViewCell> TicketViewController::cellForRowAtIndexPath(UI::IndexPath, std::string const& reuseIdentifier)
{
    auto cell = std::make_shared<CommentTableViewCell>(reuseIdentifier);
    cell->setSelectionStyle(UI::TableViewCell::SelectionStyle::None);
    return cell;
}

void TicketViewController::updateCell(UI::TableViewCell& cell, UI::IndexPath indexPath)
{
    auto* bubble = dynamic_cast<CommentTableViewCell*>(&cell);
    auto comment = commentForRow(indexPath.row);
    // A cell of another class, or a row without a comment, is left as it is.
    if (!bubble || !comment)
        return;
    auto image = UI::Image::imageNamed(comment->isMy() ? "support_question.png" : "support_answer.png");
    // The caps of 140 and 90 keep the left and top parts of the picture unstretched while the
    // bubble grows with its text.
    bubble->backgroundImageView()->setImage(image ? image->stretchableImage(140, 90) : nullptr);
    bubble->commentLabel()->setText(comment->text());
}

double TicketViewController::heightForRowAtIndexPath(UI::IndexPath indexPath)
{
    auto comment = commentForRow(indexPath.row);
    // A row without a comment is measured as empty text.
    return CommentTableViewCell::heightForComment(comment ? comment->text() : std::string());
}

void TicketViewController::addComment()
{
    auto reply = std::make_shared<AddCommentViewController>();
    reply->setContentSizeForViewInPopover(contentSizeForViewInPopover());
    reply->setTicket(ticket());
    if (auto* navigation = navigationController())
        navigation->pushViewController(reply, true);
}
