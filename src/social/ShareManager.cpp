#include "ShareManager.h"

#include <Asana.h>
#include <AsanaLevel.h>
#include <AsanaPositionType.h>
#include <AsanasManager.h>
#include <ImportUnit.h>
#include <OptionsManager.h>
#include <Pose.h>
#include <Program.h>
#include <ProgramsManager.h>

#include <archive/ConfinedUnpack.h>
#include <archive/ZipWriter.h>
#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>
#include <foundation/Plist.h>
#include <foundation/RealWork.h>
#include <foundation/RunLoop.h>
#include <foundation/ServerText.h>
#include <foundation/StoredList.h>
#include <foundation/Strings.h>
#include <graphics/HXUIImageAdditions.h>
#include <helpers/NameLimits.h>
#include <media/Backend.h>
#include <media/FilmProbe.h>
#include <media/MediaInfo.h>
#include <pictures/PictureDecoder.h>

#include "ImportProgressView.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

using Foundation::Dictionary;
using Foundation::FileSystem;
using Foundation::Paths;
using Foundation::Value;

namespace {

constexpr char ProgramListName[] = "program.qjwp";
constexpr char AsanaListName[] = "asanas.qjwa";

// The own-asana media of a shared file, by the names the asana's identifier gives them.
std::string photoName(std::string const& identifier) { return "photo_" + identifier + ".jpg"; }
std::string voiceName(std::string const& identifier) { return "asana_english_" + identifier + ".caf"; }
std::string videoName(std::string const& identifier) { return identifier + ".mp4"; }

bool isNamedAfterUUID(std::string_view name, std::string_view prefix, std::string_view suffix)
{
    return name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix)
        && Foundation::Digest::isUUID(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

// The entries an import unpacks; anything else in a shared file is left in the archive.
bool isSharedEntryName(std::string_view name)
{
    return name == ProgramListName || name == AsanaListName || isNamedAfterUUID(name, "photo_", ".jpg")
        || isNamedAfterUUID(name, "asana_english_", ".caf") || isNamedAfterUUID(name, "", ".mp4");
}

// A UUID is the same in any letter case, and so are the media named after it: of names that differ
// only in case, the first one in the archive is the one unpacked, as of names that are the same.
std::string foldedName(std::string_view name)
{
    std::string folded(name);
    for (auto& c : folded)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return folded;
}

bool isListName(std::string_view name) { return name == ProgramListName || name == AsanaListName; }

std::optional<std::string> stringValue(Dictionary const& record, char const* key)
{
    auto const* value = record.find(key);
    if (!value || !value->isString())
        return std::nullopt;
    return value->asString();
}

std::optional<int64_t> integerValue(Dictionary const& record, char const* key, int64_t lowest, int64_t highest)
{
    auto const* value = record.find(key);
    if (!value || !value->isInteger())
        return std::nullopt;
    auto number = value->toInt();
    if (number < lowest || number > highest)
        return std::nullopt;
    return number;
}

std::optional<std::string> uuidValue(Dictionary const& record, char const* key)
{
    auto text = stringValue(record, key);
    if (!text || !Foundation::Digest::isUUID(*text))
        return std::nullopt;
    return text;
}

// A received asana record: a dictionary with a UUID and a text name (other texts are optional).
bool isUsableAsanaRecord(Value const& record, std::vector<std::string>& notes)
{
    if (!record.isDictionary() || !uuidValue(record.asDictionary(), ShareManagerAsanaIdentifierKey)) {
        notes.push_back("shared asana record dropped: no asana identifier");
        return false;
    }
    if (!stringValue(record.asDictionary(), ShareManagerAsanaNameKey)) {
        notes.push_back("shared asana record dropped: its name is not a text");
        return false;
    }
    return true;
}

bool isYes(std::optional<bool> const& flag) { return flag.value_or(false); }

std::string localized(char const* key) { return Foundation::Strings::localized(key); }

void showRefusal(char const* key)
{
    auto alert = std::make_shared<UI::AlertView>(localized(key), "", nullptr, localized("OkButtonTitle"));
    alert->show();
}

// Received photos that no asana of the import takes, by why: larger than a photo may be, or no JPEG
// or PNG that reads; counted on the workers, said to the user once the import is stored.
struct PhotosLeftOut {
    std::atomic<size_t> tooLarge { 0 };
    std::atomic<size_t> unreadable { 0 };
};

// What was imported without its photos: how many were left out, and why.
void showPhotosLeftOut(PhotosLeftOut const& leftOut)
{
    std::string message;
    auto line = [&message](std::string text) { message += (message.empty() ? "" : "\n") + text; };
    if (leftOut.tooLarge)
        line(Foundation::Formatter::format(localized("SharedFilePhotosTooLargeLine"), int64_t(ShareManager::MaxPhotoSide), int64_t(leftOut.tooLarge)));
    if (leftOut.unreadable)
        line(Foundation::Formatter::format(localized("SharedFilePhotosUnreadableLine"), int64_t(leftOut.unreadable)));
    if (message.empty())
        return;
    auto alert = std::make_shared<UI::AlertView>(localized("SharedFilePhotosLeftOutAlert"), message, nullptr, localized("OkButtonTitle"));
    alert->show();
}

// A refusal whose text names the file.
void showNamedRefusal(char const* key, std::string const& name)
{
    auto shown = NameLimits::cleanedName(name);
    auto alert = std::make_shared<UI::AlertView>(Foundation::Formatter::format(localized(key), shown), "", nullptr, localized("OkButtonTitle"));
    alert->show();
}

char const* refusalFor(Archive::ConfinedUnpack::Error error)
{
    using Error = Archive::ConfinedUnpack::Error;
    switch (error) {
    case Error::TooLarge:
    case Error::TooManyEntries:
    case Error::TooMuchData: return "SharedFileTooLargeAlert";
    case Error::UnsafeName:
    case Error::Link:
    case Error::Folder:
    case Error::Encrypted: return "SharedFileNotAllowedAlert";
    case Error::WriteFailed: return "SharedFileNoSpaceAlert";
    default: return "SharedFileDamagedAlert";
    }
}


// The folder of the imports' private folders, inside the application's home and readable by this
// user only. Folders left behind by an earlier run (one that ended with a prompt open) go the next
// time an import starts; the folders of prompts still open are kept.
std::vector<std::weak_ptr<Archive::UnpackedFolder>>& liveFolders()
{
    static std::vector<std::weak_ptr<Archive::UnpackedFolder>> folders;
    return folders;
}

std::optional<std::string> importsFolder()
{
    auto folder = Paths::join(Paths::tmp(), "SharedImports");
    if (!FileSystem::createDirectories(folder) || FileSystem::isSymlink(folder) || chmod(folder.c_str(), 0700) != 0)
        return std::nullopt;
    auto& live = liveFolders();
    std::erase_if(live, [](auto const& folder) { return folder.expired(); });
    std::set<std::string> kept;
    for (auto const& weak : live) {
        if (auto held = weak.lock())
            kept.insert(Paths::lastComponent(held->path()));
    }
    for (auto const& name : FileSystem::list(folder)) {
        if (!kept.contains(name))
            FileSystem::remove(Paths::join(folder, name));
    }
    return folder;
}

// The files the shares of this run wrote into the outgoing folder.
std::set<std::string>& writtenFiles()
{
    static std::set<std::string> files;
    return files;
}

bool& archiveTooLarge()
{
    static bool tooLarge = false;
    return tooLarge;
}

// A finished archive that another copy would refuse to receive is not kept.
bool keepIfReceivable(std::string const& path)
{
    if (ShareManager::isReceivable(path))
        return true;
    Foundation::Log::message("shared file not written: %@ would be larger than a shared file may be", Paths::lastComponent(path));
    archiveTooLarge() = FileSystem::fileSize(path).has_value();
    FileSystem::remove(path);
    return false;
}

bool writeList(std::string const& path, Value const& list)
{
    FileSystem::remove(path);
    if (!Foundation::Plist::writeFile(path, list))
        return false;
    writtenFiles().insert(path);
    return true;
}

// A received property list: nothing when the file is missing; a refusal when it is there but
// damaged, or larger than a shared list may be, on disk or once its shared references are counted.
std::optional<Value> readList(std::string const& path, char const*& refusal)
{
    if (!FileSystem::exists(path))
        return std::nullopt;
    auto size = FileSystem::fileSize(path);
    if (!size) {
        refusal = "SharedFileDamagedAlert";
        return std::nullopt;
    }
    if (*size > ShareManager::MaxListBytes) {
        refusal = "SharedFileTooLargeAlert";
        return std::nullopt;
    }
    Foundation::Plist::Error error {};
    auto value = Foundation::Plist::readFile(path, Foundation::Plist::Limits { ShareManager::MaxListValues, ShareManager::MaxListBytes }, &error);
    if (!value)
        refusal = error == Foundation::Plist::Error::TooLarge ? "SharedFileTooLargeAlert" : "SharedFileDamagedAlert";
    return value;
}

// Lines for the log from the worker thread; the main thread writes them.
using Notes = std::vector<std::string>;

void note(Notes* notes, std::string line)
{
    if (notes)
        notes->push_back(std::move(line));
    else
        Foundation::Log::message("%@", line);
}

// The photo of a received asana, decoded through the checked decode only when it is a JPEG or PNG of
// a sensible size, and then at the size that fills the 320 x 480 photo the asana manager stores
// (made small as its rows arrive, each pixel the mean of what it covers, so nothing is gained by
// decoding it larger and scaling it after), upright as the camera meant it.
UI::ImageRef receivedPhoto(std::string const& path, Notes* notes)
{
    Pictures::PictureDecoder::Error error {};
    auto bytes = Pictures::PictureDecoder::readRegularFile(path, Pictures::PictureDecoder::MaximumFileSize, &error);
    auto header = bytes ? Pictures::PictureDecoder::header(*bytes, &error) : std::nullopt;
    if (!header || header->pixelWidth > ShareManager::MaxPhotoSide || header->pixelHeight > ShareManager::MaxPhotoSide) {
        note(notes, "shared photo refused: " + Paths::lastComponent(path));
        return nullptr;
    }
    int width = header->uprightWidth(), height = header->uprightHeight();
    double scale = std::min(1.0, std::max(320.0 / width, 480.0 / height));
    Pictures::PictureDecoder::Options options;
    options.maxPixelWidth = int(std::ceil(width * scale));
    options.maxPixelHeight = int(std::ceil(height * scale));
    options.upright = true;
    auto decoded = Pictures::PictureDecoder::decode(*bytes, options);
    if (!decoded) {
        note(notes, "shared photo refused: " + Paths::lastComponent(path) + " (" + Pictures::PictureDecoder::describe(decoded.error.value_or(error)) + ")");
        return nullptr;
    }
    return UI::Image::fromPixels(decoded.pixels, 1);
}

void flushToDisk(std::string const& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The picture as the JPEG file an own asana keeps at that size, written into the import's folder.
std::optional<std::string> readyPicture(UI::Image const& photo, float width, float height, std::string const& path)
{
    auto resized = HXUIImageAdditions::resizeToSize(photo, width, height);
    auto bytes = resized ? resized->encoded("jpeg", 100) : Foundation::Data {};
    if (bytes.empty() || !FileSystem::writeFileAtomically(path, bytes))
        return std::nullopt;
    return path;
}

// The unpacked file of that name, in whatever letter case its UUID was written.
std::optional<std::string> regularFile(std::string const& folder, std::string const& name)
{
    auto path = Paths::join(folder, name);
    if (FileSystem::isFile(path))
        return path;
    for (auto const& other : FileSystem::list(folder)) {
        if (foldedName(other) == foldedName(name) && FileSystem::isFile(Paths::join(folder, other)))
            return Paths::join(folder, other);
    }
    return std::nullopt;
}
// Texts of a shared file are cleaned as server texts are, and names and descriptions bounded as the
// forms bound them.
void cleanTexts(Dictionary& record, std::initializer_list<char const*> names, char const* description = nullptr)
{
    for (auto& entry : record) {
        if (entry.second.isString())
            Foundation::ServerText::cleanInPlace(entry.second);
    }
    for (char const* key : names) {
        if (auto const* value = record.find(key); value && value->isString())
            record.set(key, NameLimits::cleanedName(value->asString()));
    }
    if (auto const* value = description ? record.find(description) : nullptr; value && value->isString())
        record.set(description, NameLimits::boundedDescription(value->asString()));
}

// A name that shows nothing once cleaned (it held only spaces, direction marks or characters drawn
// as nothing) is no name to show: such an asana or program gets the default name. Main thread: the
// strings tables are read.
void giveDefaultNames(AsanaInfo& info)
{
    for (auto* name : { &info.name, &info.sanskritName }) {
        if (name->has_value() && NameLimits::isBlankName(*name))
            *name = localized("UnnamedAsanaName");
    }
}

std::string programName(Dictionary const& record)
{
    auto name = stringValue(record, ShareManagerProgramNameKey);
    return NameLimits::isBlankName(name) ? localized("UnnamedProgramName") : *name;
}

// What a received file holds, checked as a whole before anything is stored: its usable asana
// records (the first of each identifier, texts cleaned) and its program record.
struct Received {
    std::vector<Dictionary> asanas;
    std::optional<Dictionary> program;
};

std::optional<Received> readReceived(std::string const& folder, Notes& notes, char const*& refusal)
{
    Received received;
    auto asanaList = readList(Paths::join(folder, AsanaListName), refusal);
    auto programList = refusal ? std::nullopt : readList(Paths::join(folder, ProgramListName), refusal);
    if (refusal)
        return std::nullopt;
    if ((asanaList && !asanaList->isArray()) || (programList && !programList->isDictionary())
        || (asanaList && asanaList->size() > ShareManager::MaxRecords)
        || (programList && programList->asDictionary().get(ShareManagerProgramPosesKey).size() > ShareManager::MaxPoses)) {
        refusal = "SharedFileDamagedAlert";
        return std::nullopt;
    }
    if (asanaList) {
        std::set<std::string> seen;
        for (auto const& record : asanaList->asArray()) {
            if (!isUsableAsanaRecord(record, notes))
                continue;
            auto identifier = *uuidValue(record.asDictionary(), ShareManagerAsanaIdentifierKey);
            if (!seen.insert(Foundation::Digest::uppercaseUUID(identifier)).second)
                continue;
            auto cleaned = record.asDictionary();
            cleanTexts(cleaned, { ShareManagerAsanaNameKey, ShareManagerAsanaSanskritNameKey }, ShareManagerAsanaInformationKey);
            received.asanas.push_back(std::move(cleaned));
        }
    }
    if (programList) {
        auto record = programList->asDictionary();
        if (uuidValue(record, ShareManagerProgramIdentifierKey)) {
            cleanTexts(record, { ShareManagerProgramNameKey });
            received.program = std::move(record);
        } else {
            notes.push_back("shared program record dropped: no program identifier");
        }
    }
    return received;
}

// One import, from the moment its file is taken until what it holds is stored (or refused). Its
// worker unpacks and checks the file and makes the asanas' pictures; the main thread then stores
// everything at once.
struct ImportJob {
    std::string path;
    bool rewarded { false };
    // A received file waiting in the sharing folder, which the import removes once it has ended.
    bool received { false };
    std::string user;
    std::unique_ptr<Archive::ZipReader> reader;
    std::string parentFolder;
    double started { 0 };
    std::atomic<size_t> prepared { 0 };
    std::atomic<size_t> total { 0 };
    Foundation::RealWork::Token work;

    // What the worker found.
    Notes notes;
    char const* refusal { nullptr };
    std::shared_ptr<Archive::UnpackedFolder> folder;
    std::vector<Dictionary> asanas;
    std::map<std::string, AsanaInfo> infos;
    std::optional<Dictionary> program;
    PhotosLeftOut photosLeftOut;

    // The films whose lengths are being read (each by its probe), by asana, and those still to read.
    std::map<std::string, std::shared_ptr<void>> filmProbes;
    std::vector<std::string> filmsToRead;
};

// Received files whose import has started, by name, with the size and time of change that tell the
// file apart from a newer one of the same name: an import that never ended (the application
// stopped) is tried once more, and a file that stopped it twice is not tried again.
std::string attemptsPath() { return Paths::join(ShareManager::shareFolderPath(), ".ImportAttempts.plist"); }

Dictionary stampOf(std::string const& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return Dictionary { { "Size", int64_t(info.st_size) },
        { "Changed", int64_t(info.st_mtim.tv_sec) * 1000000000 + int64_t(info.st_mtim.tv_nsec) } };
}

Dictionary readAttempts()
{
    auto value = Foundation::StoredList::read(attemptsPath());
    return value ? value->asDictionary() : Dictionary {};
}

void writeAttempts(Dictionary const& attempts)
{
    if (attempts.empty())
        FileSystem::remove(attemptsPath());
    else
        Foundation::Plist::writeFile(attemptsPath(), Value(attempts));
}

int64_t startedAttempts(std::string const& path)
{
    auto attempts = readAttempts();
    auto const* entry = attempts.find(Paths::lastComponent(path));
    if (!entry || !entry->isDictionary())
        return 0;
    auto stamp = stampOf(path);
    auto const& recorded = entry->asDictionary();
    if (recorded.get("Size") != stamp.get("Size") || recorded.get("Changed") != stamp.get("Changed"))
        return 0;
    return recorded.get("Attempts").toInt();
}

void noteAttempt(std::string const& path, int64_t attempts)
{
    auto all = readAttempts();
    auto stamp = stampOf(path);
    stamp.set("Attempts", attempts);
    all.set(Paths::lastComponent(path), std::move(stamp));
    writeAttempts(all);
}

void forgetAttempt(std::string const& path)
{
    auto all = readAttempts();
    if (all.find(Paths::lastComponent(path))) {
        all.remove(Paths::lastComponent(path));
        writeAttempts(all);
    }
}

}

// The imports on their way: one at a time, in the order they were asked for.
class ShareImportQueue {
public:
    struct State {
        std::deque<std::shared_ptr<ImportJob>> waiting;
        std::shared_ptr<ImportJob> running;
        std::shared_ptr<ImportProgressView> progress;
        std::shared_ptr<Foundation::Timer> progressTimer;
    };
    static State& state()
    {
        static State imports;
        return imports;
    }
    static void startNext();
    static void readFilmLengths(std::shared_ptr<ImportJob> const& job);
    static void finish(std::shared_ptr<ImportJob> const& job);
    static void end(std::shared_ptr<ImportJob> const& job, bool keepFile);
    static void updateProgress();
};

void ShareImportQueue::updateProgress()
{
    auto& queue = state();
    auto job = queue.running;
    if (!job)
        return;
    // A short import shows nothing; a long one shows how far it is.
    if (!queue.progress) {
        if (Foundation::RunLoop::main().now() - job->started < ShareManager::ProgressDelay)
            return;
        queue.progress = std::make_shared<ImportProgressView>();
    }
    // The name as it arrived may hold what turns text around; it is shown cleaned.
    queue.progress->setFileName(NameLimits::cleanedName(Paths::lastComponent(job->path)));
    queue.progress->setProgress(job->prepared, job->total);
    queue.progress->show();
}

void ShareImportQueue::end(std::shared_ptr<ImportJob> const& job, bool keepFile)
{
    // The private folder goes now, unless a replace prompt holds it.
    job->folder.reset();
    job->infos.clear();
    if (job->received) {
        forgetAttempt(job->path);
        if (!keepFile)
            FileSystem::remove(job->path);
    }
    auto& queue = state();
    if (queue.running == job)
        queue.running.reset();
    if (queue.waiting.empty()) {
        if (queue.progressTimer)
            queue.progressTimer->invalidate();
        queue.progressTimer.reset();
        if (queue.progress)
            queue.progress->hide();
        queue.progress.reset();
    }
    startNext();
}


// Folders and clean-up.

std::string ShareManager::shareFolderPath()
{
    return Paths::join(Paths::library(), "Sharing");
}

std::string ShareManager::outgoingFolderPath()
{
    return Paths::join(shareFolderPath(), "out");
}

void ShareManager::cleanSharedFiles()
{
    for (auto const& path : writtenFiles())
        FileSystem::remove(path);
    writtenFiles().clear();
    auto out = outgoingFolderPath();
    if (FileSystem::isDirectory(out) && FileSystem::list(out).empty())
        FileSystem::remove(out);
}

void ShareManager::cleanReceivedFiles()
{
    auto folder = shareFolderPath();
    FileSystem::remove(attemptsPath());
    for (auto const& name : FileSystem::list(folder)) {
        auto path = Paths::join(folder, name);
        auto extension = Paths::extension(name);
        if (FileSystem::isDirectory(path) || extension == "qjw" || extension == "qjwa" || extension == "qjwp")
            FileSystem::remove(path);
    }
    writtenFiles().clear();
}

// Records.

std::optional<Dictionary> ShareManager::dictionaryForProgram(std::shared_ptr<Program> const& program)
{
    if (!program || isYes(program->isReadonly()))
        return std::nullopt;
    Dictionary record;
    if (auto uuid = program->uuid())
        record.set(ShareManagerProgramIdentifierKey, *uuid);
    if (auto name = program->name())
        record.set(ShareManagerProgramNameKey, *name);
    if (auto duration = program->duration())
        record.set(ShareManagerProgramDurationKey, *duration);
    Foundation::Array poses;
    for (auto const& pose : ProgramsManager::manager().sortedPosesForProgram(program)) {
        Dictionary poseRecord;
        if (auto identifier = pose->asanaIdentifier())
            poseRecord.set(ShareManagerPoseAsanaIdentifierKey, *identifier);
        if (auto duration = pose->duration())
            poseRecord.set(ShareManagerPoseDurationKey, *duration);
        if (auto breathCount = pose->breathCount())
            poseRecord.set(ShareManagerPoseBreathCountKey, *breathCount);
        poses.emplace_back(std::move(poseRecord));
    }
    record.set(ShareManagerProgramPosesKey, std::move(poses));
    return record;
}

std::optional<Dictionary> ShareManager::dictionaryForAsana(std::shared_ptr<Asana> const& asana)
{
    if (!asana || !asana->isOwnAsana() || !asana->identifier())
        return std::nullopt;
    Dictionary record;
    record.set(ShareManagerAsanaIdentifierKey, *asana->identifier());
    // An own asana's localized texts are the texts it stores.
    auto setText = [&record](char const* key, std::optional<std::string> const& text) {
        if (text)
            record.set(key, *text);
    };
    setText(ShareManagerAsanaNameKey, asana->name());
    setText(ShareManagerAsanaSanskritNameKey, asana->sanskritName());
    setText(ShareManagerAsanaInformationKey, asana->information());
    if (auto duration = asana->duration())
        record.set(ShareManagerAsanaDurationKey, *duration);
    setText(ShareManagerAsanaThumbKey, asana->thumb());
    setText(ShareManagerAsanaPhotoKey, asana->photo());
    setText(ShareManagerAsanaFullscreenPhotoKey, asana->fullscreenPhoto());
    setText(ShareManagerAsanaVoiceKey, asana->voice());
    setText(ShareManagerAsanaVideoKey, asana->video());
    auto types = asana->positionTypes();
    if (!types.empty() && types.front()->identifier())
        record.set(ShareManagerAsanaPositionTypeKey, *types.front()->identifier());
    auto levels = asana->levels();
    if (!levels.empty() && levels.front()->identifier())
        record.set(ShareManagerAsanaLevelKey, *levels.front()->identifier());
    return record;
}

std::optional<std::string> ShareManager::csvStringForProgram(std::shared_ptr<Program> const& program)
{
    if (!program || isYes(program->isReadonly()))
        return std::nullopt;
    auto text = Foundation::Formatter::format("%@|%@", Value(program->name()), Value(program->duration()));
    for (auto const& pose : program->poses())
        text += Foundation::Formatter::format("%@|%@", Value(pose->duration()), Value(pose->breathCount()));
    return text;
}

// Writing.

void ShareManager::addFilesToArchive(Archive::ZipWriter& archive, std::shared_ptr<Asana> const& asana)
{
    if (!asana)
        return;
    for (auto const& path : { asana->photoPath(), asana->englishVoicePath(), asana->videoPath() }) {
        if (!path)
            continue;
        auto name = Paths::lastComponent(*path);
        // An asana used by several poses brings its files once.
        if (!archive.contains(name) && FileSystem::isFile(*path) && !FileSystem::isSymlink(*path))
            archive.addFile(name, *path);
    }
}

bool ShareManager::lastArchiveWasTooLarge()
{
    return archiveTooLarge();
}

bool ShareManager::isReceivable(std::string const& archive)
{
    auto size = FileSystem::fileSize(archive);
    return size && *size <= MaxArchiveBytes;
}

std::string ShareManager::archiveForProgram(std::shared_ptr<Program> const& program)
{
    archiveTooLarge() = false;
    if (!program || isYes(program->isReadonly()))
        return {};
    // A file must name the program by the identifier the store keeps.
    if (!ProgramsManager::manager().updateProgramIdentifierIfNeeded(program))
        return {};
    auto record = dictionaryForProgram(program);
    auto out = outgoingFolderPath();
    if (!record || !FileSystem::createDirectories(out))
        return {};
    auto programList = Paths::join(out, ProgramListName);
    auto asanaList = Paths::join(out, AsanaListName);
    auto path = Paths::join(out, "program.qjw");
    FileSystem::remove(asanaList);
    FileSystem::remove(path);
    if (!writeList(programList, Value(std::move(*record)))) {
        Foundation::Log::message("cannot write %@", programList);
        return {};
    }
    auto archive = Archive::ZipWriter::create(path);
    if (!archive)
        return {};
    Foundation::Array asanas;
    for (auto const& pose : ProgramsManager::manager().sortedPosesForProgram(program)) {
        auto asana = AsanasManager::manager().asanaWithIdentifier(pose->asanaIdentifier());
        if (!asana || !asana->isOwnAsana())
            continue;
        // One record per pose, as readers of every version expect; they keep the first of each.
        if (auto asanaRecord = dictionaryForAsana(asana))
            asanas.emplace_back(std::move(*asanaRecord));
        addFilesToArchive(*archive, asana);
    }
    if (!writeList(asanaList, Value(std::move(asanas))) || !archive->addFile(ProgramListName, programList)
        || !archive->addFile(AsanaListName, asanaList) || !archive->finish()) {
        Foundation::Log::message("cannot write %@", path);
        return {};
    }
    if (!keepIfReceivable(path))
        return {};
    writtenFiles().insert(path);
    return path;
}

std::string ShareManager::archiveForAsana(std::shared_ptr<Asana> const& asana)
{
    archiveTooLarge() = false;
    auto record = dictionaryForAsana(asana);
    auto out = outgoingFolderPath();
    if (!record || !FileSystem::createDirectories(out))
        return {};
    auto asanaList = Paths::join(out, AsanaListName);
    auto path = Paths::join(out, "asana.qjw");
    FileSystem::remove(path);
    if (!writeList(asanaList, Value(Foundation::Array { Value(std::move(*record)) })))
        return {};
    auto archive = Archive::ZipWriter::create(path);
    if (!archive || !archive->addFile(AsanaListName, asanaList))
        return {};
    addFilesToArchive(*archive, asana);
    if (!archive->finish()) {
        Foundation::Log::message("cannot write %@", path);
        return {};
    }
    if (!keepIfReceivable(path))
        return {};
    writtenFiles().insert(path);
    return path;
}

// Reading.

namespace {

std::vector<EditItem> editItems(Dictionary const& program, std::function<std::shared_ptr<Asana>(std::string const&)> const& lookup)
{
    std::vector<EditItem> items;
    auto const& poses = program.get(ShareManagerProgramPosesKey);
    if (!poses.isArray())
        return items;
    for (auto const& pose : poses.asArray()) {
        if (!pose.isDictionary())
            continue;
        auto const& record = pose.asDictionary();
        auto identifier = stringValue(record, ShareManagerPoseAsanaIdentifierKey);
        auto asana = identifier ? lookup(*identifier) : nullptr;
        if (!asana)
            continue;
        EditItem item;
        item.setAsana(asana);
        auto duration = integerValue(record, ShareManagerPoseDurationKey, 1, ShareManager::MaxPoseDuration);
        auto breathCount = integerValue(record, ShareManagerPoseBreathCountKey, 0, ShareManager::MaxPoseBreathCount);
        // A damaged record with no usable length would be a pose of no seconds in the practice, while
        // the program's total counts it at its asana's length: it gets that length, as a new pose does.
        if (!duration && breathCount.value_or(0) < 1)
            duration = asana->defaultDuration();
        item.setDuration(duration);
        item.setBreathCount(breathCount);
        items.push_back(std::move(item));
    }
    return items;
}

}

std::vector<EditItem> ShareManager::asanaEditItemsForDictionary(Dictionary const& program)
{
    return editItems(program, [](std::string const& identifier) { return AsanasManager::manager().asanaWithIdentifier(identifier); });
}

namespace {

// Why a received photo was not taken: too large when its file or its declared size is past what a
// photo may be, and otherwise because it is no JPEG or PNG that reads.
void countLeftOutPhoto(std::string const& path, PhotosLeftOut& leftOut)
{
    using Decoder = Pictures::PictureDecoder;
    Decoder::Error error = Decoder::Error::NotAPicture;
    auto bytes = Decoder::readRegularFile(path, Decoder::MaximumFileSize, &error);
    auto header = bytes ? Decoder::header(*bytes, &error) : std::nullopt;
    bool tooLarge = header ? header->pixelWidth > ShareManager::MaxPhotoSide || header->pixelHeight > ShareManager::MaxPhotoSide
                           : error == Decoder::Error::TooLarge || error == Decoder::Error::TooManyPixels;
    ++(tooLarge ? leftOut.tooLarge : leftOut.unreadable);
}

// The asana-info of a record, its pictures made in the folder; `unwritable` tells that they could not
// be written there (a full disk), which no asana should be stored without.
AsanaInfo makeAsanaInfo(Dictionary const& asana, std::string const& folder, Notes* notes, bool& unwritable,
    PhotosLeftOut* leftOut = nullptr)
{
    AsanaInfo info;
    auto identifier = uuidValue(asana, ShareManagerAsanaIdentifierKey);
    if (!identifier)
        return info;
    info.identifier = identifier;
    auto text = [&asana](char const* key) {
        auto value = stringValue(asana, key);
        return value ? std::optional<std::string>(Foundation::ServerText::clean(*value)) : std::nullopt;
    };
    if (auto name = stringValue(asana, ShareManagerAsanaNameKey))
        info.name = NameLimits::cleanedName(*name);
    if (auto name = stringValue(asana, ShareManagerAsanaSanskritNameKey))
        info.sanskritName = NameLimits::cleanedName(*name);
    info.information = text(ShareManagerAsanaInformationKey);
    if (info.information)
        info.information = NameLimits::boundedDescription(*info.information);
    if (auto type = integerValue(asana, ShareManagerAsanaPositionTypeKey, INT32_MIN, INT32_MAX))
        info.positionTypes = { *type };
    if (auto level = integerValue(asana, ShareManagerAsanaLevelKey, INT32_MIN, INT32_MAX))
        info.levels = { *level };
    if (folder.empty())
        return info;
    if (auto photoFile = regularFile(folder, photoName(*identifier))) {
        if (auto photo = receivedPhoto(*photoFile, notes)) {
            // Made here, once, at the sizes the asana keeps, so storing the asana only moves files.
            info.photoFile = readyPicture(*photo, 320, 480, Paths::join(folder, "ready_photo_" + *identifier + ".jpg"));
            info.thumbFile = readyPicture(*photo, 64, 64, Paths::join(folder, "ready_thumb_" + *identifier + ".jpg"));
            if (!info.photoFile || !info.thumbFile) {
                info.photoFile.reset();
                info.thumbFile.reset();
                unwritable = true;
                note(notes, "shared photo not taken: cannot write " + photoName(*identifier));
            }
        } else if (leftOut) {
            countLeftOutPhoto(*photoFile, *leftOut);
        }
    }
    info.voiceFile = regularFile(folder, voiceName(*identifier));
    if (info.voiceFile)
        info.voiceLength = Media::MediaInfo::durationOfFile(*info.voiceFile);
    // A film's length is read by its probe, away from this process (ShareImportQueue::readFilmLengths).
    info.videoFile = regularFile(folder, videoName(*identifier));
    return info;
}

}

AsanaInfo ShareManager::asanaInfoForDictionary(Dictionary const& asana, std::string const& folder, std::vector<std::string>* notes)
{
    bool unwritable = false;
    auto info = makeAsanaInfo(asana, folder, notes, unwritable);
    if (!notes)
        giveDefaultNames(info);
    return info;
}

namespace {

// On the worker: everything that reads the file and its media, nothing that touches a store.
void prepareImport(ImportJob& job)
{
    Archive::ConfinedUnpack::Limits limits;
    limits.maxArchiveBytes = ShareManager::MaxArchiveBytes;
    limits.maxEntries = ShareManager::MaxEntries;
    limits.maxEntryBytes = ShareManager::MaxUnpackedBytes;
    limits.maxTotalBytes = ShareManager::MaxUnpackedBytes;
    // A list is refused by the size its entry declares, before anything is unpacked.
    limits.maxBytesFor = [](std::string_view name) { return isListName(name) ? ShareManager::MaxListBytes : ShareManager::MaxUnpackedBytes; };
    std::set<std::string> unpackedNames;
    auto unpacked = Archive::ConfinedUnpack::unpack(*job.reader, job.parentFolder, limits, [&unpackedNames](std::string_view name) {
        return isSharedEntryName(name) && unpackedNames.insert(foldedName(name)).second;
    });
    job.reader.reset();
    if (!unpacked) {
        job.notes.push_back(Foundation::Formatter::format("shared file refused (%@%@%@)", Archive::ConfinedUnpack::describe(unpacked.error),
            unpacked.entry.empty() ? "" : ": ", unpacked.entry));
        job.refusal = refusalFor(unpacked.error);
        return;
    }
    job.folder = std::move(unpacked.folder);
    auto received = readReceived(job.folder->path(), job.notes, job.refusal);
    if (!received) {
        job.notes.push_back("shared file refused: its lists are damaged or too large");
        return;
    }
    auto const& records = received->asanas;
    job.total = records.size();
    std::vector<AsanaInfo> infos(records.size());
    std::vector<Notes> notes(records.size());
    std::atomic<size_t> next { 0 };
    std::atomic<bool> unwritable { false };
    std::atomic<bool> unreadable { false };
    auto prepareAsanas = [&] {
        for (size_t i; (i = next++) < records.size();) {
            if (unwritable || unreadable)
                return;
            auto identifier = *uuidValue(records[i], ShareManagerAsanaIdentifierKey);
            bool failed = false;
            // Also on the helper thread, where nothing would catch it: what the record's media make
            // a reader throw refuses the file.
            try {
                infos[i] = makeAsanaInfo(records[i], job.folder->path(), &notes[i], failed, &job.photosLeftOut);
            } catch (std::exception const& error) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
                // Under the fuzzer a throw is a finding, not a refusal.
                throw;
#endif
                notes[i].push_back(std::string("shared asana unreadable: ") + error.what());
                unreadable = true;
                return;
            }
            if (failed) {
                unwritable = true;
                return;
            }
            // What the main thread will move into place is put on the disk here, and a received
            // photo, once made into the asana's own pictures, goes before it is ever written out:
            // the store's save on the main thread then has no one else's data to wait for.
            if (infos[i].photoFile) {
                if (auto photo = regularFile(job.folder->path(), photoName(identifier)))
                    FileSystem::remove(*photo);
            }
            for (auto const& file : { infos[i].voiceFile, infos[i].videoFile }) {
                if (file)
                    flushToDisk(*file);
            }
            ++job.prepared;
        }
    };
    // Two pictures at a time where the machine has the cores: most of an import's time is decoding,
    // and a large photo is held whole while it is made smaller.
    std::vector<std::thread> helpers;
    if (std::thread::hardware_concurrency() > 1 && records.size() > 1)
        helpers.emplace_back(prepareAsanas);
    prepareAsanas();
    for (auto& helper : helpers)
        helper.join();
    for (auto& lines : notes)
        job.notes.insert(job.notes.end(), lines.begin(), lines.end());
    if (unreadable) {
        job.refusal = "SharedFileDamagedAlert";
        return;
    }
    if (unwritable) {
        job.refusal = "SharedFileNoSpaceAlert";
        return;
    }
    for (size_t i = 0; i < records.size(); ++i)
        job.infos[Foundation::Digest::uppercaseUUID(*uuidValue(records[i], ShareManagerAsanaIdentifierKey))] = std::move(infos[i]);
    job.asanas = std::move(received->asanas);
    job.program = std::move(received->program);
}

bool sameUserAsJob(ImportJob const& job)
{
    return OptionsManager::manager().currentUserUUID() == job.user && AsanasManager::manager().dbOwnManager()
        && ProgramsManager::manager().dbManager();
}

}

// A received film is read as a film the user picks is: by a probe of its own (FilmProbe, in a
// process of its own where the media backend has one, within its time limit), never by the codec
// libraries of this process. A few at a time; the import is stored once every one has answered.
void ShareImportQueue::readFilmLengths(std::shared_ptr<ImportJob> const& job)
{
    constexpr size_t ProbesAtOnce = 3;
    while (job->filmProbes.size() < ProbesAtOnce && !job->filmsToRead.empty()) {
        auto key = job->filmsToRead.back();
        job->filmsToRead.pop_back();
        auto found = job->infos.find(key);
        if (found == job->infos.end() || !found->second.videoFile)
            continue;
        std::weak_ptr<ImportJob> weak = job;
        job->filmProbes[key] = Media::FilmProbe::start(*found->second.videoFile, [weak, key](Media::FilmProbeResult const& result) {
            auto job = weak.lock();
            if (!job || !job->filmProbes.count(key))
                return;
            bool read = result.outcome == Media::FilmProbeResult::Outcome::Read;
            // A film that does not read keeps no length, as it always did.
            if (auto info = job->infos.find(key); info != job->infos.end())
                info->second.videoLength = read ? result.info.duration : 0;
            if (!read)
                job->notes.push_back("shared asana " + key + ": its film could not be read for its length");
            job->filmProbes.erase(key);
            readFilmLengths(job);
        });
    }
    if (job->filmProbes.empty() && job->filmsToRead.empty())
        finish(job);
}

void ShareImportQueue::finish(std::shared_ptr<ImportJob> const& job)
{
    job->work.reset();
    for (auto const& line : job->notes)
        Foundation::Log::message("%@", line);
    if (!sameUserAsJob(*job)) {
        // Made for another user's stores: none of it lands in this user's, and the file waits.
        Foundation::Log::message("shared file not imported: the user changed while it was read");
        end(job, true);
        return;
    }
    if (job->refusal) {
        showRefusal(job->refusal);
        end(job, false);
        return;
    }

    auto& asanas = AsanasManager::manager();
    auto& programs = ProgramsManager::manager();
    auto folder = job->folder;
    for (auto& [identifier, info] : job->infos)
        giveDefaultNames(info);
    ImportUnit unit;
    // Which asanas are stored is asked before anything is added, while the stores hold only what
    // they hold.
    std::map<std::string, std::shared_ptr<Asana>> stored;
    for (auto const& asana : asanas.asanas()) {
        // A UUID names the same asana in any letter case; of two spellings the first stored counts.
        auto identifier = asana->identifier().value_or("");
        stored.emplace(Foundation::Digest::isUUID(identifier) ? Foundation::Digest::uppercaseUUID(identifier) : identifier, asana);
    }
    std::vector<Dictionary> toReplace;
    std::vector<std::string> toAdd;
    for (auto const& record : job->asanas) {
        auto identifier = *uuidValue(record, ShareManagerAsanaIdentifierKey);
        auto found = stored.find(Foundation::Digest::uppercaseUUID(identifier));
        if (found != stored.end()) {
            auto const& asana = found->second;
            if (asana->isOwnAsana())
                toReplace.push_back(record);
            else
                Foundation::Log::message("shared asana record dropped: it names a catalogue asana");
            continue;
        }
        toAdd.push_back(identifier);
    }
    std::map<std::string, std::shared_ptr<Asana>> added;
    for (auto const& identifier : toAdd) {
        auto key = Foundation::Digest::uppercaseUUID(identifier);
        if (auto asana = unit.addOwnAsana(job->infos[key]))
            added[key] = asana;
    }
    std::optional<Dictionary> programToReplace;
    std::optional<std::string> storedProgramName;
    if (job->program) {
        auto const& record = *job->program;
        auto uuid = uuidValue(record, ShareManagerProgramIdentifierKey);
        // Made now, so the steps find the asanas this import adds.
        auto items = editItems(record, [&added](std::string const& identifier) -> std::shared_ptr<Asana> {
            auto found = Foundation::Digest::isUUID(identifier) ? added.find(Foundation::Digest::uppercaseUUID(identifier)) : added.end();
            return found != added.end() ? found->second : AsanasManager::manager().asanaWithIdentifier(identifier);
        });
        auto storedProgram = programs.ownProgramWithUUID(uuid);
        if (items.empty()) {
            Foundation::Log::message("shared program dropped: none of its poses can be used");
        } else if (storedProgram && (isYes(storedProgram->isReadonly()) || isYes(storedProgram->isQuickReceipt()))) {
            // Only the user's own programs can be replaced; a ready-made copy keeps its identifier.
            Foundation::Log::message("shared program dropped: it names a ready-made program");
        } else if (storedProgram) {
            programToReplace = record;
            storedProgramName = storedProgram->name().value_or("");
        } else {
            unit.addProgram(programName(record), items, *uuid, job->rewarded);
        }
    }
    bool imported = !unit.isEmpty() || unit.hasFailed();
    if (imported && !unit.commit()) {
        // Nothing of the file was stored; it waits for another try.
        showRefusal(unit.hasProgram() ? "ProgramSaveFailedAlert" : "SharedFileSaveFailedAlert");
        end(job, true);
        return;
    }
    if (!toReplace.empty()) {
        std::shared_ptr<ShareManager> chain(new ShareManager(job->user, folder));
        liveFolders().push_back(folder);
        chain->m_asanas = std::move(toReplace);
        chain->m_infos = std::move(job->infos);
        chain->updateAsanasWithAlert(true);
        imported = true;
    }
    if (programToReplace) {
        std::shared_ptr<ShareManager> prompt(new ShareManager(job->user, nullptr));
        prompt->m_programDictionary = std::move(programToReplace);
        prompt->showPrompt(ShareManager::ProgramAlertTag,
            Foundation::Formatter::format(localized("ProgramAlreadyExistsAlert"), *storedProgramName), {});
        imported = true;
    }
    if (!imported)
        showRefusal("SharedFileEmptyAlert");
    else
        showPhotosLeftOut(job->photosLeftOut);
    end(job, false);
}

void ShareImportQueue::startNext()
{
    auto& queue = state();
    if (queue.running || queue.waiting.empty())
        return;
    auto job = queue.waiting.front();
    queue.waiting.pop_front();
    queue.running = job;
    // A unit that an earlier run left half stored is taken back before anything else is stored.
    ImportUnit::recover();
    auto parent = importsFolder();
    if (!parent) {
        showRefusal("SharedFileNoSpaceAlert");
        end(job, true);
        return;
    }
    job->parentFolder = *parent;
    if (job->received)
        noteAttempt(job->path, startedAttempts(job->path) + 1);
    job->started = Foundation::RunLoop::main().now();
    // Made here: the worker reads lengths through the media backend, which must exist by then.
    Media::Backend::current();
    job->work = Foundation::RealWork::begin();
    if (!queue.progressTimer || !queue.progressTimer->isValid())
        queue.progressTimer = Foundation::RunLoop::main().scheduleTimer(ShareManager::ProgressInterval, true, [](Foundation::Timer&) { updateProgress(); });
    // The worker hands the import over as it ends, so the main thread alone lets it (and its
    // private folder) go.
    std::thread([job]() mutable {
        // Whatever a reader of the file throws (a count no memory can hold, say) refuses the file
        // as damaged; on this thread it would end the application.
        try {
            prepareImport(*job);
        } catch (std::exception const& error) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
            // Under the fuzzer a throw is a finding, not a refusal.
            throw;
#endif
            job->notes.push_back(std::string("shared file refused: it cannot be read (") + error.what() + ")");
            job->refusal = "SharedFileDamagedAlert";
        }
        Foundation::RunLoop::main().performOnMain([job = std::move(job)] {
            if (!job->refusal) {
                for (auto const& [key, info] : job->infos) {
                    if (info.videoFile && !info.videoLength)
                        job->filmsToRead.push_back(key);
                }
            }
            readFilmLengths(job);
        });
    }).detach();
}

