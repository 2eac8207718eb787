#include "ImagePickerController.h"

#include "ActivityIndicator.h"
#include "AlertView.h"
#include "BarButtonItem.h"
#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "MovieFrames.h"
#include "MovieTrimming.h"
#include "Painter.h"
#include "SystemWords.h"
#include "TableView.h"

#include <foundation/DeviceInfo.h>
#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/Paths.h>
#include <foundation/RealWork.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <foundation/TemporaryFiles.h>
#include <pictures/DecodeQueue.h>

#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include <sys/stat.h>

namespace UI {

namespace {

constexpr int TilesPerRow = 4;
constexpr int TileTagBase = 1000;

// The editing step's words, from the bundle's strings table of the picker.
std::string editingText(char const* key)
{
    return Foundation::Strings::localized(key, "ImagePicker");
}

std::shared_ptr<BarButtonItem> cancelItem(std::weak_ptr<ViewController> weakPicker)
{
    return std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::Cancel, [weakPicker](BarButtonItem&) {
        if (auto picker = std::dynamic_pointer_cast<ImagePickerController>(weakPicker.lock()))
            picker->cancel();
    });
}

}

// The library as a grid of square thumbnails, four to a row, decoded as their rows come into sight.
class ImagePickerController::LibraryScreen final : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit LibraryScreen(ImagePickerController& picker)
        : m_picker(picker)
    {
        setTitle(forKinds("Photos", "Films", "Photos and Films"));
        double width = TilesPerRow * TileSize + (TilesPerRow + 1) * TileGap;
        setContentSizeForViewInPopover({ width, 480 });
    }
    std::string className() const override { return "ImagePickerLibraryScreen"; }

    void loadView() override
    {
        ViewController::loadView();
        auto& root = *view();
        root.setBackgroundColor(Color::white());
        m_table = std::make_shared<TableView>(root.bounds());
        m_table->setAutoresizingMask(View::FlexibleSize);
        m_table->setRowHeight(TileSize + TileGap);
        m_table->setSeparatorStyle(TableView::SeparatorStyle::None);
        m_table->setAllowsSelection(false);
        m_table->setDataSource(this);
        m_table->setDelegate(this);
        root.addSubview(m_table);

        if (m_picker.libraryItems().empty()) {
            auto empty = std::make_shared<Label>(Rect { 10, 40, root.bounds().width() - 20, 120 });
            empty->setAutoresizingMask(View::FlexibleWidth);
            empty->setNumberOfLines(0);
            empty->setTextAlignment(TextAlignment::Center);
            empty->setTextColor(Color::gray());
            empty->setFont(Font::systemFont(15));
            // The grid holds only the kinds asked for: a folder of pictures has no film to offer.
            empty->setText(forKinds("No Photos", "No Films", "No Photos or Films") + "\n\n"
                + Foundation::Formatter::format(
                    forKinds("Pictures in %@ show here.", "Films in %@ show here.", "Pictures and films in %@ show here."),
                    PhotoLibrary::folder()));
            root.addSubview(empty);
        }
        navigationItem().setRightBarButtonItem(cancelItem(m_picker.weak_from_this()));
    }

    void viewWillAppear(bool animated) override
    {
        ViewController::viewWillAppear(animated);
        // Back from the editing step, which shows no bar.
        if (auto* navigation = navigationController())
            navigation->setNavigationBarHidden(false, false);
        // The films' pictures given up while out of sight are asked for again by the rows in sight.
        if (std::exchange(m_filmPicturesDropped, false) && m_table)
            m_table->reloadData();
        keepFilmPictureMakers();
    }

    void viewDidDisappear(bool animated) override
    {
        ViewController::viewDidDisappear(animated);
        // Covered by the next step or closed, the grid gives up the films' pictures still being made:
        // their processes end now, not at their time limit.
        m_keptMakers.reset();
        if (m_filmRequests.empty())
            return;
        m_filmRequests.clear();
        m_filmPictures.clear();
        m_filmPicturesDropped = true;
    }

    int numberOfRowsInSection(TableView&, int) override
    {
        return int((m_picker.libraryItems().size() + TilesPerRow - 1) / TilesPerRow);
    }

    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath indexPath) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("Tiles");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "Tiles");
            cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
        }
        auto previous = cell->contentView().subviews();
        for (auto const& old : previous)
            old->removeFromSuperview();
        auto const& items = m_picker.libraryItems();
        for (int column = 0; column < TilesPerRow; ++column) {
            size_t index = size_t(indexPath.row) * TilesPerRow + size_t(column);
            if (index >= items.size())
                break;
            cell->contentView().addSubview(makeTile(index, items[index], TileGap + column * (TileSize + TileGap)));
        }
        return cell;
    }

