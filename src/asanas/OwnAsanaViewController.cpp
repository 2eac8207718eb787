/*
 * Runs the form on which a user adds an own asana or edits one: photo, film, voice clip,
 * description, level and position type. Film and voice live as working files in a folder of the
 * form's own, filled from the edited asana or by the pickers and the recorder, and deleted when
 * the form closes. Level and position type live as checked rows in section lists shared with the
 * select screen and are read back when the form appears. Slow work, such as decoding a photo or
 * reading a film's length, returns to the main thread through weak pointers.
 */
#include "OwnAsanaViewController.h"

#include "AsanasServices.h"

#include <Asana.h>
#include <AsanaLevel.h>
#include <AsanaPositionType.h>
#include <AsanasManager.h>
#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>
#include <foundation/RealWork.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <foundation/TemporaryFiles.h>
#include <graphics/HXUIImageAdditions.h>
#include <helpers/NameLimits.h>
#include <media/FilmProbe.h>
#include <media/MoviePlayer.h>
#include <pictures/DecodeQueue.h>
#include <programs/PersonalTeacherCell.h>
#include <ui/Application.h>
#include <ui/MovieFrames.h>
#include <ui/PhotoLibrary.h>
#include <ui/BarButtonItem.h>
#include <ui/NavigationController.h>
#include <ui/PopoverController.h>

#include <algorithm>
#include <cmath>

using Foundation::FileSystem;
using UI::ImagePickerController;

namespace {

std::string localized(std::string const& key, char const* table = "Localizable")
{
    return Foundation::Strings::localized(key, table);
}

UI::ImageRef picture(char const* name)
{
    return UI::Image::imageNamed(name);
}

// A picture that is missing counts as 0 by 0, so the layout still gets numbers to work with.
UI::Size sizeOf(UI::ImageRef const& picture)
{
    return picture ? picture->size() : UI::Size { 0, 0 };
}

constexpr int PreviewSide = 64;

// The stored photo filled into the preview's square and cropped, as a picked photo is, decoded no
// larger than what covers the square. For a decode worker.
UI::ImageRef storedPhotoPreview(std::string const& path)
{
    // Fitted into a box of twice the square's side, a photo at most twice as long as it is high
    // covers the square; a longer one is decoded again in a box as much larger as it needs.
    auto photo = UI::Image::imageWithContentsOfFile(path, 2 * PreviewSide, 2 * PreviewSide);
    if (!photo)
        return nullptr;
    // A photo of 4000 by 1000 comes out of the 128 box as 128 by 32, too low for the square. The
    // second box is 128 * 64 / 32 = 256, which gives 256 by 64 and covers it. A photo whose longer
    // side stays under 128 was not held back by the box, so it is not decoded again. The test for
    // a shorter side above 0 also keeps the division valid.
    int shorter = std::min(photo->pixelWidth(), photo->pixelHeight());
    int longer = std::max(photo->pixelWidth(), photo->pixelHeight());
    if (shorter > 0 && shorter < PreviewSide && longer >= 2 * PreviewSide) {
        int box = int(std::ceil(double(longer) * PreviewSide / shorter));
        if (auto covering = UI::Image::imageWithContentsOfFile(path, box, box))
            photo = covering;
    }
    return HXUIImageAdditions::resizeToSize(*photo, PreviewSide, PreviewSide);
}

}

// Wraps a form method as a button action. The action holds the form weakly, so a button never
// keeps its form alive, and the locked pointer holds the form while the method runs. The cast of
// an empty pointer gives null, so one test covers both a form that is gone and a controller of
// another type.
template<typename Method>
static std::function<void(UI::Control&)> formAction(std::weak_ptr<UI::ViewController> weak, Method method)
{
    return [weak, method](UI::Control&) {
        auto self = weak.lock();
        if (auto* form = dynamic_cast<OwnAsanaViewController*>(self.get()))
            (form->*method)();
    };
}

OwnAsanaViewController::OwnAsanaViewController()
{
    // Each form has its own working folder, so two profiles (or two forms) never share a recording.
    m_workingFolder = Foundation::TemporaryFiles::newPath(WorkingFolderWord);
    // The folder has to exist before the recorder and the film methods write into it.
    FileSystem::createDirectories(m_workingFolder);
    m_audioRecorder = std::make_unique<AudioRecorder>(Foundation::Paths::join(m_workingFolder, "test_record.caf"));
    m_audioRecorder->setDelegate(this);
    m_photoPickerController = std::make_shared<PhotoPickerController>();
    m_photoPickerController->setPhotoPickerDelegate(this);
    // Builds the lists once already here, so that the sections exist before the view is loaded;
    // loadView() builds them again with the edited asana's choices.
    createParametersToChoose();
}

// Cuts each link through which something that outlives the form could still call it, then closes
// the working files. The sheet, the alert, the views and the picker controller are shared objects,
// so letting go of them here does not prove that they are gone.
OwnAsanaViewController::~OwnAsanaViewController()
{
    // Drops the delayed closing of the film viewer, which didFinishPlaybackInMovieController()
    // queues under this same pointer.
    Foundation::RunLoop::main().cancelPerforms(this);
    m_photoPickerController->setPhotoPickerDelegate(nullptr);
    if (m_actionSheet)
        m_actionSheet->setDelegate(nullptr);
    if (m_alert)
        m_alert->setDelegate(nullptr);
    if (m_infoTableView) {
        m_infoTableView->setDataSource(nullptr);
        m_infoTableView->setDelegate(nullptr);
    }
    if (m_descriptionTextView)
        m_descriptionTextView->setDelegate(nullptr);
    closeWorkingState();
}

// Has to be called before the view loads, because loadView() takes the title and the contents from
// here. Edit mode without an asana becomes add mode, so m_editMode being true means that
// m_editAsana is set.
void OwnAsanaViewController::initWithEditMode(bool editMode, std::shared_ptr<Asana> editedAsana)
{
    m_editMode = editMode && editedAsana;
    m_editAsana = m_editMode ? std::move(editedAsana) : nullptr;
}

// One fixed name for the film, whether it was stored, picked or recorded, so a new film takes the
// place of the one before it.
std::string OwnAsanaViewController::workingVideoPath() const
{
    return Foundation::Paths::join(m_workingFolder, "test_video.mp4");
}

