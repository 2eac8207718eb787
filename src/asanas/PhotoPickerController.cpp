#include "PhotoPickerController.h"

#include <AsanasManager.h>
#include <foundation/FileSystem.h>
#include <foundation/Strings.h>
#include <media/Backend.h>
#include <media/MediaInfo.h>
#include <media/MovieCutProcess.h>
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

// What the file itself says, before anything reads its streams.
std::string problemWithFile(std::string const& path)
{
    if (path.empty() || !FileSystem::isFile(path))
        return Foundation::Strings::localized("OwnAsanaVideoNotAFileReason");
    auto size = FileSystem::fileSize(path);
    if (!size || *size == 0)
        return Foundation::Strings::localized("OwnAsanaVideoEmptyReason");
    if (*size > PhotoPickerController::MaximumVideoFileSize)
        return Foundation::Strings::localized("OwnAsanaVideoTooLargeReason");
    return {};
}

std::string problemWithFilm(std::optional<Media::MediaInfo> const& info)
{
    if (!info || !info->hasVideo)
        return Foundation::Strings::localized("OwnAsanaVideoNoFilmReason");
    if (info->duration > PhotoPickerController::MaximumVideoDuration)
        return Foundation::Strings::localized("OwnAsanaVideoTooLongReason");
    return {};
}

}

std::string PhotoPickerController::problemWithVideoFile(std::string const& path)
{
    std::string problem = problemWithFile(path);
    return problem.empty() ? problemWithFilm(Media::MediaInfo::of(path)) : problem;
}

void PhotoPickerController::takeFilm(std::string const& path)
{
    // A film picked again while the last one is probed replaces it.
    dropFilmProbe();
    std::string problem = problemWithFile(path);
    if (problem.empty()) {
        std::weak_ptr<UI::ViewController> weak = weak_from_this();
        m_filmProbe = Media::Backend::current().startFilmProbe(path, [weak, path](std::optional<Media::MediaInfo> info) {
            auto self = std::static_pointer_cast<PhotoPickerController>(weak.lock());
            if (!self || self->m_probedFilm != path)
                return;
            self->m_filmProbe.reset();
            self->m_probedFilm.clear();
            self->filmProbed(path, problemWithFilm(info));
        });
        if (m_filmProbe) {
            m_probedFilm = path;
            return;
        }
        problem = problemWithFilm(Media::MediaInfo::of(path));
    }
    filmProbed(path, problem);
}

void PhotoPickerController::filmProbed(std::string const& path, std::string const& problem)
{
    auto keep = shared_from_this();
    auto bytes = problem.empty() ? FileSystem::readFile(path) : std::nullopt;
    if (!path.empty())
        FileSystem::remove(path);
    if (!bytes) {
        auto alert = std::make_shared<UI::AlertView>(Foundation::Strings::localized("OwnAsanaVideoRefusedAlert"),
            problem.empty() ? Foundation::Strings::localized("OwnAsanaVideoNotAFileReason") : problem, nullptr,
            Foundation::Strings::localized("OkButtonTitle"));
        alert->show();
    } else if (m_photoPickerDelegate) {
        m_photoPickerDelegate->didRecordVideo(*bytes);
    }
}

void PhotoPickerController::dropFilmProbe()
{
    // Killed; the picked copy is of no more use.
    m_filmProbe.reset();
    if (!m_probedFilm.empty())
        FileSystem::remove(std::exchange(m_probedFilm, std::string()));
}

void PhotoPickerController::didFinishPickingMediaWithInfo(ImagePickerController&, UI::ImagePickerInfo const& info)
{
    auto keep = shared_from_this();
    if (m_pickerForVideo) {
        // The picker's film is a copy of ours to keep or remove.
        takeFilm(info.mediaURL);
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
