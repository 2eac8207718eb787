#pragma once

#include <optional>
#include <string>

// A music track that can play during the relax pose at the end of a practice, as listed in
// "relax_tracks.plist". A fixed-length track sets the length of the relax pose itself.
class RelaxTrack {
public:
    RelaxTrack() = default;

    std::string const& identifier() const { return m_identifier; }
    void setIdentifier(std::string identifier) { m_identifier = std::move(identifier); }
    bool isFixedLength() const { return m_isFixedLength; }
    void setIsFixedLength(bool isFixedLength) { m_isFixedLength = isFixedLength; }

    // The text of "Track_<identifier>" in "RelaxLocalizable".
    std::string title() const;
    // "relax_<identifier>.mp3".
    std::string filename() const;
    // The file in the content folder, whether or not it has been downloaded; nothing when the
    // identifier cannot name a file.
    std::optional<std::string> filePath() const;
    std::optional<std::string> serverPath() const;

private:
    std::string m_identifier;
    bool m_isFixedLength { false };
};
