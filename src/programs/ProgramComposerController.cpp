/*
 * Drives a two-panel editing screen: steps on the left, and on the right either a pose picker or
 * the chosen step's pose. Choosing a level rebuilds the section headers and reloads the picker,
 * whose callbacks look the poses up again for the current level; a tapped row is appended to the
 * item list that the step view itself holds. The edit button swaps the right-hand panels. Sharing
 * runs as a chain: mail check, dim view, archive on a later run loop turn, composer, then clean-up
 * once the composer finishes. The constructor gives the panels no frames, so a subclass has to
 * place them.
 */
#include "ProgramComposerController.h"
#include "ProgramsText.h"

#include "EditStepRules.h"
#include "PoseCell.h"
#include "ProgramsServices.h"

#include <Asana.h>
#include <AsanaPositionType.h>
#include <AsanasManager.h>
#include <ZelvoMediaPlayer.h>
#include <loading/ContentFailureAlert.h>
#include <loading/MailResultAlert.h>
#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <ui/ActivityIndicator.h>
#include <ui/Application.h>
#include <ui/NavigationController.h>

#include <algorithm>
#include <cmath>

static constexpr char const* PickerCellIdentifier = "CellIdentifier";
// Segment index i stands for level i + 1, so indexes 0 to 4 are levels 1 to 5. The title and image
// code below also uses the literal index 4 for the last segment and has to change together with
// this count.
static constexpr int LevelCount = 5;

ProgramComposerController::ProgramComposerController()
{
    auto& content = *contentView();

    m_editProgramView = std::make_shared<EditProgramView>();
    m_editProgramView->setDelegate(this);
    m_editProgramView->setEditItems({});
    m_editProgramView->setShowDuratons(true);
    m_editProgramView->setAutoresizingMask(UI::View::FlexibleHeight);
    content.addSubview(m_editProgramView);

    m_asanaListView = std::make_shared<UI::View>();
    m_asanaListView->setBackgroundColor(UI::Color::clear());
    m_asanaListView->setAutoresizingMask(UI::View::FlexibleSize);
    content.addSubview(m_asanaListView);

    m_segmentedView = std::make_shared<HXSegmentedView>();
    m_segmentedView->setDelegate(this);
    m_segmentedView->setCount(LevelCount);
    // The table does not exist yet at this point. The index has to match the current level, so
    // that didSelectItemAtIndex would return early if the control reported this selection.
    m_segmentedView->selectItemAtIndex(m_currentLevel - 1);
    m_segmentedView->setAutoresizingMask(UI::View::FlexibleLeftMargin | UI::View::FlexibleRightMargin);
    m_asanaListView->addSubview(m_segmentedView);

    m_tableView = std::make_shared<UI::TableView>(UI::Rect {}, UI::TableView::Style::Grouped);
    auto plain = std::make_shared<UI::View>();
    plain->setBackgroundColor(UI::Color::clear());
    m_tableView->setBackgroundView(plain);
    m_tableView->setBackgroundColor(UI::Color::clear());
    m_tableView->setSeparatorColor(UI::Color::rgb255(224, 153, 228));
    m_tableView->setRowHeight(65);
    m_tableView->setSectionHeaderHeight(30);
    m_tableView->setSectionFooterHeight(20);
    m_tableView->setShowsVerticalScrollIndicator(false);
    m_tableView->setAutoresizingMask(UI::View::FlexibleSize);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_asanaListView->addSubview(m_tableView);

    // Added after the picker and hidden, so the screen starts with the picker showing.
    // editButtonTouchedInEditProgramView keeps exactly one of the two visible from then on.
    auto const& infoView = asanaInfoView();
    infoView->setShouldHideDeleteButton(true);
    infoView->setHidden(true);
    infoView->setAutoresizingMask(UI::View::FlexibleSize);
    content.addSubview(infoView);
}

ProgramComposerController::~ProgramComposerController()
{
    // This drops the calls queued by performLater, which passes the same pointer as its key. The
    // views, alerts and composer are shared objects that may outlive the screen, so each one that
    // was given this object as delegate or data source is detached.
    Foundation::RunLoop::main().cancelPerforms(this);
    m_editProgramView->setDelegate(nullptr);
    m_segmentedView->setDelegate(nullptr);
    m_tableView->setDataSource(nullptr);
    m_tableView->setDelegate(nullptr);
    for (auto const& alert : m_alerts)
        alert->setDelegate(nullptr);
    if (m_mailComposer)
        m_mailComposer->setMailComposeDelegate(nullptr);
}

