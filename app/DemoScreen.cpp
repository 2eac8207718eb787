/*
 * Builds a one-screen demo: a table of poses above two buttons, inside a navigation controller.
 * The list controller is its own data source and delegate, so the table calls back into it for the
 * row count, the cells and the taps, and all three work from the one pose vector. Tapping a row
 * pushes an empty controller titled with that pose. The buttons work apart from the table, one
 * showing an alert and the other a popover with a text field.
 */
#include "DemoScreen.h"

#include <ui/AlertView.h>
#include <ui/Application.h>
#include <ui/Button.h>
#include <ui/Label.h>
#include <ui/NavigationController.h>
#include <ui/PopoverController.h>
#include <ui/TableView.h>
#include <ui/TextField.h>

#include <string>
#include <vector>

namespace {

class DemoListController final : public UI::ViewController, public UI::TableViewDataSource, public UI::TableViewDelegate {
public:
    DemoListController() { setTitle("Zelvo"); }
    std::string className() const override { return "DemoListController"; }

    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }

    void loadView() override
    {
        ViewController::loadView();
        auto& root = view();
        root->setBackgroundColor(UI::Color::rgb255(236, 232, 224));
        auto heading = std::make_shared<UI::Label>(UI::Rect { 20, 20, 600, 40 });
        heading->setText("Guided asana practice");
        heading->setFont(UI::Font::boldSystemFont(28));
        heading->setBackgroundColor(UI::Color::clear());
        heading->setAutoresizingMask(UI::View::FlexibleWidth);
        root->addSubview(heading);

        // The table stops 90 points above the bottom and the buttons start at 70, which leaves a
        // gap of 20. With a root 768 high, the table spans 80 to 678 and the buttons 698 to 742.
        m_table = std::make_shared<UI::TableView>(UI::Rect { 20, 80, root->bounds().width() - 40, root->bounds().height() - 170 });
        m_table->setAutoresizingMask(UI::View::FlexibleSize);
        m_table->setDataSource(this);
        m_table->setDelegate(this);
        root->addSubview(m_table);

        auto about = UI::Button::buttonWithType(UI::Button::Type::RoundedRect);
        about->setTitle("About");
        about->setFrame({ 20, root->bounds().height() - 70, 140, 44 });
        about->setAutoresizingMask(UI::View::FlexibleTopMargin);
        about->addTarget(UI::Control::TouchUpInside, [](UI::Control&) {
            auto alert = std::make_shared<UI::AlertView>("Zelvo", "A guided asana practice.", nullptr, "OK");
            alert->show();
        });
        root->addSubview(about);

        auto note = UI::Button::buttonWithType(UI::Button::Type::RoundedRect);
        note->setTitle("Note");
        note->setFrame({ 180, root->bounds().height() - 70, 140, 44 });
        note->setAutoresizingMask(UI::View::FlexibleTopMargin);
        // The button keeps this handler, so a shared pointer to itself captured in it would be a
        // cycle that never frees the button.
        std::weak_ptr<UI::Button> weakNote = note;
        note->addTarget(UI::Control::TouchUpInside, [this, weakNote](UI::Control&) {
            auto content = std::make_shared<UI::ViewController>();
            content->setContentSizeForViewInPopover({ 300, 120 });
            auto field = std::make_shared<UI::TextField>(UI::Rect { 20, 40, 260, 31 });
            field->setBorderStyle(UI::TextField::BorderStyle::RoundedRect);
            field->setPlaceholder("Your note");
            content->view()->addSubview(field);
            // Held in a member because the local pointers end with the handler. Each tap builds a
            // new popover in place of the last, so the field starts empty.
            m_popover = std::make_shared<UI::PopoverController>(content);
            if (auto button = weakNote.lock())
                m_popover->presentPopoverFromRect(button->bounds(), button.get(), UI::PopoverArrowDirectionAny, true);
        });
        root->addSubview(note);
    }

    // The section is ignored. Row numbers index the vector directly elsewhere, so this count is
    // what keeps them in range.
    int numberOfRowsInSection(UI::TableView&, int) override { return int(m_poses.size()); }

    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath ip) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("pose");
        if (!cell)
            cell = std::make_shared<UI::TableViewCell>(UI::TableViewCell::Style::Subtitle, "pose");
        // A reused cell still carries another row's texts, so both are set every time.
        cell->textLabel().setText(m_poses[size_t(ip.row)].first);
        cell->detailTextLabel()->setText(m_poses[size_t(ip.row)].second);
        cell->setAccessoryType(UI::TableViewCell::AccessoryType::DisclosureIndicator);
        return cell;
    }

    void didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath ip) override
    {
        auto detail = std::make_shared<UI::ViewController>();
        detail->setTitle(m_poses[size_t(ip.row)].first);
        // Needs this controller to be inside a navigation controller, as makeDemoRootController
        // arranges.
        navigationController()->pushViewController(detail, true);
        table.deselectRowAtIndexPath(ip, true);
    }

private:
    std::shared_ptr<UI::TableView> m_table;
    std::shared_ptr<UI::PopoverController> m_popover;
    // Title first, subtitle second; the order here is the order of the rows.
    std::vector<std::pair<std::string, std::string>> m_poses {
        { "Mountain", "Tadasana" },
        { "Tree", "Vrksasana" },
        { "Downward dog", "Adho Mukha Svanasana" },
        { "Warrior II", "Virabhadrasana II" },
        { "Triangle", "Trikonasana" },
        { "Child", "Balasana" },
    };
};

}

std::shared_ptr<UI::ViewController> makeDemoRootController()
{
    return std::make_shared<UI::NavigationController>(std::make_shared<DemoListController>());
}
