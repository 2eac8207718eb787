/*
 * Runs a two-part screen: a grid of asanas grouped by position type for the chosen level, and an
 * information view for the asana selected in it. The level and the selected index path are the
 * shared state; taps on segments and cells change them, and the record is looked up in
 * AsanasManager from that place when needed. Changes of level, selection or own asanas go through
 * select, which stores the place and refreshes the information view. Adding, editing, sharing and
 * deleting own asanas start from buttons and come back through delegate calls, with alerts told
 * apart by their tags.
 */
#include "AsanaBaseController.h"

#include "OwnAsanaViewController_iPad.h"

#include <Asana.h>
#include <AsanaPositionType.h>
#include <AsanasManager.h>
#include <ProgramsManager.h>
#include <ZelvoMediaPlayer.h>
#include <loading/ContentFailureAlert.h>
#include <loading/MailResultAlert.h>
#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <programs/ProgramsServices.h>

#include <algorithm>

namespace {

std::string localized(std::string const& key, char const* table = "Localizable")
{
    return Foundation::Strings::localized(key, table);
}

// Shared by the grid's rows, the section headers and the landscape master column, where the detail
// view starts at this x. Changing it moves all of them together.
constexpr double GridRowWidth = 340;

}

// Wraps a method as a button handler that does not keep the screen alive. The weak pointer is
// locked for the length of the call, so the screen cannot be destroyed while its method runs; once
// it is gone, the cast of a null pointer gives null and the tap does nothing.
template<typename Method>
static std::function<void(UI::Control&)> screenAction(std::weak_ptr<UI::ViewController> weak, Method method)
{
    return [weak, method](UI::Control&) {
        auto self = weak.lock();
        if (auto* screen = dynamic_cast<AsanaBaseController*>(self.get()))
            (screen->*method)();
    };
}