void ProgramComposerController::placeStepList(UI::Rect frame)
{
    // The given height lasts only until fitPanelsToKeyboard runs, which stretches the list from
    // its y to the bottom of the content view or the top of the keyboard. The origin and width are
    // kept.
    m_editProgramView->setFrame(frame);
}

void ProgramComposerController::placePicker(UI::Rect listFrame, double tableGap, double uprightListWidth)
{
    m_asanaListView->setFrame(listFrame);
    double width = listFrame.size.width;
    // The control keeps the width it already has and is only centred. Its bottom edge is at 50 +
    // 40 = 90, so a tableGap of 10 starts the table at y 100.
    double segmentWidth = m_segmentedView->frame().size.width;
    m_segmentedView->setFrame({ (width - segmentWidth) / 2, 50, segmentWidth, 40 });
    double y = m_segmentedView->frame().maxY() + tableGap;
    // The screen may be built turned; the table gets the margins it has on an upright screen, as
    // the layout was made there, and follows the picker area's width from then on.
    double margin = std::trunc((uprightListWidth - 400) / 2);
    // With an upright width of 500 the margin is 50: the table is 400 wide in a 500 point area and
    // 600 wide in a 700 point one. Truncation keeps the margin whole, so 461 gives 30 and not
    // 30.5.
    m_tableView->setFrame({ margin, y, width - 2 * margin, listFrame.size.height - y });
    // The loading overlay lies over everything the subclass has added.
    if (auto const& overlay = loadingView()) {
        overlay->setFrame(contentView()->bounds());
        overlay->setAutoresizingMask(UI::View::FlexibleSize);
        contentView()->addSubview(overlay);
    }
}

template<typename Method>
static std::function<void(UI::Control&)> screenAction(std::weak_ptr<UI::ViewController> weak, Method method)
{
    // The handler holds the screen weakly: a strong pointer would keep the screen alive for as
    // long as the button keeps its handler. If the screen is gone, lock() gives null, the cast
    // gives null and the tap does nothing.
    return [weak, method](UI::Control&) {
        auto self = weak.lock();
        if (auto* screen = dynamic_cast<ProgramComposerController*>(self.get()))
            (screen->*method)();
    };
}

void ProgramComposerController::loadView()
{
    AsanaLoadingController::loadView();
    updateControlsWithCurrentLevel();
    addBackNavigationButtonWithText(localized("BackButtonTitle"));
    // This cannot move to the constructor: weak_from_this() is empty until a shared_ptr owns the
    // object, and the handler would then never find its screen.
    asanaInfoView()->shareButton().addTarget(UI::Control::TouchUpInside,
        screenAction(weak_from_this(), &ProgramComposerController::shareOwnAsanaButtonTouched));
}

void ProgramComposerController::viewWillAppear(bool animated)
{
    AsanaLoadingController::viewWillAppear(animated);
    auto& center = Foundation::NotificationCenter::defaultCenter();
    // Both observers capture a bare this, so their tokens are members that viewDidDisappear
    // resets. Keyboard changes go unnoticed while the screen is away, which is why the panels are
    // fitted once more at the end of this method.
    m_keyboardShown = center.addObserver(UI::KeyboardDidShowNotification, [this](Foundation::Notification const&) { keyboardDidShow(); });
    m_keyboardHidden = center.addObserver(UI::KeyboardDidHideNotification, [this](Foundation::Notification const&) { keyboardDidHide(); });
    fitPanelsToKeyboard();
}

void ProgramComposerController::viewWillDisappear(bool animated)
{
    AsanaLoadingController::viewWillDisappear(animated);
    ZelvoMediaPlayer::player().stopAsanaVoice();
}

void ProgramComposerController::viewDidDisappear(bool animated)
{
    AsanaLoadingController::viewDidDisappear(animated);
    m_keyboardShown.reset();
    m_keyboardHidden.reset();
}

void ProgramComposerController::layoutPortrait()
{
    AsanaLoadingController::layoutPortrait();
    asanaInfoView()->layoutWithVerticalPartViews();
}

void ProgramComposerController::layoutLandscape()
{
    AsanaLoadingController::layoutLandscape();
    asanaInfoView()->layoutWithHorizontalPartViews();
}

void ProgramComposerController::willRotateToInterfaceOrientation(UI::InterfaceOrientation orientation, double duration)
{
    // The rows are laid out afresh for the new width; what is being typed lands on its step first.
    m_editProgramView->endEditing();
    AsanaLoadingController::willRotateToInterfaceOrientation(orientation, duration);
}

