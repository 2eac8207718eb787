/*
 * Presents a column of choice buttons in a box laid over the window. The constructor fixes the
 * button indices, and the private hooks supply the ChoiceView base with texts and buttons. The
 * show methods turn their target into window coordinates and meet in present, which sizes the box,
 * places it and registers it with the Application. Measuring and layout walk the same rows, so a
 * change of spacing in one must be made in the other.
 */
#include "ActionSheet.h"

#include "Application.h"
#include "BarButtonItem.h"
#include "ChoiceButton.h"
#include "Label.h"
#include "Painter.h"
#include "PopoverController.h"
#include "Window.h"

#include <cmath>

namespace UI {

static constexpr double SheetWidth = 272;
static constexpr double RowHeight = 44;

// A destructive choice is white on red; the others are black on white.
static ChoiceButton::Look buttonLook(bool destructive)
{
    return { 19, destructive ? Color::white() : Color::black(), destructive ? Color::rgb255(200, 30, 30) : Color::white(0.97),
        Color::rgb255(30, 100, 230), Color::white(0.5), 7 };
}

ActionSheet::ActionSheet(std::string title, ActionSheetDelegate* delegate, std::string cancelButtonTitle, std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    : ChoiceView(std::move(title), delegate)
{
    setBackgroundColor(Color::rgb255(18, 30, 52, 0.96));
    setCornerRadius(9);
    m_titleLabel = std::make_shared<Label>();
    m_titleLabel->setBackgroundColor(Color::clear());
    m_titleLabel->setTextColor(Color::white(0.85));
    m_titleLabel->setFont(Font::systemFont(14));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setNumberOfLines(0);
    addSubview(m_titleLabel);
    // Titles are added in index order, and an empty destructive or cancel title adds no button.
    // "Delete", then "Copy" and "Move", then "Cancel" get the indices 0, 1, 2 and 3.
    if (!destructiveButtonTitle.empty()) {
        m_buttonTitles.push_back(std::move(destructiveButtonTitle));
        m_destructiveIndex = 0;
    }
    for (auto& t : otherButtonTitles)
        m_buttonTitles.push_back(std::move(t));
    if (!cancelButtonTitle.empty()) {
        m_buttonTitles.push_back(std::move(cancelButtonTitle));
        m_cancelIndex = int(m_buttonTitles.size()) - 1;
    }
    rebuild();
}

// Moves only the marking, not the title. The buttons are rebuilt because a button gets its colours
// when it is made.
void ActionSheet::setDestructiveButtonIndex(int index)
{
    m_destructiveIndex = index;
    rebuild();
}

int ActionSheet::firstOtherButtonIndex() const
{
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i != m_cancelIndex && i != m_destructiveIndex)
            return i;
    }
    return -1;
}

void ActionSheet::showTexts()
{
    m_titleLabel->setText(title());
}

std::shared_ptr<Button> ActionSheet::makeButton(int index) const
{
    auto button = std::make_shared<ChoiceButton>("SheetButton", buttonLook(index == m_destructiveIndex));
    // The tablet shows no cancel button; a touch outside stands for it.
    button->setHidden(index == m_cancelIndex);
    return button;
}

// Must agree with layoutSubviews. Without a title, three drawn buttons give 8 + 3 * 50 + 4 = 162;
// the last row's gap of 6 and the final 4 leave 10 below it.
Size ActionSheet::contentSize() const
{
    double h = 8;
    if (!title().empty())
        h += m_titleLabel->font().sizeOfText(title(), { SheetWidth - 24, 0 }).height + 10;
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i != m_cancelIndex)
            h += RowHeight + 6;
    }
    return { SheetWidth, h + 4 };
}

void ActionSheet::layoutSubviews()
{
    double y = 8;
    if (!title().empty()) {
        double th = m_titleLabel->font().sizeOfText(title(), { SheetWidth - 24, 0 }).height;
        m_titleLabel->setFrame({ 12, y, SheetWidth - 24, th });
        y += th + 10;
    }
    for (int i = 0; i < numberOfButtons(); ++i) {
        // The cancel button keeps its slot in m_buttons, so the index still fits the titles, but
        // it takes up no row.
        if (i == m_cancelIndex)
            continue;
        m_buttons[size_t(i)]->setFrame({ 8, y, SheetWidth - 16, RowHeight });
        y += RowHeight + 6;
    }
}

// Does nothing while the sheet is already up. The sheet must be owned by a shared_ptr, since
// shared_from_this throws otherwise. The delegate hears of it before the size is taken and again
// once the sheet is on the window.
void ActionSheet::present(Rect target, bool arrow)
{
    if (m_visible)
        return;
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    if (delegate())
        delegate()->willPresentActionSheet(*this);
    m_visible = true;
    auto& app = Application::shared();
    Size size = contentSize();
    Rect frame;
    if (arrow) {
        frame = placePopover(size, target, PopoverArrowDirectionAny, app.applicationFrame()).box;
    } else {
        // Without an arrow the box is centred on the target: a 272 x 162 box over a target centred
        // at (384, 512) starts at (248, 431).
        frame = { target.midX() - size.width / 2, target.midY() - size.height / 2, size.width, size.height };
    }
    setFrame(frame.integral());
    app.window().addOverlay(self, Window::Level::Sheet);
    app.sheetShown(self);
    if (delegate())
        delegate()->didPresentActionSheet(*this);
}

// Without a view the sheet is centred in the window.
void ActionSheet::showInView(View* view)
{
    auto& app = Application::shared();
    Rect target = view ? view->convertRect(view->bounds(), nullptr) : app.window().bounds();
    present(target, false);
}

// Without a view the rect is taken as window coordinates already. The animated flag is ignored.
void ActionSheet::showFromRect(Rect rect, View* inView, bool)
{
    present(inView ? inView->convertRect(rect, nullptr) : rect, true);
}

void ActionSheet::showFromBarButtonItem(BarButtonItem& item, bool animated)
{
    // As a popover from a bar item: the bar lays its new items out first.
    Application::shared().window().layoutIfNeeded();
    // The item's view may be gone or off the window, which leaves nothing to point at; the sheet
    // then appears centred in the window.
    auto view = item.shownView.lock();
    if (view && view->window())
        showFromRect(view->bounds(), view.get(), animated);
    else
        showInView(nullptr);
}

void ActionSheet::leaveScreen()
{
    removeFromSuperview();
    Application::shared().sheetDismissed(this);
}

bool ActionSheet::containsWindowPoint(Point point) const
{
    // The overlay's frame is in window coordinates, so the point needs no conversion.
    return m_visible && frame().contains(point);
}

void ActionSheet::dismissForTouchOutside()
{
    // The index may be -1, which LowestTappableIndex admits, so a sheet without a cancel button
    // can be closed this way too.
    tapButtonAtIndex(m_cancelIndex);
}

void ActionSheet::describeDetails(std::string& line) const
{
    if (!title().empty())
        line += " \"" + title() + "\"";
}

}
