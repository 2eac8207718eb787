/*
 * Collects an age, a weight and the answers to up to three questions, searches for a program that
 * suits them and opens a preview of the one found. The constructor builds the views; loadView then
 * reads the duration intervals, builds the questions and fills the fields from the profile, in
 * that order. The ticks inside m_searchOptions are the shared state: the picker is given those
 * rows, the table shows the ticked titles and the search reads the ticks. A search also writes the
 * answers to the user defaults and the numbers to the profile, from which the next visit starts.
 */
#include "PersonalTeacherController.h"
#include "ProgramsText.h"

#include "AddProgramController.h"
#include "PersonalTeacherCell.h"

#include <OptionsManager.h>
#include <Program.h>
#include <ProgramLevel.h>
#include <ProgramTarget.h>
#include <ProgramsManager.h>
#include <foundation/Bundle.h>
#include <foundation/Formatter.h>
#include <foundation/NumberFormatter.h>
#include <foundation/Plist.h>
#include <foundation/Strings.h>
#include <foundation/UserDefaults.h>
#include <helpers/MeasuresConverter.h>
#include <ui/AlertView.h>
#include <ui/NavigationController.h>
#include <ui/Screen.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// True for an empty text as well, so a caller that needs at least one digit has to check for that
// itself.
bool isAsciiDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of a text of ASCII digits that is at most `maximum`; nothing for anything else.
std::optional<int> valueInRange(std::string_view text, int maximum)
{
    if (text.empty() || !isAsciiDigits(text))
        return std::nullopt;
    // The limit is tested after each digit, so a long run of digits stops early and cannot
    // overflow: the value never gets past ten times an int plus nine. With a maximum of 120, "121"
    // fails at its third digit, while "007" gives 7.
    int64_t value = 0;
    for (char c : text) {
        value = value * 10 + (c - '0');
        if (value > maximum)
            return std::nullopt;
    }
    return int(value);
}

// The byte where the text's character (code point) at `index` begins, or its end.
size_t byteOfCharacter(std::string_view text, size_t index)
{
    size_t byte = 0;
    // In UTF-8 the bytes after a character's first have the form 10xxxxxx, which the mask
    // recognises. In "é5" the character at index 1 therefore begins at byte 2. An index beyond the
    // text stops at its end.
    for (; byte < text.size() && index > 0; --index) {
        ++byte;
        while (byte < text.size() && (static_cast<unsigned char>(text[byte]) & 0xC0) == 0x80)
            ++byte;
    }
    return byte;
}

// Gives the text as it would be after an edit. The range counts characters while the string counts
// bytes, so both ends are converted first; cutting at the raw numbers could split a character.
// Replacing one character at 3 in "62,5" with "7" gives "62,7".
std::string textAfterChange(std::string_view text, UI::TextRange range, std::string_view replacement)
{
    size_t from = byteOfCharacter(text, range.location);
    // The length is counted from the start of the range, in the rest of the text, so the result
    // has to be added to `from`.
    size_t to = from + byteOfCharacter(text.substr(from), range.length);
    std::string changed(text.substr(0, from));
    changed += replacement;
    changed += text.substr(to);
    return changed;
}

// Works on its own copy and leaves the manager's list as it was. An object without an identifier
// sorts as 0, and equal identifiers keep their given order, so row positions, which are what gets
// remembered, do not shift between visits.
template<typename T>
std::vector<std::shared_ptr<T>> byIdentifier(std::vector<std::shared_ptr<T>> list)
{
    std::stable_sort(list.begin(), list.end(), [](auto const& a, auto const& b) {
        return a->identifier().value_or(0) < b->identifier().value_or(0);
    });
    return list;
}

// Looks at the first section alone, which is all that question() creates. The reference points
// into the option's own array, so it must not be used after the questions are rebuilt; the static
// empty array gives callers something valid to loop over when there are no sections.
Foundation::Array const& rowsOf(SelectOption const& option)
{
    static Foundation::Array const none;
    if (!option.sections || option.sections->empty())
        return none;
    return option.sections->front()["rows"].asArray();
}

}