// Lets go of everything that uses the working folder and then deletes the folder. The members are
// tested first, so a second call finds nothing left to close. Afterwards m_audioRecorder is null,
// which is why the voice methods test it.
void OwnAsanaViewController::closeWorkingState()
{
    // The probe goes before the folder, since the film it reads lies in there.
    m_storedFilmProbe.reset();
    stopTimer();
    m_movieFinished.reset();
    if (m_moviePlayer) {
        m_moviePlayer->setDelegate(nullptr);
        m_moviePlayer.reset();
    }
    if (m_audioRecorder) {
        // The recorder must go before the folder too: its destructor may still have to finish a
        // file inside it.
        m_audioRecorder->setDelegate(nullptr);
        // Destroying the recorder finishes a recording that still runs.
        m_audioRecorder.reset();
    }
    if (!m_workingFolder.empty())
        FileSystem::remove(m_workingFolder);
}

// ---------------------------------------------------------------------------------------------
// Views

void OwnAsanaViewController::buildViews()
{
    // The form owns these views and they own their actions, so a strong pointer in an action would
    // close a circle and keep the form alive for good.
    auto weak = weak_from_this();
    auto& root = *view();

    m_addPhotoButton = std::make_shared<UI::Button>(UI::Button::Type::Custom);
    auto addPhoto = picture("own_asana_add_photo.png");
    m_addPhotoButton->setImage(addPhoto);
    m_addPhotoButton->setAccessibilityLabel(localized("PhotoLabel", "Localizable_iPad"));
    // The size set here stays: layoutForm() reads it back from the frame and changes only the
    // position.
    m_addPhotoButton->setFrame({ 0, 0, sizeOf(addPhoto).width, sizeOf(addPhoto).height });
    m_addPhotoButton->setAutoresizingMask(UI::View::FlexibleRightMargin | UI::View::FlexibleBottomMargin);
    m_addPhotoButton->addTarget(UI::Control::TouchUpInside, formAction(weak, &OwnAsanaViewController::addPhotoButtonTapped));

    m_descriptionLabel = std::make_shared<UI::Label>();
    m_descriptionLabel->setFont(UI::Font::boldSystemFont(16));
    m_descriptionLabel->setTextColor(UI::Color::rgb255(240, 157, 0));
    m_descriptionLabel->setBackgroundColor(UI::Color::clear());
    m_descriptionLabel->setShadow(UI::Color::rgb255(42, 0, 24), { 0, -1 });
    m_descriptionLabel->setText(localized("Description"));

    m_descriptionTextView = std::make_shared<UI::TextView>();
    m_descriptionTextView->setFont(UI::Font::systemFont(14));
    m_descriptionTextView->setTextColor(UI::Color::black());
    m_descriptionTextView->setEditable(true);
    // Bounds what the user types; fillFromEditedAsana() cuts a stored description to its bound
    // separately.
    m_descriptionTextView->setMaximumLength(NameLimits::MaximumDescriptionLength);
    m_descriptionTextView->setCornerRadius(10);
    m_descriptionTextView->setDelegate(this);

    m_infoTableView = std::make_shared<UI::TableView>(UI::Rect {}, UI::TableView::Style::Grouped);
    // didSelectRowAtIndexPath() acts only on a table with this tag.
    m_infoTableView->setTag(ParametersTableTag);
    m_infoTableView->setRowHeight(47);
    m_infoTableView->setSeparatorColor(UI::Color::rgb255(224, 153, 228));
    m_infoTableView->setShowsVerticalScrollIndicator(false);
    // Two rows of 47 take 94 points of the 126 that layoutForm() gives the table, so there is
    // nothing to scroll to.
    m_infoTableView->setScrollEnabled(false);
    m_infoTableView->setAutoresizingMask(UI::View::FlexibleWidth | UI::View::FlexibleBottomMargin);
    m_infoTableView->setBackgroundColor(UI::Color::clear());
    m_infoTableView->setBackgroundView(nullptr);
    m_infoTableView->setDataSource(this);
    m_infoTableView->setDelegate(this);

    m_photoPreviewImageView = std::make_shared<UI::ImageView>();
    m_photoPreviewImageView->setContentMode(UI::View::ContentMode::ScaleAspectFit);
    m_photoPreviewImageView->setAutoresizingMask(UI::View::FlexibleRightMargin | UI::View::FlexibleBottomMargin);
    // The preview lies on top of the add-photo button, so it has to let touches through; otherwise
    // the button could not be tapped once a photo shows.
    m_photoPreviewImageView->setUserInteractionEnabled(false);

    m_recorderLayoutPanel = std::make_shared<UI::View>();
    m_recorderLayoutPanel->setBackgroundColor(UI::Color::clear());
    m_recorderLayoutPanel->setAutoresizingMask(UI::View::FlexibleTopMargin);
    m_recorderPanelFrontImageView = std::make_shared<UI::ImageView>(picture("own_asana_recorder_front_panel.png"));
    m_recorderPanelFrontImageView->setAutoresizingMask(UI::View::FlexibleTopMargin);
    // This picture has the same frame as the recorder panel and lies above it. Taking touches here
    // would cut off the record, play and stop buttons below.
    m_recorderPanelFrontImageView->setUserInteractionEnabled(false);

    m_poseNameRecordingLabel = std::make_shared<UI::Label>();
    m_poseNameRecordingLabel->setFont(UI::Font::boldSystemFont(16));
    m_poseNameRecordingLabel->setTextColor(UI::Color::rgb255(194, 183, 255));
    m_poseNameRecordingLabel->setTextAlignment(UI::TextAlignment::Center);
    m_poseNameRecordingLabel->setBackgroundColor(UI::Color::clear());
    m_poseNameRecordingLabel->setShadow(UI::Color::rgb255(42, 0, 24), { 0, -1 });
    m_poseNameRecordingLabel->setText(localized("PoseNameRecording"));

    m_recorderAudioPanelImageView = std::make_shared<UI::ImageView>(picture("own_asana_recorder_audio_panel.png"));
    // Has to accept touches because the three buttons are its subviews.
    m_recorderAudioPanelImageView->setUserInteractionEnabled(true);

    // Makes one button of the voice panel, as large as its picture and 11 points below the panel's
    // top edge. The three buttons differ in picture, action and x, which steps by 70: 68, 138,
    // 208. The audio panel must exist by now, since the button is added to it at once.
    auto makeButton = [&](char const* normal, double x, auto method) {
        auto look = picture(normal);
        auto button = std::make_shared<UI::Button>(UI::Button::Type::Custom,
            UI::Rect { x, 11, sizeOf(look).width, sizeOf(look).height });
        button->setImage(look);
        button->setAutoresizingMask(UI::View::FlexibleTopMargin);
        button->addTarget(UI::Control::TouchUpInside, formAction(weak, method));
        m_recorderAudioPanelImageView->addSubview(button);
        return button;
    };
    m_startRecordingButton = makeButton("own_asana_recorder_start_record.png", 68, &OwnAsanaViewController::startOrStopRecordingButtonTapped);
    m_startPlayingButton = makeButton("own_asana_recorder_play.png", 138, &OwnAsanaViewController::startOrPausePlayingButtonTapped);
    // The pause picture belongs to the selected state, so updateRecorderButtons() switches between
    // play and pause by setting that state alone.
    m_startPlayingButton->setImage(picture("own_asana_recorder_pause.png"), UI::Control::Selected);
    m_stopPlayingButton = makeButton("own_asana_recorder_stop.png", 208, &OwnAsanaViewController::stopPlayingButtonTapped);
    m_stopPlayingButton->setImage(picture("own_asana_recorder_stop_highlighted.png"), UI::Control::Highlighted);
    m_startRecordingButton->setAccessibilityLabel(localized("RecordButtonName", "Localizable"));
    m_startPlayingButton->setAccessibilityLabel(localized("PlayButtonName", "Localizable"));
    m_stopPlayingButton->setAccessibilityLabel(localized("StopButtonName", "Localizable"));

    m_timerBackgroundImageView = std::make_shared<UI::ImageView>(picture("own_asana_recorder_timer_panel.png"));
    m_timerBackgroundImageView->setUserInteractionEnabled(true);
    m_timerLabel = std::make_shared<UI::Label>();
    m_timerLabel->setFont(UI::Font::boldSystemFont(17));
    m_timerLabel->setTextColor(UI::Color::rgb255(247, 80, 0));
    m_timerLabel->setTextAlignment(UI::TextAlignment::Center);
    m_timerLabel->setBackgroundColor(UI::Color::clear());
    m_timerLabel->setShadow(UI::Color::black(), { 0, -1 });

    // The order of adding is the order of stacking: the preview comes after the photo button, the
    // front picture after the recorder panel, and the timer text after its background. Moving a
    // line here can hide one of them.
    root.addSubview(m_addPhotoButton);
    root.addSubview(m_descriptionLabel);
    root.addSubview(m_descriptionTextView);
    root.addSubview(m_infoTableView);
    root.addSubview(m_photoPreviewImageView);
    root.addSubview(m_recorderLayoutPanel);
    root.addSubview(m_recorderPanelFrontImageView);
    m_recorderLayoutPanel->addSubview(m_poseNameRecordingLabel);
    m_recorderLayoutPanel->addSubview(m_recorderAudioPanelImageView);
    m_recorderLayoutPanel->addSubview(m_timerBackgroundImageView);
    m_recorderLayoutPanel->addSubview(m_timerLabel);
}