// Builds the views and their delegates, but leaves the button handlers to loadView: they need
// weak_from_this, which is still empty while a constructor runs. The frames assume a width of 768
// and are replaced by the two layout methods.
AsanaBaseController::AsanaBaseController()
{
    setPortraitBackgroundImageName("asanabase_background_portrait.jpg");
    setLandscapeBackgroundImageName("asanabase_background_landscape.jpg");
    setTitle(localized("PoseBaseTitle"));

    m_masterView = std::make_shared<UI::View>(UI::Rect { 0, 0, 768, 240 });
    m_masterView->setBackgroundColor(UI::Color::clear());
    m_masterView->setAutoresizingMask(UI::View::FlexibleHeight);

    m_segmentedView = std::make_shared<HXSegmentedView>();
    m_segmentedView->setDelegate(this);
    m_segmentedView->setCount(LevelCount);
    // Levels count from 1 and segments from 0, hence the subtraction here and the addition in
    // didSelectItemAtIndex. A selection reported back for this segment would match the current
    // level and be ignored there.
    m_segmentedView->selectItemAtIndex(m_currentLevel - 1);
    double segmentWidth = m_segmentedView->frame().width();
    m_segmentedView->setFrame({ (768 - segmentWidth) / 2, 10, segmentWidth, 40 });
    m_segmentedView->setAutoresizingMask(UI::View::FlexibleLeftMargin | UI::View::FlexibleRightMargin);
    m_masterView->addSubview(m_segmentedView);

    m_tableView = std::make_shared<HXTableView>(m_masterView->bounds());
    m_tableView->setAutoresizingMask(UI::View::FlexibleSize);
    m_tableView->setSectionHeaderHeight(30);
    m_tableView->setRowHeight(80);
    m_tableView->setRowWidth(GridRowWidth);
    m_tableView->setTableViewDelegate(this);
    m_masterView->addSubview(m_tableView);

    m_detailView = std::make_shared<UI::View>(UI::Rect { 0, 240, 768, 784 });
    m_detailView->setBackgroundColor(UI::Color::clear());
    m_detailView->setAutoresizingMask(UI::View::FlexibleSize);

    auto const& info = asanaInfoView();
    info->setAutoresizingMask(UI::View::FlexibleWidth);
    auto infoSize = info->frame().size;
    info->setFrame({ (768 - infoSize.width) / 2, 20, infoSize.width, infoSize.height });
    m_detailView->addSubview(info);

    setVoiceEnabled(true);
    setVideoEnabled(true);

    m_ownAsanaAddButton = std::make_shared<UI::Button>(UI::Button::Type::Custom);
    auto addImage = UI::Image::imageNamed("own_asana_add_button.png");
    if (addImage) {
        m_ownAsanaAddButton->setBackgroundImage(addImage->stretchableImage(45, 0));
        m_ownAsanaAddButton->setFrame({ 0, 0, addImage->size().width, addImage->size().height });
    }
    m_ownAsanaAddButton->setTitle(localized("AddOwnAsana"));
    // The 45 matches the stretchable image's left cap, which keeps its shape, so the title starts
    // after it. In the 250 wide portrait button, 45 on the left and 2 on the right leave 203 for
    // the title.
    m_ownAsanaAddButton->setTitleEdgeInsets({ 2, 45, 2, 2 });
    m_ownAsanaAddButton->titleLabel().setFont(UI::Font::systemFont(16));
    // Beside the plus the portrait bar leaves some 200 points ("Eigenes Asana hinzufügen").
    m_ownAsanaAddButton->titleLabel().setAdjustsFontSizeToFitWidth(true);
    // The title may shrink from 16 to 12 points to fit, but no further.
    m_ownAsanaAddButton->titleLabel().setMinimumFontSize(12);
    m_ownAsanaAddButton->setContentHorizontalAlignment(UI::Control::ContentHorizontalAlignment::Left);
    m_ownAsanaAddButton->setTitleColor(UI::Color::rgb255(102, 47, 141));
    m_ownAsanaAddButton->setAutoresizingMask(UI::View::FlexibleLeftMargin);
    m_masterView->addSubview(m_ownAsanaAddButton);
}

// The child views, alerts, mail composer and form were given a plain pointer to this screen as
// their delegate, and something else may still hold them after it is gone. Their delegates are
// cleared here so that none of them calls a destroyed object.
AsanaBaseController::~AsanaBaseController()
{
    // Drops the delayed mail step that shareButtonTouched queued with this screen as its key.
    Foundation::RunLoop::main().cancelPerforms(this);
    m_segmentedView->setDelegate(nullptr);
    m_tableView->setTableViewDelegate(nullptr);
    for (auto const& alert : m_alerts)
        alert->setDelegate(nullptr);
    if (m_mailComposer)
        m_mailComposer->setMailComposeDelegate(nullptr);
    // The form is held weakly, so it may already have gone; then there is nothing to detach.
    if (auto form = m_ownAsanaForm.lock())
        form->setDelegate(nullptr);
}

void AsanaBaseController::loadView()
{
    // The base class comes first because the content view and the loading overlay are used right
    // after it.
    AsanaLoadingController::loadView();
    auto weak = weak_from_this();
    auto& content = *contentView();
    content.addSubview(m_detailView);
    content.addSubview(m_masterView);
    // Added after the detail and master views so that it lies above both while content is loading.
    if (auto const& overlay = loadingView()) {
        overlay->setFrame(content.bounds());
        overlay->setAutoresizingMask(UI::View::FlexibleSize);
        content.addSubview(overlay);
    }
    m_ownAsanaAddButton->addTarget(UI::Control::TouchUpInside, screenAction(weak, &AsanaBaseController::ownAsanaButtontapped));
    asanaInfoView()->shareButton().addTarget(UI::Control::TouchUpInside, screenAction(weak, &AsanaBaseController::shareButtonTouched));
    asanaInfoView()->deleteButton().addTarget(UI::Control::TouchUpInside, screenAction(weak, &AsanaBaseController::deleteButtonTapped));

    // The block holds a weak pointer, so the observer does not keep the screen alive, and a
    // notification that comes after its end is ignored.
    m_voiceObserver = Foundation::NotificationCenter::defaultCenter().addObserver(ZelvoMediaPlayerAsanaVoiceDidFinishPlaying,
        [weak](Foundation::Notification const&) {
            auto self = weak.lock();
            if (auto* screen = dynamic_cast<AsanaBaseController*>(self.get()))
                screen->asanaVoiceDidFinishPlaying();
        });
    // First fill of the grid and the information view: it selects the first place of the current
    // level.
    updateControlsWithCurrentLevel();
    addBackNavigationButtonWithText(localized("BackButtonTitle"));
}

