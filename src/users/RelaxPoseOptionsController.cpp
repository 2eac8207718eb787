/*
 * Edits three settings of the current profile: whether the relax pose is on, how long it lasts and
 * which sound track goes with it. Each change is put into the profile and then saved, and a failed
 * save ends in the refused-change notice. A track whose file is not on disk is downloaded first,
 * behind the loading view, and then takes the same path through selectIndex as a track already
 * present. Track indices count from 1 in both m_selectedIndex and m_downloadingIndex, where 0
 * means no track and no download.
 */
#include "RelaxPoseOptionsController.h"

#include "SwitchableCell.h"
#include "UsersLook.h"

#include <OptionsManager.h>
#include <Options.h>
#include <ZelvoMediaPlayer.h>
#include <download/DownloadItem.h>
#include <download/DownloadManager.h>
#include <download/DownloadTask.h>
#include <loading/ContentFailureAlert.h>
#include <foundation/FileSystem.h>
#include <foundation/RunLoop.h>
#include <helpers/TypedNumber.h>
#include <ui/Application.h>
#include <ui/Image.h>
#include <ui/ImageView.h>

#include <algorithm>
#include <cmath>

using UsersLook::localized;

namespace {

constexpr int DurationCellTag = 8100;

}

// Running downloads are cancelled first, so that they stop reporting to a controller that is going
// away. The loading view, the table and the visible cells may have other owners, so their pointers
// back to this object are cleared as well.
RelaxPoseOptionsController::~RelaxPoseOptionsController()
{
    DownloadManager::manager().cancelDownloadTasksForDelegate(this, true);
    if (m_loadingView)
        m_loadingView->setDelegate(nullptr);
    if (!m_tableView)
        return;
    m_tableView->setDataSource(nullptr);
    m_tableView->setDelegate(nullptr);
    for (auto* cell : m_tableView->visibleCells()) {
        if (auto* switchable = dynamic_cast<SwitchableCell*>(cell))
            switchable->setDelegate(nullptr);
        if (auto* editable = dynamic_cast<HXEditableValueTableViewCell*>(cell))
            editable->setDelegate(nullptr);
    }
}

void RelaxPoseOptionsController::loadView()
{
    HXViewController::loadView();
    setTitle(localized("RelaxPose"));
    auto bounds = view()->bounds();
    m_tableView = std::make_shared<UI::TableView>(UI::Rect { 0, 0, bounds.width(), bounds.height() }, UI::TableView::Style::Grouped);
    m_tableView->setAutoresizingMask(UI::View::FlexibleSize);
    m_tableView->setAllowsSelectionDuringEditing(true);
    m_tableView->setSeparatorStyle(UI::TableView::SeparatorStyle::SingleLine);
    m_tableView->setSeparatorColor(UsersLook::Separator);
    m_tableView->setBackgroundColor(UI::Color::clear());
    m_tableView->setBackgroundView(UsersLook::plainBackground());
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    view()->addSubview(m_tableView);
    // Added after the table, so that it lies over the list and covers it while a track downloads.
    m_loadingView = std::make_shared<LoadingView>(bounds);
    m_loadingView->setDelegate(this);
    m_loadingView->setAutoresizingMask(UI::View::FlexibleSize);
    view()->addSubview(m_loadingView);
    addStandardBackNavigationButtonWithText(localized("BackButtonTitle"));
}

void RelaxPoseOptionsController::viewWillAppear(bool animated)
{
    HXViewController::viewWillAppear(animated);
    reload();
}

// Leaving the screen ends everything it started: the download, the voice and the typing. The field
// resigns before the refused text is dropped, because ending the edit can itself refuse a text and
// remember it.
void RelaxPoseOptionsController::viewWillDisappear(bool animated)
{
    HXViewController::viewWillDisappear(animated);
    cancelLoading();
    ZelvoMediaPlayer::player().stopProgramVoice();
    if (auto* cell = durationCell())
        cell->valueTextField().resignFirstResponder();
    // A refused text is not kept for a later visit: the screen shows what is stored when it comes back.
    m_refusedDuration.reset();
}

