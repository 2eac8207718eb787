#include "PhotoPickerController.h"

#include <AsanasManager.h>
#include <foundation/FileSystem.h>
#include <foundation/Strings.h>
#include <media/MediaInfo.h>
#include <ui/AlertView.h>
#include <ui/PhotoLibrary.h>

#include <algorithm>

using Foundation::FileSystem;
using UI::ImagePickerController;

PhotoPickerController::~PhotoPickerController()
{
    if (m_imagePickerController)
        m_imagePickerController->setDelegate(nullptr);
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

std::string PhotoPickerController::problemWithVideoFile(std::string const& path)
{
    if (path.empty() || !FileSystem::isFile(path))
        return Foundation::Strings::localized("OwnAsanaVideoNotAFileReason");
    auto size = FileSystem::fileSize(path);
    if (!size || *size == 0)
        return Foundation::Strings::localized("OwnAsanaVideoEmptyReason");
    if (*size > MaximumVideoFileSize)
        return Foundation::Strings::localized("OwnAsanaVideoTooLargeReason");
    auto info = Media::MediaInfo::of(path);
    if (!info || !info->hasVideo)
        return Foundation::Strings::localized("OwnAsanaVideoNoFilmReason");
    if (info->duration > MaximumVideoDuration)
        return Foundation::Strings::localized("OwnAsanaVideoTooLongReason");
    return {};
}

void PhotoPickerController::didFinishPickingMediaWithInfo(ImagePickerController&, UI::ImagePickerInfo const& info)
{
    auto keep = shared_from_this();
    if (m_pickerForVideo) {
        // The picker's film is a copy of ours to keep or remove.
        std::string problem = problemWithVideoFile(info.mediaURL);
        auto bytes = problem.empty() ? FileSystem::readFile(info.mediaURL) : std::nullopt;
        if (!info.mediaURL.empty())
            FileSystem::remove(info.mediaURL);
        if (!bytes) {
            auto alert = std::make_shared<UI::AlertView>(Foundation::Strings::localized("OwnAsanaVideoRefusedAlert"),
                problem, nullptr, Foundation::Strings::localized("OkButtonTitle"));
            alert->show();
        } else if (m_photoPickerDelegate) {
            m_photoPickerDelegate->didRecordVideo(*bytes);
        }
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