void AsanaBaseController::viewWillDisappear(bool animated)
{
    AsanaLoadingController::viewWillDisappear(animated);
    ZelvoMediaPlayer::player().stopAsanaVoice();
}

// ---------------------------------------------------------------------------------------------
// Layout

void AsanaBaseController::layoutPortrait()
{
    // Portrait puts the grid in a strip 240 high across the top and the information view below it.
    // The segment's width is read from its frame and kept; the rest follows the content view's
    // size.
    AsanaLoadingController::layoutPortrait();
    auto bounds = contentView()->bounds();
    double width = bounds.width();
    double height = bounds.height();
    m_ownAsanaAddButton->setHidden(false);
    // The background lies inside the content view, so it covers the content view's bounds.
    if (auto const& background = backgroundImageView()) {
        background->setContentMode(UI::View::ContentMode::Top);
        background->setFrame(contentView()->bounds());
    }
    m_masterView->setFrame({ 0, 0, width, 240 });
    m_masterView->setAutoresizingMask(UI::View::FlexibleWidth);
    auto segment = m_segmentedView->frame();
    m_segmentedView->setFrame({ 10, 10, segment.width(), 40 });
    // The button ends 10 short of the right edge: at a width of 768 it runs from 508 to 758.
    m_ownAsanaAddButton->setFrame({ width - 260, m_segmentedView->frame().y() + 1, 250, m_ownAsanaAddButton->frame().height() });
    // The table starts where the segments end, 10 + 40 = 50, and is 190 high. That equals the
    // header height of 30 plus two rows of 80, as set in the constructor, so these numbers should
    // change together.
    m_tableView->setFrame({ 0, 50, width, 240 - 50 });
    m_tableView->setOrientation(HXTableView::Horizontal);
    m_detailView->setFrame({ 0, 240, width, height - 240 });
    m_detailView->setAutoresizingMask(UI::View::FlexibleSize);
    asanaInfoView()->layoutWithVerticalPartViews();
    asanaInfoView()->setNeedsLayout();
    // Comes last so that the grid is refilled with its new frame and orientation.
    m_tableView->reloadData();
}

void AsanaBaseController::layoutLandscape()
{
    // Landscape puts the grid in a column on the left and gives the remaining width to the
    // information view.
    AsanaLoadingController::layoutLandscape();
    auto bounds = contentView()->bounds();
    double width = bounds.width();
    double height = bounds.height();
    m_ownAsanaAddButton->setHidden(false);
    // The background lies inside the content view, so it covers the content view's bounds.
    if (auto const& background = backgroundImageView()) {
        background->setContentMode(UI::View::ContentMode::Top);
        background->setFrame(contentView()->bounds());
    }
    m_masterView->setFrame({ 0, 0, GridRowWidth, height });
    m_masterView->setAutoresizingMask(UI::View::FlexibleHeight);
    auto segment = m_segmentedView->frame();
    m_segmentedView->setFrame({ 4, 10, segment.width(), 40 });
    // Positions chain downwards through frames already set: the button reads the segments' frame
    // and the table's top reads the button's. With the segments ending at 50, the button starts at
    // 54 and the table at 64 plus the button's height, so this order must stay.
    m_ownAsanaAddButton->setFrame({ 3, m_segmentedView->frame().maxY() + 4, m_segmentedView->frame().width(), m_ownAsanaAddButton->frame().height() });
    double top = m_ownAsanaAddButton->frame().maxY() + 10;
    m_tableView->setFrame({ 0, top, GridRowWidth, height - top });
    m_tableView->setOrientation(HXTableView::Vertical);
    m_detailView->setFrame({ GridRowWidth, 0, width - GridRowWidth, height });
    m_detailView->setAutoresizingMask(UI::View::FlexibleSize);
    asanaInfoView()->layoutWithHorizontalPartViews();
    asanaInfoView()->setNeedsLayout();
    m_tableView->reloadData();
}