private:
    // The system's words for what the grid offers: pictures, films or both.
    std::string forKinds(char const* pictures, char const* films, char const* both) const
    {
        bool movies = m_picker.wants(MovieType);
        if (!m_picker.wants(ImageType) && movies)
            return SystemWords::text(films);
        return SystemWords::text(movies ? both : pictures);
    }

    std::shared_ptr<Button> makeTile(size_t index, PhotoLibrary::Item const& item, double x)
    {
        auto tile = std::make_shared<Button>(Button::Type::Custom, Rect { x, TileGap, TileSize, TileSize });
        tile->setTag(TileTagBase + int(index));
        tile->setAccessibilityLabel(item.name);
        tile->setClipsToBounds(true);
        tile->setBackgroundColor(Color::white(0.85));
        std::weak_ptr<ViewController> weakPicker = m_picker.weak_from_this();
        tile->addTarget(Control::TouchUpInside, [weakPicker, index](Control&) {
            if (auto picker = std::dynamic_pointer_cast<ImagePickerController>(weakPicker.lock()))
                picker->pickLibraryItem(index);
        });
        if (item.kind == PhotoLibrary::Kind::Movie) {
            tile->setBackgroundColor(Color::white(0.2));
            // Said a film until its picture comes, and where none can be made.
            auto mark = std::make_shared<ImageView>(Rect { (TileSize - 22) / 2, (TileSize - FilmBandHeight - 16) / 2, 22, 16 });
            mark->setImage(filmMark());
            mark->setUserInteractionEnabled(false);
            tile->addSubview(mark);
            auto picture = std::make_shared<ImageView>(tile->bounds());
            picture->setContentMode(View::ContentMode::ScaleAspectFill);
            picture->setClipsToBounds(true);
            picture->setUserInteractionEnabled(false);
            tile->addSubview(picture);
            tile->addSubview(filmBand(item.name));
            showFilmFrame(item.path, picture);
            return tile;
        }
        auto picture = std::make_shared<ImageView>(tile->bounds());
        picture->setContentMode(View::ContentMode::ScaleAspectFill);
        picture->setClipsToBounds(true);
        picture->setUserInteractionEnabled(false);
        tile->addSubview(picture);
        showThumbnail(item.path, tile, picture);
        return tile;
    }

    // A picture that does not decode is shown all the same, as "?", so that a tap can say why it
    // cannot be used.
    static void putThumbnail(Button& tile, ImageView& picture, ImageRef const& thumbnail)
    {
        picture.setImage(thumbnail);
        if (thumbnail)
            return;
        tile.setTitleColor(Color::white(0.4));
        tile.titleLabel().setFont(Font::boldSystemFont(24));
        tile.setTitle("?");
    }

    // A photo's thumbnail is decoded off the window's thread, as a film's picture is made: the tile
    // shows at once, and the thumbnail when it comes, in whichever tile shows the photo by then.
    void showThumbnail(std::string const& path, std::shared_ptr<Button> const& tile, std::shared_ptr<ImageView> const& picture)
    {
        if (auto made = m_thumbnails.find(path); made != m_thumbnails.end()) {
            putThumbnail(*tile, *picture, made->second);
            return;
        }
        m_thumbnailViews[path] = { tile, picture };
        if (!m_thumbnailRequests.insert(path).second)
            return;
        int side = int(std::ceil(TileSize * std::max(1.0, Foundation::DeviceInfo::scale()) * 2));
        std::weak_ptr<ViewController> weak = weak_from_this();
        auto work = Foundation::RealWork::begin();
        Pictures::DecodeQueue::add(Pictures::DecodeQueue::Urgency::Shown, [weak, path, side, work](std::atomic<bool> const&) {
            auto thumbnail = PhotoLibrary::decodeFile(path, side).image;
            Foundation::RunLoop::main().performOnMain([weak, path, thumbnail, work] {
                auto self = std::dynamic_pointer_cast<LibraryScreen>(weak.lock());
                if (!self)
                    return;
                self->m_thumbnails[path] = thumbnail;
                self->m_thumbnailRequests.erase(path);
                auto views = self->m_thumbnailViews.find(path);
                if (views == self->m_thumbnailViews.end())
                    return;
                auto tile = views->second.first.lock();
                auto picture = views->second.second.lock();
                self->m_thumbnailViews.erase(views);
                if (tile && picture && picture->superview() == tile.get())
                    putThumbnail(*tile, *picture, thumbnail);
            });
        });
    }

    static constexpr double FilmBandHeight = 18;

    // A film camera's mark, drawn with pixels enough for the tile's middle, where it is shown at twice
    // its size, in a window of twice the tablet's scale.
    static ImageRef const& filmMark()
    {
        static ImageRef const mark = Painter::renderImage({ 11, 8 }, 8, [](Painter& painter) {
            painter.fillRect({ 0, 1, 7, 6 }, Color::white(0.85));
            painter.fillPolygon({ { 7, 4 }, { 11, 1 }, { 11, 7 } }, Color::white(0.85));
        });
        return mark;
    }

    // A film's name in a band at the tile's foot, after a film camera's mark.
    static std::shared_ptr<View> filmBand(std::string const& name)
    {
        constexpr double Height = FilmBandHeight;
        auto band = std::make_shared<View>(Rect { 0, TileSize - Height, TileSize, Height });
        band->setBackgroundColor(Color::black().withAlpha(0.55));
        band->setUserInteractionEnabled(false);
        auto camera = std::make_shared<ImageView>(Rect { 4, (Height - 8) / 2, 11, 8 });
        camera->setImage(filmMark());
        camera->setUserInteractionEnabled(false);
        band->addSubview(camera);
        auto label = std::make_shared<Label>(Rect { 18, 0, TileSize - 21, Height });
        label->setFont(Font::systemFont(10));
        label->setTextColor(Color::white());
        label->setBackgroundColor(Color::clear());
        label->setLineBreakMode(LineBreakMode::TruncateMiddle);
        label->setTextCutAllowed(true);
        label->setUserInteractionEnabled(false);
        label->setText(name);
        band->addSubview(label);
        return band;
    }

    // What makes the films' pictures is made ready as the grid shows, before its tiles ask, and kept
    // while it shows films without a picture.
    void keepFilmPictureMakers()
    {
        auto const& frames = MovieFrames::current();
        size_t films = 0;
        for (auto const& item : m_picker.libraryItems())
            films += item.kind == PhotoLibrary::Kind::Movie && !m_filmFrames.count(item.path);
        m_keptMakers = frames && films > 0 ? frames->keepMakersReady(films) : nullptr;
    }

    // A film's picture is made off the window's thread: the tile shows at once, and the picture
    // when it comes, in whichever tile shows the film by then (rows are made again as they scroll).
    void showFilmFrame(std::string const& path, std::shared_ptr<ImageView> const& picture)
    {
        if (auto made = m_filmFrames.find(path); made != m_filmFrames.end()) {
            picture->setImage(made->second);
            return;
        }
        m_filmPictures[path] = picture;
        auto const& frames = MovieFrames::current();
        if (!frames || m_filmRequests.count(path))
            return;
        int side = int(std::ceil(TileSize * std::max(1.0, Foundation::DeviceInfo::scale()) * 2));
        std::weak_ptr<ViewController> weak = weak_from_this();
        m_filmRequests[path] = frames->frameOfMovie(path, 0, side, [weak, path](ImageRef const& frame) {
            auto self = std::dynamic_pointer_cast<LibraryScreen>(weak.lock());
            if (!self)
                return;
            self->m_filmFrames[path] = frame;
            if (auto shown = self->m_filmPictures[path].lock())
                shown->setImage(frame);
            self->m_filmPictures.erase(path);
            self->m_filmRequests.erase(path);
            // Kept for the films still without a picture, and no more.
            if (self->m_keptMakers)
                self->keepFilmPictureMakers();
        });
    }

    ImagePickerController& m_picker;
    std::shared_ptr<TableView> m_table;
    // Photos' thumbnails decoded (null where none could be), asked for, and the tile and picture
    // view waiting for each.
    std::map<std::string, ImageRef> m_thumbnails;
    std::set<std::string> m_thumbnailRequests;
    std::map<std::string, std::pair<std::weak_ptr<Button>, std::weak_ptr<ImageView>>> m_thumbnailViews;
    // Films' pictures made (null where none could be), asked for, and the tile's picture view waiting
    // for each.
    std::map<std::string, ImageRef> m_filmFrames;
    std::map<std::string, std::shared_ptr<void>> m_filmRequests;
    std::map<std::string, std::weak_ptr<ImageView>> m_filmPictures;
    bool m_filmPicturesDropped { false };
    std::shared_ptr<void> m_keptMakers;
};

