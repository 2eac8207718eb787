#include "DownloadFixture.h"

#include <download/ContentFileCheck.h>
#include <download/ItemLoader.h>
#include <support/JpegWriter.h>
#include <support/PictureFixtures.h>
#include <support/SmallDisk.h>
#include <pictures/KeptDecodes.h>
#include <pictures/PictureDecoder.h>
#include <ui/Image.h>
#include <ui/Painter.h>

#include <future>
#include <sys/resource.h>

using TestSupport::Reply;
using TestSupport::TestServer;

namespace {

struct LoaderRecorder : ItemLoaderDelegate {
    std::vector<std::string> events;
    std::vector<float> progress;
    std::vector<long> statuses;
    std::optional<Net::Error> error;
    bool finished { false };
    bool failed { false };
    std::function<void()> onProgress;

    void loaderDidFinishLoading(ItemLoader*) override
    {
        events.push_back("finish");
        finished = true;
    }
    void loader(ItemLoader*, float value) override
    {
        if (events.empty() || events.back() != "progress")
            events.push_back("progress");
        progress.push_back(value);
        if (onProgress)
            onProgress();
    }
    void loader(ItemLoader*, std::optional<Net::Error> const& failure) override
    {
        events.push_back("fail");
        failed = true;
        error = failure;
    }
    void loader(ItemLoader*, Net::Response const& response) override { statuses.push_back(response.statusCode); }
    bool done() const { return finished || failed; }
};

class ItemLoaderTest : public DownloadTest {
protected:
    // A file served as `body` over a stored one is refused with `code`, and the stored file kept.
    void expectRefused(std::string const& file, std::string const& body, char const* type, Net::Error::Code code)
    {
        server.respond("/zelvo/" + file, 200, body, type);
        auto item = DownloadItem::ItemWithLocalPath(localPath(file), server.url("/zelvo/" + file));
        ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(item->localPath(), std::string_view("stored file")));
        LoaderRecorder refused;
        auto loader = std::make_shared<ItemLoader>(item, &refused);
        loader->start();
        ASSERT_TRUE(waitFor([&] { return refused.done(); }));
        EXPECT_TRUE(refused.failed);
        ASSERT_TRUE(refused.error.has_value());
        EXPECT_EQ(refused.error->code, code);
        EXPECT_EQ(item->downloadState(), DownloadItem::Failed);
        EXPECT_EQ(read(item->localPath()), "stored file");
    }
};

TEST_F(ItemLoaderTest, FetchReplacesTheFileAtTheLocalPathAndCreatesItsFolders)
{
    std::string content = TestServer::generatedContent(300000);
    auto item = servedItem("image.dat", content);
    item->setLocalPath(localPath("deep/er/image.dat"));
    Foundation::FileSystem::createDirectories(localPath("deep/er"));
    Foundation::FileSystem::writeFileAtomically(item->localPath(), std::string_view("old"));

    LoaderRecorder delegate;
    auto loader = std::make_shared<ItemLoader>(item, &delegate);
    EXPECT_EQ(item->downloadState(), DownloadItem::New);
    loader->start();
    EXPECT_EQ(item->downloadState(), DownloadItem::Loading);
    ASSERT_TRUE(waitFor([&] { return delegate.done(); }));

    EXPECT_EQ(delegate.events, (std::vector<std::string> { "progress", "finish" }));
    EXPECT_EQ(delegate.statuses, std::vector<long> { 200 });
    ASSERT_FALSE(delegate.progress.empty());
    EXPECT_FLOAT_EQ(delegate.progress.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(delegate.progress.begin(), delegate.progress.end()));
    EXPECT_EQ(item->downloadState(), DownloadItem::Done);
    EXPECT_TRUE(read(item->localPath()) == content);
    EXPECT_EQ(ranges("image.dat"), std::vector<std::string> { "none" });
    loader.reset();
    EXPECT_EQ(partialFileCount(), 0u);
}