void ProgramComposerController::didRotateFromInterfaceOrientation(UI::InterfaceOrientation from)
{
    AsanaLoadingController::didRotateFromInterfaceOrientation(from);
    // The content height and the keyboard's frame can both differ after a turn, so the heights
    // worked out before it no longer hold.
    fitPanelsToKeyboard();
}

// ---------------------------------------------------------------------------------------------
// The picker

void ProgramComposerController::updateControlsWithCurrentLevel()
{
    auto& asanas = AsanasManager::manager();
    // One header is built for each section, from the same count that numberOfSectionsInTableView
    // returns. viewForHeaderInSection looks headers up by section number, so the list has to be
    // rebuilt before the table reloads.
    int count = asanas.asanasPositionTypeCountWithLevel(m_currentLevel);
    m_tableViewHeaders.clear();
    for (int i = 0; i < count; ++i) {
        auto header = std::make_shared<UI::View>(UI::Rect { 0, 0, 768, 10 });
        header->setBackgroundColor(UI::Color::clear());
        auto label = std::make_shared<UI::Label>(UI::Rect { 30, 0, 768 - 60, 10 });
        label->setAutoresizingMask(UI::View::FlexibleSize);
        label->setBackgroundColor(UI::Color::clear());
        label->setFont(UI::Font::boldSystemFont(18));
        label->setTextColor(UI::Color::white());
        label->setShadow(UI::Color::gray(), { 0, -1 });
        label->setTextAlignment(UI::TextAlignment::Center);
        auto type = asanas.asanaPositionTypeWithLevel(m_currentLevel, i);
        auto identifier = type ? type->identifier() : std::nullopt;
        // An identifier of 3 looks up "AsanaPositionType_3". A missing type or identifier leaves
        // the part after the underscore empty.
        std::string key = Foundation::Formatter::format("AsanaPositionType_%@", identifier ? std::to_string(*identifier) : std::string());
        label->setText(Foundation::Strings::localized(key, "Localizable_Asanas"));
        header->addSubview(label);
        m_tableViewHeaders.push_back(header);
    }
    // The old scroll position belongs to another level's rows, so the new list starts at its top.
    m_tableView->setContentOffset({ 0, 0 }, false);
    m_tableView->reloadData();
}

void ProgramComposerController::addStepWithAsana(std::shared_ptr<Asana> const& asana)
{
    if (!asana)
        return;
    // A value being typed lands on its step before the list changes.
    m_editProgramView->endEditing();
    // editItems() hands out the step view's own list, so the push changes it directly; the rows
    // show the new step only after reloadTable().
    m_editProgramView->editItems().push_back(EditStepRules::itemForAsana(asana));
    m_editProgramView->reloadTable();
}

std::string ProgramComposerController::titleForItemAtIndex(HXSegmentedView&, int index)
{
    // Index 0 looks up "AsanaLevel_1" and index 3 "AsanaLevel_4"; the last segment has a key of
    // its own outside that numbering.
    if (index >= 0 && index < 4)
        return localized(("AsanaLevel_" + std::to_string(index + 1)).c_str(), "Localizable_Asanas");
    if (index == 4)
        return localized("AsanasManagerLevelAllTitle");
    return {};
}

static UI::ImageRef levelImage(int index, bool selected)
{
    // The end segments have their own pictures and a 10 point cap, while the three between them
    // share one picture with a cap of 1. A selected index 0 loads "segment_left_highlighted.png".
    char const* piece = index == 0 ? "left" : index == 4 ? "right" : "center";
    double cap = index == 0 || index == 4 ? 10 : 1;
    auto image = UI::Image::imageNamed(std::string("segment_") + piece + (selected ? "_highlighted.png" : "_normal.png"));
    return image ? image->stretchableImage(cap, 0) : nullptr;
}

UI::ImageRef ProgramComposerController::normalImageForItemAtIndex(HXSegmentedView&, int index)
{
    return index >= 0 && index < LevelCount ? levelImage(index, false) : nullptr;
}

UI::ImageRef ProgramComposerController::selectedImageForItemAtIndex(HXSegmentedView&, int index)
{
    return index >= 0 && index < LevelCount ? levelImage(index, true) : nullptr;
}

std::optional<double> ProgramComposerController::widthForItemAtIndex(HXSegmentedView&, int index)
{
    // The widths add up to 354 points. Raising LevelCount without adding an entry here would still
    // compile and give the new segment a width of 0.
    static constexpr double widths[LevelCount] = { 90, 94, 76, 48, 46 };
    return index >= 0 && index < LevelCount ? widths[index] : 100;
}

