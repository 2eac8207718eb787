/*
 * Shows a modal message with buttons and optional text fields. The view itself covers the window
 * and dims it, while layoutSubviews computes the box that draw then paints behind the labels,
 * fields and buttons. The Application decides whether an alert shows at once, waits or is dropped,
 * and the end of one alert presents the next. For that reason show is the way in for callers, and
 * present is the step taken when the alert's turn has come.
 */
#include "AlertView.h"

#include "Application.h"
#include "ChoiceButton.h"
#include "Label.h"
#include "Painter.h"
#include "TextField.h"
#include "Window.h"

#include <cmath>

namespace UI {

static constexpr double BoxWidth = 284;
static constexpr double ButtonHeight = 43;

// The cancel button stands out darker than the others.
static ChoiceButton::Look buttonLook(bool emphasised)
{
    return { 18, Color::white(), emphasised ? Color::rgb255(60, 80, 130) : Color::rgb255(100, 120, 165), Color::rgb255(40, 60, 110),
        Color::white(1, 0.3), 6 };
}

AlertView::AlertView(std::string title, std::string message, AlertViewDelegate* delegate, std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : ChoiceView(std::move(title), delegate)
    , m_message(std::move(message))
{
    setBackgroundColor(Color::white(0, 0.35));
    // The dimming has to go on covering the window when its size changes.
    setAutoresizingMask(FlexibleSize);
    m_titleLabel = std::make_shared<Label>();
    m_titleLabel->setBackgroundColor(Color::clear());
    m_titleLabel->setTextColor(Color::white());
    m_titleLabel->setFont(Font::boldSystemFont(18));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setNumberOfLines(0);
    m_messageLabel = std::make_shared<Label>();
    m_messageLabel->setBackgroundColor(Color::clear());
    m_messageLabel->setTextColor(Color::white());
    m_messageLabel->setFont(Font::systemFont(16));
    m_messageLabel->setTextAlignment(TextAlignment::Center);
    m_messageLabel->setNumberOfLines(0);
    addSubview(m_titleLabel);
    addSubview(m_messageLabel);
    // Cancel comes first here, at index 0, and the others follow from 1. Without a cancel title
    // the others start at 0.
    if (!cancelButtonTitle.empty()) {
        m_buttonTitles.push_back(std::move(cancelButtonTitle));
        m_cancelIndex = 0;
    }
    for (auto& t : otherButtonTitles)
        m_buttonTitles.push_back(std::move(t));
    rebuild();
}

void AlertView::setMessage(std::string message)
{
    m_message = std::move(message);
    rebuild();
}

// Replaces the fields, so text already typed into the old ones is lost. The default style has
// none, the login style two with the second one secure, and the other styles one.
void AlertView::setAlertViewStyle(Style style)
{
    m_style = style;
    for (auto& f : m_fields)
        f->removeFromSuperview();
    m_fields.clear();
    int count = style == Style::Default ? 0 : style == Style::LoginAndPasswordInput ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        auto field = std::make_shared<TextField>();
        field->setBorderStyle(TextField::BorderStyle::Line);
        field->setBackgroundColor(Color::white());
        field->setSecureTextEntry(style == Style::SecureTextInput || (style == Style::LoginAndPasswordInput && i == 1));
        m_fields.push_back(field);
        addSubview(field);
    }
    setNeedsLayout();
}

// The alert owns the field. The pointer should not be kept across setAlertViewStyle, which lets go
// of the old fields.
TextField* AlertView::textFieldAtIndex(int index) const
{
    if (index < 0 || index >= int(m_fields.size()))
        return nullptr;
    return m_fields[size_t(index)].get();
}

int AlertView::firstOtherButtonIndex() const
{
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i != m_cancelIndex)
            return i;
    }
    return -1;
}

// Picks the cancel button, or else the only button there is. With two buttons and no cancel the
// choice would be ambiguous, so the result is -1.
int AlertView::escapeButtonIndex() const
{
    if (m_cancelIndex >= 0 && m_cancelIndex < numberOfButtons())
        return m_cancelIndex;
    return returnButtonIndex();
}

int AlertView::returnButtonIndex() const
{
    return numberOfButtons() == 1 ? 0 : -1;
}

void AlertView::showTexts()
{
    m_titleLabel->setText(title());
    m_messageLabel->setText(m_message);
}

std::shared_ptr<Button> AlertView::makeButton(int index) const
{
    return std::make_shared<ChoiceButton>("AlertButton", buttonLook(index == m_cancelIndex));
}