// ---------------------------------------------------------------------------------------------
// The grid

std::shared_ptr<Asana> AsanaBaseController::asanaAt(UI::IndexPath indexPath) const
{
    // Turns a place in the grid into a record of the current level, or null when nothing stands
    // there. In a group of three, rows 0 to 2 give an asana and row 3 gives null, so callers can
    // pass a place that has become stale.
    auto asanas = AsanasManager::manager().asanasWithLevel(m_currentLevel, indexPath.section);
    if (!asanas || indexPath.row < 0 || size_t(indexPath.row) >= asanas->size())
        return nullptr;
    return (*asanas)[size_t(indexPath.row)];
}

// The selection is a place, not a record, so the answer can change when the level changes or the
// asanas are reset.
std::shared_ptr<Asana> AsanaBaseController::selectedAsana() const
{
    return m_selectedCellIndexPath ? asanaAt(*m_selectedCellIndexPath) : nullptr;
}

// Makes sure there is a header for each group of the current level. The pool grows and does not
// shrink: going from six groups to four keeps six headers for later. It must run before the table
// reloads, because headerViewForSection gives null for a section beyond the pool.
void AsanaBaseController::growHeaderPool()
{
    int groups = AsanasManager::manager().asanasPositionTypeCountWithLevel(m_currentLevel);
    while (int(m_tableViewHeaders.size()) < groups)
        m_tableViewHeaders.push_back(std::make_shared<SectionHeaderView>());
}

// Stores the place and refreshes the information view, but leaves the cells alone. Callers must
// reload the table or set the cells' highlight themselves.
void AsanaBaseController::select(std::optional<UI::IndexPath> indexPath)
{
    m_selectedCellIndexPath = indexPath;
    updateInfoWithAsana(indexPath ? asanaAt(*indexPath) : nullptr);
}

void AsanaBaseController::updateControlsWithCurrentLevel()
{
    // The first place is selected even when the level holds nothing; asanaAt then gives null and
    // the information view is updated with no asana.
    select(UI::IndexPath { 0, 0 });
    growHeaderPool();
    m_tableView->setContentOffset({ 0, 0 }, false);
    m_tableView->reloadData();
}

// The Edit button appears for own asanas alone. It has to be removed in the other case, or it
// would stay from the asana shown before.
void AsanaBaseController::updateInfoWithAsana(std::shared_ptr<Asana> const& asana)
{
    showAsana(asana);
    if (asana && asana->isOwnAsana())
        addRightStandardNavigationButtonWithText(localized("EditButtonTitle"));
    else
        navigationItem().setRightBarButtonItem(nullptr);
}

int AsanaBaseController::numberOfSectionInTableView(HXTableView&)
{
    return AsanasManager::manager().asanasPositionTypeCountWithLevel(m_currentLevel);
}

int AsanaBaseController::numberOfRowsForSection(HXTableView&, int section)
{
    // A missing group counts as no rows, in step with asanaAt, which gives null for it.
    auto asanas = AsanasManager::manager().asanasWithLevel(m_currentLevel, section);
    return asanas ? int(asanas->size()) : 0;
}