// The order matters. The base class comes first, as buildViews() needs the root view, and filling
// needs the views. The lists are built after filling, so that they check the edited asana's level
// and position type.
void OwnAsanaViewController::loadView()
{
    HXViewController::loadView();
    setTitle(localized(m_editAsana ? "EditOwnAsana" : "AddOwnAsana"));
    buildViews();
    if (m_editMode)
        fillFromEditedAsana();
    createParametersToChoose();
    // Reads the checked rows back at once, so a first row checked for want of a valid choice also
    // becomes the remembered choice.
    saveChosenParameters();
    updateRecorderButtons();
    layoutForm();
}

void OwnAsanaViewController::fillFromEditedAsana()
{
    // Fills only once. If the view were loaded again, a second pass would put the stored film,
    // voice and text over what the user has changed since.
    if (m_filled || !m_editAsana)
        return;
    m_filled = true;
    auto const& asana = *m_editAsana;
    // The stored photo is shown from its file, decoded off the window's thread; it is handed on
    // only when the user picks another.
    if (auto path = asana.photoPath(); path && FileSystem::isFile(*path))
        m_storedPhotoPath = *path;
    // Asks for a path, a video entry and a real file together; if one is missing, the form starts
    // without a film. The film's length arrives later, from the probe.
    if (auto path = asana.videoPath(); path && asana.video() && FileSystem::isFile(*path)) {
        // The stored film under a second name, or a copy made in pieces: never read whole.
        m_hasVideo = FileSystem::link(*path, workingVideoPath())
            || FileSystem::copyRegularFile(*path, workingVideoPath(), PhotoPickerController::MaximumVideoFileSize) == FileSystem::CopyResult::Copied;
        if (!m_hasVideo)
            Foundation::Log::message("cannot write the working film");
        else
            readStoredFilmLength();
    }
    // The recorder copies the voice into its own file, so recording over it leaves the stored
    // voice alone. When the path leads to no file, the recorder ends up without a recording.
    if (auto path = asana.englishVoicePath())
        m_audioRecorder->resetupWithURL(*path);
    // A description stored before descriptions were bounded is shown (and saved) cut to the bound,
    // which the form lays out at once.
    m_descriptionTextView->setText(NameLimits::boundedDescription(asana.information().value_or(std::string())));
    // Any one element, as an asana of this form has one of each.
    auto levels = asana.levels();
    // An entry without an identifier leaves the choice as it was, and the list then decides which
    // row is checked.
    if (!levels.empty() && levels.front()->identifier())
        m_chosenLevel = *levels.front()->identifier();
    auto types = asana.positionTypes();
    if (!types.empty() && types.front()->identifier())
        m_chosenPositionType = *types.front()->identifier();
}