// Null before the view is loaded, or when the table has no such cell to give, so callers must
// check the result.
HXEditableValueTableViewCell* RelaxPoseOptionsController::durationCell() const
{
    return m_tableView ? dynamic_cast<HXEditableValueTableViewCell*>(m_tableView->cellForRowAtIndexPath({ 0, 1 })) : nullptr;
}

// Rereads the tracks and finds the stored one again by its identifier, since its place in the list
// may have changed. The match at position 2 of m_list gives index 3; a missing profile, no stored
// track or one no longer listed leaves 0, the "none" row. The index must be settled before the
// table reloads, because the rows read it for their check marks and for the state of the duration
// field.
void RelaxPoseOptionsController::reload()
{
    auto& manager = OptionsManager::manager();
    m_list = manager.relaxTracks();
    m_selectedIndex = 0;
    auto profile = manager.profile();
    if (profile && profile->relaxTrackIdentifier()) {
        for (size_t i = 0; i < m_list.size(); ++i) {
            if (m_list[i].identifier() == *profile->relaxTrackIdentifier())
                m_selectedIndex = int(i) + 1;
        }
    }
    m_tableView->reloadData();
}

// The switch and duration cells are reused, so their delegate and fixed looks are set only when
// they are made. Track rows are built anew on each request. Whatever depends on the profile or the
// selection is left to setupCell, which runs for new and reused cells alike.
std::shared_ptr<UI::TableViewCell> RelaxPoseOptionsController::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    std::shared_ptr<UI::TableViewCell> cell;
    if (indexPath.section == 0 && indexPath.row == 0) {
        cell = table.dequeueReusableCellWithIdentifier(SwitchableCell::reuseIdentifierName);
        if (!cell) {
            auto switchable = std::make_shared<SwitchableCell>();
            switchable->setDelegate(this);
            cell = switchable;
        }
    } else if (indexPath.section == 0) {
        cell = table.dequeueReusableCellWithIdentifier("EditableCellIdentifier");
        if (!cell) {
            auto editable = std::make_shared<HXEditableValueTableViewCell>(this, "EditableCellIdentifier");
            editable->setTag(DurationCellTag);
            editable->valueTextField().setTextColor(UI::Color::white(0.325));
            editable->valueTextField().setTextAlignment(UI::TextAlignment::Right);
            editable->valueTextField().setKeyboardType(UI::TextField::KeyboardType::NumbersAndPunctuation);
            editable->setNumberForm(TypedNumber::Form::Whole);
            editable->textLabel().setTextColor(UsersLook::LabelColour);
            editable->dimensionLabel().setTextAlignment(UI::TextAlignment::Left);
            editable->dimensionLabel().setFont(UI::Font::systemFont(16));
            cell = editable;
        }
    } else {
        cell = std::make_shared<UI::TableViewCell>(UI::TableViewCell::Style::Default, "CellIdentifier");
        cell->setSelectionStyle(UI::TableViewCell::SelectionStyle::None);
        cell->textLabel().setTextColor(UsersLook::LabelColour);
        // A track's longer title ("Расслабление с голосом") shrinks beside the check mark.
        cell->textLabel().setAdjustsFontSizeToFitWidth(true);
        cell->textLabel().setMinimumFontSize(12);
        cell->setAccessoryView(std::make_shared<UI::ImageView>(UI::Image::imageNamed("myprograms_checkmark.png")));
    }
    setupCell(*cell, indexPath);
    return cell;
}