// The camera: what it took, with the buttons of the moment (take, record, retake, use, cancel).
class ImagePickerController::CameraScreen final : public ViewController {
public:
    explicit CameraScreen(ImagePickerController& picker)
        : m_picker(picker)
    {
        setTitle(SystemWords::text("Camera"));
    }
    std::string className() const override { return "ImagePickerCameraScreen"; }

    void loadView() override
    {
        ViewController::loadView();
        auto& root = *view();
        root.setBackgroundColor(Color::black());
        Rect bounds = root.bounds();
        m_preview = std::make_shared<ImageView>(Rect { 0, 0, bounds.width(), bounds.height() - BarHeight });
        m_preview->setAutoresizingMask(View::FlexibleSize);
        m_preview->setContentMode(View::ContentMode::ScaleAspectFit);
        root.addSubview(m_preview);
        m_status = std::make_shared<Label>(Rect { 20, 0, bounds.width() - 40, bounds.height() - BarHeight });
        m_status->setAutoresizingMask(View::FlexibleSize);
        m_status->setTextAlignment(TextAlignment::Center);
        m_status->setTextColor(Color::white(0.7));
        m_status->setBackgroundColor(Color::clear());
        m_status->setFont(Font::systemFont(18));
        root.addSubview(m_status);

        std::weak_ptr<ViewController> weakPicker = m_picker.weak_from_this();
        auto button = [&](std::string title, double x, std::function<void(ImagePickerController&)> action) {
            auto b = std::make_shared<Button>(Button::Type::RoundedRect, Rect { x, bounds.height() - BarHeight + 10, 120, BarHeight - 20 });
            b->setAutoresizingMask(View::FlexibleTopMargin | View::FlexibleLeftMargin | View::FlexibleRightMargin);
            b->setTitle(std::move(title));
            b->addTarget(Control::TouchUpInside, [weakPicker, action](Control&) {
                if (auto picker = std::dynamic_pointer_cast<ImagePickerController>(weakPicker.lock()))
                    action(*picker);
            });
            root.addSubview(b);
            return b;
        };
        double middle = std::round(bounds.width() / 2 - 60);
        m_cancel = button(SystemWords::text("Cancel"), 20, [](ImagePickerController& p) { p.cancel(); });
        m_retake = button(SystemWords::text("Retake"), 20, [](ImagePickerController& p) { p.retake(); });
        m_take = button(SystemWords::text("Take Photo"), middle, [](ImagePickerController& p) { p.takePhoto(); });
        m_record = button(SystemWords::text("Record"), middle, [](ImagePickerController& p) {
            if (p.camera() && p.camera()->isRecording())
                p.stopRecording();
            else
                p.startRecording();
        });
        m_use = button(SystemWords::text("Use Photo"), bounds.width() - 140, [](ImagePickerController& p) { p.useShot(); });
        refresh();
    }

    void viewWillAppear(bool animated) override
    {
        ViewController::viewWillAppear(animated);
        if (auto* navigation = navigationController())
            navigation->setNavigationBarHidden(true, false);
    }

    void refresh()
    {
        if (!isViewLoaded())
            return;
        auto const& camera = m_picker.camera();
        bool recording = camera && camera->isRecording();
        bool hasShot = m_picker.shot() || m_picker.hasRecording();
        bool photos = camera && camera->canTakePhotos() && m_picker.wants(ImageType);
        bool movies = camera && camera->canRecordMovies() && m_picker.wants(MovieType);
        m_preview->setImage(m_picker.shot());
        m_status->setText(SystemWords::text(!camera ? "No camera" : recording ? "Recording..." : m_picker.hasRecording() ? "Film recorded" : m_picker.shot() ? "" : "Camera"));
        m_cancel->setHidden(hasShot || recording);
        m_retake->setHidden(!hasShot);
        m_use->setHidden(!hasShot);
        m_use->setTitle(SystemWords::text(m_picker.shot() ? "Use Photo" : "Use Film"));
        m_take->setHidden(hasShot || recording || !photos);
        m_record->setHidden(hasShot || !movies);
        m_record->setTitle(SystemWords::text(recording ? "Stop" : "Record"));
        // Both kinds: the record button moves to the right of the shutter.
        if (photos && movies)
            m_record->setFrame(m_take->frame().offsetBy(130, 0));
    }

private:
    static constexpr double BarHeight = 64;
    ImagePickerController& m_picker;
    std::shared_ptr<ImageView> m_preview;
    std::shared_ptr<Label> m_status;
    std::shared_ptr<Button> m_cancel;
    std::shared_ptr<Button> m_retake;
    std::shared_ptr<Button> m_take;
    std::shared_ptr<Button> m_record;
    std::shared_ptr<Button> m_use;
};

