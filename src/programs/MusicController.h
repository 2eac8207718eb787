#pragma once

#include "MusicControllerDelegate.h"
#include "MusicTableHeaderView.h"

#include <download/DownloadItem.h>
#include <loading/BaseLoadingController.h>
#include <ui/AlertView.h>
#include <ui/TableView.h>

#include <memory>
#include <vector>

class Playlist;
class PlaylistController;

// The music chooser: "None" or one of the built-in playlists, each previewed at once when tapped,
// its missing track files fetched first behind the overlay; below them the user's own playlists,
// made and changed in the playlist editor (pushed on the chooser's navigation) from songs of the
// music library. When the chooser is closed the music stops and the delegate is told the choice.
class MusicController : public BaseLoadingController,
                        public UI::TableViewDataSource,
                        public UI::TableViewDelegate,
                        public UI::AlertViewDelegate,
                        public MusicTableHeaderViewDelegate {
public:
    static constexpr char const* CellIdentifier = "AsanaCellIdentifier";
    static constexpr int ErrorAlertTag = 1;

    MusicController();
    ~MusicController() override;
    std::string className() const override { return "MusicController"; }

    MusicControllerDelegate* musicDelegate() const { return m_musicDelegate; }
    void setMusicDelegate(MusicControllerDelegate* delegate) { m_musicDelegate = delegate; }
    std::shared_ptr<Playlist> const& selectedPlaylist() const { return m_selectedPlaylist; }
    void setSelectedPlaylist(std::shared_ptr<Playlist> playlist) { m_selectedPlaylist = std::move(playlist); }
    std::shared_ptr<Playlist> const& downloadingPlaylist() const { return m_downloadingPlaylist; }
    void setDownloadingPlaylist(std::shared_ptr<Playlist> playlist) { m_downloadingPlaylist = std::move(playlist); }
    std::vector<std::shared_ptr<Playlist>> const& internalPlaylists() const { return m_internalPlaylists; }
    void setInternalPlaylists(std::vector<std::shared_ptr<Playlist>> playlists) { m_internalPlaylists = std::move(playlists); }
    std::vector<std::shared_ptr<Playlist>> const& userPlaylists() const { return m_userPlaylists; }
    void setUserPlaylists(std::vector<std::shared_ptr<Playlist>> playlists) { m_userPlaylists = std::move(playlists); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void updateTrackList();

    // The missing track files of a playlist, one item per local file.
    static std::vector<std::shared_ptr<DownloadItem>> downloadingItemsForPlaylist(std::shared_ptr<Playlist> const& playlist);
    void downloadPlaylistItems(std::vector<std::shared_ptr<DownloadItem>> const& items);
    void downloadPlaylistFinished();
    void downloadPlaylistFailed(std::optional<Net::Error> const& error);
    void downloadPlaylistCanceled();
    void showErrorAlert(std::optional<Net::Error> const& error);
    void showPlaylistController(std::shared_ptr<Playlist> const& playlist = nullptr);

    MusicTableHeaderView& editView() const { return *m_editView; }
    UI::TableView& tableView() const { return *m_tableView; }
    UI::AlertView* errorAlert() const { return m_errorAlert.get(); }

    // UI::TableViewDataSource
    int numberOfSectionsInTableView(UI::TableView&) override;
    int numberOfRowsInSection(UI::TableView&, int section) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;
    bool canEditRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;
    void commitEditingStyle(UI::TableView&, UI::TableViewCellEditingStyle style, UI::IndexPath indexPath) override;
    // UI::TableViewDelegate
    double heightForHeaderInSection(UI::TableView&, int section) override;
    std::shared_ptr<UI::View> viewForHeaderInSection(UI::TableView&, int section) override;
    UI::TableViewCellEditingStyle editingStyleForRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;
    // UI::AlertViewDelegate
    void didDismissWithButtonIndex(UI::AlertView& alert, int buttonIndex) override;
    // MusicTableHeaderViewDelegate
    void addButtonTappedInMusicTableHeaderView(MusicTableHeaderView&) override;
    void editButtonTappedInMusicTableHeaderView(MusicTableHeaderView&) override;

private:
    bool isChecked(std::shared_ptr<Playlist> const& playlist) const;
    bool isCoveredByPushedScreen() const;
    void watchContainer();
    void chooserClosed();
    // The popover showing the chooser takes the height of its rows, at most the size the chooser
    // was given, so no empty band stays below a short list.
    void fitPopoverToRows();

    MusicControllerDelegate* m_musicDelegate { nullptr };
    std::shared_ptr<Playlist> m_selectedPlaylist;
    std::shared_ptr<Playlist> m_downloadingPlaylist;
    std::vector<std::shared_ptr<Playlist>> m_internalPlaylists;
    std::vector<std::shared_ptr<Playlist>> m_userPlaylists;
    std::shared_ptr<MusicTableHeaderView> m_editView;
    std::shared_ptr<UI::TableView> m_tableView;
    std::shared_ptr<UI::AlertView> m_errorAlert;
    std::shared_ptr<UI::View> m_containerWatch;
    bool m_closed { false };
};