std::shared_ptr<UI::View> AsanaBaseController::headerViewForSection(HXTableView&, int section)
{
    if (section < 0 || size_t(section) >= m_tableViewHeaders.size())
        return nullptr;
    auto const& header = m_tableViewHeaders[size_t(section)];
    header->setFrame({ 0, 0, GridRowWidth, 36 });
    auto type = AsanasManager::manager().asanaPositionTypeWithLevel(m_currentLevel, section);
    // The identifier becomes part of the text key: 3 gives "AsanaPositionType_3". Without a type
    // or an identifier the key ends at the underscore.
    auto identifier = type ? type->identifier() : std::nullopt;
    header->setText(localized(Foundation::Formatter::format("AsanaPositionType_%@", identifier ? std::to_string(*identifier) : std::string()),
        "Localizable_Asanas"));
    return header;
}

std::shared_ptr<TableViewCell> AsanaBaseController::cellViewForIndexPath(HXTableView& table, UI::IndexPath indexPath)
{
    // A dequeued cell may still carry another asana's picture, names and highlight, so each of
    // them is set again below, with empty values when there is no asana. The delegate is set once,
    // on creation.
    auto cell = std::dynamic_pointer_cast<AsanaCell>(table.dequeueCell());
    if (!cell) {
        cell = std::make_shared<AsanaCell>();
        cell->setDelegate(this);
    }
    auto asana = asanaAt(indexPath);
    auto thumb = asana ? asana->thumbPath() : std::nullopt;
    // Decoded on the decode workers, checked and bounded, and shared with every view that shows it.
    cell->thumbImageView().setImageFromFile(thumb && Foundation::FileSystem::isFile(*thumb) ? thumb : std::nullopt, cell->thumbImageView().bounds().size);
    cell->setSanskritName(asana ? asana->localizedSanskritName() : std::string());
    cell->setName(asana ? asana->localizedName() : std::string());
    // Read from the stored place, so a selected cell that scrolled away is highlighted again when
    // it is rebuilt.
    cell->setSelected(m_selectedCellIndexPath && *m_selectedCellIndexPath == indexPath);
    return cell;
}

// ---------------------------------------------------------------------------------------------
// Levels

std::string AsanaBaseController::titleForItemAtIndex(HXSegmentedView&, int index)
{
    // Segments 0 to 3 take their titles from "AsanaLevel_1" to "AsanaLevel_4"; segment 4 is the
    // one for all levels and has its own key in the default table.
    if (index >= 0 && index < 4)
        return localized("AsanaLevel_" + std::to_string(index + 1), "Localizable_Asanas");
    if (index == 4)
        return localized("AsanasManagerLevelAllTitle");
    return {};
}

static UI::ImageRef levelImage(int index, bool selected)
{
    // The first and last segments have their own end pieces with a cap of 10, the others share the
    // centre piece. Index 2 when selected gives "segment_center_highlighted.png" with a cap of 1.
    // The last index is written as 4, so a change of LevelCount must be made here too.
    char const* piece = index == 0 ? "left" : index == 4 ? "right" : "center";
    double cap = index == 0 || index == 4 ? 10 : (selected ? 1 : 0);
    auto image = UI::Image::imageNamed(std::string("segment_") + piece + (selected ? "_highlighted.png" : "_normal.png"));
    return image ? image->stretchableImage(cap, 0) : nullptr;
}

UI::ImageRef AsanaBaseController::normalImageForItemAtIndex(HXSegmentedView&, int index)
{
    return index >= 0 && index < LevelCount ? levelImage(index, false) : nullptr;
}

UI::ImageRef AsanaBaseController::selectedImageForItemAtIndex(HXSegmentedView&, int index)
{
    return index >= 0 && index < LevelCount ? levelImage(index, true) : nullptr;
}

