/*
 * Adds the two name rows, the picker popover and the route from Save to the store step to the base
 * form. The names sit in two cells that are kept once built; m_sanskritName and m_englishName fill
 * those cells when they are made and take the text back when editing ends. Saving runs in a fixed
 * order: commit the text, turn back while a film is being read, end the recording, check and
 * gather the fields, then queue the store step with m_savePending set. Dismissing the alert of a
 * successful save tells the delegate and closes the form.
 */
#include "OwnAsanaViewController_iPad.h"

#include <Asana.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <helpers/NameLimits.h>

using Foundation::FileSystem;

namespace {

std::string localized(std::string const& key)
{
    return Foundation::Strings::localized(key, "Localizable");
}

}

OwnAsanaViewController_iPad::OwnAsanaViewController_iPad() = default;

OwnAsanaViewController_iPad::~OwnAsanaViewController_iPad()
{
    if (m_imagePickerPopoverController) {
        m_imagePickerPopoverController->dismissPopoverAnimated(false);
        m_imagePickerPopoverController.reset();
    }
    // The table and the cells hold plain pointers to this form and are themselves shared, so one
    // kept alive elsewhere would call into a destroyed object if these were left set.
    if (m_namesTableView) {
        m_namesTableView->setDataSource(nullptr);
        m_namesTableView->setDelegate(nullptr);
    }
    // A slot is null when the table never asked for that row.
    for (auto const& cell : m_nameCells) {
        if (cell)
            cell->setDelegate(nullptr);
    }
}

// The names must be in place before the table first asks for its cells, because setupCell copies
// them into the fields only when a cell is made. With no edited asana this step is skipped.
std::shared_ptr<OwnAsanaViewController_iPad> OwnAsanaViewController_iPad::create(bool editMode, std::shared_ptr<Asana> editedAsana)
{
    auto form = std::make_shared<OwnAsanaViewController_iPad>();
    form->initWithEditMode(editMode, std::move(editedAsana));
    if (form->editAsana()) {
        form->setSanskritName(form->editAsana()->sanskritName());
        form->setEnglishName(form->editAsana()->name());
    }
    return form;
}

void OwnAsanaViewController_iPad::loadView()
{
    OwnAsanaViewController::loadView();
    addLeftStandardNavigationButtonWithText(localized("CancelButtonTitle"));
    addRightStandardNavigationButtonWithText(localized(editMode() ? "SaveButtonTitle" : "AddButtonTitle"));

    m_namesTableView = std::make_shared<UI::TableView>(UI::Rect {}, UI::TableView::Style::Grouped);
    // The data source and delegate methods tell this table from the parameter table by tag alone,
    // so it is set before they are attached.
    m_namesTableView->setTag(NamesTableTag);
    m_namesTableView->setDataSource(this);
    m_namesTableView->setDelegate(this);
    m_namesTableView->setAutoresizingMask(UI::View::FlexibleWidth | UI::View::FlexibleBottomMargin);
    m_namesTableView->setSeparatorStyle(UI::TableView::SeparatorStyle::SingleLine);
    m_namesTableView->setSeparatorColor(UI::Color::rgb255(223, 124, 230));
    m_namesTableView->setScrollEnabled(false);
    m_namesTableView->setBackgroundColor(UI::Color::clear());
    m_namesTableView->setBackgroundView(nullptr);
    view()->addSubview(m_namesTableView);
    layoutForm();
}

// The bounds may differ from those at load time, so the frames are worked out again.
void OwnAsanaViewController_iPad::viewWillAppear(bool animated)
{
    OwnAsanaViewController::viewWillAppear(animated);
    layoutForm();
}

void OwnAsanaViewController_iPad::layoutForm()
{
    OwnAsanaViewController::layoutForm();
    // From the view's top: the grouped table sets its first row 10 points down, which from 17 points
    // higher lay under the navigation bar and its Save button.
    if (m_namesTableView)
        m_namesTableView->setFrame({ 0, 0, view()->bounds().width(), 120 });
}

// Null for a row other than 0 or 1, and also for a row whose cell is not built yet, so callers
// must check the result.
HXEditableValueTableViewCell* OwnAsanaViewController_iPad::nameCell(int row) const
{
    return row == 0 || row == 1 ? m_nameCells[row].get() : nullptr;
}

int OwnAsanaViewController_iPad::numberOfRowsInSection(UI::TableView& table, int section)
{
    if (table.tag() == NamesTableTag)
        return 2;
    return OwnAsanaViewController::numberOfRowsInSection(table, section);
}

std::shared_ptr<UI::TableViewCell> OwnAsanaViewController_iPad::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    if (table.tag() != NamesTableTag)
        return OwnAsanaViewController::cellForRowAtIndexPath(table, indexPath);
    int row = indexPath.row == 1 ? 1 : 0;
    // The two rows are kept, so a name being typed survives any reload of the table.
    if (!m_nameCells[row]) {
        m_nameCells[row] = std::make_shared<HXEditableValueTableViewCell>(this, std::string());
        m_nameCells[row]->setSelectionStyle(UI::TableViewCell::SelectionStyle::None);
        setupCell(*m_nameCells[row], { 0, row });
    }
    return m_nameCells[row];
}

