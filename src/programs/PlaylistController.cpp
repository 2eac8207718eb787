/*
 * Edits a working copy of a playlist: the songs in m_mediaItems and the name in the edit view that
 * heads the table. viewDidLoad fills both from the playlist being changed; the picker's callback
 * appends songs, and the table's editing callbacks remove or reorder them. Adding and deleting go
 * through updateTrackList, which brings the table and the edit button in line with the list. While
 * the list is empty the table shows one placeholder row, so the row methods check for that case
 * before they index the songs. Done checks the copy and hands it to the program manager.
 */
#include "PlaylistController.h"
#include "ProgramsText.h"

#include <Playlist.h>
#include <ProgramsManager.h>
#include <foundation/Formatter.h>
#include <foundation/Strings.h>
#include <screens/TapSoundPlayer.h>
#include <ui/AlertView.h>
#include <ui/NavigationController.h>

#include <algorithm>

// The edit view and the table are made here rather than in loadView, so editView() and
// tableView(), which dereference their pointers, work before the screen is loaded.
PlaylistController::PlaylistController()
{
    setPortraitBackgroundImageName("base_popover_background.jpg");
    setLandscapeBackgroundImageName("base_popover_background.jpg");
    setTitle(localized("PlaylistControllerTitle"));
    // As wide as the music chooser's popover it is pushed into.
    setContentSizeForViewInPopover({ 320, 480 });

    m_editView = std::make_shared<FastModeEditView>();
    m_editView->setLabel(localized("PlaylistName"));
    m_editView->setDelegate(this);

    m_tableView = std::make_shared<UI::TableView>(UI::Rect {}, UI::TableView::Style::Grouped);
    auto background = std::make_shared<UI::View>();
    background->setBackgroundColor(UI::Color::clear());
    m_tableView->setBackgroundView(background);
    m_tableView->setBackgroundColor(UI::Color::clear());
    m_tableView->setSeparatorColor(UI::Color::rgb255(224, 153, 228));
    m_tableView->setDelegate(this);
    m_tableView->setDataSource(this);
    m_tableView->setRowHeight(47);
    m_tableView->setSectionHeaderHeight(0);
    m_tableView->setShowsVerticalScrollIndicator(false);
    m_tableView->setTableHeaderView(m_editView);
}

// The edit view, the table and the picker are shared objects that another holder may keep longer
// than this controller, so their pointers back to it are cleared first.
PlaylistController::~PlaylistController()
{
    m_editView->setDelegate(nullptr);
    m_tableView->setDelegate(nullptr);
    m_tableView->setDataSource(nullptr);
    if (m_mediaPicker)
        m_mediaPicker->setDelegate(nullptr);
}

void PlaylistController::loadView()
{
    BaseController::loadView();
    m_tableView->setFrame(view()->bounds());
    m_tableView->setAutoresizingMask(UI::View::FlexibleSize);
    view()->addSubview(m_tableView);
    addBackNavigationButtonWithText(localized("BackButtonTitle"));
    addRightNavigationButtonWithText(localized("DoneButtonTitle"));
}

void PlaylistController::viewDidLoad()
{
    BaseController::viewDidLoad();
    // A new playlist keeps what setMediaItems put in the list; for an existing one the list is
    // replaced by the stored songs, so songs set before the load are dropped.
    if (!m_playlist)
        return;
    m_editView->setValue(m_playlist->title().value_or(""));
    m_mediaItems.clear();
    if (auto identifier = m_playlist->identifier()) {
        // A playlist whose songs were never stored opens empty.
        if (auto collection = ProgramsManager::manager().itemCollectionWithPlaylistID(*identifier))
            m_mediaItems = collection->items();
    }
}

void PlaylistController::viewWillAppear(bool animated)
{
    BaseController::viewWillAppear(animated);
    m_tableView->setFrame(view()->bounds());
    updateTrackList();
    if (auto selected = m_tableView->indexPathForSelectedRow())
        m_tableView->deselectRowAtIndexPath(*selected, animated);
}

void PlaylistController::updateTrackList()
{
    // With the last song gone the remaining row is the placeholder, which has nothing to delete or
    // move, so editing mode ends before the rows are rebuilt.
    if (m_mediaItems.empty())
        m_tableView->setEditing(false);
    m_editView->editButton().setEnabled(!m_mediaItems.empty());
    m_tableView->reloadData();
}

int PlaylistController::numberOfRowsInSection(UI::TableView&, int)
{
    return m_mediaItems.empty() ? 1 : int(m_mediaItems.size());
}

std::shared_ptr<UI::TableViewCell> PlaylistController::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier(CellIdentifier);
    if (!cell) {
        cell = std::make_shared<UI::TableViewCell>(UI::TableViewCell::Style::Default, CellIdentifier);
        cell->textLabel().setTextColor(UI::Color::rgb255(102, 47, 141));
        cell->setSelectionStyle(UI::TableViewCell::SelectionStyle::None);
    }
    // Songs are named by their files, at any length; while editing each has its grip to be moved by.
    cell->textLabel().setTextCutAllowed(!m_mediaItems.empty());
    cell->setShowsReorderControl(!m_mediaItems.empty());
    // A reused cell may have served as the placeholder or as a song before, so both branches set
    // the text and the font again.
    if (m_mediaItems.empty()) {
        cell->textLabel().setText(localized("TapToAddTrack"));
        cell->textLabel().setFont(UI::Font::italicSystemFont(16));
        return cell;
    }
    // The early return above leaves at least one song here, so the clamp's range is valid; with
    // three songs, row 5 would show the one at index 2.
    auto const& song = m_mediaItems.at(size_t(std::clamp(indexPath.row, 0, int(m_mediaItems.size()) - 1)));
    cell->textLabel().setText(Foundation::Formatter::format("%@ - %@", song.artist, song.title));
    cell->textLabel().setFont(UI::Font::boldSystemFont(16));
    return cell;
}