PersonalTeacherController::PersonalTeacherController()
{
    setTitle(localized("PersonalZelvoTeacherTitle"));
    setPortraitBackgroundImageName("myprograms_teacher_background_portrait.jpg");
    setLandscapeBackgroundImageName("myprograms_teacher_background_landscape.jpg");

    auto& content = *contentView();
    // The questions are laid out for the screen's width in portrait; they keep their size and stay
    // centred when the screen widens in landscape.
    double screenWidth = UI::Screen::bounds().width();
    // With a screen and content both 768 wide, the container starts at 50 and is 668 wide. If the
    // content is 1024 wide, half of the extra 256 is added and it starts at 178.
    m_containerView = std::make_shared<UI::View>(UI::Rect { (content.bounds().width() - screenWidth) / 2 + 50, 20, screenWidth - 100, 600 });
    m_containerView->setAutoresizingMask(UI::View::FlexibleLeftMargin | UI::View::FlexibleRightMargin);
    m_containerView->setBackgroundColor(UI::Color::clear());
    content.addSubview(m_containerView);
    double width = m_containerView->bounds().width();

    auto thumb = UI::Image::imageNamed("myprograms_mode_teacher.png");
    m_thumbImageView = std::make_shared<UI::ImageView>(thumb);
    // A missing image gives an empty frame instead of a null dereference; the other views have
    // fixed positions and do not move.
    m_thumbImageView->setFrame({ 0, 0, thumb ? thumb->size().width : 0, thumb ? thumb->size().height : 0 });
    m_containerView->addSubview(m_thumbImageView);

    UI::Color gold = UI::Color::rgb255(255, 186, 0);
    UI::Color pink = UI::Color::rgb255(255, 97, 206);
    // The left edge of 130 is matched by 130 points on the right, so a container of 668 leaves the
    // title 408.
    m_titleLabel = label({ 130, 25, width - 260, 34 }, UI::Font::boldSystemFont(30), gold, localized("PersonalZelvoTeacherTitle"));
    m_infoLabel = label({ 130, 60, width - 130, 20 }, UI::Font::systemFont(16), UI::Color::rgb255(252, 151, 221),
        localized("PersonalZelvoTeacherProgramDesignedText"));
    m_ageLabel = label({ 50, 160, 165, 31 }, UI::Font::boldSystemFont(24), gold, Foundation::Formatter::format("%@:", localized("Age")));
    m_ageLabel->setTextAlignment(UI::TextAlignment::Right);
    m_ageTextField = numberField({ 220, 160, 84, 31 });
    // The visible label ends in a colon; the field's spoken name is the bare word.
    m_ageTextField->setAccessibilityLabel(localized("Age"));
    m_ageDimensionLabel = label({ 310, 160, 30, 31 }, UI::Font::systemFont(18), pink, localized("YearsCutted"));
    m_weightLabel = label({ 345, 160, 120, 31 }, UI::Font::boldSystemFont(24), gold, Foundation::Formatter::format("%@:", localized("Weight")));
    m_weightLabel->setTextAlignment(UI::TextAlignment::Right);
    m_weightTextField = numberField({ 470, 160, 84, 31 });
    m_weightTextField->setAccessibilityLabel(localized("Weight"));
    // A measuring system of 0 means pounds and anything else kilograms. The same test recurs
    // wherever a weight is shown, limited or converted, and these places have to agree.
    bool metric = OptionsManager::manager().measuringSystem() != 0;
    m_weightDimensionLabel = label({ 560, 160, 30, 31 }, UI::Font::systemFont(18), pink, localized(metric ? "KgCutted" : "LbCutted"));
    // The units have 30 points beside their fields; longer ones ("años", "фунт") shrink.
    for (auto const& unit : { m_ageDimensionLabel, m_weightDimensionLabel }) {
        unit->setAdjustsFontSizeToFitWidth(true);
        unit->setMinimumFontSize(11);
    }

    // The table does not scroll, so its content must fit the height of 375: three rows of 67 take
    // 201, and the rest is for the group's margins and the footer with the button.
    m_tableView = std::make_shared<UI::TableView>(UI::Rect { 110, 210, width - 160, 600 - 225 }, UI::TableView::Style::Grouped);
    auto background = std::make_shared<UI::View>();
    background->setBackgroundColor(UI::Color::clear());
    m_tableView->setBackgroundView(background);
    m_tableView->setBackgroundColor(UI::Color::clear());
    m_tableView->setRowHeight(67);
    m_tableView->setSeparatorStyle(UI::TableView::SeparatorStyle::SingleLine);
    m_tableView->setShowsVerticalScrollIndicator(false);
    m_tableView->setScrollEnabled(false);
    // The table gets a plain pointer to this controller, which the destructor takes back.
    m_tableView->setDelegate(this);
    m_tableView->setDataSource(this);
    m_containerView->addSubview(m_tableView);

    auto normal = UI::Image::imageNamed("myprograms_add_normal.png");
    auto highlighted = UI::Image::imageNamed("myprograms_add_highlighted.png");
    double buttonHeight = normal ? normal->size().height : 40;
    m_findButton = std::make_shared<UI::Button>(UI::Button::Type::Custom);
    m_findButton->setBackgroundImage(normal ? normal->stretchableImage(8, 0) : nullptr, UI::Control::Normal);
    m_findButton->setBackgroundImage(highlighted ? highlighted->stretchableImage(8, 0) : nullptr, UI::Control::Highlighted);
    m_findButton->setTitle(localized("PersonalZelvoTeacherFinButton"));
    m_findButton->setTitleShadowColor(UI::Color::rgb255(128, 128, 128));
    auto footer = std::make_shared<UI::View>(UI::Rect { 0, 0, m_tableView->frame().width(), buttonHeight + 20 });
    footer->setBackgroundColor(UI::Color::clear());
    // At least 200 points, wider where the title needs it ("Trouver un programme").
    double titleWidth = std::ceil(m_findButton->titleLabel().font().sizeOfText(m_findButton->titleForState(UI::Control::Normal)).width);
    // The title gets 12 points on either side, within a minimum of 200 and the footer's width. A
    // title of 150 gives 174 and so 200; one of 230 gives 254. When the footer is the limit, the
    // title's font shrinks instead.
    double buttonWidth = std::min(footer->bounds().width(), std::max(200.0, titleWidth + 24));
    m_findButton->titleLabel().setAdjustsFontSizeToFitWidth(true);
    m_findButton->titleLabel().setMinimumFontSize(12);
    // Rounding down keeps the button on a whole point: 254 in a footer of 508 starts at 127, and
    // 255 at 126 instead of 126.5.
    m_findButton->setFrame({ std::floor((footer->bounds().width() - buttonWidth) / 2), 10, buttonWidth, buttonHeight });
    m_findButton->setAutoresizingMask(UI::View::FlexibleLeftMargin | UI::View::FlexibleRightMargin);
    footer->addSubview(m_findButton);
    m_tableView->setTableFooterView(footer);
}

