#include "OptionsCell.h"

#include "OptionsCellDelegate.h"
#include "UsersLook.h"

#include <ui/Image.h>
#include <ui/ImageView.h>

#include <algorithm>
#include <cmath>
#include <sstream>

OptionsCell::OptionsCell(std::string reuseIdentifier)
    : UI::TableViewCell(Style::Default, std::move(reuseIdentifier))
{
    auto selected = std::make_shared<UI::ImageView>(UI::Image::imageNamed("myprograms_selected_cell.png"));
    selected->setContentMode(UI::View::ContentMode::Bottom);
    setSelectedBackgroundView(selected);
    auto normal = UI::Image::imageNamed("asanabase_accessory_normal.png");
    m_accessoryButton = UI::Button::buttonWithType(UI::Button::Type::Custom);
    m_accessoryButton->setBackgroundImage(normal);
    m_accessoryButton->setBackgroundImage(UI::Image::imageNamed("asanabase_accessory_highlighted.png"), UI::Control::Highlighted);
    m_accessoryButton->setFrame({ 0, 0, normal ? normal->size().width : 29, normal ? normal->size().height : 29 });
    m_accessoryButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) { accessoryButtonTapped(); });
    setAccessoryView(m_accessoryButton);
    m_titleLabel = UsersLook::makeLabel({}, "", UI::Font::boldSystemFont(16), UsersLook::LabelColour);
    m_valueLabel = UsersLook::makeLabel({}, "", UI::Font::systemFont(14), UI::Color::rgb255(70, 70, 70), UI::TextAlignment::Right);
    // Where title and value do not both fit on the row, each may take a second line and then shrink.
    for (auto const& label : { m_titleLabel, m_valueLabel }) {
        label->setNumberOfLines(2);
        label->setLineBreakMode(UI::LineBreakMode::WordWrap);
        label->setAdjustsFontSizeToFitWidth(true);
    }
    m_titleLabel->setMinimumFontSize(11);
    m_valueLabel->setMinimumFontSize(10);
    contentView().addSubview(m_titleLabel);
    contentView().addSubview(m_valueLabel);
}

void OptionsCell::accessoryButtonTapped()
{
    if (m_delegate)
        m_delegate->accessoryButtonTappedForCell(*this);
}

void OptionsCell::layoutSubviews()
{
    UI::TableViewCell::layoutSubviews();
    auto content = contentView().frame();
    if (auto const& accessory = accessoryView())
        content.size.width = accessory->frame().x() - content.x();
    contentView().setFrame(content);
    auto bounds = contentView().bounds();
    auto place = [&](double titleWidth) {
        m_titleLabel->setFrame({ bounds.x() + 10, bounds.y(), titleWidth, bounds.height() - 1 });
        double valueX = m_titleLabel->frame().maxX() + 5;
        m_valueLabel->setFrame({ valueX, bounds.y(), std::max(0.0, bounds.maxX() - 5 - valueX), bounds.height() - 1 });
    };
    double titleWidth = m_titleLabel->font().sizeOfText(m_titleLabel->text()).width;
    // The title is as wide as its text and the value takes the rest, as long as that holds the
    // value whole; otherwise the row is shared where both read whole on their two lines at the
    // largest sizes ("Namen der Haltungen" beside "Englisch" in the 320-point popover, "Поза
    // расслабления" beside "5 мин, Морские волны").
    double room = std::max(0.0, bounds.width() - 10 - 5 - 5);
    double valueWidth = m_valueLabel->font().sizeOfText(m_valueLabel->text()).width;
    if (titleWidth + valueWidth > room) {
        Shared key { m_titleLabel->text(), m_valueLabel->text(), room };
        if (!(key == m_shared)) {
            m_shared = key;
            m_shared.titleWidth = share(std::min(titleWidth, room), room, place);
        }
        titleWidth = m_shared.titleWidth;
    }
    place(titleWidth);
}

double OptionsCell::share(double widest, double room, std::function<void(double)> const& place)
{
    auto scale = [](UI::Label const& label) { return label.effectiveFont().pointSize() / label.font().pointSize(); };
    double best = -1;
    double chosen = widest;
    for (double width = std::floor(widest); width >= std::min(widest, 40.0); width -= 4) {
        place(width);
        if (room - width < 40 || m_titleLabel->isTextCut() || m_valueLabel->isTextCut())
            continue;
        double score = std::min(scale(*m_titleLabel), scale(*m_valueLabel));
        if (score > best) {
            best = score;
            chosen = width;
        }
        if (score >= 1)
            break;
    }
    if (best < 0) {
        // Nothing reads whole: the value keeps its longest word (up to half the row), the title the rest.
        double longestWord = 0;
        std::istringstream words(m_valueLabel->text());
        for (std::string word; words >> word;)
            longestWord = std::max(longestWord, m_valueLabel->font().sizeOfText(word).width);
        chosen = std::min(widest, room - std::min(std::ceil(longestWord), room / 2));
    }
    return chosen;
}
