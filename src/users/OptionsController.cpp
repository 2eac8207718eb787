/*
 * Fills the options table from OptionsManager and the user defaults, and writes each choice back.
 * The row number ties the parts together: cellForRowAtIndexPath, openRow and valueChangedForCell
 * must agree on what a row means. Voicing and timer choices live in two section models that
 * viewDidLoad builds, the pickers tick and checkedIndex reads back as codes. The interface
 * language skips those models and goes straight to the defaults. When a store refuses a change,
 * the stored state is shown again and the user gets an alert.
 */
#include "OptionsController.h"

#include "OptionsCell.h"
#include "ProgramVideoModeController.h"
#include "RelaxPoseOptionsController.h"
#include "SwitchableCell.h"
#include "UsersLook.h"
#include "UsersServices.h"

#include <OptionsManager.h>
#include <Options.h>
#include <loading/ContentFailureAlert.h>
#include <loading/DownloadViewController.h>
#include <foundation/Bundle.h>
#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/Locale.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>
#include <foundation/Plist.h>
#include <foundation/UserDefaults.h>
#include <helpers/Utility.h>
#include <screens/TapSoundPlayer.h>
#include <ui/AlertView.h>
#include <ui/NavigationController.h>

#include <algorithm>

using UsersLook::localized;

namespace {

// The code counts tens of seconds: 3 becomes "30 %@", and the localized unit then replaces the
// placeholder.
std::string secondsTitle(int code)
{
    return Foundation::Formatter::format(std::to_string(code * 10) + " %@", localized("SecondsCutted"));
}

}

OptionsController::OptionsController()
{
    setTitle(localized("OptionsTitle"));
    setPortraitBackgroundImageName("base_popover_background.jpg");
    setLandscapeBackgroundImageName("base_popover_background.jpg");
    m_tableView = std::make_shared<UI::TableView>(UI::Rect {}, UI::TableView::Style::Grouped);
    m_tableView->setBackgroundColor(UI::Color::clear());
    m_tableView->setBackgroundView(UsersLook::plainBackground());
    m_tableView->setAutoresizingMask(UI::View::FlexibleSize);
    m_tableView->setSeparatorColor(UsersLook::OptionsSeparator);
    m_tableView->setSeparatorStyle(UI::TableView::SeparatorStyle::SingleLine);
    m_tableView->setRowHeight(47);
    m_tableView->setShowsVerticalScrollIndicator(false);
    m_tableView->setScrollEnabled(true);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
}

// The view hierarchy shares ownership of the table, so table and cells can outlive this
// controller. They hold plain pointers back to it, which are cleared here so that none is called
// after destruction.
OptionsController::~OptionsController()
{
    m_tableView->setDataSource(nullptr);
    m_tableView->setDelegate(nullptr);
    for (auto* cell : m_tableView->visibleCells()) {
        if (auto* options = dynamic_cast<OptionsCell*>(cell))
            options->setDelegate(nullptr);
        if (auto* switchable = dynamic_cast<SwitchableCell*>(cell))
            switchable->setDelegate(nullptr);
    }
}

void OptionsController::loadView()
{
    BaseController::loadView();
    view()->addSubview(m_tableView);
    addStandardBackNavigationButtonWithText(localized("BackButtonTitle"));
}

// Builds the model a picker works on: an array with one section, whose rows carry a title and a
// tick. The position of a title is its code, so the order of titles must match the stored codes.
// With three titles and checked 2 the third row is ticked; a code outside the list ticks nothing
// and reads back as 0.
SelectSections OptionsController::makeSections(std::vector<std::string> const& titles, int checked)
{
    Foundation::Array rows;
    for (size_t i = 0; i < titles.size(); ++i) {
        Foundation::Dictionary row;
        row.set("title", titles[i]);
        row.set("checked", int(i) == checked);
        rows.push_back(std::move(row));
    }
    Foundation::Dictionary section;
    section.set("rows", std::move(rows));
    section.set("multiselect", false);
    return std::make_shared<Foundation::Array>(Foundation::Array { Foundation::Value(std::move(section)) });
}

int OptionsController::checkedIndex(SelectSections const& sections)
{
    // A model that is missing, empty or without a row array reads as 0, the same as a ticked first
    // row.
    if (!sections || sections->empty())
        return 0;
    auto const& rows = (*sections)[0]["rows"];
    if (!rows.isArray())
        return 0;
    int found = 0;
    for (size_t i = 0; i < rows.asArray().size(); ++i) {
        if (rows.asArray()[i]["checked"].toBool())
            found = int(i);
    }
    return found;
}