void OwnAsanaViewController::readStoredFilmLength()
{
    // Its length is read as a film the user picks is, away from the window: what a probe that
    // cannot read it gives is no length, as a stored film that does not read always gave.
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    m_storedFilmProbe = Media::FilmProbe::start(workingVideoPath(), [weak](Media::FilmProbeResult const& result) {
        auto self = std::dynamic_pointer_cast<OwnAsanaViewController>(weak.lock());
        if (!self)
            return;
        // Cleared before the table is told, because isCheckingFilm() looks at this pointer and the
        // row would otherwise go on saying that the film is being checked.
        self->m_storedFilmProbe.reset();
        // A length that is already held is kept, so the stored film's result cannot replace it.
        if (!self->m_videoLength)
            self->m_videoLength = result.outcome == Media::FilmProbeResult::Outcome::Read ? result.info.duration : 0.0;
        self->filmProbeDidChange();
    });
}

// Two probes can be at work: the form's own for the stored film, and the picker's for a film just
// chosen. Either one keeps the film row in its checking state.
bool OwnAsanaViewController::isCheckingFilm() const
{
    return m_storedFilmProbe || m_photoPickerController->isProbingFilm();
}

void OwnAsanaViewController::filmProbeDidChange()
{
    if (m_infoTableView)
        m_infoTableView->reloadData();
}

// Runs on the first showing and again whenever a screen that covered the form goes away. On the
// way back from the select screen, this is where the new level and position type are picked up and
// the rows drawn with them.
void OwnAsanaViewController::viewWillAppear(bool animated)
{
    HXViewController::viewWillAppear(animated);
    layoutForm();
    m_infoTableView->reloadData();
    // The row that opened the select screen is still selected on the return and is let go here
    // with an animation.
    if (auto selected = m_infoTableView->indexPathForSelectedRow())
        m_infoTableView->deselectRowAtIndexPath(*selected, true);
    // The select screen was handed the same section list, so its checked rows now hold the user's
    // choice.
    saveChosenParameters();
    m_infoTableView->reloadData();
    if (hasPhoto())
        showTakenPicturePreview();
    updateRecorderButtons();
}

void OwnAsanaViewController::viewWillDisappear(bool animated)
{
    HXViewController::viewWillDisappear(animated);
    // Whatever covers the form (the section picker, the camera) or closes it ends the recording.
    finishRecordingAndPlayback();
}

void OwnAsanaViewController::layoutForm()
{
    // Reading view() has to wait until there is one; a later call lays the form out from the
    // start, so nothing is lost by leaving.
    if (!isViewLoaded())
        return;
    auto bounds = view()->bounds();
    double width = bounds.width();
    double height = bounds.height();
    double originY = originYForMiddlePart();
    // Kept to the right: in a view 768 wide the box starts at 768 - 370 - 31 = 367 and ends 31
    // points before the edge. The label and the table take their places from this frame, so it is
    // set first.
    m_descriptionTextView->setFrame({ width - 370 - 31, originY + 27, 370, 89 });
    auto text = m_descriptionTextView->frame();
    m_descriptionLabel->setFrame({ text.x(), text.y() - 25, text.width(), 20 });
    auto photo = m_addPhotoButton->frame();
    m_addPhotoButton->setFrame({ 48, originY + 37, photo.width(), photo.height() });
    // Set 4 points inside the button on the left and the top. The 64 by 64 frame matches
    // PreviewSide, so the cropped preview fills it without being scaled.
    m_photoPreviewImageView->setFrame({ 48 + 4, originY + 37 + 4, 64, 64 });
    // The parameter rows begin 10 points below the description box, below the grouped table's own
    // margin above its first row (placed 25 points higher, they ran into the box).
    m_infoTableView->setFrame({ 0, text.maxY() + 10 - m_infoTableView->sectionHeaderHeight(), width, 126 });

    auto front = sizeOf(picture("own_asana_recorder_front_panel.png"));
    // Measured from the bottom: the panel's lower edge lies 67 points above the lower edge of the
    // view, whatever the view's height.
    UI::Rect panel { 15, height - 67 - front.height, front.width, front.height };
    m_recorderLayoutPanel->setFrame(panel);
    m_recorderPanelFrontImageView->setFrame(panel);
    m_poseNameRecordingLabel->setFrame({ 0, 6, panel.width(), 18 });
    auto audio = sizeOf(picture("own_asana_recorder_audio_panel.png"));
    // From here on the frames count from the recorder panel's corner, not the form's, because
    // these views are its subviews.
    UI::Rect audioFrame { panel.width() / 2 - audio.width / 2, 74, audio.width, audio.height };
    m_recorderAudioPanelImageView->setFrame(audioFrame);
    auto timer = sizeOf(picture("own_asana_recorder_timer_panel.png"));
    // The timer stands on the upper edge of the audio panel, 8 points left of its centre.
    UI::Rect timerFrame { audioFrame.x() + audioFrame.width() / 2 - timer.width / 2 - 8, audioFrame.y() - timer.height, timer.width, timer.height };
    m_timerBackgroundImageView->setFrame(timerFrame);
    // The label is 90 wide and starts 40 left of the background's centre, so its text is centred 5
    // points to the right of it.
    m_timerLabel->setFrame({ timerFrame.x() + timerFrame.width() / 2 - 40, timerFrame.maxY() - 29, 90, 32 });
}

// ---------------------------------------------------------------------------------------------
// Level and position type

