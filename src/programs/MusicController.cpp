/*
 * Lets the user pick the music for a program from none, the built-in playlists or their own, and
 * reports the choice to the music delegate when the chooser closes. A tap on a user playlist takes
 * effect at once, while a built-in one with missing files waits in m_downloadingPlaylist until its
 * download finishes. Closing is noticed in two ways, by the screen disappearing and by a hidden
 * view in the navigation container leaving the window, and both end in chooserClosed, which
 * reports once per showing. Row 0 of the first section stands for no music, so built-in playlists
 * sit one row below their index.
 */
#include "MusicController.h"
#include "ProgramsText.h"

#include "PlaylistController.h"
#include "ProgramsServices.h"
#include "SelectCell.h"

#include <Playlist.h>
#include <ProgramsManager.h>
#include <Track.h>
#include <ZelvoMediaPlayer.h>
#include <download/DownloadTask.h>
#include <loading/ContentFailureAlert.h>
#include <foundation/FileSystem.h>
#include <foundation/Strings.h>
#include <screens/TapSoundPlayer.h>
#include <ui/Application.h>
#include <ui/ImageView.h>
#include <ui/NavigationBar.h>
#include <ui/NavigationController.h>
#include <ui/PopoverController.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Kept in the view of the navigation controller that holds the chooser: it leaves the window only
// when that whole container goes (its popover closes), whichever screen is on top of the chooser.
class ContainerWatchView final : public UI::View {
public:
    explicit ContainerWatchView(std::function<void()> left)
        : m_left(std::move(left))
    {
        // The view exists only to be told about its window, so it neither draws nor takes touches
        // from the screens around it.
        setHidden(true);
        setUserInteractionEnabled(false);
    }
    std::string className() const override { return "ContainerWatchView"; }
    void didMoveToWindow() override
    {
        // This is called on entering a window as well as on leaving one; only leaving, when there
        // is no window, counts.
        if (!window() && m_left)
            m_left();
    }

private:
    std::function<void()> m_left;
};

}

MusicController::MusicController()
{
    setPortraitBackgroundImageName("base_popover_background.jpg");
    setLandscapeBackgroundImageName("base_popover_background.jpg");
    setTitle(localized("MusicControllerTitle"));

    m_editView = std::make_shared<MusicTableHeaderView>();
    m_editView->setDelegate(this);

    m_tableView = std::make_shared<UI::TableView>(UI::Rect {}, UI::TableView::Style::Grouped);
    // A plain background view lets the popover's picture show through the grouped table.
    m_tableView->setBackgroundView(std::make_shared<UI::View>());
    m_tableView->setBackgroundColor(UI::Color::clear());
    m_tableView->setAutoresizingMask(UI::View::FlexibleSize);
    m_tableView->setSeparatorColor(UI::Color::rgb255(224, 153, 228));
    m_tableView->setDelegate(this);
    m_tableView->setDataSource(this);
    m_tableView->setRowHeight(47);
    m_tableView->setShowsVerticalScrollIndicator(false);
    // In editing mode a tap on a user playlist opens its editor, which needs selection to stay on.
    m_tableView->setAllowsSelectionDuringEditing(true);
}

// The header, the table and the alert hold plain pointers to this controller and are shared
// objects that could outlive it, so the pointers are cleared here.
MusicController::~MusicController()
{
    m_editView->setDelegate(nullptr);
    m_tableView->setDelegate(nullptr);
    m_tableView->setDataSource(nullptr);
    if (m_errorAlert)
        m_errorAlert->setDelegate(nullptr);
}

void MusicController::loadView()
{
    BaseLoadingController::loadView();
    ProgramsServices::shared().updateBonusTracks();
    m_internalPlaylists = ProgramsManager::manager().internalPlaylists();
    view()->addSubview(m_tableView);
    // The overlay is added after the table so that it lies above it and covers the rows during a
    // download.
    if (auto const& overlay = loadingView()) {
        overlay->setFrame(view()->bounds());
        overlay->setAutoresizingMask(UI::View::FlexibleSize);
        view()->addSubview(overlay);
    }
    m_tableView->reloadData();
}