void ProgramComposerController::didSelectItemAtIndex(HXSegmentedView&, int index)
{
    // Tapping the level already shown keeps the table and its scroll position, as a refresh would
    // jump back to the top.
    if (index + 1 == m_currentLevel)
        return;
    m_currentLevel = index + 1;
    updateControlsWithCurrentLevel();
}

int ProgramComposerController::numberOfSectionsInTableView(UI::TableView&)
{
    return AsanasManager::manager().asanasPositionTypeCountWithLevel(m_currentLevel);
}

int ProgramComposerController::numberOfRowsInSection(UI::TableView&, int section)
{
    auto asanas = AsanasManager::manager().asanasWithLevel(m_currentLevel, section);
    // A level and section without a list count as empty, so the table asks for no rows there.
    return asanas ? int(asanas->size()) : 0;
}

std::shared_ptr<UI::TableViewCell> ProgramComposerController::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<PoseCell>(table.dequeueReusableCellWithIdentifier(PickerCellIdentifier));
    if (!cell)
        cell = std::make_shared<PoseCell>(PickerCellIdentifier);
    auto asanas = AsanasManager::manager().asanasWithLevel(m_currentLevel, indexPath.section);
    std::shared_ptr<Asana> asana;
    // The row is checked against the list as it is now. A row that no longer fits gives a cell
    // with empty names instead of a read past the end.
    if (asanas && indexPath.row >= 0 && size_t(indexPath.row) < asanas->size())
        asana = (*asanas)[size_t(indexPath.row)];
    auto thumb = asana ? asana->thumbPath() : std::nullopt;
    // Decoded on the decode workers, checked and bounded, and shared with every view that shows it.
    cell->thumbImageView().setImageFromFile(thumb, cell->thumbImageView().bounds().size);
    // A dequeued cell still carries the previous row's content, so every field is set even when
    // there is no asana.
    cell->setSanskritName(asana ? asana->localizedSanskritName() : std::string());
    cell->setName(asana ? asana->localizedName() : std::string());
    cell->setAccessoryHidden(true);
    return cell;
}

std::shared_ptr<UI::View> ProgramComposerController::viewForHeaderInSection(UI::TableView&, int section)
{
    if (section < 0 || size_t(section) >= m_tableViewHeaders.size())
        return nullptr;
    return m_tableViewHeaders[size_t(section)];
}

void ProgramComposerController::didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath)
{
    auto asanas = AsanasManager::manager().asanasWithLevel(m_currentLevel, indexPath.section);
    if (!asanas || indexPath.row < 0 || size_t(indexPath.row) >= asanas->size())
        return;
    addStepWithAsana((*asanas)[size_t(indexPath.row)]);
}

// ---------------------------------------------------------------------------------------------
// The step list

void ProgramComposerController::showPoseAtIndex(int index)
{
    auto const& items = m_editProgramView->editItems();
    // An empty list takes this path for index 0 as well, and the null asana replaces whatever pose
    // was shown before.
    if (index < 0 || size_t(index) >= items.size()) {
        showAsana(nullptr);
        return;
    }
    showAsana(items[size_t(index)].asana());
}

void ProgramComposerController::didSelectPoseAtIndex(EditProgramView&, int index)
{
    showPoseAtIndex(index);
}

void ProgramComposerController::editButtonTouchedInEditProgramView(EditProgramView& view)
{
    // The view still reports the old state here, so the new one is its opposite. Starting to edit
    // only swaps the panels and leaves the steps alone.
    bool editing = !view.editing();
    view.setEditing(editing);
    if (editing) {
        asanaInfoView()->setHidden(true);
        m_asanaListView->setHidden(false);
        return;
    }
    // Browsing always begins at the first step. The pose is set explicitly, not left to a
    // selection callback, and before the panel is revealed, so the pose from an earlier visit does
    // not appear first.
    view.selectPoseAtIndex(0);
    showPoseAtIndex(0);
    m_asanaListView->setHidden(true);
    asanaInfoView()->setHidden(false);
}

// ---------------------------------------------------------------------------------------------
// The keyboard

void ProgramComposerController::keyboardDidShow() { fitPanelsToKeyboard(); }

void ProgramComposerController::keyboardDidHide() { fitPanelsToKeyboard(); }