// The editing step: the picture with the frame to keep, a hint above it and Cancel and Choose
// below, laid out for any size (a popover, the whole screen, either orientation).
class ImagePickerController::EditScreen final : public ViewController {
public:
    EditScreen(ImagePickerController& picker, ImageRef image)
        : m_picker(picker)
        , m_image(std::move(image))
    {
        setTitle(editingText("Move and Scale"));
        double width = TilesPerRow * TileSize + (TilesPerRow + 1) * TileGap;
        setContentSizeForViewInPopover({ width, 480 });
    }
    std::string className() const override { return "ImagePickerEditScreen"; }

    void loadView() override
    {
        ViewController::loadView();
        auto& root = *view();
        root.setBackgroundColor(Color::black());
        Rect bounds = root.bounds();
        auto hint = std::make_shared<Label>(Rect { 10, 0, bounds.width() - 20, HintHeight });
        hint->setAutoresizingMask(View::FlexibleWidth);
        hint->setTextAlignment(TextAlignment::Center);
        hint->setTextColor(Color::white());
        hint->setBackgroundColor(Color::clear());
        hint->setFont(Font::boldSystemFont(17));
        hint->setAdjustsFontSizeToFitWidth(true);
        hint->setMinimumFontSize(12);
        hint->setText(editingText("Move and Scale"));
        root.addSubview(hint);
        m_crop = std::make_shared<ImageCropView>(Rect { 0, HintHeight, bounds.width(), bounds.height() - HintHeight - BarHeight });
        m_crop->setAutoresizingMask(View::FlexibleSize);
        m_crop->setAspectRatio(m_picker.editingAspectRatio());
        m_crop->setImage(m_image, m_shown);
        root.addSubview(m_crop);
        // The picture is still being decoded: a spinner turns where it will be.
        if (!m_image) {
            m_spinner = std::make_shared<ActivityIndicator>(ActivityIndicator::Style::WhiteLarge);
            m_spinner->setCenter(m_crop->frame().center());
            m_spinner->setAutoresizingMask(View::FlexibleMargins);
            root.addSubview(m_spinner);
            m_spinner->startAnimating();
        }

        std::weak_ptr<ViewController> weakPicker = m_picker.weak_from_this();
        auto button = [&](std::string title, Rect frame, unsigned margins, std::function<void(ImagePickerController&)> action) {
            auto b = std::make_shared<Button>(Button::Type::RoundedRect, frame);
            b->setAutoresizingMask(View::FlexibleTopMargin | margins);
            b->titleLabel().setAdjustsFontSizeToFitWidth(true);
            b->titleLabel().setMinimumFontSize(11);
            b->setTitle(std::move(title));
            b->addTarget(Control::TouchUpInside, [weakPicker, action](Control&) {
                if (auto picker = std::dynamic_pointer_cast<ImagePickerController>(weakPicker.lock()))
                    action(*picker);
            });
            root.addSubview(b);
        };
        double y = bounds.height() - BarHeight + 10, width = std::min(120.0, std::floor((bounds.width() - 50) / 2));
        button(editingText("Cancel"), { 20, y, width, BarHeight - 20 }, View::FlexibleRightMargin,
            [](ImagePickerController& p) { p.cancelEditing(); });
        button(editingText("Choose"), { bounds.width() - 20 - width, y, width, BarHeight - 20 }, View::FlexibleLeftMargin,
            [](ImagePickerController& p) { p.chooseEditedImage(); });
    }

    void viewWillAppear(bool animated) override
    {
        ViewController::viewWillAppear(animated);
        if (auto* navigation = navigationController())
            navigation->setNavigationBarHidden(true, false);
    }

    // The frame is kept in the picture's pixels, so a turn keeps it over the same part.
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }

    ImageCropView* cropView() const { return m_crop.get(); }

    // The picture, once decoded.
    void setImage(ImageRef image, ImageRef shown)
    {
        m_image = std::move(image);
        m_shown = std::move(shown);
        if (m_crop)
            m_crop->setImage(m_image, m_shown);
        if (m_spinner)
            m_spinner->removeFromSuperview();
        m_spinner.reset();
    }

private:
    static constexpr double HintHeight = 44;
    static constexpr double BarHeight = 64;
    ImagePickerController& m_picker;
    ImageRef m_image;
    ImageRef m_shown;
    std::shared_ptr<ImageCropView> m_crop;
    std::shared_ptr<ActivityIndicator> m_spinner;
};

// While a film is copied from the library and checked: its name, a spinner, what is happening and
// Cancel, which goes back to where the film was picked.
class ImagePickerController::FilmCheckScreen final : public ViewController {
public:
    FilmCheckScreen(ImagePickerController& picker, std::string name)
        : m_picker(picker)
        , m_name(std::move(name))
    {
        setTitle(editingText("Checking the film..."));
        double width = TilesPerRow * TileSize + (TilesPerRow + 1) * TileGap;
        setContentSizeForViewInPopover({ width, 480 });
    }
    std::string className() const override { return "ImagePickerFilmCheckScreen"; }