void MusicController::viewWillAppear(bool animated)
{
    BaseLoadingController::viewWillAppear(animated);
    // Each showing may report its choice once, so the flag is lowered again when the screen comes
    // back.
    m_closed = false;
    m_tableView->setFrame({ 0, 0, view()->bounds().width(), view()->bounds().height() });
    // The user playlists are read again on each appearance, which brings in what a playlist editor
    // changed while it covered this screen.
    updateTrackList();
    if (auto selected = m_tableView->indexPathForSelectedRow())
        m_tableView->deselectRowAtIndexPath(*selected, animated);
    watchContainer();
}

void MusicController::viewDidAppear(bool animated)
{
    BaseLoadingController::viewDidAppear(animated);
    fitPopoverToRows();
}

// Shrinks the popover to its rows. If the last section ends at 412.5 and 600 is allowed, the
// height is 413; if it ends at 900, it stays 600 and the table scrolls. The navigation bar's
// height is added after this limit, because the limit concerns the table alone.
void MusicController::fitPopoverToRows()
{
    auto* navigation = navigationController();
    UI::Size given = contentSizeForViewInPopover();
    int sections = m_tableView->numberOfSections();
    if (!navigation || given.height <= 0 || sections == 0)
        return;
    double rows = m_tableView->rectForSection(sections - 1).maxY();
    double height = std::min(given.height, std::ceil(rows));
    if (!navigation->isNavigationBarHidden())
        height += UI::NavigationBar::Height;
    // The popover is recognized by holding this screen's navigation controller; when none does,
    // nothing is resized.
    for (auto const& popover : UI::Application::shared().visiblePopovers()) {
        if (popover->contentViewController().get() == navigation)
            popover->setPopoverContentSize({ given.width, height });
    }
}

void MusicController::viewWillDisappear(bool animated)
{
    BaseLoadingController::viewWillDisappear(animated);
    // A playlist editor pushed over the chooser leaves the choice open and the preview playing.
    if (isCoveredByPushedScreen())
        return;
    chooserClosed();
}

// True only while this screen is still on the navigation stack with another one on top. When it
// has been popped it is no longer on the stack, and when its popover closes it is still the top
// screen, so both count as closing.
bool MusicController::isCoveredByPushedScreen() const
{
    auto* navigation = navigationController();
    if (!navigation || navigation->topViewController() == this)
        return false;
    auto const& stack = navigation->viewControllers();
    return std::any_of(stack.begin(), stack.end(), [this](auto const& screen) { return screen.get() == this; });
}

void MusicController::watchContainer()
{
    auto* navigation = navigationController();
    if (!navigation || !navigation->isViewLoaded())
        return;
    auto const& container = navigation->view();
    // The screen appears again after each editor, so a watch already sitting in this container is
    // kept rather than added twice.
    if (m_containerWatch && m_containerWatch->superview() == container.get())
        return;
    if (m_containerWatch)
        m_containerWatch->removeFromSuperview();
    // This controller owns the watch view, so a strong reference in the callback would form a
    // cycle and neither would be freed.
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    m_containerWatch = std::make_shared<ContainerWatchView>([weak] {
        if (auto self = std::dynamic_pointer_cast<MusicController>(weak.lock()))
            self->chooserClosed();
    });
    container->addSubview(m_containerWatch);
}

void MusicController::chooserClosed()
{
    // The disappearing screen and the container watch can both report the same closing; the second
    // one stops here.
    if (m_closed)
        return;
    // Raised before anything else runs, so a closing reported again from inside the calls below
    // changes nothing.
    m_closed = true;
    // The delegate may let go of the chooser while it handles the choice, so the object is kept
    // alive until the method ends.
    auto self = shared_from_this();
    // A playlist still being fetched is dropped with its download: the choice stays as it was.
    cancelDownloads();
    m_downloadingPlaylist = nullptr;
    ZelvoMediaPlayer::player().stopMusic();
    if (m_musicDelegate)
        m_musicDelegate->musicControllerDidSelectPlaylist(*this, m_selectedPlaylist);
}

