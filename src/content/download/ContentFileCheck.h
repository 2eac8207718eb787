#pragma once

#include <pictures/PictureDecoder.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// What a fetched content file must be before it may stand for the file its name promises. A server
// can answer 200 with anything (a captive portal's page sent as application/octet-stream, one byte,
// an error text, another kind of file); stored under the content's name, such an answer would be
// taken for the file and never fetched again.
//
// The kind comes from the local file's extension: a picture (.jpg, .jpeg, .png) must pass the one
// checked decode's checks (a JPEG's data whole and agreeing with its frame, a PNG's check sums
// right), which decodes it in the same pass into the box the views' decodes are made from, so that
// its first views need not decode it again; a sound (.mp3, .m4a, .aac, .wav, .caf) must begin with
// a sound's header and hold at least its first frame; a video (.mp4, .m4v, .mov) must be a whole ISO
// media file (its top-level boxes fill the file exactly and one of them is the movie header). Other
// files are taken as they come.
class ContentFileCheck {
public:
    enum class Kind { Other, Picture, Sound, Video };

    struct Problem {
        // A short reason for the log.
        std::string reason;
        // The file is a picture larger than any may be (too many pixels or bytes, or beyond what a
        // decode may hold), which the user is told as such rather than as damage.
        bool tooLarge { false };
    };

    struct Checked {
        std::optional<Problem> problem;
        // A picture's decode, made as it was checked (Pictures::KeptDecodes::keptBox(), or the box
        // asked).
        Pictures::PictureDecoder::Result picture;
    };

    static Kind kindOf(std::string const& localPath);
    // Whether the file at `path` is a file of that kind (no problem), and of a picture the decode
    // its check made. Reads only a regular file, never through a link; a picture is decoded, so
    // call it off the window's thread.
    static Checked check(std::string const& path, Kind kind);
    // The same, a picture decoded into `pictureBox` (Pictures::KeptDecodes::checkBox() of where
    // it will lie, for the views waiting for it) rather than keptBox().
    static Checked check(std::string const& path, Kind kind, Pictures::PictureDecoder::Options const& pictureBox);
    static std::optional<Problem> problem(std::string const& path, Kind kind) { return check(path, kind).problem; }
    // The check on one of the checks' own threads, which stay for the process's life (as many as
    // checks run at once beside a fetch); `done` gets the result on that thread.
    static void checkApart(std::string path, Kind kind, Pictures::PictureDecoder::Options pictureBox, std::function<void(Checked)> done);
    // What the check of a picture at `path` holds besides its file's bytes and the decode it keeps
    // (the coefficients of a JPEG in several scans, an interlaced PNG's bitmap), from the file's
    // first bytes; 0 for other kinds. Reads a few hundred kilobytes and decodes nothing.
    static uint64_t memoryToCheck(std::string const& path, Kind kind);

private:
    static Checked checkOf(std::string const& path, Kind kind, Pictures::PictureDecoder::Options const& pictureBox);
};