void ShareManager::addContentFromArchiveWithPath(std::string const& path, bool facebookRewarded)
{
    if (Paths::extension(path) != "qjw")
        return;
    auto& queue = ShareImportQueue::state();
    auto sameFile = [&path](auto const& job) { return job && job->path == path; };
    if (sameFile(queue.running) || std::any_of(queue.waiting.begin(), queue.waiting.end(), sameFile)) {
        Foundation::Log::message("shared file already being imported: %@", Paths::lastComponent(path));
        return;
    }
    auto user = OptionsManager::manager().currentUserUUID();
    if (!user || !AsanasManager::manager().dbOwnManager() || !ProgramsManager::manager().dbManager()) {
        Foundation::Log::message("shared file not imported: no user is logged in");
        showRefusal("SharedFileNoUserAlert");
        return;
    }
    auto job = std::make_shared<ImportJob>();
    job->path = path;
    job->rewarded = facebookRewarded;
    job->received = Paths::deletingLastComponent(path) == shareFolderPath();
    job->user = *user;
    if (job->received && startedAttempts(path) >= MaxImportAttempts) {
        Foundation::Log::message("shared file dropped: its import stopped before it ended %@ times", int64_t(MaxImportAttempts));
        showNamedRefusal("SharedFileStoppedAlert", Paths::lastComponent(path));
        forgetAttempt(path);
        FileSystem::remove(path);
        return;
    }
    // Opened now, so a caller may remove the file as soon as this returns.
    Archive::ZipReader::Error error {};
    job->reader = Archive::ZipReader::open(path, MaxArchiveBytes, &error);
    if (!job->reader) {
        auto refusal = Archive::ConfinedUnpack::errorOf(error);
        Foundation::Log::message("shared file refused (%@)", Archive::ConfinedUnpack::describe(refusal));
        showRefusal(refusalFor(refusal));
        if (job->received)
            FileSystem::remove(path);
        return;
    }
    queue.waiting.push_back(std::move(job));
    ShareImportQueue::startNext();
}