void MusicController::updateTrackList()
{
    m_userPlaylists = ProgramsManager::manager().userPlaylists().value_or(std::vector<std::shared_ptr<Playlist>> {});
    // With no playlists left the edit button is disabled below, so the user could no longer leave
    // editing mode by it; it is ended here.
    if (m_userPlaylists.empty())
        m_tableView->setEditing(false);
    m_editView->editButton().setEnabled(!m_userPlaylists.empty());
    m_tableView->reloadData();
    fitPopoverToRows();
}

bool MusicController::isChecked(std::shared_ptr<Playlist> const& playlist) const
{
    if (!m_selectedPlaylist || !playlist)
        return false;
    auto chosen = m_selectedPlaylist->identifier();
    auto row = playlist->identifier();
    // Identifiers decide when both have one, so two objects loaded for the same playlist still
    // match. If only one side has an identifier, the playlists differ.
    if (chosen && row)
        return *chosen == *row;
    // The like-bonus playlist has no identifier; built-in playlists are one per title.
    return !chosen && !row && m_selectedPlaylist->title() == playlist->title();
}

// Collects the files that still have to be fetched; an empty result means the playlist can be
// played at once.
std::vector<std::shared_ptr<DownloadItem>> MusicController::downloadingItemsForPlaylist(std::shared_ptr<Playlist> const& playlist)
{
    std::vector<std::shared_ptr<DownloadItem>> items;
    if (!playlist)
        return items;
    std::set<std::string> paths;
    for (auto const& track : playlist->tracks()) {
        // A track whose file name is not a plain name has no local file and is never fetched.
        auto path = track->filePath();
        auto server = track->fileServerPath();
        // The insertion comes last in the chain, so only paths that need fetching are recorded. A
        // track that appears twice in the playlist is then downloaded once.
        if (!path || !server || Foundation::FileSystem::exists(*path) || !paths.insert(*path).second)
            continue;
        items.push_back(DownloadItem::ItemWithLocalPath(*path, *server));
    }
    return items;
}

void MusicController::downloadPlaylistItems(std::vector<std::shared_ptr<DownloadItem>> const& items)
{
    // The download can outlast the chooser, so its handlers hold weak references and do nothing
    // once the controller is gone.
    std::weak_ptr<void> target = shared_from_this();
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    // Turns a member function into a handler that first checks that the controller still exists.
    auto with = [weak](void (MusicController::*method)()) {
        return [weak, method] {
            if (auto self = std::dynamic_pointer_cast<MusicController>(weak.lock()))
                ((*self).*method)();
        };
    };
    startDownloadTask(DownloadTask::taskWithItems(items, 4), true, target, with(&MusicController::downloadPlaylistFinished),
        [weak](std::optional<Net::Error> const& error) {
            if (auto self = std::dynamic_pointer_cast<MusicController>(weak.lock()))
                self->downloadPlaylistFailed(error);
        },
        with(&MusicController::downloadPlaylistCanceled));
}

void MusicController::downloadPlaylistFinished()
{
    // Only now does the waiting playlist become the choice; until here the earlier one stayed
    // selected and checked.
    m_selectedPlaylist = std::move(m_downloadingPlaylist);
    m_downloadingPlaylist = nullptr;
    ZelvoMediaPlayer::player().setupMusicPlayerWithPlaylist(m_selectedPlaylist, true);
    m_tableView->reloadData();
}

// The earlier choice stays. The loading overlay is not hidden here but when the alert is
// dismissed, unlike a cancellation, which hides it straight away.
void MusicController::downloadPlaylistFailed(std::optional<Net::Error> const& error)
{
    m_downloadingPlaylist = nullptr;
    showErrorAlert(error);
}