void OwnAsanaViewController::createParametersToChoose()
{
    // Rebuilds both lists from the manager's entries and checks the rows of the remembered
    // choices. It makes new arrays, so a choice the user made in the old ones has to be read back
    // with saveChosenParameters() before this is called again.
    auto& manager = AsanasManager::manager();
    // Generic, because levels and position types are different classes that both offer
    // identifier().
    auto sectionFor = [](auto const& entries, char const* keyFormat, std::optional<int64_t> chosen, std::string header) {
        Foundation::Array rows;
        bool anyChecked = false;
        for (auto const& entry : entries) {
            int64_t identifier = entry->identifier().value_or(0);
            // An entry with identifier 3 gets the key AsanaLevel_3 or AsanaPositionType_3, under
            // which its title is looked up.
            std::string key = Foundation::Formatter::format(keyFormat, std::to_string(identifier));
            // Only the first match is checked. Should two entries carry the same identifier, the
            // list still has a single checked row.
            bool checked = chosen && *chosen == identifier && !anyChecked;
            anyChecked = anyChecked || checked;
            rows.push_back(SelectController::row(localized(key, "Localizable_Asanas"), checked, { { "identifier", identifier } }));
        }
        // A choice outside the list (or none) falls back to the first row, so no asana loses it.
        if (!anyChecked && !rows.empty())
            rows.front().dictionary().set("checked", true);
        return SelectController::section(std::move(rows), false, std::move(header));
    };
    // Each list is named in its header band, so the two single choices read apart.
    auto sections = std::make_shared<Foundation::Array>();
    // The order is fixed: saveChosenParameters() reads section 0 as the level and section 1 as the
    // position type.
    sections->push_back(sectionFor(manager.levels(), "AsanaLevel_%@", m_chosenLevel, localized("Level")));
    sections->push_back(sectionFor(manager.positionTypes(), "AsanaPositionType_%@", m_chosenPositionType, localized("Position")));
    m_parametersToChoose = SelectOption { localized("LevelGoal"), sections };
}

// Takes the identifier of the section's first checked row. Without a checked row, or with a
// section that is not there, the earlier choice stays as it is.
void OwnAsanaViewController::rememberChoice(std::optional<int64_t>& chosen, int section)
{
    auto const& sections = *m_parametersToChoose.sections;
    // The negative case is tested before the cast, which would turn -1 into a huge index.
    if (section < 0 || size_t(section) >= sections.size())
        return;
    auto const& rows = sections[size_t(section)]["rows"].asArray();
    for (auto const& row : rows) {
        if (row["checked"].toBool()) {
            chosen = row["identifier"].toInt();
            return;
        }
    }
}

void OwnAsanaViewController::saveChosenParameters()
{
    if (!m_parametersToChoose.sections)
        return;
    rememberChoice(m_chosenLevel, 0);
    rememberChoice(m_chosenPositionType, 1);
}

// Joins the titles of the checked rows in section order: with A checked among the levels and B
// among the position types, the row shows "A, B". Nothing checked gives an empty text.
std::string OwnAsanaViewController::parameterValueText() const
{
    std::string value;
    if (!m_parametersToChoose.sections)
        return value;
    for (auto const& section : *m_parametersToChoose.sections) {
        for (auto const& row : section["rows"].asArray()) {
            if (!row["checked"].toBool())
                continue;
            if (!value.empty())
                value += ", ";
            value += row["title"].toString();
        }
    }
    return value;
}

void OwnAsanaViewController::showSelectControllerWithOptionIndex(int index)
{
    if (index != 0)
        return;
    auto select = std::make_shared<SelectController>();
    select->setTitle(m_parametersToChoose.title);
    // The list itself is shared with the select screen, and viewWillAppear() reads the result from
    // it; there is no other report back.
    select->setSections(m_parametersToChoose.sections);
    if (auto* navigation = navigationController())
        navigation->pushViewController(select, true);
}

int OwnAsanaViewController::numberOfRowsInSection(UI::TableView&, int)
{
    // The option row, and the film row: films come from the library on any computer.
    return 2;
}

std::shared_ptr<UI::TableViewCell> OwnAsanaViewController::cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<PersonalTeacherCell>(table.dequeueReusableCellWithIdentifier(CellIdentifier));
    if (!cell)
        cell = std::make_shared<PersonalTeacherCell>(CellIdentifier);
    // Cells are reused between the two rows, so the delegate, the title and the value are all set
    // again on each pass. That is also why the film row sets an empty value: it wipes out a text
    // left from earlier use.
    cell->setDelegate(this);
    if (indexPath.row == 0) {
        cell->setTitle(m_parametersToChoose.title);
        cell->setValue(parameterValueText());
    } else {
        cell->setTitle(localized("VideoRecording"));
        // A film being read is no film held yet: the row says so until it is taken or refused.
        cell->setValue(isCheckingFilm() ? localized("OwnAsanaVideoChecking") : std::string());
    }
    return cell;
}

void OwnAsanaViewController::didSelectRowAtIndexPath(UI::TableView& table, UI::IndexPath indexPath)
{
    if (table.tag() != ParametersTableTag)
        return;
    if (indexPath.row == 0)
        showSelectControllerWithOptionIndex(0);
    else
        showSelectionVideoSourceTypeActionSheet();
}

bool OwnAsanaViewController::shouldChangeTextInRange(UI::TextView& textView, UI::TextRange, std::string const& replacement)
{
    // Only a lone line break, as the Return key sends it, ends the editing. Pasted text that has
    // line breaks among other characters goes in as it is.
    if (replacement == "\n") {
        textView.resignFirstResponder();
        return false;
    }
    return true;
}

void OwnAsanaViewController::resignFirstRespondersFromTextComponents()
{
    if (m_descriptionTextView)
        m_descriptionTextView->resignFirstResponder();
}

// ---------------------------------------------------------------------------------------------
// Voice panel

void OwnAsanaViewController::updateRecorderButtons()
{
    // May be called before the buttons are built or after the recorder is gone; then there is
    // nothing to show.
    if (!m_startRecordingButton || !m_audioRecorder)
        return;
    bool recording = m_audioRecorder->isRecording();
    bool playing = m_audioRecorder->isPlaying();
    // Play and stop only with a finished recording; recording only where something can record.
    bool canPlay = !recording && m_audioRecorder->hasRecording();
    m_startPlayingButton->setEnabled(canPlay);
    m_stopPlayingButton->setEnabled(canPlay);
    m_startPlayingButton->setSelected(canPlay && playing);
    m_startRecordingButton->setSelected(recording);
    // The record button is off during playback but stays on during a recording, since the same
    // button ends it.
    m_startRecordingButton->setEnabled(AudioRecorder::isInputAvailable() && !(canPlay && playing));
}

// Starts the count of seconds and keeps the screen awake while the user speaks. Callers start it
// only once the recording really runs, and each way of ending a recording leads to stopTimer().
void OwnAsanaViewController::startTimer()
{
    UI::Application::shared().setIdleTimerDisabled(true);
    m_duration = 0;
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    m_timer = Foundation::RunLoop::main().scheduleTimer(1.0, true, [weak](Foundation::Timer&) {
        auto self = weak.lock();
        if (auto* form = dynamic_cast<OwnAsanaViewController*>(self.get()))
            form->timerFireMethod();
    });
}