// The views and the popover are shared objects that may outlive this controller, so each has to
// forget its pointer to it. The popover loses its delegate before it is dismissed, so that the
// dismissal cannot call back into an object being destroyed.
PersonalTeacherController::~PersonalTeacherController()
{
    m_tableView->setDelegate(nullptr);
    m_tableView->setDataSource(nullptr);
    m_ageTextField->setDelegate(nullptr);
    m_weightTextField->setDelegate(nullptr);
    if (m_selectPopoverController) {
        m_selectPopoverController->setDelegate(nullptr);
        m_selectPopoverController->dismissPopoverAnimated(false);
    }
}

// Adds the label to m_containerView, which must therefore exist already. The caller adjusts
// alignment or shrinking on the returned label.
std::shared_ptr<UI::Label> PersonalTeacherController::label(UI::Rect frame, UI::Font font, UI::Color colour, std::string const& text)
{
    auto label = std::make_shared<UI::Label>(frame);
    label->setBackgroundColor(UI::Color::clear());
    label->setFont(std::move(font));
    label->setTextColor(std::move(colour));
    label->setShadow(UI::Color::black(), { 0, -1 });
    label->setText(text);
    m_containerView->addSubview(label);
    return label;
}

// The keyboard type alone does not limit what enters the field, since text can also be pasted. The
// delegate does that, in shouldChangeCharactersInRange.
std::shared_ptr<UI::TextField> PersonalTeacherController::numberField(UI::Rect frame)
{
    auto field = std::make_shared<UI::TextField>(frame);
    field->setBorderStyle(UI::TextField::BorderStyle::RoundedRect);
    field->setFont(UI::Font::systemFont(16));
    field->setTextColor(UI::Color::black());
    field->setKeyboardType(UI::TextField::KeyboardType::NumberPad);
    field->setReturnKeyType(UI::TextField::ReturnKeyType::Done);
    field->setDelegate(this);
    m_containerView->addSubview(field);
    return field;
}