    void loadView() override
    {
        ViewController::loadView();
        auto& root = *view();
        root.setBackgroundColor(Color::black());
        Rect bounds = root.bounds();
        // The name, the spinner and the words keep their places to one another in a group that the
        // screen's margins move as one: the screen is made at the window's size and then given the
        // popover's, and each view moved on its own by the margins would move by its own share.
        constexpr double GroupHeight = 108;
        double middle = (bounds.height() - BarHeight) / 2;
        auto group = std::make_shared<View>(Rect { 0, middle - 70, bounds.width(), GroupHeight });
        group->setAutoresizingMask(View::FlexibleWidth | View::FlexibleTopMargin | View::FlexibleBottomMargin);
        group->setBackgroundColor(Color::clear());
        group->setUserInteractionEnabled(false);
        root.addSubview(group);
        auto label = [&](Rect frame, std::string text, Font font, Color color) {
            auto made = std::make_shared<Label>(frame);
            made->setAutoresizingMask(View::FlexibleWidth);
            made->setTextAlignment(TextAlignment::Center);
            made->setTextColor(color);
            made->setBackgroundColor(Color::clear());
            made->setFont(font);
            made->setAdjustsFontSizeToFitWidth(true);
            made->setMinimumFontSize(11);
            made->setText(std::move(text));
            group->addSubview(made);
        };
        if (!m_name.empty()) {
            label({ 10, 0, bounds.width() - 20, 22 }, m_name, Font::systemFont(14), Color::white(0.75));
        }
        auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicator::Style::WhiteLarge);
        spinner->setCenter({ bounds.width() / 2, 50 });
        spinner->setAutoresizingMask(View::FlexibleLeftMargin | View::FlexibleRightMargin);
        group->addSubview(spinner);
        spinner->startAnimating();
        label({ 10, 84, bounds.width() - 20, 24 }, editingText("Checking the film..."), Font::boldSystemFont(16), Color::white());

        std::weak_ptr<ViewController> weakPicker = m_picker.weak_from_this();
        double width = std::min(120.0, std::floor((bounds.width() - 50) / 2));
        auto cancel = std::make_shared<Button>(Button::Type::RoundedRect, Rect { 20, bounds.height() - BarHeight + 10, width, BarHeight - 20 });
        cancel->setAutoresizingMask(View::FlexibleTopMargin | View::FlexibleRightMargin);
        cancel->titleLabel().setAdjustsFontSizeToFitWidth(true);
        cancel->titleLabel().setMinimumFontSize(11);
        cancel->setTitle(editingText("Cancel"));
        cancel->addTarget(Control::TouchUpInside, [weakPicker](Control&) {
            if (auto picker = std::dynamic_pointer_cast<ImagePickerController>(weakPicker.lock()))
                picker->cancelFilmCheck();
        });
        root.addSubview(cancel);
    }

    void viewWillAppear(bool animated) override
    {
        ViewController::viewWillAppear(animated);
        if (auto* navigation = navigationController())
            navigation->setNavigationBarHidden(true, false);
    }

    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }

private:
    static constexpr double BarHeight = 64;
    ImagePickerController& m_picker;
    std::string m_name;
};

// One film being copied and checked: what the copy's worker reads, and what the window side holds.
struct ImagePickerController::FilmCheck {
    ImagePickerInfo info;
    std::string name;
    // A copy made of a library file (removed by the picker unless handed over), or the camera's film.
    bool copied { false };
    // Shared with the copy's worker, which holds nothing else of the check.
    std::shared_ptr<std::atomic<bool>> cancelled { std::make_shared<std::atomic<bool>>(false) };
    std::shared_ptr<void> reading;
    std::shared_ptr<FilmCheckScreen> screen;
};

ImagePickerController::ImagePickerController()
{
    rebuild();
}

ImagePickerController::~ImagePickerController()
{
    dropFilmCheck();
    if (m_camera && m_camera->isRecording())
        m_camera->stopRecording();
    for (auto const& path : { m_recording, m_recorded, m_filmCopy }) {
        if (!path.empty())
            Foundation::FileSystem::remove(path);
    }
}

bool ImagePickerController::isSourceTypeAvailable(SourceType source)
{
    if (source == SourceType::PhotoLibrary)
        return true;
    auto camera = CameraDevice::current();
    return camera && (camera->canTakePhotos() || camera->canRecordMovies());
}

std::vector<std::string> ImagePickerController::availableMediaTypesForSourceType(SourceType source)
{
    if (source == SourceType::PhotoLibrary)
        return { ImageType, MovieType };
    std::vector<std::string> types;
    if (auto camera = CameraDevice::current()) {
        if (camera->canTakePhotos())
            types.push_back(ImageType);
        if (camera->canRecordMovies())
            types.push_back(MovieType);
    }
    return types;
}

void ImagePickerController::setEditingAspectRatio(double widthOverHeight)
{
    if (std::isfinite(widthOverHeight) && widthOverHeight > 0)
        m_editingAspectRatio = widthOverHeight;
}

void ImagePickerController::setSourceType(SourceType source)
{
    m_sourceType = source;
    rebuild();
}

void ImagePickerController::setMediaTypes(std::vector<std::string> types)
{
    m_mediaTypes = std::move(types);
    rebuild();
}

bool ImagePickerController::wants(std::string const& type) const
{
    // No types at all is the platform's default: pictures.
    if (m_mediaTypes.empty())
        return type == ImageType;
    return std::find(m_mediaTypes.begin(), m_mediaTypes.end(), type) != m_mediaTypes.end();
}

bool ImagePickerController::hasRecording() const
{
    return !m_recorded.empty();
}

