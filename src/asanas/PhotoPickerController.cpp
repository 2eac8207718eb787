#include "PhotoPickerController.h"

#include <AsanasManager.h>
#include <foundation/FileSystem.h>
#include <foundation/Strings.h>
#include <ui/AlertView.h>
#include <ui/PhotoLibrary.h>

#include <algorithm>
#include <utility>

using Foundation::FileSystem;
using UI::ImagePickerController;

PhotoPickerController::~PhotoPickerController()
{
    if (m_imagePickerController)
        m_imagePickerController->setDelegate(nullptr);
    // Ended; nothing is told to an owner going away.
    m_photoPickerDelegate = nullptr;
    dropFilmProbe();
}

void PhotoPickerController::setupImagePicker(ImagePickerController::SourceType source, bool forVideo)
{
    if (m_imagePickerController)
        m_imagePickerController->setDelegate(nullptr);
    m_imagePickerController = std::make_shared<ImagePickerController>();
    m_imagePickerController->setDelegate(this);
    m_imagePickerController->setAllowsEditing(true);
    // The photo is framed in the shape it is stored in, so what the user frames is what is kept.
    m_imagePickerController->setEditingAspectRatio(double(AsanasManager::OwnAsanaPhotoWidth) / AsanasManager::OwnAsanaPhotoHeight);
    // The library shows films only when a film is asked for; the camera takes exactly one kind.
    if (source == ImagePickerController::SourceType::Camera || forVideo)
        m_imagePickerController->setMediaTypes({ forVideo ? ImagePickerController::MovieType : ImagePickerController::ImageType });
    m_pickerForVideo = forVideo;
    m_imagePickerController->setSourceType(source);
}

bool PhotoPickerController::isVideoRecordingAvailable()
{
    auto types = ImagePickerController::availableMediaTypesForSourceType(ImagePickerController::SourceType::Camera);
    return std::find(types.begin(), types.end(), ImagePickerController::MovieType) != types.end();
}

namespace {

std::string reason(char const* key)
{
    return Foundation::Strings::localized(key);
}

}

std::string PhotoPickerController::problemWithVideoFile(std::string const& path)
{
    if (path.empty() || !FileSystem::isFile(path))
        return reason("OwnAsanaVideoNotAFileReason");
    auto size = FileSystem::fileSize(path);
    if (!size || *size == 0)
        return reason("OwnAsanaVideoEmptyReason");
    if (*size > MaximumVideoFileSize)
        return reason("OwnAsanaVideoTooLargeReason");
    return {};
}

std::string PhotoPickerController::problemWithProbedFilm(Media::FilmProbeResult const& result)
{
    using Outcome = Media::FilmProbeResult::Outcome;
    switch (result.outcome) {
    case Outcome::Read:
        if (!result.info.hasVideo)
            return reason("OwnAsanaVideoNoFilmReason");
        if (result.info.duration > MaximumVideoDuration)
            return reason("OwnAsanaVideoTooLongReason");
        return {};
    case Outcome::NothingFound:
        return reason("OwnAsanaVideoNoFilmReason");
    case Outcome::TimedOut:
        return reason("OwnAsanaVideoNotCheckedReason");
    case Outcome::NotRead:
        break;
    }
    // Its reader ended without an answer, or found no decoder here for the film: whatever the file
    // holds, the libraries here could not read it.
    return reason("OwnAsanaVideoUnreadableReason");
}

bool PhotoPickerController::shouldPickFilm(ImagePickerController&, std::string const&, uint64_t size)
{
    // Judged by the size before the picker copies anything: a film too large is never read.
    char const* problem = size == 0 ? "OwnAsanaVideoEmptyReason" : size > MaximumVideoFileSize ? "OwnAsanaVideoTooLargeReason" : nullptr;
    if (!problem)
        return true;
    refuseFilm(reason(problem));
    return false;
}

void PhotoPickerController::takeFilm(std::string const& path, std::optional<double> length)
{
    // A film picked again while the last one is probed replaces it.
    dropFilmProbe();
    std::string problem = problemWithVideoFile(path);
    if (!problem.empty() || length) {
        Media::FilmProbeResult read { Media::FilmProbeResult::Outcome::Read, {} };
        read.info.hasVideo = true;
        read.info.duration = length.value_or(0);
        decideFilm(path, problem.empty() ? problemWithProbedFilm(read) : problem, read.info.duration);
        return;
    }
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    m_probedFilm = path;
    m_filmProbe = Media::FilmProbe::start(path, [weak, path](Media::FilmProbeResult const& result) {
        auto self = std::static_pointer_cast<PhotoPickerController>(weak.lock());
        if (!self || self->m_probedFilm != path)
            return;
        self->m_filmProbe.reset();
        self->m_probedFilm.clear();
        self->tellProbeChange();
        self->decideFilm(path, problemWithProbedFilm(result), result.info.duration);
    });
    tellProbeChange();
}

void PhotoPickerController::decideFilm(std::string const& path, std::string const& problem, double length)
{
    auto keep = shared_from_this();
    if (!problem.empty() || !m_photoPickerDelegate) {
        if (!path.empty())
            FileSystem::remove(path);
        if (!problem.empty())
            refuseFilm(problem);
        return;
    }
    m_photoPickerDelegate->didRecordVideo(path, length);
}

void PhotoPickerController::refuseFilm(std::string const& problem)
{
    auto alert = std::make_shared<UI::AlertView>(Foundation::Strings::localized("OwnAsanaVideoRefusedAlert"), problem, nullptr,
        Foundation::Strings::localized("OkButtonTitle"));
    alert->show();
}

void PhotoPickerController::dropFilmProbe()
{
    if (!m_filmProbe)
        return;
    // Ended; the picked copy is of no more use.
    m_filmProbe.reset();
    if (!m_probedFilm.empty())
        FileSystem::remove(std::exchange(m_probedFilm, std::string()));
    tellProbeChange();
}

void PhotoPickerController::tellProbeChange()
{
    if (m_photoPickerDelegate)
        m_photoPickerDelegate->filmProbeDidChange();
}

void PhotoPickerController::didFinishPickingMediaWithInfo(ImagePickerController&, UI::ImagePickerInfo const& info)
{
    auto keep = shared_from_this();
    if (m_pickerForVideo) {
        // The picker's film is a copy of ours to keep or remove.
        takeFilm(info.mediaURL, info.mediaDuration);
        finish();
        return;
    }
    UI::ImageRef image = info.editedImage ? info.editedImage : info.originalImage;
    if (image && m_photoPickerDelegate)
        m_photoPickerDelegate->didTakePicture(image);
    finish();
}

void PhotoPickerController::imagePickerControllerDidCancel(ImagePickerController&)
{
    auto keep = shared_from_this();
    finish();
}

void PhotoPickerController::finish()
{
    if (m_photoPickerDelegate)
        m_photoPickerDelegate->didFinishWithCamera();
}
