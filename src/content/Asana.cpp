/*
 * Turns an asana's stored attributes into file names, local paths, server paths and display texts,
 * and derives a few values from its numbers. The main split is isOwnAsana(): a catalogue asana has
 * its photo, video and voices in the content folder and its texts in a string table, while an own
 * asana has its photo, thumb and voice in the current user's folder and its texts in its
 * attributes. Names come from the identifier or from a stored attribute, and the path methods then
 * choose the folder for them.
 */
#include "Asana.h"

#include "AsanaLevel.h"
#include "AsanaPositionType.h"
#include "ContentEnvironment.h"
#include "ContentPaths.h"

#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/Strings.h>
#include <helpers/HXNSStringAdditions.h>
#include <helpers/Utility.h>
#include <store/StringOps.h>

#include <algorithm>

std::vector<std::shared_ptr<AsanaLevel>> Asana::levels() const
{
    return Store::objectsOfClass<AsanaLevel>(objects("levels"));
}

std::vector<std::shared_ptr<AsanaPositionType>> Asana::positionTypes() const
{
    return Store::objectsOfClass<AsanaPositionType>(objects("positionTypes"));
}

void Asana::addLevelsObject(std::shared_ptr<AsanaLevel> const& object)
{
    addObject("levels", object);
}

void Asana::removeLevelsObject(std::shared_ptr<AsanaLevel> const& object)
{
    removeObject("levels", object);
}

void Asana::addPositionTypesObject(std::shared_ptr<AsanaPositionType> const& object)
{
    addObject("positionTypes", object);
}

void Asana::removePositionTypesObject(std::shared_ptr<AsanaPositionType> const& object)
{
    removeObject("positionTypes", object);
}

using Foundation::FileSystem;

namespace {

constexpr int64_t FallbackDuration = 40;

// Builds a file name around the identifier: "12" with "asana_voice_" and ".mp3" gives
// "asana_voice_12.mp3". Without an identifier there is no name, rather than one made of prefix and
// suffix alone.
std::optional<std::string> named(std::optional<std::string> const& identifier, char const* prefix, char const* suffix)
{
    if (!identifier)
        return std::nullopt;
    return prefix + *identifier + suffix;
}

}

// The folder depends on the current user, so a path kept from an earlier call may belong to
// another user after a switch.
std::string Asana::directoryPathToOwnAsanasResources()
{
    return ContentEnvironment::currentUserDirectory() + "/OwnAsanas";
}

std::optional<std::string> Asana::sanskritVoiceName() const
{
    return named(identifier(), "asana_sanskrit_", ".mp3");
}

std::optional<std::string> Asana::englishVoiceName() const
{
    // An own asana's name voice is the user's own recording.
    return named(identifier(), "asana_english_", isOwnAsana() ? ".caf" : ".mp3");
}

std::optional<std::string> Asana::voiceName() const
{
    return named(identifier(), "asana_voice_", ".mp3");
}

// A missing isBreathing counts as NO, so such an asana still gets a name. videoPath goes by the
// stored video attribute, not by this name.
std::optional<std::string> Asana::videoName() const
{
    if (isBreathing().value_or(false))
        return std::nullopt;
    return named(identifier(), "", ".mp4");
}

// Built from the identifier, not from the stored muscle attribute. As a breathing asana has no
// name here, imagesToDownload passes over its muscle picture.
std::optional<std::string> Asana::muscleName() const
{
    if (isBreathing().value_or(false))
        return std::nullopt;
    return named(identifier(), "muscle_", ".jpg");
}

std::optional<std::string> Asana::localPathForImageWithName(std::optional<std::string> const& name) const
{
    if (isOwnAsana())
        return ContentPaths::fileInFolder(directoryPathToOwnAsanasResources(), name);
    return ContentPaths::contentFile(name);
}

std::optional<std::string> Asana::photoPath() const
{
    return localPathForImageWithName(photo());
}

std::optional<std::string> Asana::musclePath() const
{
    return localPathForImageWithName(muscleName());
}