bool ShareManager::isImporting()
{
    auto const& queue = ShareImportQueue::state();
    return queue.running || !queue.waiting.empty();
}

void ShareManager::finishStoppedImports()
{
    // The private folders of imports that a stopped run was reading or holding for a prompt; no
    // import of this run is on its way yet.
    auto folder = Paths::join(Paths::tmp(), "SharedImports");
    if (FileSystem::isDirectory(folder) && !isImporting())
        importsFolder();
}

// The prompt chain.

ShareManager::ShareManager(std::string userUUID, std::shared_ptr<Archive::UnpackedFolder> folder)
    : m_userUUID(std::move(userUUID))
    , m_folder(std::move(folder))
{
}

bool ShareManager::belongsToCurrentUser() const
{
    return OptionsManager::manager().currentUserUUID() == m_userUUID;
}

void ShareManager::showPrompt(int tag, std::string const& title, std::vector<std::string> const& otherButtons)
{
    std::vector<std::string> buttons { localized("ReplaceButtonTitle") };
    buttons.insert(buttons.end(), otherButtons.begin(), otherButtons.end());
    auto alert = std::make_shared<UI::AlertView>(title, "", this, localized("NoButtonTitle"), buttons);
    alert->setTag(tag);
    // The prompt on screen is what keeps its answerer (and the import's private folder) alive.
    alert->onClick = [self = shared_from_this()](UI::AlertView&, int) { };
    alert->show();
}