void ImagePickerController::rebuild()
{
    dropFilmCheck();
    m_picking = 0;
    m_pickSpinner.reset();
    m_shot.reset();
    m_editScreen.reset();
    m_editedPick = {};
    m_trimScreen.reset();
    m_trimmedPick = {};
    if (!m_filmCopy.empty())
        Foundation::FileSystem::remove(std::exchange(m_filmCopy, std::string()));
    if (m_sourceType == SourceType::Camera) {
        m_items.clear();
        m_camera = CameraDevice::current();
        m_screen = std::make_shared<CameraScreen>(*this);
    } else {
        m_camera.reset();
        m_items = PhotoLibrary::items(PhotoLibrary::folder(), wants(ImageType), wants(MovieType));
        m_screen = std::make_shared<LibraryScreen>(*this);
    }
    setViewControllers({ m_screen });
}

ImagePickerInfo ImagePickerController::pictureInfo(ImageRef image) const
{
    ImagePickerInfo info;
    info.mediaType = ImageType;
    info.originalImage = std::move(image);
    return info;
}

void ImagePickerController::pickPicture(ImagePickerInfo info)
{
    if (!m_allowsEditing || !info.originalImage) {
        finish(info);
        return;
    }
    m_editedPick = std::move(info);
    m_editScreen = std::make_shared<EditScreen>(*this, m_editedPick.originalImage);
    pushViewController(m_editScreen, true);
}

void ImagePickerController::pickFilm(ImagePickerInfo info, std::string const& name, std::string const& copyFrom)
{
    bool trimmed = m_allowsEditing && MovieTrimming::current();
    bool recorded = info.mediaURL == m_recorded;
    if (copyFrom.empty() && !trimmed) {
        // The file is the delegate's from here on.
        if (recorded)
            m_recorded.clear();
        finish(info);
        return;
    }
    dropFilmCheck();
    auto check = std::make_shared<FilmCheck>();
    check->info = std::move(info);
    check->name = name;
    check->copied = !copyFrom.empty();
    check->screen = std::make_shared<FilmCheckScreen>(*this, name);
    m_filmCheck = check;
    pushViewController(check->screen, true);
    if (copyFrom.empty()) {
        checkFilm();
        return;
    }
    // A film is copied in pieces on a worker: a large one would hold the window for seconds. The
    // worker holds the check only weakly, so that its screen and views go on the window's thread.
    std::weak_ptr<ViewController> weak = weak_from_this();
    std::weak_ptr<FilmCheck> weakCheck = check;
    std::thread([weak, weakCheck, cancelled = check->cancelled, from = copyFrom, to = check->info.mediaURL, work = Foundation::RealWork::begin()] {
        int unwritten = 0;
        auto error = PhotoLibrary::copyRegularFile(from, to, PhotoLibrary::MaximumMovieFileSize, &unwritten, cancelled.get());
        Foundation::RunLoop::main().performOnMain([weak, weakCheck, to, error, unwritten, work] {
            auto self = std::dynamic_pointer_cast<ImagePickerController>(weak.lock());
            auto check = weakCheck.lock();
            if (self && check && self->m_filmCheck == check) {
                self->filmCopied(error, unwritten);
                return;
            }
            // The check was let go meanwhile: the copy is nobody's.
            if (!error)
                Foundation::FileSystem::remove(to);
        });
    }).detach();
}

void ImagePickerController::filmCopied(std::optional<PhotoLibrary::Error> error, int unwritten)
{
    auto keep = shared_from_this();
    if (error) {
        endFilmCheck();
        // The copy's own write says why when it is what failed: a full disk is told as one.
        refuse("Cannot Use This Film", unwritten == ENOSPC || unwritten == EDQUOT ? "The disk has no room for a copy of the film."
                : unwritten                                                   ? "A copy of the film could not be written."
                                                                              : PhotoLibrary::describe(*error));
        return;
    }
    if (!m_allowsEditing || !MovieTrimming::current()) {
        // Handed over whole and unchecked: the delegate reads it.
        auto info = m_filmCheck->info;
        m_filmCheck->copied = false;
        endFilmCheck();
        finish(info);
        return;
    }
    checkFilm();
}

void ImagePickerController::checkFilm()
{
    auto check = m_filmCheck;
    std::weak_ptr<ViewController> weak = weak_from_this();
    check->reading = MovieTrimming::current()->checkFilm({ check->info.mediaURL, check->name }, [weak, check](MovieTrimming::Check const& read) {
        auto self = std::dynamic_pointer_cast<ImagePickerController>(weak.lock());
        if (self && self->m_filmCheck == check)
            self->filmChecked(read);
    });
}

void ImagePickerController::filmChecked(MovieTrimming::Check const& read)
{
    auto keep = shared_from_this();
    auto check = m_filmCheck;
    MovieTrimming::Film film { check->info.mediaURL, check->name };
    if (read.verdict != MovieTrimming::Verdict::Readable) {
        endFilmCheck();
        // A library film's copy goes; the camera's film stays to be taken again or retaken.
        refuseFilm(read.verdict == MovieTrimming::Verdict::NoFilm ? "The file holds no film."
                : read.verdict == MovieTrimming::Verdict::NotCheckedInTime ? "The film could not be checked in time."
                                                                          : "The film could not be read here.");
        return;
    }
    ImagePickerInfo info = check->info;
    info.mediaDuration = read.facts.duration;
    bool copied = check->copied;
    // The file is no longer the check's to remove: the trim step's, or the delegate's.
    check->copied = false;
    endFilmCheck();
    std::shared_ptr<ViewController> step;
    if (auto const& trimming = MovieTrimming::current()) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        step = trimming->makeTrimScreen(film, read.facts, [weak](std::optional<std::string> const& kept) {
            if (auto picker = std::dynamic_pointer_cast<ImagePickerController>(weak.lock()))
                picker->trimFinished(kept);
        });
    }
    bool recorded = info.mediaURL == m_recorded;
    if (!step) {
        if (recorded)
            m_recorded.clear();
        finish(info);
        return;
    }
    if (copied)
        m_filmCopy = info.mediaURL;
    m_trimmedPick = std::move(info);
    m_trimScreen = step;
    pushViewController(step, true);
}