std::optional<double> AsanaBaseController::widthForItemAtIndex(HXSegmentedView&, int index)
{
    // One width per segment, in order. They add up to 334, which from x 4 in landscape ends at
    // 338, inside the 340 wide column.
    static constexpr double widths[LevelCount] = { 70, 94, 76, 48, 46 };
    return index >= 0 && index < LevelCount ? widths[index] : 100;
}

void AsanaBaseController::didSelectItemAtIndex(HXSegmentedView&, int index)
{
    // Tapping the current level again keeps the selection and the scroll position, which
    // updateControlsWithCurrentLevel would reset.
    if (index + 1 == m_currentLevel)
        return;
    m_currentLevel = index + 1;
    updateControlsWithCurrentLevel();
}

void AsanaBaseController::didTouchAsanaCell(AsanaCell& cell)
{
    auto const& place = cell.indexPath();
    // A cell without a place, or the one already selected, changes nothing.
    if (!place || place == m_selectedCellIndexPath)
        return;
    if (m_selectedCellIndexPath) {
        // The earlier cell may no longer be on screen, in which case the cast gives null and there
        // is no highlight to clear. This must happen before select replaces the stored place.
        if (auto* previous = dynamic_cast<AsanaCell*>(m_tableView->cellWithIndexPath(*m_selectedCellIndexPath)))
            previous->setSelected(false);
    }
    cell.setSelected(true);
    select(*place);
}

// ---------------------------------------------------------------------------------------------
// Own asanas

void AsanaBaseController::presentOwnAsanaForm(bool editMode, std::shared_ptr<Asana> const& asana)
{
    // A second tap while a form is still open is ignored. The screen holds the form weakly and the
    // navigation controller around it owns it, so this also becomes empty once the form is gone.
    if (m_ownAsanaForm.lock())
        return;
    auto form = OwnAsanaViewController_iPad::create(editMode, asana);
    form->setDelegate(this);
    auto navigation = std::make_shared<UI::NavigationController>(form);
    navigation->setModalPresentationStyle(UI::ViewController::ModalPresentationStyle::FormSheet);
    navigation->navigationBar().setTintColor(UI::Color::rgb255(130, 50, 130));
    m_ownAsanaForm = form;
    presentModalViewController(navigation, true);
}

void AsanaBaseController::ownAsanaButtontapped()
{
    presentOwnAsanaForm(false, nullptr);
}

void AsanaBaseController::rightNavigationButtonTapped()
{
    AsanaLoadingController::rightNavigationButtonTapped();
    // Asks the information view for the asana on show and checks again that it is an own one,
    // since the form edits exactly that record.
    auto asana = asanaInfoView()->asana();
    if (asana && asana->isOwnAsana())
        presentOwnAsanaForm(true, asana);
}

void AsanaBaseController::didDismissOwnAsanaViewController()
{
    if (auto form = m_ownAsanaForm.lock())
        form->setDelegate(nullptr);
    // Cleared by hand because the closing form may live on for a while, and presentOwnAsanaForm
    // would refuse to open a new one until then.
    m_ownAsanaForm.reset();
    dismissModalViewControllerAnimated(true);
}

void AsanaBaseController::ownAsanaAddedOrUpdatedOrDeleted()
{
    auto& manager = AsanasManager::manager();
    // Comes before any counting, so that the groups and rows below are those after the change.
    manager.resetAsanas();
    int groups = manager.asanasPositionTypeCountWithLevel(m_currentLevel);
    std::optional<UI::IndexPath> place;
    // The selection keeps its place: the asana shown is whichever now stands there (after an
    // addition or a new name too), or the last of that group when it is shorter now; nothing when
    // no group stands there any more.
    if (m_selectedCellIndexPath && m_selectedCellIndexPath->section >= 0 && m_selectedCellIndexPath->section < groups) {
        int section = m_selectedCellIndexPath->section;
        auto asanas = manager.asanasWithLevel(m_currentLevel, section);
        int count = asanas ? int(asanas->size()) : 0;
        // Row 4 in a group that now has three asanas becomes row 2. The check for a count above
        // zero is needed, as std::clamp must not be given an upper bound below the lower one.
        if (count > 0)
            place = UI::IndexPath { section, std::clamp(m_selectedCellIndexPath->row, 0, count - 1) };
    }
    select(place);
    // A new own asana may have opened a further group, which needs its header before the reload.
    growHeaderPool();
    m_tableView->reloadData();
}