void OptionsController::viewDidLoad()
{
    BaseController::viewDidLoad();
    m_localizations = Foundation::Bundle::localizations();
    // The automatic choice takes position 0, so this list is one longer than m_localizations and
    // the code at position i has its name at i + 1. Both language lookups below depend on that
    // shift.
    m_languagesList = { localized("Auto") };
    for (auto const& code : m_localizations)
        m_languagesList.push_back(Foundation::Locale::nativeLanguageName(code));
    auto& manager = OptionsManager::manager();
    // The order gives the codes: 0 English, 1 Sanskrit, 2 none. cellForRowAtIndexPath translates
    // the same codes back into titles.
    m_asanaNameLanguageSections = makeSections({ localized("English"), localized("Sanskrit"), localized("NoneButtonTitle") },
        manager.asanaNameLanguage());
    // Here "none" comes first, so code 0 means no period and codes 1 to 6 stand for 10 to 60
    // seconds.
    std::vector<std::string> periods { localized("NoneButtonTitle") };
    for (int code = 1; code <= 6; ++code)
        periods.push_back(secondsTitle(code));
    m_timerPeriodSections = makeSections(periods, manager.timerPeriod());
}

void OptionsController::viewWillAppear(bool animated)
{
    BaseController::viewWillAppear(animated);
    m_tableView->setFrame(view()->bounds());
    auto& manager = OptionsManager::manager();
    // Writes back what the pickers show; a store that refuses it was told of when the choice was made
    // (and a choice it refused was taken back then), so nothing is said each time the list shows.
    manager.setAsanaNameLanguage(asanaNameLanguage());
    // Both models must exist by now: without them checkedIndex returns 0, and that would be stored
    // over the user's choice.
    manager.setTimerPeriod(timerPeriod());
    m_tableView->setContentOffset({ 0, 0 });
    // A screen opened from a row may have changed its value, so the rows are read anew on each
    // return.
    m_tableView->reloadData();
    if (auto selected = m_tableView->indexPathForSelectedRow())
        m_tableView->deselectRowAtIndexPath(*selected, true);
}

int OptionsController::asanaNameLanguage() const { return checkedIndex(m_asanaNameLanguageSections); }
int OptionsController::timerPeriod() const { return checkedIndex(m_timerPeriodSections); }

int OptionsController::currentLanguageIndex() const
{
    auto stored = Foundation::UserDefaults::standard().object(ApplicationLanguageKey);
    // A missing or non-text entry counts as the automatic choice, and so does a code the bundle
    // has no localization for.
    if (!stored.isString())
        return 0;
    auto found = std::find(m_localizations.begin(), m_localizations.end(), stored.asString());
    // The second localization, at offset 1, gives 2, which is its place in m_languagesList.
    return found == m_localizations.end() ? 0 : int(found - m_localizations.begin()) + 1;
}

// Without a profile the row reads as zero minutes and no track. An identifier for which no track
// is found also shows the "none" title.
std::string OptionsController::relaxValue() const
{
    auto& manager = OptionsManager::manager();
    auto profile = manager.profile();
    int64_t seconds = profile ? profile->relaxPoseDuration().value_or(0) : 0;
    std::optional<RelaxTrack> track;
    if (profile && profile->relaxTrackIdentifier())
        track = manager.relaxTrackWithIdentifier(*profile->relaxTrackIdentifier());
    // Adding 30 before the division rounds to the nearest minute: 89 seconds give 119 / 60 = 1, 90
    // give 120 / 60 = 2. Negative durations are raised to 0 first.
    return Foundation::Formatter::format("%d %@, %@", (std::max<int64_t>(seconds, 0) + 30) / 60, localized("MinutesCutted"),
        track ? track->title() : localized("NoneButtonTitle"));
}