double ProgramComposerController::keyboardOverlap() const
{
    auto& app = UI::Application::shared();
    auto const& content = contentView();
    // Without a window the keyboard's frame cannot be related to this view, so nothing counts as
    // covered.
    if (!app.isKeyboardVisible() || !content || !content->window())
        return 0;
    UI::Rect keyboard = content->convertRectFrom(app.keyboardFrame(), nullptr);
    double height = content->bounds().size.height;
    // With a content height of 700, a keyboard top at 400 covers 300. A top at 900 would give -200
    // and becomes 0, and a top above the view is limited to the full 700.
    return std::clamp(height - keyboard.y(), 0.0, height);
}

void ProgramComposerController::fitPanelsToKeyboard()
{
    // Always measured from the panels' full heights, so no show, hide or turn can add up.
    double overlap = keyboardOverlap();
    double height = contentView()->bounds().size.height;
    UI::Rect list = m_editProgramView->frame();
    // For a content height of 700, a list at y 20 and an overlap of 300, the list becomes 380
    // tall. The limit at 0 prevents a negative height when the keyboard reaches above the list's
    // top.
    list.size.height = std::max(0.0, height - list.y() - overlap);
    m_editProgramView->setFrame(list);
    UI::Rect table = m_tableView->frame();
    // The table's y is relative to the picker area, while the overlap is counted from the bottom
    // of the content view. The sum therefore relies on both ending at the same bottom edge.
    table.size.height = std::max(0.0, m_asanaListView->bounds().size.height - table.y() - overlap);
    m_tableView->setFrame(table);
}

// ---------------------------------------------------------------------------------------------
// Mailing shared files

void ProgramComposerController::performLater(void (ProgramComposerController::*method)())
{
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    // The weak pointer makes the call do nothing once the screen is gone; the trailing this is the
    // key by which the destructor cancels it.
    Foundation::RunLoop::main().performLater([weak, method] {
        auto self = weak.lock();
        if (auto* screen = dynamic_cast<ProgramComposerController*>(self.get()))
            (screen->*method)();
    }, this);
}

void ProgramComposerController::shareOwnAsanaButtonTouched()
{
    if (!UI::MailComposeViewController::canSendMail()) {
        showAlert(std::string(), localized("ShareNeedMailAccount"), NoMailAccountTag);
        return;
    }
    // Preparing the archive is put off to a later turn of the run loop, because the dim view
    // cannot be drawn until this handler returns. presentSharedFile removes the dim view on both
    // of its paths.
    showDimView();
    performLater(&ProgramComposerController::showMailControllerForOwnAsana);
}

void ProgramComposerController::showMailControllerForOwnAsana()
{
    auto path = ProgramsServices::shared().archiveForAsana(asanaInfoView()->asana());
    // The body contains exactly two %@ places, matching the two arguments presentSharedFile
    // formats into it.
    presentSharedFile(path, "ShareAsanaMailSubject", "ShareAsanaMailMessage",
        "Hello!\n\nHave a look at a custom asana your friend has created and sent to you.\n\nTo view the asana inside %@ "
        "open this email on your device and tap the asana name below. It will be automatically added to the app.\n\n"
        "Kind regards,\n%@ support team",
        true);
}

void ProgramComposerController::presentSharedFile(std::string const& path, char const* subjectKey, char const* messageKey,
    char const* body, bool fromNavigationController)
{
    // An empty path and an unreadable file both end as a missing value and share the alert below.
    auto bytes = path.empty() ? std::nullopt : Foundation::FileSystem::readFile(path);
    if (!bytes) {
        // Nothing to attach: say so rather than leave the tap without an answer.
        hideDimView();
        showAlert(std::string(), localized(ProgramsServices::shared().archiveFailureKey()), NoMailAccountTag);
        return;
    }
    std::string appName = localized("ZELVOHD_APP_NAME");
    std::string text = Foundation::Formatter::format(body, appName, appName);
    std::string message = Foundation::Formatter::format(localized(messageKey), appName, localized("ZELVO_APP_NAME"));
    // An empty localized message adds nothing, so the mail does not end in blank lines.
    if (!message.empty())
        text += "\n\n" + message;
    auto composer = std::make_shared<UI::MailComposeViewController>();
    composer->setMailComposeDelegate(this);
    composer->setSubject(Foundation::Formatter::format(localized(subjectKey), appName));
    composer->setMessageBody(text, false);
    // The composer receives the file's bytes and only the last part of its path as the attachment
    // name, so the folder does not appear in the mail.
    composer->addAttachmentData(std::string(bytes->begin(), bytes->end()), "application/qjw", Foundation::Paths::lastComponent(path));
    composer->setModalPresentationStyle(UI::ViewController::ModalPresentationStyle::FormSheet);
    composer->navigationBar().setTintColor(UI::Color::rgb255(130, 50, 130));
    presentMail(composer, fromNavigationController);
    hideDimView();
}

