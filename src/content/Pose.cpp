/*
 * Links a step to its programs and derives its voice file's locations from the stored file name
 * and the content languages, through ContentPaths.
 */
#include "Pose.h"

#include "ContentPaths.h"
#include "Program.h"

#include <helpers/Utility.h>

std::vector<std::shared_ptr<Program>> Pose::program() const
{
    return Store::objectsOfClass<Program>(objects("program"));
}

void Pose::addProgramObject(std::shared_ptr<Program> const& object)
{
    addObject("program", object);
}

void Pose::removeProgramObject(std::shared_ptr<Program> const& object)
{
    removeObject("program", object);
}

std::optional<std::string> Pose::voicePath() const
{
    return ContentPaths::contentVoiceFile(Utility::deviceLanguageForContent(), voice());
}

std::optional<std::string> Pose::voiceServerPath() const
{
    return ContentPaths::serverVoicePath(Utility::deviceLanguageForContent(), voice());
}

std::vector<std::string> Pose::voiceAllLocalizationsPathes() const
{
    std::vector<std::string> paths;
    auto name = voice();
    for (auto const& language : Utility::deviceLanguagesForContent()) {
        auto path = ContentPaths::contentVoiceFile(language, name);
        // A missing or rejected name still adds an entry, the language's folder with a closing
        // slash, so the result keeps one entry per language and its positions match the language
        // list.
        paths.push_back(path ? *path : ContentPaths::contentFolder() + "/" + language + "/");
    }
    return paths;
}
