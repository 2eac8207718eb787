/*
 * Keeps what the profile forms share: the entered values, the table, the cell being edited and the
 * number texts that could not be read. loadView() builds the table and guesses a measuring system;
 * viewDidLoad() then takes over the values of an existing profile, if one was given. Texts come in
 * by row number when editing ends, and a number that breaks its rule is set aside in
 * m_refusedTexts instead of changing the value. Subclasses store the profile and then call
 * reportLogin().
 */
#include "ProfileStepController.h"

#include "TypedNumbers.h"
#include "UsersLook.h"

#include <Options.h>
#include <helpers/MeasuresConverter.h>
#include <foundation/Digest.h>
#include <foundation/Formatter.h>
#include <foundation/Locale.h>
#include <helpers/NameLimits.h>
#include <shell/UserListDelegate.h>
#include <ui/Application.h>
#include <ui/NavigationController.h>


ProfileStepController::ProfileStepController() = default;

ProfileStepController::~ProfileStepController()
{
    // Without a loaded view there is no table. With one, others may still share it, so the plain
    // pointers to this controller are taken out before the object goes.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
        // A cell that outlives the screen must not report to it.
        for (auto* cell : m_tableView->visibleCells()) {
            if (auto* editable = dynamic_cast<HXEditableValueTableViewCell*>(cell))
                editable->setDelegate(nullptr);
        }
    }
}

void ProfileStepController::setPassword(std::optional<std::string> password)
{
    m_password = std::move(password);
    // Any call counts as an edit, even one with nullopt.
    m_passwordEdited = true;
}

void ProfileStepController::setRepeatPassword(std::optional<std::string> password)
{
    m_repeatPassword = std::move(password);
    m_repeatPasswordEdited = true;
}

std::string const& ProfileStepController::userUUID()
{
    // Made on first use and then kept, so that the stored profile, a second attempt and the login
    // report all name the same user. An id set earlier is returned as it is.
    if (m_userUUID.empty())
        m_userUUID = Foundation::Digest::uuidString();
    return m_userUUID;
}

void ProfileStepController::loadView()
{
    HXViewController::loadView();
    auto country = Foundation::Locale::countryCode();
    // 0 is imperial and 1 is metric: "US" gives 0, "DE" gives 1, and so does a country that is not
    // known. It is only a start, as an existing profile's own system replaces it in viewDidLoad().
    m_measuringSystem = (country == "US" || country == "LR" || country == "MM") ? 0 : 1;
    m_tableView = std::make_shared<UI::TableView>(view()->bounds(), UI::TableView::Style::Grouped);
    m_tableView->setAutoresizingMask(UI::View::FlexibleSize);
    m_tableView->setSeparatorStyle(UI::TableView::SeparatorStyle::SingleLine);
    m_tableView->setSeparatorColor(UsersLook::Separator);
    m_tableView->setBackgroundColor(UI::Color::clear());
    view()->addSubview(m_tableView);
}

void ProfileStepController::viewDidLoad()
{
    HXViewController::viewDidLoad();
    // Values the profile lacks keep their starting value, except the e-mail, which is copied even
    // when absent. The name is taken as stored, without the cleaning that setName() does.
    if (m_options) {
        if (auto name = m_options->name())
            m_name = *name;
        m_email = m_options->email();
        // The stored hash stays in the store: the fields start empty and unchanged.
        m_hadPassword = m_options->password() && !m_options->password()->empty();
        m_password.reset();
        m_repeatPassword.reset();
        m_passwordEdited = false;
        m_repeatPasswordEdited = false;
        if (auto system = m_options->measurementSystem())
            m_measuringSystem = int(*system);
        if (auto age = m_options->age())
            m_age = *age;
        if (auto weight = m_options->weight())
            m_weight = TypedNumbers::weightKg(*weight);
        if (auto height = m_options->height())
            m_height = TypedNumbers::clampHeight(*height);
        if (auto group = m_options->group())
            m_group = int(*group);
    }
    // Cells take their values when they are set up, so the table is loaded again after the fields
    // have changed.
    m_tableView->reloadData();
}