void ProgramComposerController::presentMail(std::shared_ptr<UI::MailComposeViewController> const& composer, bool fromNavigationController)
{
    // A composer that is being replaced must not report back: its finish call would clear
    // m_mailComposer, which by then holds the new one.
    if (m_mailComposer)
        m_mailComposer->setMailComposeDelegate(nullptr);
    m_mailComposer = composer;
    auto* navigation = navigationController();
    // Without a navigation controller the screen presents the mail itself, whatever the caller
    // asked for.
    if (fromNavigationController && navigation)
        navigation->presentModalViewController(composer, true);
    else
        presentModalViewController(composer, true);
}

void ProgramComposerController::mailComposeControllerDidFinish(UI::MailComposeViewController& composer, UI::MailComposeResult result,
    std::optional<std::string> const&)
{
    MailResultAlert::show(composer, result);
    composer.setMailComposeDelegate(nullptr);
    // The member may hold the last reference to the composer. This copy keeps it alive until the
    // method ends, as the dismissal below still uses it after the reset.
    auto keep = m_mailComposer;
    m_mailComposer.reset();
    composer.dismissModalViewControllerAnimated(true);
    ProgramsServices::shared().cleanSharedFiles();
}

void ProgramComposerController::showDimView()
{
    // Removing an earlier dim view first means a repeated call cannot leave one on screen that no
    // member points to any more.
    hideDimView();
    auto& root = *view();
    m_dimView = std::make_shared<UI::View>(root.bounds());
    m_dimView->setAutoresizingMask(UI::View::FlexibleSize);
    m_dimView->setBackgroundColor(UI::Color::white(0, 0.5));
    auto spinner = std::make_shared<UI::ActivityIndicator>(UI::ActivityIndicator::Style::White);
    // Flexible margins on all sides keep the spinner centred when the dim view changes size in a
    // turn.
    spinner->setAutoresizingMask(UI::View::FlexibleMargins);
    spinner->setCenter(m_dimView->bounds().center());
    spinner->startAnimating();
    m_dimView->addSubview(spinner);
    root.addSubview(m_dimView);
}

void ProgramComposerController::hideDimView()
{
    // Calling this with no dim view up does nothing, so showDimView and the mail path need not
    // check first.
    if (m_dimView)
        m_dimView->removeFromSuperview();
    m_dimView.reset();
}

// ---------------------------------------------------------------------------------------------
// Loading and alerts

void ProgramComposerController::loadingStarted()
{
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(true, true);
}

void ProgramComposerController::loadingFinished()
{
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(false, true);
}

void ProgramComposerController::loadingError(std::optional<Net::Error> const& error)
{
    auto texts = ContentFailureAlert::forError(error);
    // The tag comes from the subclass, so its delegate code can tell this alert from the others.
    showAlert(texts.title, texts.message, loadingErrorTag());
}

void ProgramComposerController::loadingCanceled()
{
    showAlert(localized("LoadViewCancelAlertTitle"), std::string(), LoadingCanceledTag);
}

void ProgramComposerController::showAlert(std::string const& title, std::string const& message, int tag)
{
    auto alert = std::make_shared<UI::AlertView>(title, message, this, localized("OkButtonTitle"));
    alert->setTag(tag);
    // The clean-up has to come before the push: the new alert is not visible until show(), so it
    // would be dropped from the list at once. The list exists so that the destructor can detach
    // alerts still on screen.
    std::erase_if(m_alerts, [](auto const& shown) { return !shown->isVisible(); });
    m_alerts.push_back(alert);
    alert->show();
}

void ProgramComposerController::showPlainAlert(std::string const& title, std::string const& message)
{
    // With no delegate there is nothing to detach later, so this alert is not added to m_alerts,
    // and dismissing it leaves the loading overlay as it is.
    auto alert = std::make_shared<UI::AlertView>(title, message, nullptr, localized("OkButtonTitle"));
    alert->show();
}

void ProgramComposerController::didDismissWithButtonIndex(UI::AlertView&, int)
{
    // Neither the tag nor the button is looked at, so the mail alerts raised through showAlert end
    // here too, not just the loading ones.
    hideLoadingAnimated(true);
}
