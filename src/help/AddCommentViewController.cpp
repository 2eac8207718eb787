/*
 * Puts a panel picture behind the base screen's text view, fits both to the content's width and
 * adds the send button.
 */
#include "AddCommentViewController.h"

void AddCommentViewController::loadView()
{
    HXZendeskAddCommentViewController::loadView();
    auto const& content = contentView();
    double width = content->bounds().size.width;
    auto panel = UI::Image::imageNamed("support_comment_panel.png");
    m_panelImageView = std::make_shared<UI::ImageView>(panel ? panel->stretchableImage(20, 20) : nullptr);
    m_panelImageView->setFrame({ 5, 5, width - 10, 190 });
    content->addSubview(m_panelImageView);
    textView()->setFrame({ 10, 10, width - 20, 180 });
    textView()->setAutoresizingMask(UI::View::FlexibleRightMargin);
    // The panel was added after the base screen's views and would cover the text. The busy view is
    // raised last so that it lies above both.
    content->bringSubviewToFront(textView().get());
    content->bringSubviewToFront(busyView().get());
    addSupportNavigationButtons("SendButtonTitle");
}