std::shared_ptr<UI::TableViewCell> OptionsController::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    auto& manager = OptionsManager::manager();
    int row = indexPath.row;
    // The two switch rows use a cell class and reuse identifier of their own; the remaining rows
    // share OptionsCell.
    if (row == 3 || row == 4) {
        auto cell = std::dynamic_pointer_cast<SwitchableCell>(table.dequeueReusableCellWithIdentifier(SwitchableCell::reuseIdentifierName));
        // The delegate is set once, on creation, as a reused cell still points to this controller.
        // Title and state are set on each pass because the cell may have served the other switch
        // row.
        if (!cell) {
            cell = std::make_shared<SwitchableCell>();
            cell->setDelegate(this);
        }
        cell->setTitle(localized(row == 3 ? "TapSounds" : "TeachersVoice"));
        cell->setOn(row == 3 ? manager.tapSounds() : manager.teacherVoice());
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<OptionsCell>(table.dequeueReusableCellWithIdentifier(OptionsCell::reuseIdentifierName));
    if (!cell) {
        cell = std::make_shared<OptionsCell>();
        cell->setDelegate(this);
    }
    std::string value;
    switch (row) {
    case 0:
        cell->setTitle(localized("Language"));
        // currentLanguageIndex is at most the number of localizations, which is the last position
        // in this list. The empty check covers a call before viewDidLoad has filled it.
        value = m_languagesList.empty() ? std::string() : m_languagesList[size_t(currentLanguageIndex())];
        break;
    case 1: {
        cell->setTitle(localized("PoseNameVoicing"));
        int code = asanaNameLanguage();
        // Codes other than 0 and 1 show as "none", so an unexpected code still has a title.
        value = localized(code == 1 ? "Sanskrit" : code == 0 ? "English" : "NoneButtonTitle");
        break;
    }
    case 2: {
        cell->setTitle(localized("TimerPeriod"));
        int code = timerPeriod();
        value = code >= 1 && code <= 6 ? secondsTitle(code) : localized("NoneButtonTitle");
        break;
    }
    case 5:
        cell->setTitle(localized("RelaxPose"));
        value = relaxValue();
        break;
    case 6:
        cell->setTitle(localized("PlayVideoAtStart"));
        break;
    case 7:
        cell->setTitle(localized("FacebookSharing"));
        break;
    case 8:
        cell->setTitle(localized("DownloadTitle"));
        break;
    default:
        break;
    }
    // Set even when empty, as for rows 6 to 8; otherwise a reused cell would keep the value of the
    // row it showed before.
    cell->setValue(value);
    return cell;
}

void OptionsController::didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath)
{
    openRow(indexPath.row);
}

void OptionsController::accessoryButtonTappedForCell(OptionsCell& cell)
{
    // The row is looked up at the time of the tap because a reused cell does not know its
    // position. A cell that is not in the table is ignored.
    if (auto indexPath = m_tableView->indexPathForCell(&cell))
        openRow(indexPath->row);
}

// Gives the new screen this screen's popover size before it is pushed. A null controller, or the
// lack of a navigation controller, makes the call do nothing.
void OptionsController::push(std::shared_ptr<UI::ViewController> controller)
{
    if (!controller)
        return;
    controller->setContentSizeForViewInPopover(contentSizeForViewInPopover());
    if (auto* navigation = navigationController())
        navigation->pushViewController(std::move(controller), true);
}

// Row taps and accessory buttons both end here. Rows 3 and 4 fall through to the default because
// they change by their switch and have no screen to open.
void OptionsController::openRow(int row)
{
    switch (row) {
    case 0: {
        auto list = std::make_shared<SingleSelectController_iPhone>();
        list->setTitle(localized("Language"));
        list->setList(m_languagesList);
        // This list reports its choice as an index to
        // hxSingleSelectControllerDidSelectItemAtIndex, unlike the pickers of rows 1 and 2.
        list->setSelectedIndex(currentLanguageIndex());
        list->setDelegate(this);
        push(list);
        break;
    }
    case 1:
    case 2: {
        auto picker = std::make_shared<SelectController>();
        picker->setDelegate(this);
        picker->setTitle(localized(row == 1 ? "PoseNameVoicing" : "TimerPeriod"));
        // The picker gets the controller's own model. didSelectRow carries no argument and reads
        // the choice from that model, so the ticks must be made there.
        picker->setSections(row == 1 ? m_asanaNameLanguageSections : m_timerPeriodSections);
        push(picker);
        break;
    }
    case 5: {
        auto relax = std::make_shared<RelaxPoseOptionsController>();
        relax->setMainController(m_mainController);
        push(relax);
        break;
    }
    case 6:
        push(std::make_shared<ProgramVideoModeController>());
        break;
    case 7:
        push(UsersServices::shared().makeSharingOptions());
        break;
    case 8:
        push(std::make_shared<DownloadViewController>());
        break;
    default:
        break;
    }
}

void OptionsController::showHelp()
{
    push(UsersServices::shared().makeHelpMenu());
}

void OptionsController::valueChangedForCell(SwitchableCell& cell)
{
    auto indexPath = m_tableView->indexPathForCell(&cell);
    if (!indexPath)
        return;
    auto& manager = OptionsManager::manager();
    bool stored = true;
    if (indexPath->row == 3)
        stored = manager.setTapSounds(cell.isOn());
    else if (indexPath->row == 4)
        stored = manager.setTeacherVoice(cell.isOn());
    if (stored)
        return;
    // The switch shows what is stored again, and the user hears why the change did not hold.
    cell.setOn(indexPath->row == 3 ? manager.tapSounds() : manager.teacherVoice());
    UsersLook::showRefusedChange();
}