void ImagePickerController::cancelFilmCheck()
{
    if (!m_filmCheck)
        return;
    auto keep = shared_from_this();
    endFilmCheck();
}

void ImagePickerController::viewWillDisappear(bool animated)
{
    NavigationController::viewWillDisappear(animated);
    endPhotoPick();
    endFilmWork();
}

void ImagePickerController::endPhotoPick()
{
    if (!m_picking)
        return;
    // The picture is dropped as its decode ends; the editing step waiting for it goes with it.
    m_picking = 0;
    if (m_pickSpinner)
        m_pickSpinner->removeFromSuperview();
    m_pickSpinner.reset();
    if (!m_editScreen)
        return;
    auto keep = shared_from_this();
    if (topViewController() == m_editScreen.get())
        popViewControllerAnimated(false);
    m_editScreen.reset();
    m_editedPick = {};
}

void ImagePickerController::endFilmWork()
{
    if (!m_filmCheck && !m_trimScreen)
        return;
    auto keep = shared_from_this();
    endFilmCheck();
    // The step goes with its cut, which ends its process and removes what it wrote.
    trimFinished(std::nullopt);
}

void ImagePickerController::endFilmCheck()
{
    auto check = std::exchange(m_filmCheck, nullptr);
    if (!check)
        return;
    if (check->screen && topViewController() == check->screen.get())
        popViewControllerAnimated(false);
    releaseFilmCheck(*check);
}

void ImagePickerController::dropFilmCheck()
{
    if (auto check = std::exchange(m_filmCheck, nullptr))
        releaseFilmCheck(*check);
}

void ImagePickerController::releaseFilmCheck(FilmCheck& check)
{
    // A copy under way stops and removes what it wrote; a finished one goes here.
    *check.cancelled = true;
    check.reading.reset();
    if (check.copied && Foundation::FileSystem::exists(check.info.mediaURL))
        Foundation::FileSystem::remove(check.info.mediaURL);
    check.copied = false;
}

void ImagePickerController::refuseFilm(char const* reason)
{
    auto alert = std::make_shared<AlertView>(SystemWords::text("Cannot Use This Film"), editingText(reason), nullptr, SystemWords::text("OK"));
    alert->show();
}

void ImagePickerController::trimFinished(std::optional<std::string> const& kept)
{
    if (!m_trimScreen)
        return;
    auto keep = shared_from_this();
    ImagePickerInfo info = std::exchange(m_trimmedPick, {});
    std::string copy = std::exchange(m_filmCopy, std::string());
    if (topViewController() == m_trimScreen.get())
        popViewControllerAnimated(!kept);
    m_trimScreen.reset();
    if (!kept) {
        // Back to the grid, where the copy is of no more use, or to the camera's film, which stays.
        if (!copy.empty())
            Foundation::FileSystem::remove(copy);
        return;
    }
    if (*kept != info.mediaURL) {
        Foundation::FileSystem::remove(info.mediaURL);
        // A new file: its length is not what the check read.
        info.mediaDuration.reset();
    }
    if (info.mediaURL == m_recorded)
        m_recorded.clear();
    info.mediaURL = *kept;
    finish(info);
}

ImageCropView* ImagePickerController::cropView() const
{
    if (!m_editScreen || !m_editScreen->isViewLoaded())
        return nullptr;
    return m_editScreen->cropView();
}

void ImagePickerController::chooseEditedImage()
{
    // Nothing to choose while the picture is still being decoded.
    if (!m_editScreen || !m_editedPick.originalImage)
        return;
    // The step is loaded by now; a frame never shown is the centred one all the same.
    m_editScreen->view();
    ImagePickerInfo info = m_editedPick;
    info.editedImage = m_editScreen->cropView()->croppedImage();
    finish(info);
}

void ImagePickerController::cancelEditing()
{
    if (!m_editScreen)
        return;
    // A picture still being decoded for it is no longer wanted.
    m_picking = 0;
    auto keep = shared_from_this();
    if (topViewController() == m_editScreen.get())
        popViewControllerAnimated(true);
    m_editScreen.reset();
    m_editedPick = {};
}