// May be called at any time. The idle switch belongs to the whole application, so it is put back
// only when a timer of this form was there to have changed it.
void OwnAsanaViewController::stopTimer()
{
    if (m_timer) {
        UI::Application::shared().setIdleTimerDisabled(false);
        m_timer->invalidate();
    }
    m_timer.reset();
}

void OwnAsanaViewController::startOrStopRecordingButtonTapped()
{
    if (!m_audioRecorder)
        return;
    if (!m_audioRecorder->isRecording()) {
        // Starting drops the old clip's player, so play and stop go off first;
        // updateRecorderButtons() settles the final state on both outcomes.
        m_startPlayingButton->setEnabled(false);
        m_stopPlayingButton->setEnabled(false);
        if (!m_audioRecorder->startOrStopRecording()) {
            // Nothing records: say so, and keep no file that would pass for a voice.
            updateRecorderButtons();
            showAlert(std::string(), localized("VoiceRecordingFailedAlert"), RecordingFailedAlertTag);
            return;
        }
        startTimer();
        updateRecorderButtons();
        return;
    }
    // The blinking may have stopped on the highlighted picture, so the plain one is put back.
    m_startRecordingButton->setImage(picture("own_asana_recorder_start_record.png"));
    stopTimer();
    // The recorder does not call recordingDidStop() for a stop that was asked for, so the picture,
    // the timer and the buttons are seen to here.
    m_audioRecorder->startOrStopRecording();
    updateRecorderButtons();
}

// Reached when a recording ends by itself. At the length cap the clip is whole and only the panel
// changes; after a write error the user is told that nothing was kept.
void OwnAsanaViewController::recordingDidStop(bool complete)
{
    m_startRecordingButton->setImage(picture("own_asana_recorder_start_record.png"));
    stopTimer();
    updateRecorderButtons();
    if (!complete)
        showAlert(std::string(), localized("VoiceRecordingFailedAlert"), RecordingFailedAlertTag);
}

void OwnAsanaViewController::finishRecordingAndPlayback()
{
    if (!m_audioRecorder)
        return;
    // The test is needed because the call below is a toggle: without a running recording it would
    // start one. What was said up to now stays as the clip.
    if (m_audioRecorder->isRecording()) {
        m_startRecordingButton->setImage(picture("own_asana_recorder_start_record.png"));
        m_audioRecorder->startOrStopRecording();
    }
    stopTimer();
    // Asks the player as well as the recorder's flag, so a sound still running is stopped even if
    // only one of them says so.
    if (m_audioRecorder->isPlaying() || (m_audioRecorder->soundPlayer() && m_audioRecorder->soundPlayer()->isPlaying()))
        m_audioRecorder->stopPlaying();
    updateRecorderButtons();
}

void OwnAsanaViewController::timerFireMethod()
{
    // Counts timer ticks rather than asking the recorder for its position. It goes up first
    // because the text and the picture are both worked out from it.
    ++m_duration;
    updateTime();
    changeImageForRecordButton();
}

// Shows minutes and seconds with two digits each: 65 gives "0", 1, "0", 5 and so 01:05, while 600,
// the recorder's cap, gives 10:00.
void OwnAsanaViewController::updateTime()
{
    // The format comes from this file; the foundation formatter fills it.
    m_timerLabel->setText(Foundation::Formatter::format("%@%d:%@%d", m_duration < 600 ? "0" : "", m_duration / 60,
        m_duration % 60 < 10 ? "0" : "", m_duration % 60));
}

void OwnAsanaViewController::changeImageForRecordButton()
{
    // Odd seconds show the highlighted picture and even ones the plain picture, so the button
    // blinks once every two seconds.
    m_startRecordingButton->setImage(picture(m_duration % 2 ? "own_asana_recorder_start_record_highlighted.png" : "own_asana_recorder_start_record.png"));
}

void OwnAsanaViewController::startOrPausePlayingButtonTapped()
{
    // The recorder turns its playing flag over even when it has no player, so this test keeps the
    // flag in step with the sound.
    if (!m_audioRecorder || !m_audioRecorder->hasRecording() || m_audioRecorder->isRecording())
        return;
    m_audioRecorder->startOrPausePlaying();
    updateRecorderButtons();
}

void OwnAsanaViewController::stopPlayingButtonTapped()
{
    if (!m_audioRecorder)
        return;
    m_audioRecorder->stopPlaying();
    updateRecorderButtons();
}

void OwnAsanaViewController::recordedSoundDidFinishPlaying()
{
    // The recorder has already cleared its playing flag, so the play picture comes back.
    updateRecorderButtons();
}

// ---------------------------------------------------------------------------------------------
// Photo and film

void OwnAsanaViewController::addPhotoButtonTapped()
{
    showSelectionPhotoSourceTypeActionSheet();
}

void OwnAsanaViewController::showSelectionPhotoSourceTypeActionSheet()
{
    showSourceTypeActionSheet(ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::Camera),
        hasPhoto(), PhotoSheetTag);
}

void OwnAsanaViewController::showSelectionVideoSourceTypeActionSheet()
{
    showSourceTypeActionSheet(PhotoPickerController::isVideoRecordingAvailable(), m_hasVideo, VideoSheetTag);
    // Each film's picture process costs a start that the user's choice in the sheet hides.
    auto const& frames = UI::MovieFrames::current();
    // Without a frame maker the count is 0, so frames is used below only when it is set. What is
    // returned is held until the sheet is dismissed, and didDismissWithButtonIndex() then takes it
    // over.
    size_t films = frames ? UI::PhotoLibrary::items(UI::PhotoLibrary::folder(), false, true).size() : 0;
    m_filmPicturesReady = films > 0 ? frames->keepMakersReady(films) : nullptr;
}