TEST_F(ItemLoaderTest, AnswersAreJudgedByStatusRangeAndLength)
{
    std::string content = TestServer::generatedContent(1000);
    struct Case {
        char const* name;
        std::vector<Reply> replies;
        std::vector<std::string> expectedRanges;
        bool succeeds;
    };
    std::vector<Case> cases = {
        { "dropped transfer resumes", { Reply::droppingAt(400), Reply::plain() }, { "none", "bytes=400-" }, true },
        { "resume answered 200 starts again", { Reply::droppingAt(400), Reply::ignoringRange() }, { "none", "bytes=400-" }, true },
        { "range refused starts again", { Reply::droppingAt(400), Reply::withStatus(416), Reply::plain() }, { "none", "bytes=400-", "none" }, true },
        { "no declared length ends cleanly", { Reply::chunkedBody() }, { "none" }, true },
        { "two failures, data, two failures",
            { Reply::withStatus(500), Reply::withStatus(503), Reply::droppingAt(300), Reply::withStatus(500), Reply::plain() },
            { "none", "none", "none", "bytes=300-", "bytes=300-" }, true },
        { "three errors in a row fail", { Reply::withStatus(404) }, { "none", "none", "none" }, false },
        { "error page never lands in the file", { Reply::withStatus(500, "oops"), Reply::plain() }, { "none", "none" }, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        auto item = servedItem("f.dat", content, c.replies);
        std::filesystem::remove(item->localPath());
        LoaderRecorder delegate;
        auto loader = std::make_shared<ItemLoader>(item, &delegate);
        loader->start();
        ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
        EXPECT_EQ(ranges("f.dat"), c.expectedRanges);
        EXPECT_EQ(delegate.finished, c.succeeds);
        if (c.succeeds) {
            EXPECT_EQ(item->downloadState(), DownloadItem::Done);
            EXPECT_TRUE(read(item->localPath()) == content);
        } else {
            EXPECT_EQ(item->downloadState(), DownloadItem::Failed);
            ASSERT_TRUE(delegate.error.has_value());
            EXPECT_EQ(delegate.error->code, Net::Error::BadServerResponse);
            EXPECT_FALSE(Foundation::FileSystem::exists(item->localPath()));
            // A failed item keeps no partial file.
            EXPECT_EQ(partialFileCount(), 0u);
        }
    }
}

TEST_F(ItemLoaderTest, AWebPageOrAnEmptyAnswerNeverStandsForTheFile)
{
    struct Case {
        char const* name;
        std::string body;
        std::string contentType;
    };
    for (auto const& c : { Case { "web page", "<html><body>Sign in to the network</body></html>", "Text/HTML; charset=utf-8" },
             Case { "empty body", "", "image/jpeg" } }) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.respond("/zelvo/photo.jpg", 200, c.body, c.contentType);
        auto item = DownloadItem::ItemWithLocalPath(localPath("photo.jpg"), server.url("/zelvo/photo.jpg"));
        Foundation::FileSystem::createDirectories(localPath(""));
        ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(item->localPath(), std::string_view("stored photo")));
        LoaderRecorder delegate;
        auto loader = std::make_shared<ItemLoader>(item, &delegate);
        loader->start();
        ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
        EXPECT_TRUE(delegate.failed);
        ASSERT_TRUE(delegate.error.has_value());
        EXPECT_EQ(delegate.error->code, Net::Error::BadServerResponse);
        EXPECT_EQ(item->downloadState(), DownloadItem::Failed);
        EXPECT_EQ(server.requests("/zelvo/photo.jpg").size(), 1u);
        EXPECT_EQ(read(item->localPath()), "stored photo");
        loader.reset();
        EXPECT_EQ(partialFileCount(), 0u);
    }
}

// Small whole files of each kind, and the ways a server gets them wrong.
namespace ContentFixtures {

std::string picture(char const* format)
{
    auto bytes = UI::Image::create(8, 8)->encoded(format);
    return std::string(bytes.begin(), bytes.end());
}

std::string bytes(Foundation::Data const& data) { return std::string(data.begin(), data.end()); }

// The PNG with a byte of its compressed pixels changed, its chunk's check sum left as it was.
std::string changedPixels(Foundation::Data data)
{
    auto text = bytes(data);
    auto at = text.find("IDAT");
    if (at != std::string::npos && at + 6 < text.size())
        text[at + 6] = char(text[at + 6] ^ 0x40);
    return text;
}

std::string be32(uint32_t n) { return { char(n >> 24), char(n >> 16), char(n >> 8), char(n) }; }
std::string box(char const* type, std::string const& body) { return be32(uint32_t(8 + body.size())) + type + body; }

// MPEG-1 layer III at 128 kbit/s and 44.1 kHz: frames of 417 bytes.
std::string mp3Frames(int count)
{
    std::string frame = std::string("\xff\xfb\x90\x00", 4) + std::string(413, '\x55');
    std::string out;
    for (int i = 0; i < count; ++i)
        out += frame;
    return out;
}

std::string id3Tag(uint32_t bodySize)
{
    std::string tag = std::string("ID3\x04\x00\x00", 6);
    tag += { char((bodySize >> 21) & 0x7f), char((bodySize >> 14) & 0x7f), char((bodySize >> 7) & 0x7f), char(bodySize & 0x7f) };
    return tag + std::string(bodySize, '\0');
}

std::string movie() { return box("ftyp", "isom\0\0\x02\0isom") + box("moov", box("mvhd", std::string(100, '\0'))) + box("mdat", std::string(4000, 'v')); }

}

