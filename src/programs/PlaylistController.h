#pragma once

#include "FastModeEditView.h"

#include <media/MediaItem.h>
#include <media/MediaPickerController.h>
#include <screens/BaseController.h>
#include <ui/TableView.h>

#include <memory>
#include <string>
#include <vector>

class Playlist;

// The playlist editor: a name and a list of songs of the music library, made anew or changed. Songs
// are added from the song picker, deleted and moved in editing mode; Done stores the playlist
// through the program manager and goes back. Nothing is stored before Done.
class PlaylistController : public BaseController,
                           public UI::TableViewDataSource,
                           public UI::TableViewDelegate,
                           public FastModeEditViewDelegate,
                           public Media::MediaPickerControllerDelegate {
public:
    static constexpr char const* CellIdentifier = "TrackCellIdentifier";

    PlaylistController();
    ~PlaylistController() override;
    std::string className() const override { return "PlaylistController"; }

    // The user playlist to change; none makes a new one. Set before the view loads.
    std::shared_ptr<Playlist> const& playlist() const { return m_playlist; }
    void setPlaylist(std::shared_ptr<Playlist> playlist) { m_playlist = std::move(playlist); }
    std::vector<Media::MediaItem> const& mediaItems() const { return m_mediaItems; }
    void setMediaItems(std::vector<Media::MediaItem> items) { m_mediaItems = std::move(items); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }

    void updateTrackList();
    void showMediaPickerController();
    // Done.
    void rightNavigationButtonTapped() override;

    FastModeEditView& editView() const { return *m_editView; }
    UI::TableView& tableView() const { return *m_tableView; }
    std::shared_ptr<Media::MediaPickerController> const& mediaPicker() const { return m_mediaPicker; }

    // UI::TableViewDataSource
    int numberOfRowsInSection(UI::TableView&, int section) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;
    bool canEditRowAtIndexPath(UI::TableView&, UI::IndexPath) override { return true; }
    bool canMoveRowAtIndexPath(UI::TableView&, UI::IndexPath) override { return true; }
    void commitEditingStyle(UI::TableView&, UI::TableViewCellEditingStyle style, UI::IndexPath indexPath) override;
    void moveRowAtIndexPath(UI::TableView&, UI::IndexPath from, UI::IndexPath to) override;
    // UI::TableViewDelegate
    UI::TableViewCellEditingStyle editingStyleForRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;
    // FastModeEditViewDelegate
    void addButtonTappedInFastModeEditView(FastModeEditView&) override;
    void editButtonTappedInFastModeEditView(FastModeEditView&) override;
    void didBeginProgramNameEditingInFastModeEditView(FastModeEditView&) override;
    void didEndProgramNameEditingInFastModeEditView(FastModeEditView&) override;
    // Media::MediaPickerControllerDelegate
    void mediaPickerDidPickMediaItems(Media::MediaPickerController& picker, Media::MediaItemCollection const& collection) override;
    void mediaPickerDidCancel(Media::MediaPickerController& picker) override;

private:
    void closeMediaPicker();

    std::shared_ptr<Playlist> m_playlist;
    std::vector<Media::MediaItem> m_mediaItems;
    std::shared_ptr<FastModeEditView> m_editView;
    std::shared_ptr<UI::TableView> m_tableView;
    std::shared_ptr<Media::MediaPickerController> m_mediaPicker;
};
