#include <social/ShareManager.h>

#include <AsanasManager.h>
#include <OptionsManager.h>
#include <ProgramsManager.h>

#include <archive/ZipWriter.h>
#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <media/ScriptedBackend.h>
#include <ui/AlertView.h>
#include <ui/Application.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

// The whole import of one received file, as the user who opened it: any bytes, then every prompt
// it raises answered (the last byte chooses the buttons). Bytes that begin as a ZIP archive does
// ("PK") are the file; any others are its asana list, packed into a file here, so that what the
// fuzzer changes in a list is not refused for the archive's checksum before the list is read. Run with ZELVO_BUNDLE pointing at a built
// bundle (the catalogue stores and strings tables). Whatever the file holds, the other user's folder
// and everything outside the current user's folder and the imports' folder stay as they were.
namespace {

std::string home;
std::string otherUser;
std::string otherUserPhoto;

void checkUntouched()
{
    auto photo = Foundation::FileSystem::readText(otherUserPhoto);
    if (!photo || *photo != "the other user's photo")
        std::abort();
    auto imports = Foundation::Paths::join(Foundation::Paths::tmp(), "SharedImports");
    if (!Foundation::FileSystem::list(imports).empty() && UI::Application::shared().visibleAlerts().empty())
        std::abort();
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Memory-backed when the machine has it: every run writes the stores.
    std::string pattern = Foundation::FileSystem::isDirectory("/dev/shm") ? "/dev/shm/zelvo-fuzz-import-XXXXXX" : "/tmp/zelvo-fuzz-import-XXXXXX";
    char* made = mkdtemp(pattern.data());
    if (!made)
        std::abort();
    home = made;
    std::atexit([] { Foundation::FileSystem::remove(home); });
    Foundation::Paths::setHome(home);
    Foundation::Strings::setPreferredLanguages({ "en" });
    Foundation::Log::setSink([](std::string_view) { });
    Media::ScriptedBackend::install();
    UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);

    auto& options = OptionsManager::manager();
    otherUser = Foundation::Digest::uuidString();
    if (!options.createProfileWithUserUUID(otherUser, "Other", "", "", 0, "", 0, 0, 1))
        std::abort();
    otherUserPhoto = Foundation::Paths::join(options.userDirectoryWithUUID(otherUser), "OwnAsanas/photo_" + otherUser + ".jpg");
    Foundation::FileSystem::createDirectories(Foundation::Paths::deletingLastComponent(otherUserPhoto));
    Foundation::FileSystem::writeFileAtomically(otherUserPhoto, std::string_view("the other user's photo"));
    if (!options.createProfileWithUserUUID(Foundation::Digest::uuidString(), "Fuzz", "", "", 0, "", 0, 0, 1))
        std::abort();
    AsanasManager::update();
    ProgramsManager::update();
    Foundation::FileSystem::createDirectories(ShareManager::shareFolderPath());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto path = Foundation::Paths::join(ShareManager::shareFolderPath(), "Received.qjw");
    if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<char const*>(data), std::streamsize(size));
    } else {
        auto writer = Archive::ZipWriter::create(path);
        if (!writer || !writer->addData("asanas.qjwa", Foundation::Data(data, data + size)) || !writer->finish())
            std::abort();
    }
    uint8_t choice = size ? data[size - 1] : 0;
    ShareManager::addContentFromArchiveWithPath(path, choice & 1);
    // The file is read on a worker; the import ends on the run loop.
    if (!Foundation::RunLoop::main().runUntil([] { return !ShareManager::isImporting(); }, 120))
        std::abort();
    for (int answered = 0; answered < 2000; ++answered) {
        auto const& alerts = UI::Application::shared().visibleAlerts();
        if (alerts.empty())
            break;
        auto alert = alerts.back();
        alert->tapButtonAtIndex(int((choice >> 1) + answered) % alert->numberOfButtons());
    }
    Foundation::FileSystem::remove(path);
    checkUntouched();
    return 0;
}