TEST_F(ItemLoaderTest, AnAnswerThatIsNotTheFileItsNameNamesIsRefusedAndTheOldFileKept)
{
    using namespace ContentFixtures;
    std::string const webPage = "<!DOCTYPE html><html><body>Sign in to the network</body></html>";
    std::string const jpeg = picture("jpeg");
    struct Case {
        char const* name;
        char const* file;
        std::string body;
        bool accepted;
    };
    std::vector<Case> cases = {
        { "a JPEG picture", "photo.jpg", jpeg, true },
        { "a PNG picture", "thumb.png", picture("png"), true },
        { "a web page for a picture", "photo.jpg", webPage, false },
        { "one byte for a picture", "photo.jpg", "\xff", false },
        { "a picture cut off", "photo.jpg", jpeg.substr(0, jpeg.size() / 2), false },
        { "a sound for a picture", "photo.jpg", mp3Frames(3), false },
        // A picture larger than any screen shows whole is decoded as it is checked, into the box
        // its views are made from: one whose rows are missing is no picture.
        { "a picture larger than the screens show, its rows missing", "photo.jpg", bytes(TestSupport::pngDeclaring(3000, 3000)), false },
        { "a picture larger than the screens show, changed on the way", "photo.jpg", changedPixels(TestSupport::pngDeclaring(3000, 3000)), false },
        { "a picture the screens show, its rows missing", "photo.jpg", bytes(TestSupport::pngDeclaring(1000, 1000)), false },
        { "an MP3 sound", "voice.mp3", mp3Frames(3), true },
        { "an MP3 sound after its tag", "voice.mp3", id3Tag(300) + mp3Frames(2), true },
        { "a web page for a sound", "voice.mp3", webPage, false },
        { "a picture for a sound", "voice.mp3", jpeg, false },
        { "a sound tag and nothing after it", "voice.mp3", id3Tag(300), false },
        { "a sound cut off in its first frame", "voice.mp3", mp3Frames(1).substr(0, 200), false },
        { "a film", "film.mp4", movie(), true },
        { "a sound for a film", "film.mp4", mp3Frames(3), false },
        { "a film cut off", "film.mp4", movie().substr(0, 2000), false },
        { "a film without its movie header", "film.mp4", box("ftyp", "isom") + box("mdat", std::string(100, 'v')), false },
        { "a web page for a film", "film.mp4", webPage, false },
        { "a file of no checked kind", "program.qjw", webPage, true },
    };
    Foundation::FileSystem::createDirectories(localPath(""));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        // Sent as the catch-all type, which tells nothing about the bytes.
        server.respond(std::string("/zelvo/") + c.file, 200, c.body, "application/octet-stream");
        auto item = DownloadItem::ItemWithLocalPath(localPath(c.file), server.url(std::string("/zelvo/") + c.file));
        ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(item->localPath(), std::string_view("stored file")));
        LoaderRecorder delegate;
        auto loader = std::make_shared<ItemLoader>(item, &delegate);
        loader->start();
        ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
        EXPECT_EQ(delegate.finished, c.accepted);
        EXPECT_EQ(server.requests(std::string("/zelvo/") + c.file).size(), 1u);
        if (c.accepted) {
            EXPECT_EQ(item->downloadState(), DownloadItem::Done);
            EXPECT_TRUE(read(item->localPath()) == c.body);
        } else {
            // Refused as the server's fault, at once, and the file that was there stays.
            EXPECT_EQ(item->downloadState(), DownloadItem::Failed);
            ASSERT_TRUE(delegate.error.has_value());
            EXPECT_EQ(delegate.error->code, Net::Error::BadServerResponse);
            EXPECT_EQ(read(item->localPath()), "stored file");
        }
        loader.reset();
        EXPECT_EQ(partialFileCount(), 0u);
    }
}