void AsanaBaseController::shareButtonTouched()
{
    if (!UI::MailComposeViewController::canSendMail()) {
        showAlert(std::string(), localized("ShareNeedMailAccount"), NoMailAccountTag);
        return;
    }
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    // The composer opens from the run loop, after the button's handler has returned. Passing this
    // as the key lets the destructor cancel the call, and the weak pointer covers a screen that is
    // already gone.
    Foundation::RunLoop::main().performLater([weak] {
        auto self = weak.lock();
        if (auto* screen = dynamic_cast<AsanaBaseController*>(self.get()))
            screen->showMailController();
    }, this);
}

void AsanaBaseController::showMailController()
{
    // Checked here because the asana on show may have changed between the tap and this delayed
    // call.
    auto asana = asanaInfoView()->asana();
    if (!asana || !asana->isOwnAsana())
        return;
    auto path = ProgramsServices::shared().archiveForAsana(asana);
    // An empty path and an unreadable file both end without bytes and lead to the same alert.
    auto bytes = path.empty() ? std::nullopt : Foundation::FileSystem::readFile(path);
    if (!bytes) {
        // No file to attach: say so rather than leave the tap without an answer.
        showAlert(std::string(), localized(ProgramsServices::shared().archiveFailureKey()), NoMailAccountTag);
        return;
    }
    std::string appName = localized("ZELVOHD_APP_NAME");
    std::string body = Foundation::Formatter::format(
        "Hello!\n\nHave a look at a custom asana your friend has created and sent to you.\n\nTo view the asana inside %@ open this "
        "email on your device and tap the asana name below. It will be automatically added to the app.\n\nKind regards,\n%@ support team",
        appName, appName);
    // The fixed English text is followed by the localized one, separated by a blank line, unless
    // that is empty.
    std::string message = Foundation::Formatter::format(localized("ShareAsanaMailMessage"), appName, appName);
    if (!message.empty())
        body += "\n\n" + message;
    auto composer = std::make_shared<UI::MailComposeViewController>();
    composer->setMailComposeDelegate(this);
    composer->setSubject(Foundation::Formatter::format(localized("ShareAsanaMailSubject"), appName));
    composer->setMessageBody(body, false);
    composer->addAttachmentData(std::string(bytes->begin(), bytes->end()), "application/qjw", Foundation::Paths::lastComponent(path));
    composer->setModalPresentationStyle(UI::ViewController::ModalPresentationStyle::FormSheet);
    composer->navigationBar().setTintColor(UI::Color::rgb255(130, 50, 130));
    // An earlier composer is detached first; finishing late, it would otherwise clear the
    // reference to the new one.
    if (m_mailComposer)
        m_mailComposer->setMailComposeDelegate(nullptr);
    m_mailComposer = composer;
    if (auto* navigation = navigationController())
        navigation->presentModalViewController(composer, true);
    else
        presentModalViewController(composer, true);
}

void AsanaBaseController::mailComposeControllerDidFinish(UI::MailComposeViewController& composer, UI::MailComposeResult result,
    std::optional<std::string> const&)
{
    MailResultAlert::show(composer, result);
    composer.setMailComposeDelegate(nullptr);
    // Resetting the member may release the last other reference to the composer, which is still
    // used on the next line. This copy keeps it alive until the method returns.
    auto keep = m_mailComposer;
    m_mailComposer.reset();
    composer.dismissModalViewControllerAnimated(true);
    // Runs whatever the result was, once the composer is done with the archive made for the mail.
    ProgramsServices::shared().cleanSharedFiles();
}

