/*
 * Keeps the process-wide category and active flag, and sends the backend a text note on each set,
 * even when the value is unchanged.
 */
#include "AudioSession.h"

#include "Backend.h"

#include <string>

namespace Media {

AudioSession& AudioSession::sharedInstance()
{
    static AudioSession session;
    return session;
}

char const* AudioSession::name(Category category)
{
    switch (category) {
    case Category::Ambient:
        return "ambient";
    case Category::SoloAmbient:
        return "solo-ambient";
    case Category::Playback:
        return "playback";
    case Category::Record:
        return "record";
    case Category::PlayAndRecord:
        return "play-and-record";
    }
    // Reached only by a value outside the enumerators, as the switch returns for each of them;
    // callers thus never get null.
    return "ambient";
}

bool AudioSession::setCategory(Category category)
{
    m_category = category;
    Backend::current().note(std::string("session category ") + name(category));
    return true;
}

bool AudioSession::setActive(bool active)
{
    m_active = active;
    Backend::current().note(active ? "session active 1" : "session active 0");
    return true;
}

}