// The call does not say which picker changed, so both codes are read from the models and stored;
// the untouched one is written with the value it had.
void OptionsController::didSelectRow()
{
    auto& manager = OptionsManager::manager();
    bool stored = manager.setAsanaNameLanguage(asanaNameLanguage());
    // The setter stands left of && so that it runs even when the language was refused; the other
    // way round, the timer period would be skipped.
    stored = manager.setTimerPeriod(timerPeriod()) && stored;
    if (stored)
        return;
    // The pickers tick what is stored again; one alert says why the choice did not hold.
    auto recheck = [](SelectSections const& sections, int code) {
        if (!sections || sections->empty() || !(*sections)[0].isDictionary())
            return;
        auto& section = (*sections)[0].dictionary();
        auto* rows = section.find("rows");
        if (!rows || !rows->isArray())
            return;
        // Each row is rewritten, not just the stored one, so the refused tick goes as well: for
        // code 1, row 1 becomes true and the others false.
        for (size_t i = 0; i < rows->array().size(); ++i) {
            if (rows->array()[i].isDictionary())
                rows->array()[i].dictionary().set("checked", int(i) == code);
        }
    };
    recheck(m_asanaNameLanguageSections, manager.asanaNameLanguage());
    recheck(m_timerPeriodSections, manager.timerPeriod());
    if (auto* navigation = navigationController()) {
        // The picker is normally still on top at this point and has drawn the refused tick, so it
        // must reload to show the corrected model.
        if (auto* picker = dynamic_cast<SelectController*>(navigation->topViewController()))
            picker->tableView().reloadData();
    }
    UsersLook::showRefusedChange();
}

void OptionsController::hxSingleSelectControllerDidSelectItemAtIndex(HXSingleSelectController&, int index)
{
    auto& defaults = Foundation::UserDefaults::standard();
    // Read before anything is changed, since it is what a refused write is rolled back to.
    auto before = defaults.object(ApplicationLanguageKey);
    // A choice the defaults cannot keep is taken back and said, as a refused option is.
    auto stored = [&] {
        if (defaults.synchronize())
            return true;
        // Null means there was no entry before, so the key is removed rather than set.
        if (before.isNull())
            defaults.remove(ApplicationLanguageKey);
        else
            defaults.set(ApplicationLanguageKey, before);
        auto preferences = Foundation::Paths::deletingLastComponent(defaults.path());
        Foundation::Log::message("error: cannot save the interface language: the user defaults in %@ cannot be written", preferences);
        auto texts = ContentFailureAlert::forRefusedChange(Foundation::FileSystem::writeRefusal(preferences), preferences);
        auto alert = std::make_shared<UI::AlertView>(texts.title, texts.message, nullptr, localized("OkButtonTitle"));
        alert->show();
        return false;
    };
    // The automatic choice is kept as the absence of the key, which currentLanguageIndex reads
    // back as 0.
    if (index == 0) {
        defaults.remove(ApplicationLanguageKey);
        stored();
    } else if (index > 0 && size_t(index) < m_languagesList.size() && size_t(index - 1) < m_localizations.size()) {
        // Undoes the shift of the list: index 2 picks m_localizations[1]. The checks above make a
        // negative index or one past either list change nothing.
        auto const& code = m_localizations[size_t(index - 1)];
        defaults.set(ApplicationLanguageKey, Foundation::Value(code));
        // stored() comes first because it does the saving. The message follows only for a language
        // that was kept and differs from the device's content language.
        if (stored() && code != Utility::deviceLanguageForContent()) {
            std::optional<Foundation::Value> messages;
            if (auto path = Foundation::Bundle::pathForResource("LanguageChangeMessages", "plist"))
                messages = Foundation::Plist::readFile(*path);
            // Messages are keyed by language code; without the file or an entry for the chosen
            // code, the change goes through with no alert.
            if (messages && messages->isDictionary() && (*messages)[code].isString()) {
                auto alert = std::make_shared<UI::AlertView>((*messages)[code].asString(), "", nullptr, "OK");
                alert->show();
            }
        }
    }
    // The list closes in every case, including a refused choice or an index out of range.
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Closing the list without a choice leaves the defaults untouched.
void OptionsController::willDismissHXSingleSelectController(HXSingleSelectController&)
{
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