// A picture fetched again replaces the stored one, and what was kept of the stored one for the views
// goes with it (a kept decode must never outlive its picture).
TEST_F(ItemLoaderTest, APictureReplacedTakesItsKeptDecodeWithIt)
{
    using namespace ContentFixtures;
    Foundation::FileSystem::createDirectories(localPath(""));
    auto kept = localPath(".photo.jpg.kept.jpg");
    ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(localPath("photo.jpg"), std::string_view("stored file")));
    ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(kept, std::string_view("the stored picture's decode")));
    std::string const jpeg = picture("jpeg");
    server.respond("/zelvo/photo.jpg", 200, jpeg, "image/jpeg");
    auto item = DownloadItem::ItemWithLocalPath(localPath("photo.jpg"), server.url("/zelvo/photo.jpg"));
    LoaderRecorder delegate;
    auto loader = std::make_shared<ItemLoader>(item, &delegate);
    loader->start();
    ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
    EXPECT_TRUE(delegate.finished);
    EXPECT_TRUE(read(item->localPath()) == jpeg);
    loader.reset();
    Pictures::KeptDecodes::waitForKeptPictures();
    EXPECT_FALSE(Foundation::FileSystem::exists(kept));
}

// A large picture is checked in the pass that decodes it for its views: a JPEG cut and given an end
// marker, one with bytes changed in its scan, or one whose frame declares more than its data holds
// is refused, keeps the file stored, and is fetched again the next time it is asked; an
// arithmetic-coded one as a Huffman-coded one, and a progressive one cut short too. The whole one
// has that decode kept for its views, and on disk beside it where a smaller decode of it would cost
// no less (a progressive one larger than the views' box).
TEST_F(ItemLoaderTest, ALargeJpegDamagedOrShortOfItsFrameIsRefusedAndFetchedAgain)
{
    using namespace ContentFixtures;
    // Squares of many colours over 2100 x 2100 pixels: a baseline JPEG with data in nearly every
    // block.
    auto grain = [](int side, int square) {
        auto image = UI::Painter::renderImage({ double(side), double(side) }, 1, [&](UI::Painter& painter) {
            for (int y = 0; y < side; y += square) {
                for (int x = 0; x < side; x += square) {
                    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
                    painter.fillRect({ double(x), double(y), double(square), double(square) },
                        UI::Color::rgb255(int(h % 256), int((h >> 8) % 256), int((h >> 16) % 256)));
                }
            }
        });
        return bytes(image->encoded("jpeg", 90));
    };
    std::string const baseline = grain(2100, 28);
    std::string const progressive = bytes(TestSupport::flatProgressiveJpeg(1600, 1600, { 120 }));
    auto withEnd = [](std::string text) { return text + "\xff\xd9"; };
    std::string scrambled = baseline;
    for (size_t i = scrambled.size() / 2; i < scrambled.size() / 2 + 64; ++i)
        scrambled[i] = char((i * 37) % 0xff);
    // A 100 x 100 picture whose frame says 6000 x 6000.
    std::string lying = grain(100, 4);
    auto frame = lying.find("\xff\xc0");
    ASSERT_NE(frame, std::string::npos);
    lying.replace(frame + 5, 4, std::string("\x17\x70\x17\x70", 4));
    TestSupport::JpegKind arithmeticKind;
    arithmeticKind.arithmetic = true;
    auto grainy = [](int x, int y, int c) {
        uint32_t h = uint32_t(x / 48) * 73856093u ^ uint32_t(y / 48) * 19349663u ^ uint32_t(c) * 83492791u;
        return uint8_t(h % 256);
    };
    std::string const arithmetic = bytes(TestSupport::jpeg(arithmeticKind, 2400, 2400, grainy));
    std::string lyingArithmetic = bytes(TestSupport::jpeg(arithmeticKind, 100, 100, grainy));
    frame = lyingArithmetic.find("\xff\xc9");
    ASSERT_NE(frame, std::string::npos);
    lyingArithmetic.replace(frame + 5, 4, std::string("\x17\x70\x17\x70", 4));
    struct Case {
        char const* what;
        std::string body;
        std::string good;
        // The good one's decode for the views kept on disk beside it (libjpeg decodes a JPEG in one
        // scan smaller for less, and its decode stays in memory alone).
        bool keptOnDisk;
    };
    std::vector<Case> cases = {
        { "cut at two thirds, an end marker after it", withEnd(baseline.substr(0, baseline.size() * 2 / 3)), baseline, false },
        { "a progressive one cut in half, an end marker after it", withEnd(progressive.substr(0, progressive.size() / 2)), progressive, true },
        { "random bytes in its scan", scrambled, baseline, false },
        { "a frame of 6000 x 6000 over 100 x 100 of data", lying, baseline, false },
        { "an arithmetic one cut at two thirds, an end marker after it", withEnd(arithmetic.substr(0, arithmetic.size() * 2 / 3)), arithmetic, false },
        { "an arithmetic one's frame of 6000 x 6000 over 100 x 100 of data", lyingArithmetic, arithmetic, false },
    };
    Foundation::FileSystem::createDirectories(localPath(""));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        server.clearRequests();
        ASSERT_NO_FATAL_FAILURE(expectRefused("photo.jpg", c.body, "image/jpeg", Net::Error::BadServerResponse));
        Pictures::KeptDecodes::waitForKeptPictures();
        EXPECT_FALSE(Foundation::FileSystem::isFile(localPath(".photo.jpg.kept.jpg")));

        // The next time the picture is needed it is asked for again, and the whole one is taken.
        server.respond("/zelvo/photo.jpg", 200, c.good, "image/jpeg");
        auto again = DownloadItem::ItemWithLocalPath(localPath("photo.jpg"), server.url("/zelvo/photo.jpg"));
        LoaderRecorder taken;
        auto second = std::make_shared<ItemLoader>(again, &taken);
        second->start();
        ASSERT_TRUE(waitFor([&] { return taken.done(); }));
        EXPECT_TRUE(taken.finished);
        EXPECT_EQ(server.requests("/zelvo/photo.jpg").size(), 2u);
        EXPECT_TRUE(read(again->localPath()) == c.good);
        second.reset();
        EXPECT_EQ(partialFileCount(), 0u);
        // The whole one has the decode its check made kept for its views.
        EXPECT_TRUE(Pictures::KeptDecodes::has(again->localPath()));
        Pictures::KeptDecodes::waitForKeptPictures();
        auto kept = localPath(".photo.jpg.kept.jpg");
        EXPECT_EQ(Foundation::FileSystem::isFile(kept), c.keptOnDisk);
        std::filesystem::remove(kept);
        Pictures::KeptDecodes::forgetShownPictures();
    }
}