UI::TableViewCellEditingStyle PlaylistController::editingStyleForRowAtIndexPath(UI::TableView&, UI::IndexPath)
{
    return m_mediaItems.empty() ? UI::TableViewCellEditingStyle::None : UI::TableViewCellEditingStyle::Delete;
}

void PlaylistController::commitEditingStyle(UI::TableView&, UI::TableViewCellEditingStyle style, UI::IndexPath indexPath)
{
    // With no songs, row 0 is the placeholder and the size check turns it away.
    if (style != UI::TableViewCellEditingStyle::Delete || indexPath.row < 0 || size_t(indexPath.row) >= m_mediaItems.size())
        return;
    m_mediaItems.erase(m_mediaItems.begin() + indexPath.row);
    updateTrackList();
}

void PlaylistController::moveRowAtIndexPath(UI::TableView&, UI::IndexPath from, UI::IndexPath to)
{
    if (from.row < 0 || to.row < 0 || size_t(from.row) >= m_mediaItems.size() || size_t(to.row) >= m_mediaItems.size())
        return;
    // The target row counts positions after the removal, so it needs no correction: moving row 0
    // to row 2 in A, B, C first leaves B, C, then inserts at index 2, the end, and gives B, C, A.
    auto song = m_mediaItems[size_t(from.row)];
    m_mediaItems.erase(m_mediaItems.begin() + from.row);
    m_mediaItems.insert(m_mediaItems.begin() + to.row, std::move(song));
}

// A tap on a song opens the picker just as a tap on the placeholder does; the row itself plays no
// part.
void PlaylistController::didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath)
{
    showMediaPickerController();
}

void PlaylistController::showMediaPickerController()
{
    auto picker = std::make_shared<Media::MediaPickerController>();
    picker->setAllowsPickingMultipleItems(true);
    picker->setDelegate(this);
    if (m_mediaPicker)
        m_mediaPicker->setDelegate(nullptr);
    m_mediaPicker = picker;
    // Inside the music chooser's popover the song list takes the editor's place on the same
    // navigation stack, so it stays within the popover.
    if (auto* navigation = navigationController())
        navigation->pushViewController(picker, true);
    else
        presentModalViewController(picker, true);
}

void PlaylistController::closeMediaPicker()
{
    // Moving the pointer out empties the member, so a repeated call returns at once, while the
    // local copy keeps the picker alive until this method ends.
    auto picker = std::move(m_mediaPicker);
    if (!picker)
        return;
    picker->setDelegate(nullptr);
    // The stack is popped only when the picker is on top of it; otherwise the pop would remove
    // some other screen.
    if (auto* navigation = picker->navigationController(); navigation && navigation->topViewController() == picker.get())
        navigation->popViewControllerAnimated(true);
    else if (presentedViewController() == picker.get())
        dismissModalViewControllerAnimated(true);
}

void PlaylistController::mediaPickerDidPickMediaItems(Media::MediaPickerController&, Media::MediaItemCollection const& collection)
{
    closeMediaPicker();
    // The same song may be listed more than once.
    m_mediaItems.insert(m_mediaItems.end(), collection.items().begin(), collection.items().end());
    updateTrackList();
}

void PlaylistController::mediaPickerDidCancel(Media::MediaPickerController&)
{
    closeMediaPicker();
}

void PlaylistController::addButtonTappedInFastModeEditView(FastModeEditView&)
{
    TapSoundPlayer::playInstalledTap();
    showMediaPickerController();
}

void PlaylistController::editButtonTappedInFastModeEditView(FastModeEditView&)
{
    TapSoundPlayer::playInstalledTap();
    m_tableView->setEditing(!m_tableView->isEditing(), true);
}

// The name field sits in the table's header, so the table goes to its top and is held there while
// the name is typed; the matching end callback releases it.
void PlaylistController::didBeginProgramNameEditingInFastModeEditView(FastModeEditView&)
{
    m_tableView->setContentOffset({ 0, 0 }, true);
    m_tableView->setScrollEnabled(false);
}

void PlaylistController::didEndProgramNameEditingInFastModeEditView(FastModeEditView&)
{
    m_tableView->setScrollEnabled(true);
}

void PlaylistController::rightNavigationButtonTapped()
{
    TapSoundPlayer::playInstalledTap();
    std::string name = m_editView->value();
    // The name is checked first, so when both the name and the songs are missing the user sees the
    // alert about the name alone.
    char const* missing = nullptr;
    // White space alone counts as a name.
    if (name.empty())
        missing = "PlaylistNameInputMissedAlert";
    else if (m_mediaItems.empty())
        missing = "PlaylistTracksInputMissedAlert";
    if (missing) {
        auto alert = std::make_shared<UI::AlertView>(localized(missing), std::string(), nullptr, localized("OkButtonTitle"));
        alert->show();
        return;
    }
    Media::MediaItemCollection collection(m_mediaItems);
    auto& programs = ProgramsManager::manager();
    bool saved = false;
    if (m_playlist) {
        m_playlist->setTitle(name);
        saved = programs.updatePlaylist(m_playlist, collection);
    } else {
        // A null result is how a new playlist reports that it was not stored.
        saved = programs.addPlaylistWithName(name, collection) != nullptr;
    }
    if (!saved) {
        // The screen stays with the name and the songs chosen.
        auto alert = std::make_shared<UI::AlertView>(localized("ChangeSaveFailedAlert"), std::string(), nullptr, localized("OkButtonTitle"));
        alert->show();
        return;
    }
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