// Forgets the remembered answers, so that the next time the questions are built each starts at its
// first row. Questions already built keep their ticks, and the age and weight stay, since they
// belong to the profile.
void PersonalTeacherController::cleanDefaults()
{
    auto& defaults = Foundation::UserDefaults::standard();
    for (auto const* key : { GoalKey, LevelKey, StyleKey, DurationKey })
        defaults.remove(key);
    defaults.synchronize();
}

void PersonalTeacherController::loadView()
{
    BaseController::loadView();
    // The handler is attached here and not in the constructor, because weak_from_this yields
    // nothing until a shared pointer owns the object. Capturing it weakly keeps the button, which
    // this controller owns, from keeping the controller alive in turn.
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    m_findButton->addTarget(UI::Control::TouchUpInside, [weak](UI::Control&) {
        if (auto self = std::dynamic_pointer_cast<PersonalTeacherController>(weak.lock()))
            self->findButtonTouched();
    });

    // Cleared first, so a file that is absent or holds no array leaves an empty list. The duration
    // question then has no rows and the search keeps its initial duration limits.
    m_intervals.clear();
    if (auto path = Foundation::Bundle::pathForResource("TimeSearchOptions", "plist")) {
        auto table = Foundation::Plist::readFile(*path);
        if (table && table->isArray())
            m_intervals = table->asArray();
    }
    // Needs the intervals read just above, and must come before the reload below, which takes
    // titles and values from the questions.
    createSearchOptions();

    // The fields only ever hold what could have been typed into them.
    auto& options = OptionsManager::manager();
    std::string age = options.age();
    // "34" is shown; an empty text, "0", "34 years" or an age above the maximum leaves the field
    // blank for the user to fill in.
    if (auto value = valueInRange(age, MaximumAge); value && *value != 0)
        m_ageTextField->setText(age);
    // The weight with its tenth, as the language writes it: shown whole, the profile's 62.5 kg
    // would be searched and stored as 62.
    double kilograms = Foundation::leadingDouble(options.weight());
    if (kilograms > 0) {
        // The profile holds kilograms whatever the measuring system, so pounds are worked out for
        // display: 62.5 kg is shown as 137.8.
        double shown = options.measuringSystem() != 0 ? kilograms : kilograms / KilogramsPerPound;
        // The limit is compared with the rounded weight, because that is the number the field will
        // hold. With a maximum of 300, 300.04 counts as 300 and is shown, while 300.06 becomes
        // 300.1 and leaves the field blank.
        if (std::round(shown * 10) / 10 <= maximumWeight())
            m_weightTextField->setText(Foundation::NumberFormatter::decimal(shown, 0, 1));
    }

    m_tableView->reloadData();
    addBackNavigationButtonWithText(localized("BackButtonTitle"));
}

// The limit in the unit the user types in. In pounds it is rounded down, so that the converted
// limit cannot exceed the one in kilograms: 200 kg, for example, would be 440.9 pounds and give
// 440.
int PersonalTeacherController::maximumWeight() const
{
    if (OptionsManager::manager().measuringSystem() != 0)
        return MaximumWeightKg;
    return int(std::floor(MaximumWeightKg / KilogramsPerPound));
}