void MusicController::downloadPlaylistCanceled()
{
    hideLoadingAnimated(true);
    m_downloadingPlaylist = nullptr;
}

void MusicController::showErrorAlert(std::optional<Net::Error> const& error)
{
    // An earlier alert is cut off first, so that dismissing it late does not hide the overlay on
    // behalf of the new one.
    if (m_errorAlert)
        m_errorAlert->setDelegate(nullptr);
    auto texts = ContentFailureAlert::forError(error);
    m_errorAlert = std::make_shared<UI::AlertView>(texts.title, texts.message, this, localized("OkButtonTitle"));
    m_errorAlert->setTag(ErrorAlertTag);
    m_errorAlert->show();
}

void MusicController::didDismissWithButtonIndex(UI::AlertView& alert, int)
{
    if (alert.tag() == ErrorAlertTag)
        hideLoadingAnimated(true);
}

// Without a playlist the editor opens with none set, which is how the add button and the
// placeholder row use it.
void MusicController::showPlaylistController(std::shared_ptr<Playlist> const& playlist)
{
    auto editor = std::make_shared<PlaylistController>();
    if (playlist)
        editor->setPlaylist(playlist);
    if (auto* navigation = navigationController())
        navigation->pushViewController(editor, true);
}

int MusicController::numberOfSectionsInTableView(UI::TableView&)
{
    return 2;
}

// With 3 built-in playlists the first section has 4 rows, counting the one for no music. The
// second has at least one, because an empty list shows a placeholder.
int MusicController::numberOfRowsInSection(UI::TableView&, int section)
{
    if (section == 0)
        return int(m_internalPlaylists.size()) + 1;
    return std::max(1, int(m_userPlaylists.size()));
}

std::shared_ptr<UI::TableViewCell> MusicController::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<SelectCell>(table.dequeueReusableCellWithIdentifier(CellIdentifier));
    if (!cell)
        cell = std::make_shared<SelectCell>(CellIdentifier);
    // A reused cell still carries its last row's look, so the check mark, the font and the text
    // cutting are set anew before the row is filled in.
    cell->uncheck();
    cell->textLabel().setFont(UI::Font::boldSystemFont(16));
    // The user names their own playlists, at any length.
    cell->textLabel().setTextCutAllowed(indexPath.section == 1 && !m_userPlaylists.empty());
    std::shared_ptr<UI::View> badge;
    if (indexPath.section == 0) {
        if (indexPath.row == 0) {
            cell->setTitle(localized("NoneButtonTitle"));
            if (!m_selectedPlaylist)
                cell->check();
        } else if (size_t(indexPath.row) <= m_internalPlaylists.size()) {
            auto const& playlist = m_internalPlaylists[size_t(indexPath.row) - 1];
            cell->setTitle(playlist->localizedTitle());
            if (isChecked(playlist))
                cell->check();
            // The bonus is known by its stored title, whatever the language shows.
            auto bonus = ProgramsServices::shared().likeBonusTrackName();
            if (!bonus.empty() && playlist->title() == bonus) {
                auto image = UI::Image::imageNamed("fb_program_logo.png");
                auto view = std::make_shared<UI::ImageView>(image);
                view->setFrame({ 240, 10, image ? image->size().width : 0, image ? image->size().height : 0 });
                badge = view;
            }
        }
    } else if (m_userPlaylists.empty()) {
        cell->setTitle(localized("MusicControllerCellDefaultText"));
        cell->textLabel().setFont(UI::Font::italicSystemFont(16));
    } else if (size_t(indexPath.row) < m_userPlaylists.size()) {
        auto const& playlist = m_userPlaylists[size_t(indexPath.row)];
        cell->setTitle(playlist->title().value_or(""));
        if (playlist == m_selectedPlaylist)
            cell->check();
    }
    // Set for each row, also when it is null, so that a reused cell loses the badge of the bonus
    // row.
    cell->setExtraBadge(badge);
    return cell;
}