// A content picture within the caps is taken whatever it costs to decode (a photograph's detail in
// every block, arithmetic coded, progressive, a PNG of noise), and its decode kept for its views; one
// over the pixel cap is refused as too large (the user is told so, not that it is damaged), and the
// stored file is kept.
TEST_F(ItemLoaderTest, EveryPictureWithinTheCapsIsTakenAndOneOverThemRefusedAsTooLarge)
{
    using namespace ContentFixtures;
    // Noise: every byte of it coded, about as much data as pixels hold.
    auto noise = [](int x, int y, int c) {
        uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^ (uint32_t(c) * 83492791u);
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        return uint8_t((h ^ (h >> 15)) % 256);
    };
    TestSupport::JpegKind huffman;
    TestSupport::JpegKind arithmetic;
    arithmetic.arithmetic = true;
    struct Case {
        char const* what;
        char const* file;
        std::string body;
    };
    std::vector<Case> cases = {
        { "a Huffman-coded JPEG", "photo.jpg", bytes(TestSupport::jpeg(huffman, 1800, 1800, noise)) },
        { "an arithmetic-coded JPEG", "photo.jpg", bytes(TestSupport::jpeg(arithmetic, 900, 900, noise)) },
        { "a progressive JPEG of 3000 x 3000", "photo.jpg", bytes(TestSupport::flatProgressiveJpeg(3000, 3000, { 120 })) },
        { "a PNG", "photo.png", bytes(TestSupport::storedPng(1000, 1000, noise)) },
    };
    Foundation::FileSystem::createDirectories(localPath(""));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        server.respond(std::string("/zelvo/") + c.file, 200, c.body, "application/octet-stream");
        auto item = DownloadItem::ItemWithLocalPath(localPath(c.file), server.url(std::string("/zelvo/") + c.file));
        LoaderRecorder delegate;
        auto loader = std::make_shared<ItemLoader>(item, &delegate);
        loader->start();
        ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
        EXPECT_TRUE(delegate.finished);
        EXPECT_TRUE(read(item->localPath()) == c.body);
        EXPECT_TRUE(Pictures::KeptDecodes::has(item->localPath()));
        loader.reset();
        Pictures::KeptDecodes::waitForKeptPictures();
        Pictures::KeptDecodes::forget(item->localPath());
    }
    ASSERT_NO_FATAL_FAILURE(expectRefused("photo.png", bytes(TestSupport::pngDeclaring(6400, 6400)), "image/png", Net::Error::PictureTooLarge));
    EXPECT_EQ(partialFileCount(), 0u);
}