// Put together at each call, so that the limit and the unit follow the current measuring system.
// It applies to the number as typed, before any conversion to kilograms.
TypedNumber::Rule PersonalTeacherController::weightRule() const
{
    bool metric = OptionsManager::manager().measuringSystem() != 0;
    return { localized("Weight"), TypedNumber::Form::Decimal, 0, double(maximumWeight()), localized(metric ? "KgCutted" : "LbCutted"),
        metric ? 62.5 : 137.5 };
}

// Builds one question with its remembered row ticked. The offset is the number under which the
// first row is stored: with an offset of 1, a stored 3 ticks the row at index 2. It has to match
// what findButtonTouched writes for the same key.
SelectOption PersonalTeacherController::question(char const* titleKey, Foundation::Array rows, char const* rememberedKey,
    int64_t rememberedOffset)
{
    // A remembered answer that names no row of the list as it is now is forgotten: the first row
    // stands, as on a first visit.
    std::optional<size_t> remembered;
    auto stored = Foundation::UserDefaults::standard().object(rememberedKey);
    int64_t index = 0;
    // A stored number from the ends of the range names no row either (and must not wrap).
    if ((stored.isInteger() || stored.isReal()) && !__builtin_sub_overflow(stored.toInt(), rememberedOffset, &index)) {
        // The sign is tested before the cast, since a negative index would turn into a huge
        // unsigned number. A stored 0 with an offset of 1 gives -1 and is dropped here.
        if (index >= 0 && uint64_t(index) < rows.size())
            remembered = size_t(index);
    }
    // Every row gets an explicit value, so a list that is not empty starts with exactly one tick.
    // An empty list has none.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].dictionary().set("checked", i == remembered.value_or(0));
    // Held by a shared pointer because the picker is given the same array; ticks set in it are
    // seen here with nothing to copy back.
    auto sections = std::make_shared<Foundation::Array>();
    sections->push_back(SelectController::section(std::move(rows), false));
    return { localized(titleKey), std::move(sections) };
}

// Rebuilds all three questions, dropping ticks that were not stored. The order of the additions
// matters: a question's position is both its table row and the index used by the search. Duration
// comes last, so that leaving out the final row hides it.
void PersonalTeacherController::createSearchOptions()
{
    m_searchOptions.clear();
    auto& programs = ProgramsManager::manager();

    Foundation::Array goals;
    for (auto const& target : byIdentifier(programs.programTargets())) {
        // The identifier travels with the row, so that the search can find the target again
        // without relying on its title or position.
        goals.push_back(SelectController::row(target->localizedTitle().value_or(""), false,
            { { "identifier", target->identifier().value_or(0) } }));
    }
    // The offset is 1 because the goal is stored counting from one; level and duration are stored
    // counting from zero.
    m_searchOptions.push_back(question("Goal", std::move(goals), GoalKey, 1));

    Foundation::Array levels;
    for (auto const& level : byIdentifier(programs.programLevels())) {
        levels.push_back(SelectController::row(level->localizedTitle().value_or(""), false,
            { { "identifier", level->identifier().value_or(0) } }));
    }
    m_searchOptions.push_back(question("Level", std::move(levels), LevelKey, 0));

    Foundation::Array durations;
    // One row for each interval, in the same order, because the search uses the row's position to
    // look up the limits. A minimum of 20 and a maximum of 40 read "20 - 40" followed by the unit.
    for (size_t i = 0; i < m_intervals.size(); ++i) {
        auto const& interval = m_intervals[i];
        durations.push_back(SelectController::row(Foundation::Formatter::format("%@ - %@ %@", interval["min"].toString(),
                                                      interval["max"].toString(), localized("MinutesCutted")),
            false, { { "index", int64_t(i) } }));
    }
    m_searchOptions.push_back(question("Duration", std::move(durations), DurationKey, 0));
}

// Works from the current ticks, so its answer changes as soon as the picker alters a row. Before
// the questions are built it is false.
bool PersonalTeacherController::isBreathingGoalChecked() const
{
    if (m_searchOptions.empty())
        return false;
    for (auto const& row : rowsOf(m_searchOptions[GoalQuestion])) {
        if (row["identifier"].toInt() == BreathingGoalIdentifier && row["checked"].toBool())
            return true;
    }
    return false;
}