void AlertView::layoutSubviews()
{
    Rect b = bounds();
    double inner = BoxWidth - 24;
    double y = 16;
    Size titleSize = title().empty() ? Size {} : m_titleLabel->font().sizeOfText(title(), { inner, 0 });
    Size messageSize = m_message.empty() ? Size {} : m_messageLabel->font().sizeOfText(m_message, { inner, 0 });
    // The height is summed before anything is placed, because the box is centred by it; the steps
    // of y below must add up to the same figures. A title 22 high, a message 20 high and two
    // buttons give 16 + 22 + 8 + 20 + 16 + 51 + 8 = 141.
    double height = 16 + titleSize.height + (m_message.empty() ? 0 : 8 + messageSize.height) + 16;
    // Each field is 30 high with a gap of 6 below.
    height += m_fields.size() * 36;
    // Two buttons stand side by side, cancel first; otherwise they stack with cancel last.
    bool sideBySide = m_buttons.size() == 2 && m_fields.empty();
    size_t rows = sideBySide ? 1 : m_buttons.size();
    height += rows * (ButtonHeight + 8) + 8;
    // Rounded down so the box starts on whole coordinates: 141 high in a 768 x 1024 window, it
    // starts at (242, 441). The children are placed relative to this corner.
    m_box = { std::floor((b.width() - BoxWidth) / 2), std::floor((b.height() - height) / 2), BoxWidth, height };
    m_titleLabel->setFrame({ m_box.x() + 12, m_box.y() + y, inner, titleSize.height });
    y += titleSize.height;
    if (!m_message.empty()) {
        y += 8;
        m_messageLabel->setFrame({ m_box.x() + 12, m_box.y() + y, inner, messageSize.height });
        y += messageSize.height;
    } else {
        // An emptied message must not leave its label with the frame of the earlier text.
        m_messageLabel->setFrame({});
    }
    y += 16;
    for (auto& f : m_fields) {
        f->setFrame({ m_box.x() + 12, m_box.y() + y, inner, 30 });
        y += 36;
    }
    if (sideBySide) {
        double w = (inner - 8) / 2;
        // The left place goes to cancel, also when it has index 1. Without a cancel button index 0
        // stands left. Each button is (260 - 8) / 2 = 126 wide.
        int first = m_cancelIndex == 1 ? 1 : 0;
        m_buttons[size_t(first)]->setFrame({ m_box.x() + 12, m_box.y() + y, w, ButtonHeight });
        m_buttons[size_t(1 - first)]->setFrame({ m_box.x() + 12 + w + 8, m_box.y() + y, w, ButtonHeight });
        return;
    }
    // Only the places change, not the indices: three buttons with cancel at 0 are stacked as 1, 2,
    // 0. A cancel index out of range is passed over.
    std::vector<std::shared_ptr<Button>> order;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (int(i) != m_cancelIndex)
            order.push_back(m_buttons[i]);
    }
    if (m_cancelIndex >= 0 && m_cancelIndex < int(m_buttons.size()))
        order.push_back(m_buttons[size_t(m_cancelIndex)]);
    for (auto& button : order) {
        button->setFrame({ m_box.x() + 12, m_box.y() + y, inner, ButtonHeight });
        y += ButtonHeight + 8;
    }
}

void AlertView::draw(Painter& painter, Rect const&)
{
    // Opaque: nothing under the alert reads through its text.
    painter.fillRoundedRect(m_box, 10, Color::rgb255(22, 40, 90));
    painter.strokeRoundedRect(m_box, 10, Color::white(1, 0.8), 2);
}

// Does nothing for an alert that is already up or waiting. A dropped alert keeps m_visible false,
// so it can be shown again later.
void AlertView::show()
{
    if (m_visible)
        return;
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    switch (Application::shared().alertAsksToShow(self)) {
    case Application::AlertTurn::Dropped:
        return;
    case Application::AlertTurn::Waits:
        // A waiting alert counts as visible, so a second show does not ask for another turn and
        // cancel can still end it.
        m_visible = true;
        return;
    case Application::AlertTurn::Now:
        present();
        return;
    }
}

// Does not check m_visible, since an alert that waited has it set already. The alert must be owned
// by a shared_ptr.
void AlertView::present()
{
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    if (delegate())
        delegate()->willPresentAlertView(*this);
    m_visible = true;
    Window& window = Application::shared().window();
    setFrame(window.bounds());
    window.addOverlay(self, Window::Level::Alert);
    Application::shared().alertShown(self);
    // The first field takes the focus once the alert is on the window, before the delegate hears
    // that it is shown.
    if (!m_fields.empty())
        m_fields.front()->becomeFirstResponder();
    if (delegate())
        delegate()->didPresentAlertView(*this);
}

// Compares title, message, delegate and tag. Buttons and style are left out, so two alerts that
// differ only in those count as repeats.
bool AlertView::repeats(AlertView const& other) const
{
    return title() == other.title() && m_message == other.m_message && delegate() == other.delegate() && tag() == other.tag();
}

void AlertView::leaveScreen()
{
    // Editing ends while the fields are still in the window, before the view is taken out.
    endEditing(true);
    removeFromSuperview();
    Application::shared().alertDismissed(this);
}

void AlertView::afterDismissal()
{
    // The next alert comes once this one's delegate has heard of its end, after any alert that
    // delegate raised in turn had joined those waiting.
    if (auto next = Application::shared().nextAlert())
        next->present();
}

void AlertView::cancel()
{
    if (!m_visible)
        return;
    // Keeps the alert alive to the end of the call, even if the delegate lets go of its own
    // reference.
    auto self = shared_from_this();
    if (delegate())
        delegate()->alertViewCancel(*this);
    // The delegate hears of the cancelling first, then the usual dismissal runs with the cancel
    // index.
    dismissWithClickedButtonIndex(m_cancelIndex, false);
}

void AlertView::describeDetails(std::string& line) const
{
    line += " \"" + title() + "\"";
    if (!m_message.empty())
        line += " message=\"" + m_message + "\"";
}

}
