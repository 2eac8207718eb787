/*
 * Gives the single-choice screen its colours, localized button titles, mark image and optional
 * table title, for phone and tablet. Both classes let the base build the table and buttons in
 * loadView, then set their own background and call the shared apply; setupCell likewise runs the
 * base first and only colours the text.
 */
#include "SingleSelectController.h"

#include <foundation/Strings.h>
#include <graphics/HXUILabelAdditions.h>
#include <ui/BarButtonItem.h>
#include <ui/Label.h>

#include <cmath>

namespace SingleSelectLook {

// Call after the base loadView, which adds the buttons retitled here, and after the table has its
// width, because the header is measured from it.
void apply(HXSingleSelectController& controller, std::optional<std::string> const& tableTitle)
{
    auto& table = *controller.tableView();
    if (tableTitle) {
        auto header = std::make_shared<UI::View>(UI::Rect { 0, 0, table.frame().width(), 30 });
        auto label = std::make_shared<UI::Label>(UI::Rect { 10, 5, header->bounds().width() - 20, header->bounds().height() - 10 });
        label->setBackgroundColor(UI::Color::clear());
        label->setAutoresizingMask(UI::View::FlexibleSize);
        label->setTextAlignment(UI::TextAlignment::Center);
        label->setFont(UI::Font::boldSystemFont(16));
        label->setTextColor(UI::Color::rgb255(240, 157, 0));
        label->setShadow(UI::Color::rgb255(42, 0, 24), { 0, -1 });
        label->setNumberOfLines(0);
        label->setLineBreakMode(UI::LineBreakMode::WordWrap);
        label->setText(*tableTitle);
        header->addSubview(label);
        UI::Rect frame = header->frame();
        // The label wraps, so its height depends on the width set above. A text 40 high gives a
        // header of 60, in place of the provisional 30.
        frame.size.height = HXUILabelAdditions::contentHeight(*label) + 20;
        header->setFrame(frame);
        // Handed over only once its final height is known, so the table makes the right room for
        // it.
        table.setTableHeaderView(header);
        table.setSectionHeaderHeight(0);
    }
    table.setSeparatorColor(UI::Color::rgb255(223, 124, 230));
    if (auto const& done = controller.navigationItem().rightBarButtonItem())
        done->setTitle(Foundation::Strings::localized("DoneButtonTitle", "Localizable"));
    if (auto const& cancel = controller.navigationItem().leftBarButtonItem())
        cancel->setTitle(Foundation::Strings::localized("CancelButtonTitle", "Localizable"));
}

void colourCell(UI::TableViewCell& cell)
{
    cell.textLabel().setTextColor(UI::Color::rgb255(102, 47, 141));
}

}

void SingleSelectController_iPhone::loadView()
{
    HXSingleSelectController_iPhone::loadView();
    // An empty view takes the place of the backdrop that a grouped table draws by itself.
    tableView()->setBackgroundView(std::make_shared<UI::View>());
    SingleSelectLook::apply(*this, m_tableTitle);
}

void SingleSelectController_iPhone::setupCell(UI::TableViewCell& cell, UI::IndexPath indexPath)
{
    HXSingleSelectController_iPhone::setupCell(cell, indexPath);
    SingleSelectLook::colourCell(cell);
}

UI::ImageRef SingleSelectController_iPhone::checkmarkImage() const
{
    // Being an image, it makes the cells use an accessory view; with null they would show the
    // platform's own checkmark.
    return UI::Image::imageNamed("myprograms_checkmark.png");
}

void SingleSelectController_iPad::loadView()
{
    HXSingleSelectController_iPad::loadView();
    auto& table = *tableView();
    UI::Rect bounds = view()->bounds();
    // Centred and 720 wide: bounds 1024 wide give x = 512 - 360 = 152. This frame sets the
    // header's width in apply, and viewWillAppear replaces it before the screen is seen.
    table.setFrame({ bounds.width() / 2 - 360, bounds.y() + 20, 720, 118 });
    table.setAutoresizingMask(UI::View::FlexibleWidth | UI::View::FlexibleBottomMargin);
    table.setBackgroundColor(UI::Color::clear());
    table.setBackgroundView(nullptr);
    SingleSelectLook::apply(*this, m_tableTitle);
}

void SingleSelectController_iPad::viewWillAppear(bool animated)
{
    HXSingleSelectController_iPad::viewWillAppear(animated);
    UI::Rect bounds = view()->bounds();
    // Fills the view using the bounds it has on appearing, which may differ from those at load
    // time.
    tableView()->setFrame({ 0, 0, bounds.width(), bounds.height() });
}

void SingleSelectController_iPad::setupCell(UI::TableViewCell& cell, UI::IndexPath indexPath)
{
    HXSingleSelectController_iPad::setupCell(cell, indexPath);
    SingleSelectLook::colourCell(cell);
}

UI::ImageRef SingleSelectController_iPad::checkmarkImage() const
{
    return UI::Image::imageNamed("myprograms_checkmark.png");
}