// Joins the titles of the ticked rows in list order, across all sections: two ticked rows "A" and
// "C" give "A, C". An unknown index or a question with no tick gives an empty text.
std::string PersonalTeacherController::valueOfQuestion(size_t index) const
{
    if (index >= m_searchOptions.size() || !m_searchOptions[index].sections)
        return {};
    std::string value;
    for (auto const& section : *m_searchOptions[index].sections) {
        for (auto const& row : section["rows"].asArray()) {
            if (!row["checked"].toBool())
                continue;
            if (!value.empty())
                value += ", ";
            value += row["title"].toString();
        }
    }
    return value;
}

// A popover being replaced loses its delegate, so a late dismissal cannot reload the table on its
// behalf. It is not closed here; that is up to the caller. Setting the same popover again leaves
// its delegate in place.
void PersonalTeacherController::setSelectPopoverController(std::shared_ptr<UI::PopoverController> popover)
{
    if (m_selectPopoverController && m_selectPopoverController != popover)
        m_selectPopoverController->setDelegate(nullptr);
    m_selectPopoverController = std::move(popover);
}

int PersonalTeacherController::numberOfRowsInSection(UI::TableView&, int)
{
    // The table has its data source from the constructor on, so it may ask before loadView has
    // built the questions.
    if (m_searchOptions.empty())
        return 0;
    // The breathing goal hides the duration row. The count takes effect when the table is
    // reloaded, which is why closing the picker reloads all of it.
    return isBreathingGoalChecked() ? 2 : 3;
}

std::shared_ptr<UI::TableViewCell> PersonalTeacherController::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<PersonalTeacherCell>(table.dequeueReusableCellWithIdentifier(CellIdentifier));
    if (!cell)
        cell = std::make_shared<PersonalTeacherCell>(CellIdentifier);
    // Delegate, title and value are set on new and reused cells alike, so nothing from a cell's
    // earlier row remains.
    cell->setDelegate(this);
    size_t index = size_t(std::max(0, indexPath.row));
    cell->setTitle(index < m_searchOptions.size() ? m_searchOptions[index].title : std::string());
    cell->setValue(valueOfQuestion(index));
    return cell;
}

void PersonalTeacherController::didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    // Both fields give up the keyboard first, so that it is not left open beside the picker.
    m_ageTextField->resignFirstResponder();
    m_weightTextField->resignFirstResponder();
    // While a picker is open, a tap on any row closes it and does nothing more; opening another
    // takes a second tap.
    if (m_selectPopoverController && m_selectPopoverController->isPopoverVisible()) {
        m_selectPopoverController->dismissPopoverAnimated(true);
        setSelectPopoverController(nullptr);
        return;
    }
    if (indexPath.row < 0 || size_t(indexPath.row) >= m_searchOptions.size())
        return;
    auto const& option = m_searchOptions[size_t(indexPath.row)];
    auto picker = std::make_shared<SelectController>();
    picker->setTitle(option.title);
    picker->setSections(option.sections);
    auto popover = std::make_shared<UI::PopoverController>(picker);
    popover->setDelegate(this);
    // The member keeps the popover alive once this method returns, and lets a later tap, a
    // rotation or leaving the screen close it.
    setSelectPopoverController(popover);
    // The arrow points at the question's title, so that the picker has room beside it on either
    // orientation; the row's answers lie under the popover while it shows.
    UI::Rect row = table.rectForRowAtIndexPath(indexPath);
    // The rectangle is in the table's own coordinates, so the table has to be the view passed with
    // it.
    popover->presentPopoverFromRect({ row.x(), row.y(), 140, row.height() }, &table, UI::PopoverArrowDirectionLeft, true);
}

void PersonalTeacherController::popoverControllerDidDismissPopover(UI::PopoverController&)
{
    // A new goal can change the number of rows as well as a value, so reloading the tapped row
    // alone would not be enough.
    m_tableView->reloadData();
}