// Nothing is deleted yet: deleteOwnAsana runs when the alert is dismissed with its first button.
void AsanaBaseController::deleteButtonTapped()
{
    showAlert(std::string(), localized("OwnAsanaDeleteAlert"), DeleteTag, true);
}

void AsanaBaseController::deleteOwnAsana()
{
    auto asana = asanaInfoView()->asana();
    if (!asana || !asana->isOwnAsana())
        return;
    // Taken before the removal, because the programs are cleaned by it afterwards, when the record
    // is gone.
    auto identifier = asana->identifier();
    // The information view lets go of the record before it is deleted; the refresh then finds the
    // selection by place.
    showAsana(nullptr);
    // The asana goes first: a removal the store refuses leaves it, and every program, as they were.
    if (!AsanasManager::manager().removeOwnAsana(asana)) {
        // The Edit button was not touched, so putting the asana back in the information view is
        // enough to restore the screen.
        showAsana(asana);
        showAlert(localized("ChangeSaveFailedAlert"), std::string(), 0, false);
        return;
    }
    // Without an identifier there is nothing to match in the programs, so they are left alone.
    if (identifier)
        ProgramsManager::manager().removeFromAllEditableProgramsPosesWithOwnAsanaIdentifier(*identifier);
    ownAsanaAddedOrUpdatedOrDeleted();
}

void AsanaBaseController::asanaVoiceDidFinishPlaying()
{
    asanaInfoView()->muteButton().setSelected(true);
}

// ---------------------------------------------------------------------------------------------
// Loading and alerts

void AsanaBaseController::loadingStarted()
{
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(true, true);
}

void AsanaBaseController::loadingFinished()
{
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(false, true);
}

void AsanaBaseController::loadingError(std::optional<Net::Error> const& error)
{
    auto texts = ContentFailureAlert::forError(error);
    // The tag makes didDismissWithButtonIndex hide the loading view once the user closes the
    // alert, as it does for a cancelled loading.
    showAlert(texts.title, texts.message, LoadingErrorTag);
}

void AsanaBaseController::loadingCanceled()
{
    showAlert(localized("LoadViewCancelAlertTitle"), std::string(), LoadingCanceledTag);
}

void AsanaBaseController::showAlert(std::string const& title, std::string const& message, int tag, bool withButtons)
{
    // With buttons, OK stands first and Cancel second, and no separate cancel title is given.
    // didDismissWithButtonIndex relies on this order: index 0 confirms the deletion.
    auto alert = withButtons ? std::make_shared<UI::AlertView>(title, message, this, std::string(),
                                   std::vector<std::string> { localized("OkButtonTitle"), localized("CancelButtonTitle") })
                             : std::make_shared<UI::AlertView>(title, message, this, localized("OkButtonTitle"));
    alert->setTag(tag);
    // Old alerts are dropped before the new one is added; done afterwards, this would remove the
    // new one too, as it is not visible until shown. The list lets the destructor detach alerts
    // still open.
    std::erase_if(m_alerts, [](auto const& shown) { return !shown->isVisible(); });
    m_alerts.push_back(alert);
    alert->show();
}

void AsanaBaseController::didDismissWithButtonIndex(UI::AlertView& alert, int buttonIndex)
{
    // Hiding the loading view or deleting may release the last reference to this screen, so it
    // holds itself until the method ends.
    auto keep = shared_from_this();
    switch (alert.tag()) {
    case LoadingErrorTag:
    case LoadingCanceledTag:
        hideLoadingAnimated(true);
        break;
    case DeleteTag:
        if (buttonIndex == 0)
            deleteOwnAsana();
        break;
    // Alerts with other tags just inform, such as the one about a missing mail account, and need
    // no action when closed.
    default:
        break;
    }
}