void ShareManager::updateAsanasWithAlert(bool alert)
{
    auto& manager = AsanasManager::manager();
    while (!m_asanas.empty() && belongsToCurrentUser()) {
        auto identifier = stringValue(m_asanas.back(), ShareManagerAsanaIdentifierKey).value_or("");
        auto stored = manager.asanaWithIdentifier(identifier);
        if (!stored || !stored->isOwnAsana()) {
            m_asanas.pop_back();
            continue;
        }
        if (alert) {
            showPrompt(AsanaAlertTag, Foundation::Formatter::format(localized("AsanaAlreadyExistsAlert"), stored->name().value_or("")),
                { localized("ReplaceAllButtonTitle") });
            return;
        }
        replaceLastAsana();
    }
    m_asanas.clear();
}

void ShareManager::replaceLastAsana()
{
    if (m_asanas.empty())
        return;
    auto record = std::move(m_asanas.back());
    m_asanas.pop_back();
    auto identifier = stringValue(record, ShareManagerAsanaIdentifierKey).value_or("");
    auto& manager = AsanasManager::manager();
    auto stored = manager.asanaWithIdentifier(identifier);
    if (!stored || !stored->isOwnAsana())
        return;
    auto prepared = m_infos.find(Foundation::Digest::uppercaseUUID(identifier));
    auto info = prepared != m_infos.end() ? prepared->second : asanaInfoForDictionary(record, m_folder ? m_folder->path() : std::string());
    if (!manager.updateAsana(stored, info))
        showRefusal("OwnAsanaSaveFailedAlert");
    manager.resetAsanas();
}