void ImagePickerController::pickLibraryItem(size_t index)
{
    if (index >= m_items.size())
        return;
    auto const item = m_items[index];
    if (item.kind == PhotoLibrary::Kind::Movie) {
        // One film at a time; a film is judged by its file before anything copies or reads it.
        if (m_filmCheck)
            return;
        struct stat file {};
        if (::lstat(item.path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) {
            refuse("Cannot Use This Film", PhotoLibrary::describe(PhotoLibrary::Error::NotARegularFile));
            return;
        }
        auto size = uint64_t(file.st_size);
        if (size > PhotoLibrary::MaximumMovieFileSize) {
            refuse("Cannot Use This Film", PhotoLibrary::describe(PhotoLibrary::Error::TooLarge));
            return;
        }
        if (m_delegate && !m_delegate->shouldPickFilm(*this, item.path, size))
            return;
        ImagePickerInfo info;
        info.mediaType = MovieType;
        info.mediaURL = Foundation::TemporaryFiles::newPath(PickedFilmWord, "." + Foundation::Paths::extension(item.name));
        info.referenceURL = item.path;
        pickFilm(std::move(info), item.name, item.path);
        return;
    }
    // The picture is decoded off the window's thread (a camera's photo of 20 million pixels takes a
    // good part of a second). The editing step shows at once and gets the picture when it comes; a
    // picker that hands the picture straight over turns a spinner over the grid meanwhile. One pick
    // at a time: another tap waits for the first to end.
    if (m_picking)
        return;
    uint64_t pick = m_picking = ++m_picks;
    if (m_allowsEditing) {
        m_editedPick = {};
        m_editScreen = std::make_shared<EditScreen>(*this, nullptr);
        pushViewController(m_editScreen, true);
    } else if (auto root = m_screen ? m_screen->view() : nullptr) {
        auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicator::Style::Gray);
        spinner->setCenter(root->bounds().center());
        spinner->setAutoresizingMask(View::FlexibleMargins);
        root->addSubview(spinner);
        spinner->startAnimating();
        m_pickSpinner = spinner;
    }
    // The editing step's copy of the picture for the screen is made by the decode too, at the size
    // its view shows pictures at now, so that the window does not scale the whole picture down.
    Size shownBox;
    if (m_editScreen && m_editScreen->cropView())
        shownBox = m_editScreen->cropView()->shownPixelBox();
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto work = Foundation::RealWork::begin();
    Pictures::DecodeQueue::add(Pictures::DecodeQueue::Urgency::Shown, [weak, pick, path = item.path, work, shownBox](std::atomic<bool> const&) {
        auto decoded = PhotoLibrary::decodeFile(path, MaximumPictureSide, int(shownBox.width), int(shownBox.height));
        Foundation::RunLoop::main().performOnMain([weak, pick, path, decoded, work] {
            if (auto self = std::dynamic_pointer_cast<ImagePickerController>(weak.lock()))
                self->libraryPictureDecoded(pick, path, decoded);
        });
    });
}

void ImagePickerController::libraryPictureDecoded(uint64_t pick, std::string const& path, PhotoLibrary::Decoded const& decoded)
{
    if (pick != m_picking)
        return;
    m_picking = 0;
    if (m_pickSpinner)
        m_pickSpinner->removeFromSuperview();
    m_pickSpinner.reset();
    auto keep = shared_from_this();
    if (!decoded) {
        if (m_editScreen) {
            if (topViewController() == m_editScreen.get())
                popViewControllerAnimated(true);
            m_editScreen.reset();
        }
        refuse("Cannot Use This Picture", PhotoLibrary::describe(decoded.error.value_or(PhotoLibrary::Error::Undecodable)));
        return;
    }
    auto info = pictureInfo(decoded.image);
    info.referenceURL = path;
    if (m_editScreen) {
        m_editedPick = std::move(info);
        m_editScreen->setImage(m_editedPick.originalImage, decoded.shown);
        return;
    }
    pickPicture(std::move(info));
}

void ImagePickerController::cancel()
{
    if (m_camera && m_camera->isRecording())
        m_camera->stopRecording();
    auto keep = shared_from_this();
    if (m_delegate)
        m_delegate->imagePickerControllerDidCancel(*this);
}

void ImagePickerController::takePhoto()
{
    if (!m_camera || !m_camera->canTakePhotos())
        return;
    auto bytes = m_camera->takePhoto();
    auto decoded = bytes ? PhotoLibrary::decodeData(*bytes, MaximumPictureSide) : PhotoLibrary::Decoded {};
    if (!decoded) {
        refuse("Cannot Take a Picture", bytes ? PhotoLibrary::describe(decoded.error.value_or(PhotoLibrary::Error::Undecodable)) : "The camera gave no picture.");
        return;
    }
    m_shot = decoded.image;
    if (auto screen = std::dynamic_pointer_cast<CameraScreen>(m_screen))
        screen->refresh();
}

void ImagePickerController::retake()
{
    m_shot.reset();
    if (!m_recorded.empty())
        Foundation::FileSystem::remove(m_recorded);
    m_recorded.clear();
    if (auto screen = std::dynamic_pointer_cast<CameraScreen>(m_screen))
        screen->refresh();
}

void ImagePickerController::useShot()
{
    if (m_shot) {
        pickPicture(pictureInfo(m_shot));
        return;
    }
    if (m_recorded.empty())
        return;
    ImagePickerInfo info;
    info.mediaType = MovieType;
    info.mediaURL = m_recorded;
    pickFilm(std::move(info), {}, {});
}

bool ImagePickerController::startRecording()
{
    if (!m_camera || !m_camera->canRecordMovies() || m_camera->isRecording() || !wants(MovieType))
        return false;
    m_recording = Foundation::TemporaryFiles::newPath(RecordedFilmWord, ".mp4");
    if (!m_camera->startRecording(m_recording)) {
        m_recording.clear();
        refuse("Cannot Record", "The camera cannot record a film now.");
        return false;
    }
    if (auto screen = std::dynamic_pointer_cast<CameraScreen>(m_screen))
        screen->refresh();
    return true;
}

void ImagePickerController::stopRecording()
{
    if (!m_camera || !m_camera->isRecording())
        return;
    std::string path = std::exchange(m_recording, std::string());
    if (m_camera->stopRecording() && Foundation::FileSystem::isFile(path)) {
        m_recorded = path;
    } else {
        Foundation::FileSystem::remove(path);
        refuse("Cannot Record", "The film could not be completed.");
    }
    if (auto screen = std::dynamic_pointer_cast<CameraScreen>(m_screen))
        screen->refresh();
}

void ImagePickerController::finish(ImagePickerInfo const& info)
{
    // The delegate usually lets the picker go from inside the call.
    auto keep = shared_from_this();
    if (m_delegate)
        m_delegate->didFinishPickingMediaWithInfo(*this, info);
}

void ImagePickerController::refuse(std::string const& title, std::string const& message)
{
    auto alert = std::make_shared<AlertView>(SystemWords::text(title), SystemWords::text(message), nullptr, SystemWords::text("OK"));
    alert->show();
}

}