// Fills a row from the profile and m_selectedIndex. Without a profile the switch shows off and the
// duration 0.
void RelaxPoseOptionsController::setupCell(UI::TableViewCell& cell, UI::IndexPath indexPath)
{
    auto profile = OptionsManager::manager().profile();
    if (indexPath.section == 1) {
        auto const& check = cell.accessoryView();
        if (check) {
            check->setHidden(indexPath.row != m_selectedIndex);
            check->setAlpha(indexPath.row == m_selectedIndex ? 1 : 0);
        }
        // Row 0 is the choice of no track, so row n shows m_list[n - 1].
        if (indexPath.row == 0)
            cell.textLabel().setText(localized("NoneButtonTitle"));
        else if (size_t(indexPath.row - 1) < m_list.size())
            cell.textLabel().setText(m_list[size_t(indexPath.row - 1)].title());
        return;
    }
    if (auto* switchable = dynamic_cast<SwitchableCell*>(&cell)) {
        switchable->setTitle(localized("RelaxPose"));
        switchable->setOn(profile && profile->relaxPoseEnabled().value_or(false));
        return;
    }
    auto* editable = dynamic_cast<HXEditableValueTableViewCell*>(&cell);
    if (!editable)
        return;
    // A missing or negative duration counts as 0. Seconds are shown as the nearest minute: 89
    // gives (89 + 30) / 60 = 1, while 90 gives 2.
    int64_t seconds = profile ? std::max<int64_t>(profile->relaxPoseDuration().value_or(0), 0) : 0;
    editable->textLabel().setText(localized("Duration"));
    editable->dimensionLabel().setText(localized("MinutesCutted"));
    // The row claims only the stored minutes; a text being typed (or corrected) stays as it is.
    if (!editable->valueTextField().isEditing())
        editable->valueTextField().setText(std::to_string((seconds + 30) / 60));
    // A track of fixed length dictates the duration, so the field is greyed and closed to typing
    // while such a track is selected.
    bool fixed = m_selectedIndex > 0 && size_t(m_selectedIndex - 1) < m_list.size() && m_list[size_t(m_selectedIndex - 1)].isFixedLength();
    auto colour = fixed ? UI::Color::gray() : UI::Color::black();
    editable->valueTextField().setEnabled(!fixed);
    editable->valueTextField().setTextColor(colour);
    editable->dimensionLabel().setTextColor(colour);
}

std::shared_ptr<UI::View> RelaxPoseOptionsController::viewForHeaderInSection(UI::TableView& table, int section)
{
    if (section == 0)
        return nullptr;
    double width = table.bounds().width();
    auto header = std::make_shared<UI::View>(UI::Rect { 0, 0, width, 30 });
    header->setAutoresizingMask(UI::View::FlexibleWidth);
    auto label = UsersLook::makeLabel({ 10, 0, width - 20, 30 }, localized("SoundsTitle"), UI::Font::boldSystemFont(18), UI::Color::white(),
        UI::TextAlignment::Center);
    // Both side margins flex while the width does not, so the title stays centred when the header
    // widens.
    label->setAutoresizingMask(UI::View::FlexibleLeftMargin | UI::View::FlexibleRightMargin);
    label->setShadow(UI::Color::rgb255(93, 0, 53), { 0, -1 });
    label->setNumberOfLines(0);
    header->addSubview(label);
    return header;
}

// A tap anywhere on the duration row starts typing in its field. A tap on a track selects it at
// once if it has no file path or its file exists; otherwise the file is fetched and the selection
// waits for downloadTaskFinished. Tracks cannot be tapped while a download is pending, so
// m_downloadingIndex names one track at a time.
void RelaxPoseOptionsController::didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    if (auto* editable = dynamic_cast<HXEditableValueTableViewCell*>(table.cellForRowAtIndexPath(indexPath))) {
        editable->valueTextField().becomeFirstResponder();
        return;
    }
    if (indexPath.section != 1 || m_downloadingIndex != 0)
        return;
    if (indexPath.row == 0) {
        selectIndex(0);
        return;
    }
    if (size_t(indexPath.row - 1) >= m_list.size())
        return;
    auto const& track = m_list[size_t(indexPath.row - 1)];
    auto path = track.filePath();
    if (!path || Foundation::FileSystem::exists(*path)) {
        selectIndex(indexPath.row);
        return;
    }
    auto server = track.serverPath();
    if (!server)
        return;
    ZelvoMediaPlayer::player().stopProgramVoice();
    showLoading();
    // Set before the task is queued, because downloadTaskFinished ignores a result that arrives
    // while this is 0.
    m_downloadingIndex = indexPath.row;
    auto task = DownloadTask::taskWithItem(DownloadItem::ItemWithLocalPath(*path, *server), 4);
    auto self = shared_from_this();
    // This pointer shares ownership with the controller's own shared_ptr but points at its
    // DownloadTaskDelegate part; a separate shared_ptr made from this would delete the controller
    // a second time.
    task->setDelegate(std::shared_ptr<DownloadTaskDelegate>(self, static_cast<DownloadTaskDelegate*>(this)));
    DownloadManager::manager().addDownloadTask(task);
}