void ShareManager::replaceProgram()
{
    if (!m_programDictionary)
        return;
    auto const& record = *m_programDictionary;
    auto& programs = ProgramsManager::manager();
    auto program = programs.ownProgramWithUUID(stringValue(record, ShareManagerProgramIdentifierKey));
    auto items = asanaEditItemsForDictionary(record);
    if (!program || items.empty())
        return;
    if (!programs.updateMyProgram(program, programName(record), items))
        showRefusal("ProgramSaveFailedAlert");
}

void ShareManager::didDismissWithButtonIndex(UI::AlertView& alert, int buttonIndex)
{
    // A prompt answered after the user changed must not write into the new user's stores.
    if (!belongsToCurrentUser()) {
        Foundation::Log::message("a replace prompt of another user's import was dropped");
        m_asanas.clear();
        return;
    }
    if (buttonIndex == alert.cancelButtonIndex()) {
        m_asanas.clear();
        return;
    }
    if (alert.tag() == ProgramAlertTag) {
        replaceProgram();
        return;
    }
    if (alert.tag() != AsanaAlertTag)
        return;
    if (buttonIndex == alert.firstOtherButtonIndex()) {
        replaceLastAsana();
        updateAsanasWithAlert(true);
    } else {
        updateAsanasWithAlert(false);
    }
}