std::optional<std::string> Asana::fullscreenPhotoPath() const
{
    return std::nullopt;
}

std::optional<std::string> Asana::thumbPath() const
{
    if (isOwnAsana())
        return ContentPaths::fileInFolder(directoryPathToOwnAsanasResources(), thumb());
    // Catalogue thumbs are looked for in the app bundle, not in the content folder, and
    // imagesToDownload does not list them. A path is given only when the file exists; the
    // own-asana branch above makes no such test.
    auto path = ContentPaths::fileInFolder(Foundation::Paths::bundle(), thumb());
    if (!path || !FileSystem::exists(*path))
        return std::nullopt;
    return path;
}

std::optional<std::string> Asana::videoPath() const
{
    return localPathForImageWithName(video());
}

std::optional<std::string> Asana::breathingVideoPath() const
{
    return ContentPaths::contentFile(breathingVideo());
}

std::optional<std::string> Asana::voicePath() const
{
    if (isOwnAsana())
        return ContentPaths::fileInFolder(directoryPathToOwnAsanasResources(), voice());
    return ContentPaths::contentVoiceFile(Utility::deviceLanguageForContent(), voice());
}

std::optional<std::string> Asana::englishVoicePath() const
{
    if (isOwnAsana())
        return ContentPaths::fileInFolder(directoryPathToOwnAsanasResources(), englishVoiceName());
    return ContentPaths::contentVoiceFile(Utility::deviceLanguageForContent(), englishVoiceName());
}

std::optional<std::string> Asana::sanskritVoicePath() const
{
    // sanskritVoiceName() would still build a name for an own asana, so this test is what keeps it
    // from getting a path.
    if (isOwnAsana())
        return std::nullopt;
    return ContentPaths::contentVoiceFile(Utility::deviceLanguageForContent(), sanskritVoiceName());
}

// The result has the length and order of the language list, so callers can pair the two by index.
std::vector<std::string> Asana::voiceAllLocalizationsPathes() const
{
    std::vector<std::string> paths;
    auto name = voice();
    for (auto const& language : Utility::deviceLanguagesForContent()) {
        // Without a voice (or with an unusable one) the path names the language folder itself, which
        // holds no such file, so a presence test fails as it should.
        auto path = ContentPaths::contentVoiceFile(language, name);
        paths.push_back(path ? *path : ContentPaths::contentFolder() + "/" + language + "/");
    }
    return paths;
}

// No device test is made here: phones and tablets get the same "ipad_image" folder, and a retina
// picture has to be asked for by its own name.
std::optional<std::string> Asana::serverPathForImageWithName(std::optional<std::string> const& name) const
{
    return ContentPaths::serverPath("ipad_image", name);
}

std::optional<std::string> Asana::videoServerPath() const
{
    if (isOwnAsana())
        return std::nullopt;
    return ContentPaths::serverPath("ipad_video", video());
}

std::optional<std::string> Asana::breathingVideoServerPath() const
{
    if (isOwnAsana())
        return std::nullopt;
    return ContentPaths::serverPath("ipad_video", breathingVideo());
}

std::optional<std::string> Asana::voiceServerPath() const
{
    return ContentPaths::serverVoicePath(Utility::deviceLanguageForContent(), voice());
}

std::optional<std::string> Asana::englishVoiceServerPath() const
{
    if (isOwnAsana())
        return std::nullopt;
    return ContentPaths::serverVoicePath(Utility::deviceLanguageForContent(), englishVoiceName());
}

std::optional<std::string> Asana::sanskritVoiceServerPath() const
{
    if (isOwnAsana())
        return std::nullopt;
    return ContentPaths::serverVoicePath(Utility::deviceLanguageForContent(), sanskritVoiceName());
}