// Makes the given track, or none for 0, the profile's choice and saves it. A track with a file
// also sets the duration to its own length and starts playing, but only once the save has
// succeeded. A track without a path, and the choice of none, leave the duration as it was.
void RelaxPoseOptionsController::selectIndex(int index)
{
    auto& manager = OptionsManager::manager();
    auto profile = manager.profile();
    if (!profile) {
        UsersLook::showRefusedChange();
        return;
    }
    m_selectedIndex = index;
    auto& player = ZelvoMediaPlayer::player();
    bool stored = true;
    if (index > 0 && size_t(index - 1) < m_list.size()) {
        auto const& track = m_list[size_t(index - 1)];
        profile->setRelaxTrackIdentifier(track.identifier());
        if (auto path = track.filePath()) {
            double length = ZelvoMediaPlayer::durationOfTrackWithFilePath(*path);
            // Whole seconds, cut down and capped at one day: 754.6 is stored as 754 and shown as
            // 13 minutes. A length that is not finite or not positive becomes 0, and these checks
            // come before the cast because converting NaN or an out-of-range double to an integer
            // is undefined.
            profile->setRelaxPoseDuration(std::isfinite(length) && length > 0 ? int64_t(std::min(length, 86400.0)) : 0);
            // The track's length replaces whatever was typed, so a refused text waiting for
            // correction is forgotten and correctRefusedDuration will do nothing.
            m_refusedDuration.reset();
            stored = manager.saveProfile();
            if (stored) {
                player.setupProgramVoicePlayerWithFilePath(*path, false);
                player.playProgramVoice();
            }
        }
    } else {
        // An empty value clears the stored identifier, which reload then reads as index 0.
        profile->setValue("relaxTrackIdentifier", Foundation::Value());
        player.stopProgramVoice();
    }
    if (stored)
        stored = manager.saveProfile();
    if (!stored) {
        // The list ticks the stored track again, and the user hears why the choice did not hold.
        reload();
        UsersLook::showRefusedChange();
        return;
    }
    m_tableView->reloadData();
}

void RelaxPoseOptionsController::showLoading()
{
    // Keeps the device from sleeping during the download; hideLoading and the failure callback
    // allow it again.
    UI::Application::shared().setIdleTimerDisabled(true);
    m_loadingView->setComment(localized("RelaxTracksDownloadComment"));
    m_loadingView->showAnimated(true);
}

// The common end of a download, whether finished, cancelled or failed. Zeroing m_downloadingIndex
// lets the track rows take taps again.
void RelaxPoseOptionsController::hideLoading()
{
    UI::Application::shared().setIdleTimerDisabled(false);
    m_loadingView->hideAnimated(true);
    m_downloadingIndex = 0;
}

void RelaxPoseOptionsController::cancelLoading()
{
    DownloadManager::manager().cancelDownloadTasksForDelegate(this, true);
    hideLoading();
}

void RelaxPoseOptionsController::showErrorAlert(std::optional<Net::Error> const& error)
{
    auto texts = ContentFailureAlert::forError(error);
    auto alert = std::make_shared<UI::AlertView>(texts.title, texts.message, this, localized("OkButtonTitle"));
    alert->show();
}

// An index of 0 means the download was cancelled meanwhile, so a late finish must not change the
// selection.
void RelaxPoseOptionsController::downloadTaskFinished(std::shared_ptr<DownloadTask> const&)
{
    if (m_downloadingIndex == 0)
        return;
    // Copied first, because the download index is cleared before selectIndex needs it. With the
    // file now on disk, selectIndex can measure and play it.
    m_selectedIndex = m_downloadingIndex;
    m_downloadingIndex = 0;
    hideLoading();
    selectIndex(m_selectedIndex);
}

// Only the sleep timer is released here. The loading view stays, and track taps remain blocked,
// until the alert is dismissed and didDismissWithButtonIndex calls hideLoading.
void RelaxPoseOptionsController::downloadTask(std::shared_ptr<DownloadTask> const&, std::optional<Net::Error> const& error)
{
    UI::Application::shared().setIdleTimerDisabled(false);
    showErrorAlert(error);
}