// Camera (when there is one), the photo library, Preview (when there is something to preview) and Cancel.
void OwnAsanaViewController::showSourceTypeActionSheet(bool camera, bool preview, int tag)
{
    // A name or the description being typed ends here: with the keyboard the computer's own, a field
    // left in editing under the sheet, the picker and its editing step would take every key typed
    // after a click beside them closed them, whatever the click was meant for.
    resignFirstRespondersFromTextComponents();
    std::vector<std::string> entries;
    if (camera)
        entries.push_back(localized("UseCamera"));
    entries.push_back(localized("PhotoLibrary"));
    if (preview)
        entries.push_back(localized("Preview"));
    // An earlier sheet that closes late must not have its answer taken for one to the new sheet.
    if (m_actionSheet)
        m_actionSheet->setDelegate(nullptr);
    m_actionSheet = std::make_shared<UI::ActionSheet>(std::string(), this, std::string(), std::string(), entries);
    int cancel = m_actionSheet->addButtonWithTitle(localized("CancelButtonTitle"));
    m_actionSheet->setDestructiveButtonIndex(cancel);
    // The tag is how didDismissWithButtonIndex() tells a choice for the photo from one for the
    // film.
    m_actionSheet->setTag(tag);
    m_actionSheet->showInView(view().get());
}

void OwnAsanaViewController::didDismissWithButtonIndex(UI::ActionSheet& sheet, int index)
{
    // Keeps the form alive to the end of this method, whatever the screens opened from here let go
    // of.
    auto keep = shared_from_this();
    // A negative index means that no button was chosen; it becomes an empty title and is treated
    // like Cancel below.
    std::string title = index >= 0 ? sheet.buttonTitleAtIndex(index) : std::string();
    bool forVideo = sheet.tag() == VideoSheetTag;
    if (forVideo) {
        if (auto selected = m_infoTableView->indexPathForSelectedRow())
            m_infoTableView->deselectRowAtIndexPath(*selected, true);
    }
    // The grid, once shown, keeps its own.
    auto filmPicturesReady = std::exchange(m_filmPicturesReady, nullptr);
    if (title.empty() || title == localized("CancelButtonTitle"))
        return;
    // The choice is told by title, not by index, because the entries vary: the photo library is
    // entry 1 with a camera and entry 0 without one. The titles on one sheet therefore have to
    // differ in each language.
    if (title == localized("UseCamera"))
        showImagePicker(ImagePickerController::SourceType::Camera, forVideo);
    else if (title == localized("PhotoLibrary"))
        showImagePicker(ImagePickerController::SourceType::PhotoLibrary, forVideo);
    else if (title == localized("Preview"))
        forVideo ? showVideoPreview() : showPhotoPreview();
}

void OwnAsanaViewController::choosePhotoFromLibrary()
{
    showImagePicker(ImagePickerController::SourceType::PhotoLibrary, false);
}

void OwnAsanaViewController::makePhotoWithCamera()
{
    showImagePicker(ImagePickerController::SourceType::Camera, false);
}

void OwnAsanaViewController::showImagePicker(ImagePickerController::SourceType source, bool forVideo)
{
    // Checked here as well, since the callers pass a source without asking whether it is there at
    // the moment.
    if (!ImagePickerController::isSourceTypeAvailable(source))
        return;
    // The setup comes first; the picker fetched on the next line is the one it prepared.
    m_photoPickerController->setupImagePicker(source, forVideo);
    m_presentedPicker = m_photoPickerController->imagePickerController();
    presentModalViewController(m_presentedPicker, true);
}

void OwnAsanaViewController::didTakePicture(UI::ImageRef const& picture)
{
    // An empty result leaves the photo held so far untouched.
    if (!picture)
        return;
    m_image = picture;
    // From here on the picked image is the form's photo, and the stored file's path is dropped so
    // that nothing falls back to it.
    m_storedPhotoPath.reset();
    m_photoChanged = true;
    showTakenPicturePreview();
}

void OwnAsanaViewController::didRecordVideo(std::string const& file, double length)
{
    // The film's file is moved in over the one held, so the film held stays whole until the new one
    // is in its place.
    if (!FileSystem::move(file, workingVideoPath())) {
        Foundation::Log::message("cannot write the working film");
        // The film handed over is of no use now and would otherwise be left lying about. The film
        // held before, with its length, stays the form's film.
        FileSystem::remove(file);
        showAlert(localized("OwnAsanaVideoRefusedAlert"), localized("OwnAsanaVideoNotAFileReason"), ValidationAlertTag);
        return;
    }
    // The edited asana's film is replaced: its length is of no more use.
    m_storedFilmProbe.reset();
    m_hasVideo = true;
    // Set after the old probe is dropped, so the length belongs to the film now in place.
    m_videoLength = length;
    filmProbeDidChange();
}

void OwnAsanaViewController::showTakenPicturePreview()
{
    if (!m_photoPreviewImageView)
        return;
    // A stored photo still on its way is no longer wanted once another preview is asked for.
    auto generation = ++m_previewGeneration;
    // A picked image is in memory and is scaled at once further down; only a stored photo has to
    // go through the decode queue.
    if (!m_image && m_storedPhotoPath) {
        // Empties the preview while the worker decodes, so no earlier picture stands in for the
        // photo meanwhile.
        m_photoPreviewImageView->setImage(nullptr);
        std::weak_ptr<UI::ViewController> weak = weak_from_this();
        // The worker gets its own copy of the path and touches the form only after returning to
        // the main thread. The work token is held by both steps, so it lasts until the preview has
        // been dealt with.
        Pictures::DecodeQueue::add(Pictures::DecodeQueue::Urgency::Shown,
            [weak, generation, path = *m_storedPhotoPath, work = Foundation::RealWork::begin()](std::atomic<bool> const& cancelled) {
                auto preview = cancelled ? nullptr : storedPhotoPreview(path);
                Foundation::RunLoop::main().performOnMain([weak, generation, preview, work] {
                    auto self = std::dynamic_pointer_cast<OwnAsanaViewController>(weak.lock());
                    // If request 1 is still decoding when the user picks a photo, the pick makes
                    // the generation 2. The late result then carries 1, does not match, and is
                    // dropped instead of covering the new photo.
                    if (self && self->m_previewGeneration == generation)
                        self->m_photoPreviewImageView->setImage(preview);
                });
            });
        return;
    }
    m_photoPreviewImageView->setImage(m_image ? HXUIImageAdditions::resizeToSize(*m_image, PreviewSide, PreviewSide) : nullptr);
}