// Nothing means that the asana is the user's own; an empty list means that no picture is missing.
// Callers must tell the two apart.
std::optional<std::vector<std::string>> Asana::imagesToDownload() const
{
    if (isOwnAsana())
        return std::nullopt;
    // Phones with a retina screen take the "@2x" pictures; the tablet always takes the plain ones.
    bool retina = Utility::isRetina() && !Utility::isIpad();
    std::vector<std::string> missing;
    // Tests the file of the size this screen uses and lists the name of that size: on a retina
    // phone a plain picture already on disk does not count, and the 2x name is listed if its file
    // is missing.
    auto check = [&](std::optional<std::string> const& name, std::optional<std::string> const& path) {
        if (!name || !path)
            return;
        if (retina) {
            if (!FileSystem::exists(HXNSStringAdditions::path2x(*path)))
                missing.push_back(HXNSStringAdditions::path2x(*name));
        } else if (!FileSystem::exists(*path)) {
            missing.push_back(*name);
        }
    };
    check(photo(), photoPath());
    check(muscleName(), musclePath());
    return missing;
}

// Despite the name the result holds integers. Types without an identifier are skipped, and a
// repeated one keeps its first place: 3, 1, 3 gives 3, 1.
std::vector<int64_t> Asana::asanaPositionTypesStringArray() const
{
    std::vector<int64_t> identifiers;
    for (auto const& type : positionTypes()) {
        auto identifier = type->identifier();
        if (!identifier)
            continue;
        if (std::find(identifiers.begin(), identifiers.end(), *identifier) == identifiers.end())
            identifiers.push_back(*identifier);
    }
    return identifiers;
}

int64_t Asana::defaultDuration() const
{
    auto seconds = duration().value_or(0);
    return seconds > 0 ? seconds : FallbackDuration;
}

// The time of one breath: 60 over 8 breaths gives 7.5, which integer division would cut to 7. The
// test on breaths keeps 0 out of the divisor. A missing duration gives 0, since the fallback of
// defaultDuration is not used here.
double Asana::breathingVideoDuration() const
{
    auto breaths = breathCount().value_or(0);
    if (!isBreathing().value_or(false) || breaths < 1)
        return 0;
    return static_cast<double>(duration().value_or(0)) / static_cast<double>(breaths);
}

std::vector<std::shared_ptr<Asana>> Asana::sortedBySanskritNameAsanas()
{
    auto asanas = ContentEnvironment::allAsanas();
    std::vector<std::pair<std::string, std::shared_ptr<Asana>>> keyed;
    keyed.reserve(asanas.size());
    for (auto& asana : asanas) {
        // std::move is only a cast; the pointer is taken over when the pair is built, after the
        // name has been read. Working out the names here also saves a lookup in each comparison of
        // the sort.
        if (asana)
            keyed.emplace_back(asana->localizedSanskritName(), std::move(asana));
    }
    // Stable, so asanas whose names compare equal keep the order allAsanas() gave them.
    std::stable_sort(keyed.begin(), keyed.end(), [](auto const& a, auto const& b) {
        return Store::StringOps::compareLocalizedCaseInsensitive(a.first, b.first) < 0;
    });
    std::vector<std::shared_ptr<Asana>> sorted;
    sorted.reserve(keyed.size());
    for (auto& entry : keyed)
        sorted.push_back(std::move(entry.second));
    return sorted;
}

// A catalogue asana is looked up by identifier: "12" gives the key "AsanaName_12" in
// Localizable_Asanas. The two methods below work the same way with their own prefixes, so a new
// catalogue asana needs three entries in that table.
std::string Asana::localizedName() const
{
    if (isOwnAsana())
        return name().value_or(std::string());
    return Foundation::Strings::localized("AsanaName_" + identifier().value_or(std::string()), "Localizable_Asanas");
}

std::string Asana::localizedSanskritName() const
{
    if (isOwnAsana())
        return sanskritName().value_or(std::string());
    return Foundation::Strings::localized("AsanaSanskritName_" + identifier().value_or(std::string()), "Localizable_Asanas");
}

std::string Asana::localizedInformation() const
{
    if (isOwnAsana())
        return information().value_or(std::string());
    return Foundation::Strings::localized("AsanaInfo_" + identifier().value_or(std::string()), "Localizable_Asanas");
}