TEST_F(ItemLoaderTest, ADoneItemReportsFinishedWithoutARequest)
{
    auto item = servedItem("done.jpg", "x");
    item->setDownloadState(DownloadItem::Done);
    LoaderRecorder delegate;
    auto loader = std::make_shared<ItemLoader>(item, &delegate);
    loader->start();
    EXPECT_TRUE(delegate.finished);
    loader->pause();
    loader->cancel();
    EXPECT_EQ(item->downloadState(), DownloadItem::Done);
    Foundation::RunLoop::main().runOnce(0.05);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ItemLoaderTest, AFileThatCannotBeMovedIntoPlaceFailsTheItem)
{
    // The local path's folder is a plain file, so neither the folder nor the file can be made.
    Foundation::FileSystem::createDirectories(localPath(""));
    Foundation::FileSystem::writeFileAtomically(localPath("blocker"), std::string_view("x"));
    auto item = servedItem("f.dat", "content");
    item->setLocalPath(localPath("blocker/f.dat"));
    LoaderRecorder delegate;
    auto loader = std::make_shared<ItemLoader>(item, &delegate);
    loader->start();
    ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
    EXPECT_TRUE(delegate.failed);
    EXPECT_EQ(item->downloadState(), DownloadItem::Failed);
    ASSERT_TRUE(delegate.error.has_value());
    EXPECT_EQ(delegate.error->code, Net::Error::CannotWriteFile);
    EXPECT_EQ(partialFileCount(), 0u);
}

// A disk without room for the partial file ends the item at once as not saved (the disk's reason
// with it), from a server and from a local content folder alike: retrying would fetch again what
// cannot be kept until the transfer's budget, and the item would end as a lost connection.
TEST_F(ItemLoaderTest, APartialFileTheDiskHasNoRoomForEndsTheItemAtOnce)
{
    auto disk = home + "/disk";
    auto folder = home + "/server";
    ASSERT_TRUE(Foundation::FileSystem::createDirectories(disk));
    ASSERT_TRUE(Foundation::FileSystem::createDirectories(folder));
    std::string content = TestServer::generatedContent(200000);
    ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(folder + "/voice.dat", std::string_view(content)));
    server.serveFile("/zelvo/voice.dat", content);
    auto findings = TestSupport::SmallDisk::run(disk, [&](TestSupport::SmallDisk::Findings& found) {
        Foundation::Paths::setHome(disk);
        found.expect(Foundation::FileSystem::createDirectories(Foundation::Paths::tmp()), "the temporary folder");
        struct Case {
            char const* what;
            std::string base;
            std::string url;
            uint64_t room; // bytes left on the disk: none, or a part of the file
        };
        Case const cases[] = {
            { "server, a full disk", server.url("/zelvo"), server.url("/zelvo/voice.dat"), 0 },
            { "server, room for a part", server.url("/zelvo"), server.url("/zelvo/voice.dat"), 40000 },
            { "local folder, a full disk", "file://" + folder, "file://" + folder + "/voice.dat", 0 },
            { "local folder, room for a part", "file://" + folder, "file://" + folder + "/voice.dat", 40000 },
        };
        for (auto const& c : cases) {
            std::string what = c.what;
            found.expect(TestSupport::SmallDisk::fill(disk), what + ": the disk is filled");
            if (c.room)
                std::filesystem::resize_file(disk + "/filler", std::filesystem::file_size(disk + "/filler") - c.room);
            Foundation::Settings::setOverride("ContentServerBaseURL", Foundation::Value(c.base));
            server.clearRequests();
            auto item = DownloadItem::ItemWithLocalPath(disk + "/content/voice.dat", c.url);
            LoaderRecorder delegate;
            auto loader = std::make_shared<ItemLoader>(item, &delegate);
            loader->start();
            found.expect(waitFor([&] { return delegate.done(); }), what + ": the item ends");
            found.expect(delegate.failed && item->downloadState() == DownloadItem::Failed, what + ": the item failed");
            found.expect(delegate.error && delegate.error->code == Net::Error::CannotWriteFile && delegate.error->transportCode == ENOSPC,
                what + ": not saved, for want of room: " + (delegate.error ? delegate.error->message : std::string("no error")));
            found.expect(loader->attempts() == 1 && loader->budget().retries() == 0, what + ": one attempt, no retry");
            if (c.url.starts_with("http"))
                found.expect(server.requests("/zelvo/voice.dat").size() == 1, what + ": one request");
            found.expect(partialFileCount() == 0, what + ": no partial file is left");
            TestSupport::SmallDisk::empty(disk);
        }
        Foundation::Paths::setHome(home);
    });
    if (!findings)
        GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(*findings, "");
}

