#pragma once

namespace Media {

class AudioSessionDelegate {
public:
    virtual ~AudioSessionDelegate() = default;
    virtual void beginInterruption() { }
    virtual void endInterruption() { }
};

// The process's audio session. Nothing on this machine mixes or routes by category, so the
// category and the active flag are only kept (and shown to the backend, which a scripted run
// logs as "session category ambient", "session active 1"...). No interruption is ever reported.
class AudioSession {
public:
    enum class Category { Ambient, SoloAmbient, Playback, Record, PlayAndRecord };

    static AudioSession& sharedInstance();

    bool setCategory(Category category);
    Category category() const { return m_category; }
    bool setActive(bool active);
    bool isActive() const { return m_active; }

    AudioSessionDelegate* delegate() const { return m_delegate; }
    void setDelegate(AudioSessionDelegate* delegate) { m_delegate = delegate; }

    static char const* name(Category category);

private:
    AudioSession() = default;
    Category m_category { Category::SoloAmbient };
    bool m_active { false };
    AudioSessionDelegate* m_delegate { nullptr };
};

}