void ProfileStepController::viewWillAppear(bool animated)
{
    HXViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(false, false);
}

void ProfileStepController::didBeginEditingInHXEditableValueTableViewCell(HXEditableValueTableViewCell& cell)
{
    // The path is kept rather than the cell, so endEditingSelectedCell() can ask the table for
    // whichever cell stands there by then.
    m_selectedCellIndexPath = m_tableView->indexPathForCell(&cell);
}

void ProfileStepController::endEditingSelectedCell()
{
    if (!m_selectedCellIndexPath)
        return;
    // Giving up the focus is what makes the cell hand in its text, through the delegate's
    // didEndEditing method. A row without an editable cell is passed over.
    if (auto* cell = dynamic_cast<HXEditableValueTableViewCell*>(m_tableView->cellForRowAtIndexPath(*m_selectedCellIndexPath)))
        cell->valueTextField().resignFirstResponder();
}

bool ProfileStepController::isBlank(std::optional<std::string> const& text)
{
    if (!text)
        return true;
    // An empty text has no character to find either, so it counts as blank like one made of
    // spaces.
    return text->find_first_not_of(" \t\n\r\v\f") == std::string::npos;
}

bool ProfileStepController::isWellFormedEmail(std::string const& email)
{
    // The whole text must match "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4}".
    auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto isAlnum = [&](char c) { return isLetter(c) || (c >= '0' && c <= '9'); };
    auto at = email.find('@');
    // The length limit is an addition to the pattern above; the other two tests demand an @ with
    // something before it.
    if (at == 0 || at == std::string::npos || email.size() > 254)
        return false;
    for (size_t i = 0; i < at; ++i) {
        char c = email[i];
        if (!isAlnum(c) && c != '.' && c != '_' && c != '%' && c != '+' && c != '-')
            return false;
    }
    std::string_view domain(email);
    domain.remove_prefix(at + 1);
    for (char c : domain) {
        if (!isAlnum(c) && c != '.' && c != '-')
            return false;
    }
    // Tries the last 2, 3 and 4 characters as the ending. For "b.com", "om" follows a 'c' and
    // fails, then "com" follows the dot and passes. In "b.museum" no dot stands at any of the
    // three places, so it is refused.
    for (size_t letters = 2; letters <= 4; ++letters) {
        // The ending needs a dot and at least one character before it: ".com" has 4 characters,
        // fewer than 3 + 2.
        if (domain.size() < letters + 2)
            continue;
        auto tail = domain.substr(domain.size() - letters);
        bool allLetters = true;
        for (char c : tail)
            allLetters = allLetters && isLetter(c);
        if (allLetters && domain[domain.size() - letters - 1] == '.')
            return true;
    }
    return false;
}

void ProfileStepController::reportLogin()
{
    if (m_delegate)
        m_delegate->didLoginWithProfileController(this, userUUID());
}

void ProfileStepController::fillWeightRow(HXEditableValueTableViewCell& cell, std::string const& caption)
{
    // The weight is kept in kilograms whichever system is shown. It is converted for display here
    // and back again in keepNumberRowText().
    bool metric = measuringSystem() != MeasuresConverter::Imperial;
    cell.textLabel().setText(caption);
    cell.setNumberForm(TypedNumber::Form::Decimal);
    // No weight given (0) shows an empty field rather than a weight of "0.00".
    if (auto typed = m_refusedTexts.find(WeightRow); typed != m_refusedTexts.end())
        cell.valueTextField().setText(typed->second);
    else
        cell.valueTextField().setText(weight() > 0 ? MeasuresConverter::converter().formattedWeightFromKg(weight(), measuringSystem()) : std::string());
    cell.dimensionLabel().setText(UsersLook::localized(metric ? "KgCutted" : "LbCutted"));
}

