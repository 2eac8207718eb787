#include "AddTicketViewController.h"

#include <ui/Color.h>
#include <ui/Font.h>

void AddTicketViewController::loadView()
{
    HXZendeskAddTicketViewController::loadView();
    auto const& content = contentView();
    m_panelImageView = std::make_shared<UI::ImageView>(UI::Image::imageNamed("support_ticket_panel.png"));
    content->addSubview(m_panelImageView);

    // The captions take the panel's width, which nothing else shares, rather than shrink to a few
    // points in 110 or 130 ("Nouvelle question").
    double captionWidth = (m_panelImageView->image() ? m_panelImageView->image()->size().width : 310) - 24;
    subjectLabel()->setFrame({ 12, 16, captionWidth, 22 });
    subjectTextField()->setFrame({ 12, 40, 206, 31 });
    subjectTextField()->setBorderStyle(UI::TextField::BorderStyle::None);
    descriptionLabel()->setFrame({ 12, 82, captionWidth, 22 });
    descriptionTextView()->setFrame({ 8, 108, 294, 80 });
    // On the dark panel the typed texts are white, the subject as large as the question.
    subjectTextField()->setFont(UI::Font::systemFont(16));
    subjectTextField()->setTextColor(UI::Color::white());
    descriptionTextView()->setTextColor(UI::Color::white());
    for (auto const& label : { subjectLabel(), descriptionLabel() }) {
        label->setFont(UI::Font::boldSystemFont(18));
        label->setTextColor(UI::Color::rgb255(246, 149, 26));
        label->setShadow(UI::Color::black(), { 0, -1 });
        // Our fonts run wider than the platform's; the titles shrink rather than lose letters.
        label->setAdjustsFontSizeToFitWidth(true);
    }
    // On the panel, which keeps its size, the inputs keep their place.
    subjectTextField()->setAutoresizingMask(UI::View::FlexibleRightMargin);
    descriptionTextView()->setAutoresizingMask(UI::View::FlexibleRightMargin);
    for (UI::View* view : { static_cast<UI::View*>(subjectLabel().get()), static_cast<UI::View*>(descriptionLabel().get()),
             static_cast<UI::View*>(subjectTextField().get()), static_cast<UI::View*>(descriptionTextView().get()),
             static_cast<UI::View*>(busyView().get()) })
        content->bringSubviewToFront(view);
    addSupportNavigationButtons("SendButtonTitle");
}