// Does nothing when no picker is showing, so callers need not check. The closed popover stays in
// its member until the next one replaces it.
void PersonalTeacherController::dismissQuestionPopover()
{
    if (!m_selectPopoverController || !m_selectPopoverController->isPopoverVisible())
        return;
    m_selectPopoverController->dismissPopoverAnimated(true);
    // The rows show what was ticked before the popover went.
    m_tableView->reloadData();
}

void PersonalTeacherController::viewWillDisappear(bool animated)
{
    BaseController::viewWillDisappear(animated);
    // The popover points at a row of this screen and must not stay up once the screen goes.
    dismissQuestionPopover();
}

void PersonalTeacherController::willRotateToInterfaceOrientation(UI::InterfaceOrientation orientation, double duration)
{
    BaseController::willRotateToInterfaceOrientation(orientation, duration);
    // The popover was placed for a row's position before the turn, so it is closed rather than
    // left pointing at the old place.
    dismissQuestionPopover();
}

bool PersonalTeacherController::textFieldShouldReturn(UI::TextField& field)
{
    // Return just closes the keyboard; the search starts from its button alone.
    field.resignFirstResponder();
    return true;
}

bool PersonalTeacherController::shouldChangeCharactersInRange(UI::TextField& field, UI::TextRange range, std::string const& replacement)
{
    // The age takes digits alone, of any script. The weight takes one decimal separator (the
    // language's or the point) and a tenth, as it is shown and stored: dropping the separator made
    // "62,5" a weight of 625 kg, and a second decimal would be rounded away unseen.
    if (&field != m_weightTextField.get())
        return TypedNumber::acceptsChange(TypedNumber::Form::Whole, field.text(), range.location, range.length, replacement);
    if (!TypedNumber::acceptsChange(TypedNumber::Form::Decimal, field.text(), range.location, range.length, replacement))
        return false;
    // The edit is judged by the text it would produce, since the typed piece alone does not show
    // how many decimals result. The plain form has a point as its separator whichever one was
    // typed.
    auto plain = Foundation::NumberFormatter::plainNumber(textAfterChange(field.text(), range, replacement));
    auto separator = plain ? plain->find('.') : std::string::npos;
    // Counts the digits after the point: "62.5" has one and passes, "62.55" has two and is
    // refused. A text without a point, or one that gives no plain number, passes here because the
    // check above has already accepted it.
    return separator == std::string::npos || plain->size() - separator - 1 <= 1;
}

// The alert has a title, no message and no delegate, so nothing in this controller runs when it is
// closed.
void PersonalTeacherController::showAlert(std::string const& title, std::string const& button)
{
    auto alert = std::make_shared<UI::AlertView>(title, std::string(), nullptr, button);
    alert->show();
}