bool MusicController::canEditRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath)
{
    // With no user playlists the placeholder is row 0 of an empty list, so the comparison fails
    // and it can be neither deleted nor edited.
    return indexPath.section == 1 && size_t(indexPath.row) < m_userPlaylists.size();
}

UI::TableViewCellEditingStyle MusicController::editingStyleForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    return canEditRowAtIndexPath(table, indexPath) ? UI::TableViewCellEditingStyle::Delete : UI::TableViewCellEditingStyle::None;
}

void MusicController::commitEditingStyle(UI::TableView& table, UI::TableViewCellEditingStyle style, UI::IndexPath indexPath)
{
    if (style != UI::TableViewCellEditingStyle::Delete || !canEditRowAtIndexPath(table, indexPath))
        return;
    auto playlist = m_userPlaylists[size_t(indexPath.row)];
    // Deleting the chosen playlist stops its preview and turns the choice into no music, so the
    // delegate is not handed a playlist the user has removed.
    if (playlist == m_selectedPlaylist) {
        ZelvoMediaPlayer::player().stopMusic();
        m_selectedPlaylist = nullptr;
    }
    if (!ProgramsManager::manager().removePlaylist(playlist)) {
        auto alert = std::make_shared<UI::AlertView>(localized("ChangeSaveFailedAlert"), std::string(), nullptr, localized("OkButtonTitle"));
        alert->show();
    }
    // Runs after a failed removal too, so the table shows what the manager really holds and the
    // edit button matches it.
    updateTrackList();
}

double MusicController::heightForHeaderInSection(UI::TableView&, int section)
{
    return section == 0 ? 10 : MusicTableHeaderView::Height;
}

std::shared_ptr<UI::View> MusicController::viewForHeaderInSection(UI::TableView&, int section)
{
    // The same header view is returned each time, so the button state set by updateTrackList
    // survives a reload.
    return section == 1 ? m_editView : nullptr;
}

void MusicController::didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    bool userRow = indexPath.section == 1 && size_t(indexPath.row) < m_userPlaylists.size();
    // In editing mode a tap never changes the choice: user playlists open in the editor and other
    // rows do nothing.
    if (table.isEditing()) {
        if (userRow)
            showPlaylistController(m_userPlaylists[size_t(indexPath.row)]);
        return;
    }
    TapSoundPlayer::playInstalledTap();
    if (indexPath.section == 1) {
        if (userRow) {
            m_selectedPlaylist = m_userPlaylists[size_t(indexPath.row)];
            ZelvoMediaPlayer::player().setupMusicPlayerWithPlaylist(m_selectedPlaylist, true);
        } else {
            showPlaylistController();
        }
        m_tableView->reloadData();
        return;
    }
    // Stays null for row 0, and that null is the choice of no music that goes to the player and
    // later to the delegate.
    std::shared_ptr<Playlist> playlist;
    if (indexPath.row > 0 && size_t(indexPath.row) <= m_internalPlaylists.size()) {
        playlist = m_internalPlaylists[size_t(indexPath.row) - 1];
        auto items = downloadingItemsForPlaylist(playlist);
        if (!items.empty()) {
            // The choice waits for the files.
            m_downloadingPlaylist = playlist;
            downloadPlaylistItems(items);
            return;
        }
    }
    // Reached for no music and for a built-in playlist whose files are all there; the reload then
    // moves the check mark.
    m_selectedPlaylist = playlist;
    ZelvoMediaPlayer::player().setupMusicPlayerWithPlaylist(m_selectedPlaylist, true);
    m_tableView->reloadData();
}

void MusicController::addButtonTappedInMusicTableHeaderView(MusicTableHeaderView&)
{
    TapSoundPlayer::playInstalledTap();
    showPlaylistController();
}

void MusicController::editButtonTappedInMusicTableHeaderView(MusicTableHeaderView&)
{
    TapSoundPlayer::playInstalledTap();
    // Besides showing the delete controls, this switches what a tap on a row does in
    // didSelectRowAtIndexPath.
    m_tableView->setEditing(!m_tableView->isEditing(), true);
}
