#pragma once

#include <pictures/PictureDecoder.h>

#include <cstdint>
#include <optional>
#include <string>

// What a fetched content file must be before it may stand for the file its name promises. A server
// can answer 200 with anything (a captive portal's page sent as application/octet-stream, one byte,
// an error text, another kind of file); stored under the content's name, such an answer would be
// taken for the file and never fetched again.
//
// The kind comes from the local file's extension: a picture (.jpg, .jpeg, .png) must pass the one
// checked decode's checks (for a JPEG, every scan's data whole and agreeing with its frame), and
// decode through it when it has at most DecodedPictureLimit pixels (every picture the screens show
// whole; a larger PNG has its check sums read), and cost no more to decode than the budgets below; a sound (.mp3, .m4a, .aac, .wav, .caf) must begin with a sound's header
// and hold at least its first frame; a video (.mp4, .m4v, .mov) must be a whole ISO media file (its
// top-level boxes fill the file exactly and one of them is the movie header). Other files are taken
// as they come.
class ContentFileCheck {
public:
    enum class Kind { Other, Picture, Sound, Video };
    // 2048 x 2048: a full-screen picture at two pixels a point.
    static constexpr uint64_t DecodedPictureLimit = 2048ull * 2048ull;
    // What one content picture may cost to decode, by what its decode works through
    // (PictureDecoder::work). A practice fetches, checks and decodes the pictures of all its poses
    // (seventeen for a short one), and each pose decodes its photo again at the size it shows, so
    // a picture far beyond what a pose shows costs every start and every pose seconds; one over
    // these is refused as too large. Measured with photographs (a JPEG of a bit a pixel, a PNG of
    // eight), they keep a practice within three times the cost of pictures of a screen's size:
    //  - a JPEG in one scan, Huffman coded, of about 2800 x 2800 (1 MiB of scan data);
    //  - arithmetic coded, of about 1150 x 1150 (each byte costs about ten times as much);
    //  - a JPEG of several scans (progressive, or its components apart), whose decode keeps every
    //    block's coefficients and works through them scan after scan, of about 1430 x 1430 in
    //    YCbCr at the usual sampling, or 880 x 880 in CMYK (6 MiB of coefficients);
    //  - a PNG photograph in RGB of about 1120 x 1120 (1.25 MiB of compressed rows; a picture of
    //    large even areas compresses far more, and its rows cost far less to make), interlaced of
    //    about 930 x 930 (1 MiB).
    static constexpr uint64_t HuffmanScanBudget = 1024ull * 1024;
    static constexpr uint64_t ArithmeticScanBudget = 160ull * 1024;
    static constexpr uint64_t MultiScanCoefficientBudget = 6ull * 1024 * 1024;
    static constexpr uint64_t PngDataBudget = 1280ull * 1024;
    static constexpr uint64_t InterlacedPngDataBudget = 1024ull * 1024;
    // Whether a decode working through `work` is within the budgets above.
    static bool withinBudget(Pictures::PictureDecoder::Work const& work);

    struct Problem {
        // A short reason for the log.
        std::string reason;
        // The file is a picture larger than any may be (too many pixels or bytes, or too costly to
        // decode), which the user is told as such rather than as damage.
        bool tooLarge { false };
    };

    static Kind kindOf(std::string const& localPath);
    // Nothing when the file at `path` is a file of that kind; else why not. Reads only a regular
    // file, never through a link; a picture is decoded, so call it off the window's thread.
    static std::optional<Problem> problem(std::string const& path, Kind kind);

private:
    static std::optional<Problem> problemOf(std::string const& path, Kind kind);
};