// Runs in stages: check both numbers, gather the ticked answers while remembering them, update the
// profile, then search. A blank or refused number returns before anything is stored, so a failed
// check leaves both defaults and profile untouched.
void PersonalTeacherController::findButtonTouched()
{
    // The keys leave digits in the age and a number with at most a tenth in the weight; the search
    // reads them whole. A field of nothing but white space is as empty as one with nothing in it; a
    // text that is no number or lies outside its field's range stops the search with a word.
    auto typedAge = TypedNumber::read(m_ageTextField->text(), TypedNumber::age(localized("Age")));
    auto typedWeight = TypedNumber::read(m_weightTextField->text(), weightRule());
    bool noAge = typedAge.outcome == TypedNumber::Outcome::Blank;
    bool noWeight = typedWeight.outcome == TypedNumber::Outcome::Blank;
    // Blank fields are dealt with before refused ones. With the age blank and the weight out of
    // range, the user is first asked for the age.
    if (noAge || noWeight) {
        char const* key = noAge && noWeight ? "PersonalZelvoTeacherAlertAgeAndWeight"
            : noAge                         ? "PersonalZelvoTeacherAlertAge"
                                            : "PersonalZelvoTeacherAlertWeight";
        showAlert(localized(key), localized("OkButtonTitle"));
        return;
    }
    for (auto const* reading : { &typedAge, &typedWeight }) {
        // One alert at a time, the age's first; the weight's refusal shows on the next try.
        if (reading->isRefused()) {
            showAlert(reading->refusal, localized("OkButtonTitle"));
            return;
        }
    }
    // The three questions are indexed directly below, so all of them must exist.
    if (m_searchOptions.size() < 3)
        return;
    auto& defaults = Foundation::UserDefaults::standard();
    auto& programs = ProgramsManager::manager();

    Search search;
    bool breathing = false;
    auto const& goals = rowsOf(m_searchOptions[GoalQuestion]);
    // There is no break, so every ticked goal joins the search. Each one overwrites the remembered
    // number, so the last ticked goal stands: if that is the third row, 3 is stored.
    for (size_t i = 0; i < goals.size(); ++i) {
        if (!goals[i]["checked"].toBool())
            continue;
        int64_t identifier = goals[i]["identifier"].toInt();
        // A target the manager does not find is left out of the search, though its row is still
        // remembered.
        if (auto target = programs.programTarget(int(identifier)))
            search.targets.push_back(target);
        breathing = breathing || identifier == BreathingGoalIdentifier;
        defaults.set(GoalKey, int64_t(i + 1));
    }
    // With the breathing goal the durations are not analysed, even though the limits gathered
    // below are still passed along.
    search.analyseDurations = !breathing;

    auto const& levels = rowsOf(m_searchOptions[LevelQuestion]);
    for (size_t i = 0; i < levels.size(); ++i) {
        if (!levels[i]["checked"].toBool())
            continue;
        // The first ticked level is taken and the loop ends, as the search has room for one.
        search.level = programs.programLevel(int(levels[i]["identifier"].toInt()));
        defaults.set(LevelKey, int64_t(i));
        break;
    }

    // Taken also while the duration question is hidden by the breathing goal.
    auto const& durations = rowsOf(m_searchOptions[DurationQuestion]);
    // Bounded by both lists, because the row's position is used as an index into the intervals.
    for (size_t i = 0; i < durations.size() && i < m_intervals.size(); ++i) {
        if (!durations[i]["checked"].toBool())
            continue;
        search.minDuration = int(m_intervals[i]["min"].toInt());
        search.maxDuration = int(m_intervals[i]["max"].toInt());
        defaults.set(DurationKey, int64_t(i));
        break;
    }
    // Written out once, after all the answers have been set.
    defaults.synchronize();

    double weight = typedWeight.value;
    auto& options = OptionsManager::manager();
    // From here on the weight is in kilograms: 137.5 pounds become about 62.37.
    if (options.measuringSystem() == 0)
        weight *= KilogramsPerPound;
    // The search takes whole kilograms and drops the fraction, so 62.5 is searched as 62, while
    // the profile below keeps the tenth. The range check above also keeps these numbers small
    // enough for an int.
    search.weight = int(weight);
    search.age = int(typedAge.value);
    // The profile takes the age as read, in whole years and plain digits, whatever digits were typed.
    options.setAge(std::to_string(search.age));
    // Stored in kilograms whichever unit was typed, because loadView reads it back as such; 62.37
    // is written with one decimal, as 62.4.
    options.setWeight(Foundation::Formatter::format("%.1f", weight));

    // Kept before the result is known, so it describes the latest search even when that found
    // nothing.
    m_lastSearch = search;
    m_foundProgram = programs.findProgramWithAge(search.age, search.weight, search.targets, search.level, nullptr,
        search.minDuration, search.maxDuration, search.analyseDurations);
    // The user stays on this screen with the answers in place and can change one and search again.
    // The answers and the profile have been stored by now.
    if (!m_foundProgram) {
        showAlert(localized("PersonalZelvoTeacherProgramNotFound"), "OK");
        return;
    }
    auto preview = std::make_shared<AddProgramController>();
    // The program is set before the push, so the preview has it by the time it is shown.
    preview->setProgram(m_foundProgram);
    // Outside a navigation controller there is nowhere to push, and the preview is dropped when
    // the method ends.
    if (auto* navigation = navigationController())
        navigation->pushViewController(preview, true);
}