// Runs once per row, at the cell's creation. A name that is not set shows as an empty field.
void OwnAsanaViewController_iPad::setupCell(HXEditableValueTableViewCell& cell, UI::IndexPath indexPath)
{
    auto& field = cell.valueTextField();
    field.setTextColor(UI::Color::white(83.0 / 255));
    field.setTextAlignment(UI::TextAlignment::Right);
    NameLimits::makeNameField(field);
    // A long name shrinks to show whole rather than lose its beginning.
    field.setAdjustsFontSizeToFitWidth(true);
    field.setMinimumFontSize(11);
    cell.textLabel().setTextColor(UI::Color::rgb255(102, 47, 141));
    if (indexPath.row == 0) {
        cell.textLabel().setText(localized("SanskritName"));
        field.setText(m_sanskritName.value_or(std::string()));
    } else {
        cell.textLabel().setText(localized("EnglishName"));
        field.setText(m_englishName.value_or(std::string()));
        field.setKeyboardType(UI::TextField::KeyboardType::EmailAddress);
    }
}

void OwnAsanaViewController_iPad::didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    if (table.tag() != NamesTableTag) {
        OwnAsanaViewController::didSelectRowAtIndexPath(table, indexPath);
        return;
    }
    if (auto* cell = nameCell(indexPath.row))
        cell->valueTextField().becomeFirstResponder();
}

// Remembers which row has the focus, so that resignFirstRespondersFromTextComponents can find its
// field without searching.
void OwnAsanaViewController_iPad::didBeginEditingInHXEditableValueTableViewCell(HXEditableValueTableViewCell& cell)
{
    m_selectedCellIndexPath = UI::IndexPath { 0, &cell == m_nameCells[1].get() ? 1 : 0 };
}

void OwnAsanaViewController_iPad::didEndEditingInHXEditableValueTableViewCell(HXEditableValueTableViewCell& cell)
{
    m_selectedCellIndexPath.reset();
    if (&cell == m_nameCells[0].get())
        setSanskritName(cell.valueTextField().text());
    else if (&cell == m_nameCells[1].get())
        setEnglishName(cell.valueTextField().text());
}

// The cell is looked up before the focus is given up, as the end of editing resets
// m_selectedCellIndexPath.
void OwnAsanaViewController_iPad::resignFirstRespondersFromTextComponents()
{
    OwnAsanaViewController::resignFirstRespondersFromTextComponents();
    if (m_selectedCellIndexPath) {
        if (auto* cell = nameCell(m_selectedCellIndexPath->row))
            cell->valueTextField().resignFirstResponder();
    }
}

// Gives nothing when the form can't be saved, having already shown the alert, so the caller only
// has to stop. Only the first problem is reported: with both names blank and no photo, the user
// sees the Sanskrit name alert alone, and the next one at the next try.
std::optional<AsanaInfo> OwnAsanaViewController_iPad::preparedAsanaInfoDictionary()
{
    // The field's current text wins, even if editing has not ended; the stored name serves only
    // while the row has no cell.
    auto textOf = [this](int row, std::optional<std::string> const& stored) -> std::optional<std::string> {
        if (auto* cell = nameCell(row))
            return cell->valueTextField().text();
        return stored;
    };
    auto sanskrit = textOf(0, m_sanskritName);
    auto english = textOf(1, m_englishName);
    char const* problem = nullptr;
    if (NameLimits::isBlankName(sanskrit))
        problem = "RequiredSanskritNameFieldEmptyAlert";
    else if (NameLimits::isBlankName(english))
        problem = "RequiredNameFieldEmptyAlert";
    else if (!hasPhoto())
        problem = "RequiredImageFieldEmptyAlert";
    if (problem) {
        showAlert(std::string(), localized(problem), ValidationAlertTag);
        return std::nullopt;
    }
    AsanaInfo info;
    // Both dereferences rely on the blank checks above having turned away a name that is not set.
    info.name = NameLimits::cleanedName(*english);
    info.sanskritName = NameLimits::cleanedName(*sanskrit);
    // The optionals are read directly because chosenPositionType() and chosenLevel() give 0 for no
    // choice, which would look like a chosen 0.
    if (m_chosenPositionType)
        info.positionTypes = { *m_chosenPositionType };
    if (m_chosenLevel)
        info.levels = { *m_chosenLevel };
    // An unchanged photo is not handed on, so the stored one stays byte for byte.
    if (!editMode() || photoChanged())
        info.photo = image();
    std::string description = descriptionTextView().text();
    if (!description.empty())
        info.information = description;
    if (hasVideo()) {
        // Handed over under a second name, which the manager moves into place: the working film
        // stays should the store fail, and is never read whole.
        auto handed = Foundation::Paths::join(workingFolder(), "handed_video.mp4");
        // A file left by an earlier try would keep the link from being made under this name.
        FileSystem::remove(handed);
        // The link avoids copying the film's bytes; if it fails, a copy is tried, bounded by the
        // picker's size limit. If both fail the save stops here, before anything is queued, and
        // the form stays open with its working film.
        if (FileSystem::link(workingVideoPath(), handed)
            || FileSystem::copyRegularFile(workingVideoPath(), handed, PhotoPickerController::MaximumVideoFileSize) == FileSystem::CopyResult::Copied) {
            info.videoFile = handed;
            info.videoLength = videoLength().value_or(0);
        } else {
            showAlert(std::string(), localized("OwnAsanaSaveFailedAlert"), SaveFailedAlertTag);
            return std::nullopt;
        }
    }
    info.voice = audioRecorder().recordedAudio();
    return info;
}

