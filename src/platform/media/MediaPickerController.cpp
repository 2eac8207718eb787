#include "MediaPickerController.h"

#include <foundation/Strings.h>
#include <ui/BarButtonItem.h>

#include <algorithm>

namespace Media {

static constexpr char const* CellIdentifier = "MediaPickerSong";

// The picker speaks the user's language, as the system's own screens do: its texts are looked up in
// the bundle's "MediaPlayer" table, keyed by the English text, which stands where the table lacks it.
static std::string text(char const* english)
{
    return Foundation::Strings::localized(english, "MediaPlayer");
}

// Songs put into the folder while the application runs show the next time the picker opens.
static std::vector<MediaItem> freshItems(MusicLibrary& library)
{
    library.reload();
    return library.items();
}

MediaPickerController::MediaPickerController(MusicLibrary& library)
    : m_picker(freshItems(library))
    , m_folder(library.rootPath())
{
    m_picker.setDelegate(this);
    setTitle(text("Songs"));
}

MediaPickerController::~MediaPickerController()
{
    if (m_tableView) {
        m_tableView->setDelegate(nullptr);
        m_tableView->setDataSource(nullptr);
    }
}

void MediaPickerController::setPrompt(std::string prompt)
{
    m_picker.setPrompt(prompt);
    if (!prompt.empty())
        setTitle(std::move(prompt));
}

UI::TableView& MediaPickerController::tableView()
{
    view();
    return *m_tableView;
}

void MediaPickerController::loadView()
{
    UI::ViewController::loadView();
    m_tableView = std::make_shared<UI::TableView>(view()->bounds(), UI::TableView::Style::Plain);
    m_tableView->setAutoresizingMask(UI::View::FlexibleSize);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    view()->addSubview(m_tableView);

    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    auto on = [weak](void (MediaPickerController::*method)()) {
        return [weak, method](UI::BarButtonItem&) {
            if (auto self = std::dynamic_pointer_cast<MediaPickerController>(weak.lock()))
                ((*self).*method)();
        };
    };
    navigationItem().setLeftBarButtonItem(
        std::make_shared<UI::BarButtonItem>(text("Cancel"), UI::BarButtonItem::Style::Bordered, on(&MediaPickerController::cancel)));
    navigationItem().setRightBarButtonItem(
        std::make_shared<UI::BarButtonItem>(text("Done"), UI::BarButtonItem::Style::Done, on(&MediaPickerController::done)));
}

void MediaPickerController::done()
{
    m_picker.done();
}

void MediaPickerController::cancel()
{
    m_picker.cancel();
}

int MediaPickerController::numberOfRowsInSection(UI::TableView&, int)
{
    // An empty library says so in one row and names the folder the songs are read from in another.
    return m_picker.items().empty() ? 2 : int(m_picker.items().size());
}

std::shared_ptr<UI::TableViewCell> MediaPickerController::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    auto const& items = m_picker.items();
    size_t row = size_t(std::max(0, indexPath.row));
    if (items.empty()) {
        auto cell = std::make_shared<UI::TableViewCell>(UI::TableViewCell::Style::Subtitle, "MediaPickerEmpty");
        cell->textLabel().setText(text(row == 0 ? "No songs" : "Music folder"));
        if (auto* detail = cell->detailTextLabel()) {
            detail->setText(row == 0 ? text("Put songs into the music folder.") : m_folder);
            // A folder's path may be of any length: it shrinks first, and only a very long one is cut.
            if (row > 0) {
                detail->setAdjustsFontSizeToFitWidth(true);
                detail->setMinimumFontSize(10);
                detail->setTextCutAllowed(true);
            }
        }
        cell->setAccessoryType(UI::TableViewCell::AccessoryType::None);
        cell->setSelectionStyle(UI::TableViewCell::SelectionStyle::None);
        return cell;
    }
    auto cell = table.dequeueReusableCellWithIdentifier(CellIdentifier);
    if (!cell)
        cell = std::make_shared<UI::TableViewCell>(UI::TableViewCell::Style::Subtitle, CellIdentifier);
    auto const& song = items[std::min(row, items.size() - 1)];
    // Songs are named by their files and tags, at any length.
    cell->textLabel().setTextCutAllowed(true);
    if (auto* detail = cell->detailTextLabel())
        detail->setTextCutAllowed(true);
    cell->textLabel().setText(song.title);
    if (auto* detail = cell->detailTextLabel())
        detail->setText(song.artist.empty() ? song.albumTitle : song.artist);
    cell->setAccessoryType(m_picker.isChosen(row) ? UI::TableViewCell::AccessoryType::Checkmark : UI::TableViewCell::AccessoryType::None);
    cell->setSelectionStyle(UI::TableViewCell::SelectionStyle::Gray);
    return cell;
}

void MediaPickerController::didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || size_t(indexPath.row) >= m_picker.items().size())
        return;
    // With single picking the tick answers at once; the delegate may then let go of this screen.
    auto self = weak_from_this().lock();
    m_picker.toggle(size_t(indexPath.row));
    if (m_tableView)
        m_tableView->reloadData();
}

void MediaPickerController::mediaPickerDidPickMediaItems(MediaPicker&, MediaItemCollection const& collection)
{
    if (m_delegate)
        m_delegate->mediaPickerDidPickMediaItems(*this, collection);
}

void MediaPickerController::mediaPickerDidCancel(MediaPicker&)
{
    if (m_delegate)
        m_delegate->mediaPickerDidCancel(*this);
}

}