void OwnAsanaViewController::showPhotoPreview()
{
    if (!hasPhoto())
        return;
    // A picked image wins over the stored file. Without one, hasPhoto() has to mean that a stored
    // path is there, since it is read without another test.
    auto viewer = m_image ? std::make_shared<ImageController>(m_image) : std::make_shared<ImageController>(*m_storedPhotoPath);
    viewer->setDelegate(this);
    viewer->setModalPresentationStyle(UI::ViewController::ModalPresentationStyle::FormSheet);
    viewer->setModalTransitionStyle(UI::ViewController::ModalTransitionStyle::CrossDissolve);
    presentModalViewController(viewer, true);
}

void OwnAsanaViewController::didTouchInImageController(ImageController&)
{
    dismissModalViewControllerAnimated(true);
}

void OwnAsanaViewController::showVideoPreview()
{
    // Needs the film on disk, not just the flag, and opens nothing while the form already shows
    // another screen.
    if (!m_hasVideo || !FileSystem::isFile(workingVideoPath()) || presentedViewController())
        return;
    // The asana's own film viewer: a sheet with a Close button, closed by Escape and a click beside
    // it too, and when the film ends, so the preview never holds the form.
    auto movie = std::make_shared<MovieController>(workingVideoPath());
    movie->setDelegate(this);
    movie->setModalPresentationStyle(UI::ViewController::ModalPresentationStyle::FormSheet);
    movie->setModalTransitionStyle(UI::ViewController::ModalTransitionStyle::CrossDissolve);
    auto& player = movie->moviePlayer();
    player.setFullscreen(false);
    player.setShouldAutoplay(true);
    player.setControlsVisible(false);
    player.setScalingMode(UI::View::ContentMode::ScaleAspectFit);
    player.backgroundView()->setBackgroundColor(UI::Color::clear());
    // The form holds the observer, so a strong pointer in it would keep the viewer alive after it
    // was closed.
    std::weak_ptr<MovieController> weakMovie = movie;
    // Listens only to this viewer's player, so the end of another film does not close the preview.
    m_movieFinished = Foundation::NotificationCenter::defaultCenter().addObserver(Media::MoviePlayerPlaybackDidFinishNotification,
        [weakMovie](Foundation::Notification const&) {
            if (auto shown = weakMovie.lock())
                shown->moviePlayerPlaybackDidFinish();
        },
        player.notificationSender());
    if (m_moviePlayer)
        m_moviePlayer->setDelegate(nullptr);
    // Remembered before it is shown, because the closing step acts only on the viewer held here.
    m_moviePlayer = movie;
    presentModalViewController(movie, true);
}

void OwnAsanaViewController::didFinishPlaybackInMovieController(MovieController& controller)
{
    // The observer goes first, so the player's end cannot be reported again while the viewer is
    // closing.
    m_movieFinished.reset();
    // The viewer reports from inside its own calls (its disappearing among them): it goes on a later
    // turn, and only while it is still the screen this form shows, never the form itself.
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    // Serves only for comparing addresses in the later step and is not read through there, as the
    // viewer may be gone by then.
    UI::ViewController* movie = &controller;
    Foundation::RunLoop::main().performLater([weak, movie] {
        auto self = std::dynamic_pointer_cast<OwnAsanaViewController>(weak.lock());
        // A second report for the same viewer, or a late one after another preview was opened,
        // finds a different pointer or none and changes nothing.
        if (!self || !self->m_moviePlayer || self->m_moviePlayer.get() != movie)
            return;
        // Moves the viewer out of the member but keeps it alive until the dismissal below has been
        // asked for.
        auto shown = std::exchange(self->m_moviePlayer, nullptr);
        shown->setDelegate(nullptr);
        if (self->presentedViewController() == movie)
            self->dismissModalViewControllerAnimated(true);
    }, this);
}

// ---------------------------------------------------------------------------------------------
// Saving

std::optional<AsanaInfo> OwnAsanaViewController::preparedAsanaInfoDictionary()
{
    return std::nullopt;
}

void OwnAsanaViewController::setSaveControlsEnabled(bool enabled)
{
    // Either bar button may be absent, so each is tested before it is switched.
    auto& item = navigationItem();
    for (auto const& button : { item.leftBarButtonItem(), item.rightBarButtonItem() }) {
        if (button)
            button->setEnabled(enabled);
    }
}

void OwnAsanaViewController::addOwnAsanaWithAsanaInfo(AsanaInfo const& info)
{
    // Stores the form's contents as an update of the edited asana or as a new one, then cleans up
    // and tells the user. Only a new asana that was really stored goes to the timeline; an edit
    // does not.
    auto& manager = AsanasManager::manager();
    bool stored = false;
    if (m_editMode) {
        stored = manager.updateAsana(m_editAsana, info);
    } else if (auto asana = manager.addOwnAsanaWithAsanaInfo(info)) {
        stored = true;
        AsanasServices::shared().postToTimelineAsanaCreate(asana);
    }
    // The film was handed over under a name of its own: moved into place when stored, left here when
    // not, and the working film stays for another try.
    if (info.videoFile)
        FileSystem::remove(*info.videoFile);
    hideDimView();
    if (!stored) {
        // Nothing was stored: say so, and let the user try again or cancel.
        m_savePending = false;
        // Both buttons come back, so the user can save again with the same contents or leave the
        // form.
        setSaveControlsEnabled(true);
        showAlert(std::string(), localized("OwnAsanaSaveFailedAlert"), SaveFailedAlertTag);
        return;
    }
    didStoreAsana();
    // The tag carries the outcome to whoever handles the alert's dismissal, so added and updated
    // stay apart there.
    showAlert(localized(m_editMode ? "OwnAsanaUpdatedSuccessfullyAlert" : "OwnAsanaAddedSuccessfullyAlert"), std::string(),
        m_editMode ? UpdatedAlertTag : AddedAlertTag);
}

void OwnAsanaViewController::showAlert(std::string const& title, std::string const& message, int tag)
{
    // Only the newest alert may answer to the form. An older one still closing would otherwise
    // have its dismissal handled as well.
    if (m_alert)
        m_alert->setDelegate(nullptr);
    m_alert = std::make_shared<UI::AlertView>(title, message, this, localized("OkButtonTitle"));
    m_alert->setTag(tag);
    m_alert->show();
}