// Each early return comes before m_savePending is set, so a refused save leaves the controls
// enabled. Once set, the flag makes further taps do nothing, so one form can't queue the store
// step twice.
void OwnAsanaViewController_iPad::rightNavigationButtonTapped()
{
    if (m_savePending)
        return;
    resignFirstRespondersFromTextComponents();
    // A film still being read is not yet taken: saved now, the asana would lack the film picked.
    if (isCheckingFilm()) {
        showAlert(std::string(), localized("OwnAsanaVideoBeingCheckedAlert"), ValidationAlertTag);
        return;
    }
    // What is being recorded or played ends first, so the voice saved is a finished file.
    finishRecordingAndPlayback();
    auto info = preparedAsanaInfoDictionary();
    if (!info)
        return;
    m_savePending = true;
    setSaveControlsEnabled(false);
    showDimView();
    // The step holds the form, so it runs even if the form is closed meanwhile.
    auto self = std::static_pointer_cast<OwnAsanaViewController_iPad>(shared_from_this());
    Foundation::RunLoop::main().performLater([self, info = std::move(*info)] { self->addOwnAsanaWithAsanaInfo(info); }, this);
}

// Cancel is ignored while a save is queued: closing removes the working folder, and with it the
// handed-over film the store step still has to take.
void OwnAsanaViewController_iPad::leftNavigationButtonTapped()
{
    if (m_savePending)
        return;
    closeForm();
}

// The delegate is told last, because it may let go of the form; no member is touched after that
// call.
void OwnAsanaViewController_iPad::closeForm()
{
    if (m_imagePickerPopoverController) {
        m_imagePickerPopoverController->dismissPopoverAnimated(false);
        m_imagePickerPopoverController.reset();
    }
    closeWorkingState();
    if (m_delegate)
        m_delegate->didDismissOwnAsanaViewController();
}

void OwnAsanaViewController_iPad::didDismissWithButtonIndex(UI::AlertView& alert, int)
{
    // Either delegate call may drop the last outside reference to the form, so this one keeps it
    // alive until the method returns.
    auto keep = shared_from_this();
    // The validation, save-failed and recording-failed alerts end here, leaving the form open with
    // its contents.
    if (alert.tag() != AddedAlertTag && alert.tag() != UpdatedAlertTag)
        return;
    if (m_delegate)
        m_delegate->ownAsanaAddedOrUpdatedOrDeleted();
    closeForm();
}

// The camera is left to the base class; other sources open in a popover, anchored to a one-point
// square at the view's top left corner. The picker has to be set up before the popover is built
// around it.
void OwnAsanaViewController_iPad::showImagePicker(UI::ImagePickerController::SourceType source, bool forVideo)
{
    if (source == UI::ImagePickerController::SourceType::Camera) {
        OwnAsanaViewController::showImagePicker(source, forVideo);
        return;
    }
    photoPickerController().setupImagePicker(source, forVideo);
    if (m_imagePickerPopoverController)
        m_imagePickerPopoverController->dismissPopoverAnimated(false);
    m_imagePickerPopoverController = std::make_shared<UI::PopoverController>(photoPickerController().imagePickerController());
    m_imagePickerPopoverController->presentPopoverFromRect({ 0, 0, 1, 1 }, view().get(), UI::PopoverArrowDirectionAny, true);
}

// Closes whichever way the picker was shown, the popover first. Both pointers are cleared, so a
// repeated call finds nothing to dismiss.
void OwnAsanaViewController_iPad::didFinishWithCamera()
{
    if (m_imagePickerPopoverController) {
        m_imagePickerPopoverController->dismissPopoverAnimated(true);
        m_imagePickerPopoverController.reset();
        return;
    }
    if (m_presentedPicker) {
        m_presentedPicker.reset();
        dismissModalViewControllerAnimated(true);
    }
}