TEST_F(ItemLoaderTest, OnlyTheContentServersSchemeIsFetched)
{
    std::string folder = home + "/server";
    Foundation::FileSystem::createDirectories(folder + "/ipad_image");
    Foundation::FileSystem::writeFileAtomically(folder + "/ipad_image/a.dat", std::string_view("local picture"));
    Foundation::FileSystem::writeFileAtomically(home + "/outside.txt", std::string_view("private"));
    Foundation::FileSystem::createDirectories(folder + "-twin");
    Foundation::FileSystem::writeFileAtomically(folder + "-twin/a.dat", std::string_view("private"));
    std::filesystem::create_symlink(home + "/outside.txt", folder + "/ipad_image/link.dat");
    std::filesystem::create_symlink(folder + "/ipad_image/a.dat", folder + "/ipad_image/inner link.dat");
    struct Case {
        std::string base;
        std::string url;
        bool fetched;
        // Why one is refused: none of the server's addresses, unless it is a name inside the local
        // folder whose link leads out of it (no regular file of the folder).
        Net::Error::Code error { Net::Error::UnsupportedURL };
    };
    std::vector<Case> cases = {
        { server.url("/zelvo"), "file://" + folder + "/ipad_image/a.dat", false },
        { server.url("/zelvo"), "ftp://127.0.0.1/a.dat", false },
        { server.url("/zelvo"), "https://127.0.0.1:1/a.dat", false },
        { "file://" + folder, "file://" + folder + "/ipad_image/a.dat", true },
        { "file://" + folder, server.url("/zelvo/a.dat"), false },
        // A local content folder gives out only what lies inside it.
        { "file://" + folder, "file://" + folder + "/../outside.txt", false },
        { "file://" + folder, "file://" + folder + "-twin/a.dat", false },
        { "file://" + folder, "file://" + folder + "/ipad_image/link.dat", false, Net::Error::NotRegularFile },
        // A folder that is not there holds nothing: its file is missing, whatever its address ends with.
        { "file://" + home + "/missing/", "file://" + home + "/missing/ipad_image/a.dat", false, Net::Error::FileNotFound },
        // A link to a file of the folder is that file.
        { "file://" + folder, "file://" + folder + "/ipad_image/inner%20link.dat", true },
        { "file://" + folder + "/", "file://" + folder + "/ipad_image/a.dat", true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.base + " " + c.url);
        Foundation::Settings::setOverride("ContentServerBaseURL", Foundation::Value(c.base));
        auto item = DownloadItem::ItemWithLocalPath(localPath("a.dat"), c.url);
        std::filesystem::remove(item->localPath());
        LoaderRecorder delegate;
        auto loader = std::make_shared<ItemLoader>(item, &delegate);
        loader->start();
        ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
        EXPECT_EQ(delegate.finished, c.fetched);
        if (c.fetched) {
            EXPECT_EQ(read(item->localPath()), "local picture");
        } else {
            ASSERT_TRUE(delegate.error.has_value());
            EXPECT_EQ(delegate.error->code, c.error);
        }
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ItemLoaderTest, PauseKeepsTheBytesAndResumeAsksForTheRest)
{
    std::string content = TestServer::generatedContent(2 * 1024 * 1024);
    auto item = servedItem("video.dat", content);
    LoaderRecorder delegate;
    auto loader = std::make_shared<ItemLoader>(item, &delegate);
    delegate.onProgress = [&] {
        loader->pause();
        delegate.onProgress = nullptr;
    };
    loader->start();
    ASSERT_TRUE(waitFor([&] { return !delegate.progress.empty(); }));
    EXPECT_EQ(item->downloadState(), DownloadItem::Paused);
    uint64_t held = loader->heldBytes();
    ASSERT_GT(held, 0u);
    ASSERT_LT(held, content.size());
    EXPECT_NEAR(loader->currentProgress(), double(held) / double(content.size()), 1e-9);
    loader->resume();
    EXPECT_EQ(item->downloadState(), DownloadItem::Loading);
    ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
    EXPECT_TRUE(delegate.finished);
    EXPECT_EQ(ranges("video.dat"), (std::vector<std::string> { "none", "bytes=" + std::to_string(held) + "-" }));
    EXPECT_TRUE(read(item->localPath()) == content);
}

TEST_F(ItemLoaderTest, ATransferThatNeverEndsGivesUpWithinItsBudget)
{
    std::string content = TestServer::generatedContent(1000);
    // A server whose every stream breaks keeps sending chunks, which reset the count of failures in
    // a row; only the transfer's budget ends it.
    std::vector<Reply> creeping;
    for (uint64_t offset = 100; offset < 1000; offset += 100)
        creeping.push_back(Reply::droppingAt(offset));
    creeping.push_back(Reply::plain());
    struct Case {
        char const* name;
        std::vector<Reply> replies;
        size_t attempts;
    };
    std::vector<Case> cases = {
        { "endless restarts", { Reply::droppingAtIgnoringRange(100) }, size_t(Net::ResumeBudget::MaximumRetries) + 1 },
        { "restarts past the bytes allowed", { Reply::droppingAtIgnoringRange(400) }, 6 },
        { "resumes creeping on", creeping, size_t(Net::ResumeBudget::MaximumRetries) + 1 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        auto item = servedItem("f.dat", content, c.replies);
        LoaderRecorder delegate;
        auto loader = std::make_shared<ItemLoader>(item, &delegate);
        loader->start();
        ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
        EXPECT_TRUE(delegate.failed);
        EXPECT_EQ(item->downloadState(), DownloadItem::Failed);
        EXPECT_EQ(server.requests("/zelvo/f.dat").size(), c.attempts);
        EXPECT_LE(loader->budget().received(), 2 * content.size());
        EXPECT_FALSE(Foundation::FileSystem::exists(item->localPath()));
        EXPECT_EQ(partialFileCount(), 0u);
    }
}

TEST_F(ItemLoaderTest, AFileLargerThanItsCapIsGivenUpAtOnce)
{
    server.serveGeneratedFile("/zelvo/huge.dat", ItemLoader::MaximumFileBytes + 1);
    server.serveFile("/zelvo/endless.dat", TestServer::generatedContent(5000), { Reply::chunkedBody() });
    struct Case {
        char const* name;
        char const* file;
        uint64_t cap;
    };
    for (auto const& c : { Case { "declared", "huge.dat", 0 }, Case { "counted as it arrives", "endless.dat", 1000 } }) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        auto item = DownloadItem::ItemWithLocalPath(localPath(c.file), server.url(std::string("/zelvo/") + c.file));
        LoaderRecorder delegate;
        auto loader = std::make_shared<ItemLoader>(item, &delegate);
        if (c.cap)
            loader->setMaxBytes(c.cap);
        loader->start();
        ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
        EXPECT_TRUE(delegate.failed);
        ASSERT_TRUE(delegate.error.has_value());
        // The server's fault, not the disk's.
        EXPECT_EQ(delegate.error->code, Net::Error::FileTooLarge);
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(partialFileCount(), 0u);
    }
}

TEST_F(ItemLoaderTest, AStalledAttemptEndsAndResumesFromTheBytesHeld)
{
    // The loader's rate check runs on the run loop's clock; the server trickles in real time.
    auto clock = std::make_shared<Foundation::VirtualClock>();
    Foundation::RunLoop::resetMain(clock);
    auto& loop = Foundation::RunLoop::main();
    std::string content = TestServer::generatedContent(4000);
    auto item = servedItem("voice.dat", content, { Reply::trickling(0.005), Reply::plain() });
    LoaderRecorder delegate;
    auto loader = std::make_shared<ItemLoader>(item, &delegate);
    loader->start();
    auto pump = [&](std::function<bool()> const& done) {
        auto start = std::chrono::steady_clock::now();
        while (!done() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
            if (!loop.runOnce(0.005))
                loop.advance(0.001);
        }
        return done();
    };
    ASSERT_TRUE(pump([&] { return loader->heldBytes() >= 10; }));
    // A few bytes over a whole time-out period are far below the rate a transfer must keep up.
    loop.advance(ItemLoader::RequestTimeout);
    ASSERT_TRUE(pump([&] { return delegate.done(); }));
    EXPECT_TRUE(delegate.finished);
    auto asked = ranges("voice.dat");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "none");
    EXPECT_NE(asked[1], "bytes=0-");
    EXPECT_TRUE(asked[1].starts_with("bytes="));
    EXPECT_TRUE(read(item->localPath()) == content);
}

// A picture's check decodes beside the window's thread and the fetch it turns, and gives way to them
// as the picture workers do.
TEST(ContentFileCheckTest, AChecksThreadGivesWayToTheThreadThatAskedForIt)
{
    errno = 0;
    int ours = ::getpriority(PRIO_PROCESS, ::gettid());
    ASSERT_EQ(errno, 0);
    std::promise<int> seen;
    ContentFileCheck::checkApart("/nonexistent/photo.jpg", ContentFileCheck::Kind::Picture, Pictures::KeptDecodes::keptBox(),
        [&](ContentFileCheck::Checked) { seen.set_value(::getpriority(PRIO_PROCESS, ::gettid())); });
    EXPECT_EQ(seen.get_future().get(), std::min(ours + 5, 19));
    EXPECT_EQ(::getpriority(PRIO_PROCESS, ::gettid()), ours);
}

}
