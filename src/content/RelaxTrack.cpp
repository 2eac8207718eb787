/*
 * Builds a relax track's title key, file name, local path and server path from its identifier
 * alone, so a new identifier changes all four.
 */
#include "RelaxTrack.h"

#include "ContentPaths.h"

#include <foundation/Strings.h>

std::string RelaxTrack::title() const
{
    return Foundation::Strings::localized("Track_" + m_identifier, "RelaxLocalizable");
}

std::string RelaxTrack::filename() const
{
    return "relax_" + m_identifier + ".mp3";
}

std::optional<std::string> RelaxTrack::filePath() const
{
    return ContentPaths::contentFile(filename());
}

std::optional<std::string> RelaxTrack::serverPath() const
{
    return ContentPaths::serverPath("relax", filename());
}
