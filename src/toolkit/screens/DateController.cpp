/*
 * Tiles a pattern behind the iPhone date picker, after the base loadView has run.
 */
#include "DateController.h"

void DateController_iPhone::loadView()
{
    DateController::loadView();
    view()->setBackgroundColor(UI::Color::patternImage(UI::Image::imageNamed("magazine_article_background.png")));
}
