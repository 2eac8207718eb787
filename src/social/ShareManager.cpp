#include "ShareManager.h"

#include <Asana.h>
#include <AsanaLevel.h>
#include <AsanaPositionType.h>
#include <AsanasManager.h>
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
#include <foundation/Strings.h>
#include <ui/PictureDecoder.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sys/stat.h>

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
bool isUsableAsanaRecord(Value const& record)
{
    if (!record.isDictionary() || !uuidValue(record.asDictionary(), ShareManagerAsanaIdentifierKey)) {
        Foundation::Log::message("shared asana record dropped: no asana identifier");
        return false;
    }
    if (!stringValue(record.asDictionary(), ShareManagerAsanaNameKey)) {
        Foundation::Log::message("shared asana record dropped: its name is not a text");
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

// A received property list: nothing when the file is missing; false when it is there but too
// large or unreadable.
std::optional<Value> readList(std::string const& path, bool& readable)
{
    if (!FileSystem::exists(path))
        return std::nullopt;
    auto size = FileSystem::fileSize(path);
    if (!size || *size > ShareManager::MaxListBytes) {
        readable = false;
        return std::nullopt;
    }
    auto value = Foundation::Plist::readFile(path);
    if (!value)
        readable = false;
    return value;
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

// The photo of a received asana, decoded through the checked decode only when it is a JPEG or PNG of
// a sensible size, and then at no more than twice the size the asana manager stores.
UI::ImageRef receivedPhoto(std::string const& path)
{
    UI::PictureDecoder::Error error {};
    auto bytes = UI::PictureDecoder::readRegularFile(path, UI::PictureDecoder::MaximumFileSize, &error);
    auto header = bytes ? UI::PictureDecoder::header(*bytes, &error) : std::nullopt;
    if (!header || header->pixelWidth > ShareManager::MaxPhotoSide || header->pixelHeight > ShareManager::MaxPhotoSide) {
        Foundation::Log::message("shared photo refused: %@", Paths::lastComponent(path));
        return nullptr;
    }
    double scale = std::min(1.0, 2 * std::max(320.0 / header->pixelWidth, 480.0 / header->pixelHeight));
    UI::PictureDecoder::Options options;
    options.maxPixelWidth = int(std::ceil(header->pixelWidth * scale));
    options.maxPixelHeight = int(std::ceil(header->pixelHeight * scale));
    auto decoded = UI::PictureDecoder::decode(*bytes, options);
    if (!decoded)
        Foundation::Log::message("shared photo refused: %@", Paths::lastComponent(path));
    return decoded.image;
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

// What a received file holds, checked as a whole before anything is stored.
struct Received {
    std::vector<Dictionary> asanas;
    std::optional<Dictionary> program;
};

std::optional<Received> readReceived(std::string const& folder)
{
    Received received;
    bool readable = true;
    auto asanaList = readList(Paths::join(folder, AsanaListName), readable);
    auto programList = readList(Paths::join(folder, ProgramListName), readable);
    if (!readable || (asanaList && !asanaList->isArray()) || (programList && !programList->isDictionary()))
        return std::nullopt;
    if (asanaList) {
        if (asanaList->size() > ShareManager::MaxRecords)
            return std::nullopt;
        for (auto const& record : asanaList->asArray()) {
            if (isUsableAsanaRecord(record))
                received.asanas.push_back(record.asDictionary());
        }
    }
    if (programList) {
        auto const& record = programList->asDictionary();
        if (record.get(ShareManagerProgramPosesKey).size() > ShareManager::MaxPoses)
            return std::nullopt;
        if (uuidValue(record, ShareManagerProgramIdentifierKey))
            received.program = record;
        else
            Foundation::Log::message("shared program record dropped: no program identifier");
    }
    return received;
}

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

std::vector<EditItem> ShareManager::asanaEditItemsForDictionary(Dictionary const& program)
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
        auto asana = identifier ? AsanasManager::manager().asanaWithIdentifier(*identifier) : nullptr;
        if (!asana)
            continue;
        EditItem item;
        item.setAsana(asana);
        item.setDuration(integerValue(record, ShareManagerPoseDurationKey, 1, MaxPoseDuration));
        item.setBreathCount(integerValue(record, ShareManagerPoseBreathCountKey, 0, MaxPoseBreathCount));
        items.push_back(std::move(item));
    }
    return items;
}

AsanaInfo ShareManager::asanaInfoForDictionary(Dictionary const& asana, std::string const& folder)
{
    AsanaInfo info;
    auto identifier = uuidValue(asana, ShareManagerAsanaIdentifierKey);
    if (!identifier)
        return info;
    info.identifier = identifier;
    info.name = stringValue(asana, ShareManagerAsanaNameKey);
    info.sanskritName = stringValue(asana, ShareManagerAsanaSanskritNameKey);
    info.information = stringValue(asana, ShareManagerAsanaInformationKey);
    if (auto type = integerValue(asana, ShareManagerAsanaPositionTypeKey, INT32_MIN, INT32_MAX))
        info.positionTypes = { *type };
    if (auto level = integerValue(asana, ShareManagerAsanaLevelKey, INT32_MIN, INT32_MAX))
        info.levels = { *level };
    if (!folder.empty()) {
        if (auto photo = regularFile(folder, photoName(*identifier)))
            info.photo = receivedPhoto(*photo);
        info.voiceFile = regularFile(folder, voiceName(*identifier));
        info.videoFile = regularFile(folder, videoName(*identifier));
    }
    return info;
}

bool ShareManager::addAsanasFromArray(std::vector<Dictionary> const& records, std::shared_ptr<Archive::UnpackedFolder> const& folder)
{
    auto user = OptionsManager::manager().currentUserUUID();
    if (!user)
        return false;
    auto path = folder ? folder->path() : std::string();
    auto& manager = AsanasManager::manager();
    std::set<std::string> seen;
    std::vector<Dictionary> toReplace;
    bool added = false;
    for (auto const& record : records) {
        auto identifier = uuidValue(record, ShareManagerAsanaIdentifierKey);
        if (!identifier || !seen.insert(Foundation::Digest::uppercaseUUID(*identifier)).second)
            continue;
        if (auto stored = manager.asanaWithIdentifier(*identifier)) {
            if (stored->isOwnAsana())
                toReplace.push_back(record);
            else
                Foundation::Log::message("shared asana record dropped: it names a catalogue asana");
            continue;
        }
        if (manager.addOwnAsanaWithAsanaInfo(asanaInfoForDictionary(record, path))) {
            manager.resetAsanas();
            added = true;
        }
    }
    if (toReplace.empty())
        return added;
    std::shared_ptr<ShareManager> chain(new ShareManager(*user, folder));
    chain->m_asanas = std::move(toReplace);
    chain->updateAsanasWithAlert(true);
    return true;
}

void ShareManager::addContentFromArchiveWithPath(std::string const& path, bool facebookRewarded)
{
    if (Paths::extension(path) != "qjw")
        return;
    auto user = OptionsManager::manager().currentUserUUID();
    if (!user || !AsanasManager::manager().dbOwnManager() || !ProgramsManager::manager().dbManager()) {
        Foundation::Log::message("shared file not imported: no user is logged in");
        showRefusal("SharedFileNoUserAlert");
        return;
    }
    auto parent = importsFolder();
    if (!parent) {
        showRefusal("SharedFileNoSpaceAlert");
        return;
    }
    Archive::ConfinedUnpack::Limits limits;
    limits.maxArchiveBytes = MaxArchiveBytes;
    limits.maxEntries = MaxEntries;
    limits.maxEntryBytes = MaxUnpackedBytes;
    limits.maxTotalBytes = MaxUnpackedBytes;
    // A list is refused by the size its entry declares, before anything is unpacked.
    limits.maxBytesFor = [](std::string_view name) { return isListName(name) ? MaxListBytes : MaxUnpackedBytes; };
    std::set<std::string> unpackedNames;
    auto unpacked = Archive::ConfinedUnpack::unpack(path, *parent, limits, [&unpackedNames](std::string_view name) {
        return isSharedEntryName(name) && unpackedNames.insert(foldedName(name)).second;
    });
    if (!unpacked) {
        Foundation::Log::message("shared file refused (%@%@%@)", Archive::ConfinedUnpack::describe(unpacked.error),
            unpacked.entry.empty() ? "" : ": ", unpacked.entry);
        showRefusal(refusalFor(unpacked.error));
        return;
    }
    std::shared_ptr<Archive::UnpackedFolder> folder = std::move(unpacked.folder);
    liveFolders().push_back(folder);

    auto received = readReceived(folder->path());
    if (!received) {
        Foundation::Log::message("shared file refused: its lists are damaged or too long");
        showRefusal("SharedFileDamagedAlert");
        return;
    }
    bool imported = addAsanasFromArray(received->asanas, folder);

    if (received->program) {
        auto const& record = *received->program;
        auto uuid = stringValue(record, ShareManagerProgramIdentifierKey);
        auto& programs = ProgramsManager::manager();
        auto items = asanaEditItemsForDictionary(record);
        auto stored = programs.ownProgramWithUUID(uuid);
        if (items.empty()) {
            Foundation::Log::message("shared program dropped: none of its poses can be used");
        } else if (stored && (isYes(stored->isReadonly()) || isYes(stored->isQuickReceipt()))) {
            // Only the user's own programs can be replaced; a ready-made copy keeps its identifier.
            Foundation::Log::message("shared program dropped: it names a ready-made program");
        } else if (stored) {
            std::shared_ptr<ShareManager> prompt(new ShareManager(*user, nullptr));
            prompt->m_programDictionary = record;
            prompt->showPrompt(ProgramAlertTag,
                Foundation::Formatter::format(localized("ProgramAlreadyExistsAlert"), stored->name().value_or("")), {});
            imported = true;
        } else if (auto program = programs.addMyProgramWithName(stringValue(record, ShareManagerProgramNameKey).value_or(""), items, uuid)) {
            if (facebookRewarded)
                programs.updateMyProgram(program, true);
            imported = true;
        } else {
            showRefusal("ProgramSaveFailedAlert");
            return;
        }
    }
    if (!imported)
        showRefusal("SharedFileEmptyAlert");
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
    auto& manager = AsanasManager::manager();
    auto stored = manager.asanaWithIdentifier(stringValue(record, ShareManagerAsanaIdentifierKey).value_or(""));
    if (stored && stored->isOwnAsana())
        manager.updateAsana(stored, asanaInfoForDictionary(record, m_folder ? m_folder->path() : std::string()));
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
    if (!programs.updateMyProgram(program, stringValue(record, ShareManagerProgramNameKey).value_or(""), items))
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