void RelaxPoseOptionsController::downloadTask(std::shared_ptr<DownloadTask> const&, float progress)
{
    m_loadingView->setProgress(progress);
}

void RelaxPoseOptionsController::didTouchCancelButtonInLoadingView(LoadingView&)
{
    cancelLoading();
}

// Reached from the download error alert, which has this controller as its delegate. The alert for
// a refused duration is given none and uses onClick instead, so closing it does not touch the
// loading state.
void RelaxPoseOptionsController::didDismissWithButtonIndex(UI::AlertView&, int)
{
    hideLoading();
}

// With no profile, or when the save fails, the switch is set from the profile, or to off without
// one, and the user is told.
void RelaxPoseOptionsController::valueChangedForCell(SwitchableCell& cell)
{
    auto& manager = OptionsManager::manager();
    auto profile = manager.profile();
    if (profile) {
        profile->setRelaxPoseEnabled(cell.isOn());
        if (manager.saveProfile())
            return;
    }
    cell.setOn(profile && profile->relaxPoseEnabled().value_or(false));
    UsersLook::showRefusedChange();
}

// Takes whole minutes from 0 to 1440 and stores them as seconds, so "20" becomes 1200. The upper
// end, 86400 seconds, equals the cap that selectIndex puts on a track's length. A refused text is
// remembered, explained in an alert and then put back into the field for correction.
void RelaxPoseOptionsController::didEndEditingInHXEditableValueTableViewCell(HXEditableValueTableViewCell& cell)
{
    auto& manager = OptionsManager::manager();
    auto profile = manager.profile();
    if (!profile)
        return;
    // Nothing else stores the duration: what cannot be kept is refused as the typing ends, and the
    // text stays in the field to be corrected.
    auto text = cell.valueTextField().text();
    auto reading = TypedNumber::read(text, { localized("Duration"), TypedNumber::Form::Whole, 0, 24 * 60, localized("MinutesCutted"), 15 });
    if (reading.isRefused()) {
        int64_t seconds = std::max<int64_t>(profile->relaxPoseDuration().value_or(0), 0);
        cell.valueTextField().setText(std::to_string((seconds + 30) / 60));
        // The same text left again as it was is dropped: the user has been told, and the field shows
        // what is stored.
        if (m_refusedDuration == text) {
            m_refusedDuration.reset();
            return;
        }
        m_refusedDuration = text;
        auto alert = std::make_shared<UI::AlertView>(reading.refusal, "", nullptr, localized("OkButtonTitle"));
        // The alert may be answered after the screen has gone, so the callbacks hold the
        // controller weakly and do nothing if it no longer exists.
        std::weak_ptr<RelaxPoseOptionsController> weak = std::static_pointer_cast<RelaxPoseOptionsController>(shared_from_this());
        alert->onClick = [weak](UI::AlertView&, int) {
            // A turn later, once the alert has gone.
            Foundation::RunLoop::main().performAfterDelay(0, [weak] {
                if (auto self = weak.lock())
                    self->correctRefusedDuration();
            });
        };
        alert->show();
        return;
    }
    m_refusedDuration.reset();
    profile->setRelaxPoseDuration(int64_t(reading.value) * 60);
    if (!manager.saveProfile()) {
        // Refills the row from the profile, as the field is no longer being edited.
        m_tableView->reloadData();
        UsersLook::showRefusedChange();
    }
}

// Puts the refused text back and reopens the field, unless things changed while the alert was up:
// the text was dropped on leaving the screen or choosing a track, the field was disabled by a
// fixed-length track, or the cell is no longer in a window. If the user then leaves the text
// unchanged, the next end of editing drops it without a second alert.
void RelaxPoseOptionsController::correctRefusedDuration()
{
    auto* cell = durationCell();
    if (!m_refusedDuration || !cell || !cell->valueTextField().isEnabled() || !cell->window())
        return;
    cell->valueTextField().setText(*m_refusedDuration);
    cell->valueTextField().becomeFirstResponder();
}