void ProfileStepController::fillHeightRow(HXEditableValueTableViewCell& cell, std::string const& caption)
{
    bool metric = measuringSystem() != MeasuresConverter::Imperial;
    cell.textLabel().setText(caption);
    // A height takes feet and inches in the imperial system, so its form changes with the system,
    // while a weight is a decimal number in both.
    cell.setNumberForm(metric ? TypedNumber::Form::Decimal : TypedNumber::Form::FeetAndInches);
    if (auto typed = m_refusedTexts.find(HeightRow); typed != m_refusedTexts.end())
        cell.valueTextField().setText(typed->second);
    else
        cell.valueTextField().setText(height() > 0 ? MeasuresConverter::converter().formattedLengthFromCm(height(), true, measuringSystem()) : std::string());
    cell.dimensionLabel().setText(UsersLook::localized(metric ? "CmCutted" : "FtCutted"));
}

void ProfileStepController::setName(std::optional<std::string> const& name)
{
    // The cleaned name is what is kept, so name() can differ from the text in the field.
    m_name = name ? std::optional<std::string>(NameLimits::cleanedName(*name)) : std::nullopt;
}

void ProfileStepController::keepAccountRowText(int row, std::string const& text)
{
    switch (row) {
    case 0:
        setName(text);
        break;
    case 1:
        setPassword(text);
        break;
    case 2:
        setRepeatPassword(text);
        break;
    case 3:
        setEmail(text);
        break;
    default:
        break;
    }
}

std::optional<std::string> ProfileStepController::refusedText(int row) const
{
    auto typed = m_refusedTexts.find(row);
    // The caller gets a copy, which stays valid while keepNumberRowText() changes or erases the
    // entry it came from.
    return typed == m_refusedTexts.end() ? std::nullopt : std::optional<std::string>(typed->second);
}

TypedNumber::Reading ProfileStepController::readNumberRow(int row, std::string const& text) const
{
    auto caption = UsersLook::localized(row == AgeRow ? "Age" : row == WeightRow ? "Weight" : "Height");
    // The rule is built for each reading, because weight and height depend on the measuring system
    // in force at that moment.
    auto rule = row == AgeRow ? TypedNumber::age(caption)
        : row == WeightRow    ? TypedNumber::weight(caption, measuringSystem())
                              : TypedNumber::height(caption, measuringSystem());
    return TypedNumber::read(text, rule);
}

bool ProfileStepController::keepNumberRowText(int row, std::string const& text)
{
    auto reading = readNumberRow(row, text);
    if (reading.isRefused()) {
        // The last good value stays in its field; only the typed text is put aside, for the row to
        // show and for refuseUnreadNumbers() to try again.
        m_refusedTexts[row] = text;
        return false;
    }
    m_refusedTexts.erase(row);
    bool blank = reading.outcome == TypedNumber::Outcome::Blank;
    // The cast makes a whole number of the reading: 34 becomes "34", where to_string() on a
    // floating-point value would write "34.000000". A blank age is kept as an empty text.
    if (row == AgeRow)
        setAge(blank ? std::string() : std::to_string(int64_t(reading.value)));
    else if (row == WeightRow)
        setWeight(float(TypedNumber::kilograms(reading.value, measuringSystem())));
    else
        setHeight(float(TypedNumber::centimetres(reading.value, measuringSystem())));
    return true;
}

bool ProfileStepController::refuseUnreadNumbers()
{
    // Read again as the profile now stands: a height typed in feet and inches reads once the
    // measuring system is imperial.
    for (int row : { AgeRow, WeightRow, HeightRow }) {
        auto typed = refusedText(row);
        // The call tests and stores in one go: a text that reads now becomes the value and is no
        // longer refused.
        if (!typed || keepNumberRowText(row, *typed))
            continue;
        // Read once more for its message. The loop ends at the first row still refused, so several
        // bad rows raise one alert at a time.
        UsersLook::showAlert(readNumberRow(row, *typed).refusal);
        return true;
    }
    return false;
}
