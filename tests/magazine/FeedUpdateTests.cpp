/*
 * Runs whole feed updates against a test server, or a feed in a local folder, and checks what
 * reaches the store, the disk, the log and the server's request list. A test first sets up the
 * reply and the article files, then calls runUpdate, then looks the results up by article id. The
 * notifications counter tells whether a reply was handled: a refused reply still posts one, while
 * a connection that fails or times out posts none. Rows stay in the store from one update to the
 * next, so tests with several rounds use new ids, clear the recorded requests or reset the
 * counter.
 */
#include "MagazineFixture.h"

#include <foundation/Log.h>
#include <magazine/HXMZLink.h>
#include <net/ResumeBudget.h>

#include <algorithm>
#include <chrono>

namespace MagazineTest {

class FeedUpdateTest : public MagazineTestBase { };

TEST_F(FeedUpdateTest, ReplyOutcomes)
{
    struct Case {
        char const* name;
        int status;
        std::string body;
        // What the log says of a refused reply; empty for a reply taken.
        char const* logged;
    };
    std::vector<Case> cases = {
        { "empty list", 200, R"({"status":200,"articles":[]})", "" },
        { "error status inside the reply", 200, R"({"status":500,"articles":[{"id":1,"type":"article"}]})",
            "the feed reply's \"status\" is 500, not 200" },
        { "status as text", 200, R"({"status":"200","articles":[{"id":1,"type":"article"}]})", "\"status\" is \"200\", not 200" },
        { "not JSON", 200, "<html>maintenance</html>", "the feed reply is not JSON: syntax error" },
        { "broken on its second line", 200, "{\"status\":200,\n\"articles\":[}", "unexpected '}'; expected '[', '{', or a literal at byte 28 (line 2, column 13)" },
        { "an array", 200, R"([{"id":1}])", "the feed reply is a list, not an object" },
        { "no list of articles", 200, R"({"status":200,"articles":{"id":1}})", "\"articles\" is not a list" },
        { "HTTP 500", 500, R"({"status":200,"articles":[{"id":1,"type":"article"}]})",
            "the feed reply was refused: the server answered with status 500" },
        { "over the cap", 200, R"({"status":200,"articles":[]})" + std::string(HXMZManager::MaxFeedBytes, ' '),
            "the feed reply was refused: it is larger than 4 MB" },
        { "no feed there", 404, "Not Found", "the feed reply was refused: the server answered with status 404" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each round, so that feedRefused() cannot carry over from the case
        // before.
        HXMZManager::reset();
        notifications = 0;
        std::vector<std::string> lines;
        Foundation::Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
        server.respond("/feed", c.status, c.body, "application/json");
        ASSERT_TRUE(runUpdate());
        // The sink holds a reference to lines, which ends with this round, so it has to go first.
        Foundation::Log::setSink(nullptr);
        EXPECT_EQ(notifications, 1);
        EXPECT_EQ(HXMZArticle::articlesCount(0), 0);
        // The first character of an empty text is its terminator, so this compares the flag with
        // whether a log text is expected.
        EXPECT_EQ(HXMZManager::manager().feedRefused(), *c.logged != 0);
        if (*c.logged) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
    // A feed taken after a refused one is no longer refused.
    ASSERT_TRUE(HXMZManager::manager().feedRefused());
    serveFeed({});
    ASSERT_TRUE(runUpdate());
    EXPECT_FALSE(HXMZManager::manager().feedRefused());
}

// A value the reader cannot use costs only the entry that holds it, and the log says which and why.
TEST_F(FeedUpdateTest, AnUnusableValueDropsOnlyItsEntry)
{
    // 400 digits are beyond both a 64-bit integer and a double, whose largest value is about
    // 1.8e308.
    std::string digits400(400, '7');
    auto good = json(entry(6));
    // Built as raw text because no double could carry 1e999 into the reply. The fourth entry
    // differs from its neighbours: 1e300 does fit a double, so it is read and then dropped for
    // naming no date. The sixth has 1e999 inside a text, where it is no number at all.
    std::string body = R"({"status":200,"articles":[)"
                       R"({"id":1,"type":"article","title":"a","timestamp":1e999},)"
                       R"({"id":2,"type":"article","title":"b","timestamp":)" + digits400 + R"(},)"
                       R"({"id":3,"type":"article","title":"c","links":[4,-1E+400]},)"
                       R"({"id":4,"type":"article","title":"d","timestamp":1e300},)"
                       R"({"id":)" + digits400 + R"(,"type":"article","title":"e"},)"
                       R"({"id":5,"type":"article","title":"1e999 in a text stays","timestamp":1700000000},)"
        + good + "]}";
    server.respond("/feed", 200, body, "application/json");
    serveFiles(5, pageArchive("Five"));
    serveFiles(6, pageArchive("Six"));
    std::vector<std::string> lines;
    Foundation::Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    ASSERT_TRUE(runUpdate());
    Foundation::Log::setSink(nullptr);

    EXPECT_EQ(HXMZArticle::articlesCount(0), 2);
    ASSERT_TRUE(article(5));
    EXPECT_EQ(article(5)->title(), "1e999 in a text stays");
    EXPECT_TRUE(article(6));
    // Entries are counted from 0 in feed order, so the article with id 1 is entry 0. A value
    // inside a list is named with its index: -1E+400 is the second link, hence [1].
    std::vector<std::string> expected = {
        "entry 0 of the feed's articles was skipped: it holds a number too large to read at \"timestamp\"",
        "entry 1 of the feed's articles was skipped: it holds a number too large to read at \"timestamp\"",
        "entry 2 of the feed's articles was skipped: it holds a number too large to read at \"links\"[1]",
        "entry 3 of the feed's articles was skipped: its \"timestamp\" names no date",
        "entry 4 of the feed's articles was skipped: it holds a number too large to read at \"id\"",
    };
    // Searched by content, so a prefix on the line, other lines in between or a different order do
    // not matter.
    for (auto const& line : expected)
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](auto const& logged) { return logged.find(line) != std::string::npos; }))
            << line;
}

// Titles are shown in lists and headings: bounded, on one line, without control characters or
// noncharacters, from the feed and from an article's own files.
TEST_F(FeedUpdateTest, TitlesAreBoundedAndLoseControlCharacters)
{
    std::string word(300000, 'w');
    auto noisy = entry(5);
    // The bell, the escape character and the two noncharacters vanish without a trace, while the
    // line break turns into a space. The "[31m" after the escape is ordinary text and stays.
    noisy.set("title", "Bell\a Esc\x1b[31m\nred\uFFFE\uFDD0" + word);
    serveFeed({ noisy });
    serveFiles(5, pageArchive("Tea\x07\ttime\U0010FFFF" + word));
    ASSERT_TRUE(runUpdate());
    auto stored = article(5);
    ASSERT_TRUE(stored);
    // The limit is 200 characters after cleaning: "Bell Esc[31m red" has 16, which leaves room for
    // 184 of the w's. Below, "Tea time" has 8, which leaves 192.
    std::string expectedFeedTitle = "Bell Esc[31m red" + std::string(200 - 16, 'w');
    EXPECT_EQ(stored->title(), expectedFeedTitle);
    auto shown = afterReading([&] { return stored->localizedTitle(); });
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, "Tea time" + std::string(200 - 8, 'w'));
    auto variables = afterReading([&] { return stored->variablesDictionary(); });
    ASSERT_TRUE(variables);
    EXPECT_EQ(variables->get("title").asString(), *shown) << "the page's heading shows the same title";
}

TEST_F(FeedUpdateTest, RefusedConnectionPostsNothingAndTheNextUpdateAsksAgain)
{
    int port = 0;
    {
        // The server ends with this block, so its port is known but nothing listens there any more
        // and the connection is refused.
        TestSupport::TestServer gone;
        port = gone.port();
    }
    Foundation::Settings::setOverride("MagazineFeedURL", Foundation::Value("http://127.0.0.1:" + std::to_string(port) + "/feed"));
    ASSERT_TRUE(runUpdate());
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(HXMZManager::manager().feedRefused()) << "no reply came, so none was refused";
    EXPECT_TRUE(HXMZManager::manager().feedUnanswered());

    Foundation::Settings::setOverride("MagazineFeedURL", Foundation::Value(server.url("/feed")));
    serveFeed({});
    ASSERT_TRUE(runUpdate());
    // One request in all: the failed update went to the other port, and this one was not held back
    // by that failure.
    EXPECT_EQ(server.requests("/feed").size(), 1u);
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(HXMZManager::manager().feedUnanswered());
}

TEST_F(FeedUpdateTest, OneRequestForTwoCallsWithVersionZero)
{
    serveFeed({});
    // Both calls come before the run loop turns, so the second finds an update already under way
    // and must not start another.
    HXMZManager::manager().update();
    HXMZManager::manager().update();
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([] { return !HXMZManager::manager().isUpdating(); }, 30));
    auto requests = server.requests("/feed");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].param("version"), "0");
    EXPECT_EQ(notifications, 1);
}

TEST_F(FeedUpdateTest, NewArticleIsRecordedLoadedAndUnpacked)
{
    auto recipe = entry(7, "recipe", 1700000000);
    recipe.set("program-url", server.url("/files/7/program.qjw"));
    recipe.set("data", "200 g rice");
    // Mixed on purpose: "8" is a number written as text and is accepted, while "x" and 3.5 are
    // dropped.
    recipe.set("links", Foundation::Array { 9, "8", "x", 3.5 });
    // Four entries without a usable id follow the two good ones: a plain text, an id with letters
    // in it, a negative id and no id. They must not stop the update or add a row.
    serveFeed({ recipe, entry(8), Foundation::Value("not an object"), Foundation::Dictionary { { "id", "12abc" } },
        Foundation::Dictionary { { "id", -4 } }, Foundation::Dictionary { { "title", "no id" } } });
    serveFiles(7, pageArchive("Rice"));
    serveFiles(8, pageArchive("Tea"));
    ASSERT_TRUE(runUpdate());
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(HXMZArticle::articlesCount(0), 2);

    auto stored = article(7);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type(), HXMZArticle::RecipeType);
    EXPECT_EQ(stored->title(), "Title 7");
    EXPECT_EQ(stored->date()->seconds, 1700000000);
    EXPECT_TRUE(stored->isNew());
    EXPECT_TRUE(stored->isLoaded());
    EXPECT_EQ(stored->data(), "200 g rice");
    EXPECT_EQ(stored->programURL(), server.url("/files/7/program.qjw"));
    EXPECT_EQ(article(8)->type(), HXMZArticle::ArticleType);
    EXPECT_FALSE(article(8)->data());
    // The archive is unpacked next to the thumbnail, and archive.zip itself stays in the folder.
    EXPECT_EQ(folderNames(stored->localPath()),
        (std::vector<std::string> { "archive.zip", "attributes.json", "index.tpl", "thumb.jpg", "variables_en.json" }));
    EXPECT_EQ(afterReading([&] { return stored->localizedTitle(); }), "Rice");
    // Links keep their feed positions; entries that are no whole number are left out.
    auto links = Store::objectsOfClass<HXMZLink>(stored->objects("links"));
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0]->identifier(), 9);
    EXPECT_EQ(links[0]->position(), 0);
    EXPECT_EQ(links[1]->identifier(), 8);
    EXPECT_EQ(links[1]->position(), 1);
    auto linked = stored->linkedArticles();
    // Article 9 is not in the store, so its link is kept as a row but leads to no article.
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(linked[0]->identifier(), 8);

    // Files are fetched one at a time in the order they were registered.
    std::vector<std::string> order;
    for (auto const& request : server.requests())
        order.push_back(request.path);
    // The program address of article 7 is missing from this list: it is recorded, but the update
    // does not fetch it. Both files of one article come before those of the next.
    EXPECT_EQ(order, (std::vector<std::string> { "/feed", "/files/7/thumb.jpg", "/files/7/archive.zip", "/files/8/thumb.jpg",
                         "/files/8/archive.zip" }));
}

TEST_F(FeedUpdateTest, TextsLoseTheCharactersThatDisguiseThemBeforeTheyAreStoredOrShown)
{
    using namespace std::string_literals;
    auto disguised = entry(5, "recipe");
    // A right-to-left override shows "Free yoga\u202Eexe.txt" as "Free yogatxt.exe".
    disguised.set("title", "Free yoga\u202Eexe.txt");
    // The s suffix keeps the zero byte and what follows it; a plain literal would end at "200 g"
    // when turned into a string.
    disguised.set("data", "200 g\0 rice"s);
    serveFeed({ disguised });
    // This title comes from the article's own file, so it is cleaned when it is read, not when the
    // feed is stored.
    serveFiles(5, pageArchive("Tea\u2066 time\u2069"));
    ASSERT_TRUE(runUpdate());
    auto stored = article(5);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title(), "Free yogaexe.txt");
    EXPECT_EQ(stored->data(), "200 g rice");
    EXPECT_EQ(afterReading([&] { return stored->localizedTitle(); }), "Tea time");
}

TEST_F(FeedUpdateTest, RefreshRulesForKnownArticles)
{
    // Article 1 never finishes (its archive is missing); article 2 loads.
    auto first = entry(1);
    // The link and the program address are set so that the second feed, which empties one and
    // leaves out the other, would show if it overwrote them.
    first.set("links", Foundation::Array { 2 });
    first.set("program-url", server.url("/p.qjw"));
    serveFeed({ first, entry(2) });
    server.serveFile("/files/1/thumb.jpg", "thumb");
    server.serveFile("/files/1/archive.zip", "", { Reply::withStatus(404) });
    serveFiles(2, pageArchive("Two"));
    ASSERT_TRUE(runUpdate());
    EXPECT_FALSE(article(1)->isLoaded());
    EXPECT_TRUE(article(2)->isLoaded());
    // Marked as read so that isNew() can show later that a refresh does not make an article new
    // again.
    HXMZArticle::markAsReadAllArticles();

    // The next feed changes every field of both.
    auto changed = [&](int64_t id) {
        auto e = entry(id, "recipe", 1800000000);
        e.set("title", "Changed");
        e.set("thumb-url", server.url("/new/" + std::to_string(id) + "/thumb.jpg"));
        e.set("archive-url", server.url("/new/" + std::to_string(id) + "/archive.zip"));
        e.set("links", Foundation::Array {});
        return e;
    };
    serveFeed({ changed(1), changed(2) });
    // Files are served for article 1 alone; article 2 is expected to ask for nothing.
    server.serveFile("/new/1/thumb.jpg", "new thumb");
    server.serveFile("/new/1/archive.zip", pageArchive("One"));
    // Forgets the first update's requests, so the checks on article 2 see only what the second one
    // asked for.
    server.clearRequests();
    ASSERT_TRUE(runUpdate());

    auto one = article(1);
    // For an unfinished article the file addresses and the date follow the feed, since the new
    // addresses are what lets it finish. Title, type, program address, links and the read mark
    // keep their first values.
    EXPECT_EQ(one->thumbURL(), server.url("/new/1/thumb.jpg"));
    EXPECT_EQ(one->date()->seconds, 1800000000);
    EXPECT_EQ(one->title(), "Title 1");
    EXPECT_EQ(one->type(), HXMZArticle::ArticleType);
    EXPECT_EQ(one->programURL(), server.url("/p.qjw"));
    EXPECT_EQ(one->objects("links").size(), 1u);
    EXPECT_FALSE(one->isNew());
    EXPECT_TRUE(one->isLoaded());
    EXPECT_EQ(FileSystem::readText(one->thumbLocalPath()), "new thumb");

    // The loaded article is neither refreshed nor fetched again.
    auto two = article(2);
    // Being loaded freezes the article: even the addresses and the date stay those of the first
    // feed.
    EXPECT_EQ(two->thumbURL(), server.url("/files/2/thumb.jpg"));
    EXPECT_EQ(two->date()->seconds, 1700000000);
    EXPECT_TRUE(server.requests("/new/2/thumb.jpg").empty());
    EXPECT_TRUE(server.requests("/new/2/archive.zip").empty());
}

TEST_F(FeedUpdateTest, AnArticleIsLoadedOnlyWhenBothFilesArrived)
{
    struct Case {
        char const* name;
        // The replies to give in turn; an empty list serves the file normally.
        std::vector<Reply> thumb;
        std::vector<Reply> archive;
        bool loaded;
    };
    std::vector<Case> cases = {
        { "both arrive", {}, {}, true },
        { "archive answers 404", {}, { Reply::withStatus(404) }, false },
        { "archive fails", {}, { Reply::withStatus(500) }, false },
        { "thumbnail fails", { Reply::withStatus(500) }, {}, false },
    };
    // Each case gets an id of its own, because an article that is already loaded would not be
    // fetched again.
    int64_t id = 1;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string base = "/files/" + std::to_string(id) + "/";
        server.serveFile(base + "thumb.jpg", "thumb", c.thumb);
        server.serveFile(base + "archive.zip", pageArchive("Page"), c.archive);
        serveFeed({ entry(id) });
        ASSERT_TRUE(runUpdate());
        EXPECT_EQ(article(id)->isLoaded(), c.loaded);
        ++id;
    }

    // No file at all: nothing to load, never loaded.
    auto bare = Foundation::Dictionary { { "id", 50 }, { "type", "article" } };
    serveFeed({ bare });
    ASSERT_TRUE(runUpdate());
    EXPECT_FALSE(article(50)->isLoaded());
    // An article without addresses must not leave a loader waiting for files that will never come.
    EXPECT_TRUE(HXMZManager::manager().loaderNames().empty());
}

TEST_F(FeedUpdateTest, ByteCapsOnFeedThumbnailAndArchive)
{
    serveFeed({ entry(1) });
    // One byte over the cap, with the length announced in the reply. Nothing of it may stay on
    // disk, even though the archive beside it is fine.
    server.serveGeneratedFile("/files/1/thumb.jpg", HXMZManager::MaxThumbBytes + 1);
    server.serveFile("/files/1/archive.zip", pageArchive("One"));
    ASSERT_TRUE(runUpdate());
    EXPECT_FALSE(article(1)->isLoaded());
    EXPECT_FALSE(FileSystem::exists(article(1)->thumbLocalPath()));

    // A thumbnail sent without a length is cut off while it arrives.
    serveFeed({ entry(2) });
    // In chunks no length is announced, so the cap can only be noticed by counting the bytes
    // received.
    server.serveGeneratedFile("/files/2/thumb.jpg", HXMZManager::MaxThumbBytes + 1, { Reply::chunkedBody() });
    server.serveFile("/files/2/archive.zip", pageArchive("Two"));
    ASSERT_TRUE(runUpdate());
    EXPECT_FALSE(article(2)->isLoaded());

    // A large photograph for a thumbnail (a few megabytes) is fetched as any picture within the
    // caps is.
    serveFeed({ entry(3) });
    server.serveGeneratedFile("/files/3/thumb.jpg", 6ull << 20);
    server.serveFile("/files/3/archive.zip", pageArchive("Three"));
    ASSERT_TRUE(runUpdate());
    EXPECT_TRUE(article(3)->isLoaded());
    EXPECT_EQ(FileSystem::fileSize(article(3)->thumbLocalPath()), std::optional<uint64_t>(6ull << 20));

    notifications = 0;
    // The same for the feed: too large and without a length. It counts as a refused reply, so one
    // notification is posted.
    server.serveGeneratedFile("/feed", HXMZManager::MaxFeedBytes + 10, { Reply::chunkedBody() });
    ASSERT_TRUE(runUpdate());
    EXPECT_EQ(notifications, 1);
    // Articles 1 and 2 never loaded but have rows all the same, and the refused feed removed none
    // of the three.
    EXPECT_EQ(HXMZArticle::articlesCount(0), 3);
}

TEST_F(FeedUpdateTest, AnArchiveThatNeverArrivesIsGivenUpWithinItsBudget)
{
    // Every stream of the archive breaks after 256 KB and every resume is answered with the whole
    // file again: the update still ends, after a bounded number of requests, and leaves no
    // partial file behind.
    serveFeed({ entry(1) });
    server.serveFile("/files/1/thumb.jpg", "thumb");
    // The file is 1 MiB and each stream stops after a quarter of it. As the server ignores the
    // requested range, resuming never gets past that point.
    server.serveGeneratedFile("/files/1/archive.zip", 1 << 20, { Reply::droppingAtIgnoringRange(256 * 1024) });
    ASSERT_TRUE(runUpdate());
    EXPECT_FALSE(article(1)->isLoaded());
    auto requests = server.requests("/files/1/archive.zip").size();
    // At least two requests show that a resume was tried; at most the allowed retries plus the
    // first request show that it stopped.
    EXPECT_GE(requests, 2u);
    EXPECT_LE(requests, size_t(Net::ResumeBudget::MaximumRetries) + 1);
    EXPECT_TRUE(FileSystem::list(Paths::tmp()).empty());
    EXPECT_EQ(notifications, 1);
}

TEST_F(FeedUpdateTest, AReplyGivesOnlyItsNewestArticles)
{
    // More entries than a reply may give, in no order; only the newest are recorded.
    size_t const extra = 20;
    Foundation::Array entries;
    for (size_t i = 0; i < HXMZManager::MaxArticlesPerReply + extra; ++i) {
        // Shuffles the ids without repeats: they run 1, 38, 75 and so on, wrapping at the total.
        // This visits each id once as long as the total is no multiple of 37.
        int64_t id = int64_t((i * 37) % (HXMZManager::MaxArticlesPerReply + extra)) + 1;
        // The time grows with the id, so the newest articles are those with the highest ids.
        entries.push_back(Foundation::Dictionary { { "id", id }, { "type", "article" }, { "timestamp", 1700000000 + id } });
    }
    // An entry without a time counts as the oldest.
    entries.insert(entries.begin(), Foundation::Dictionary { { "id", 100000 }, { "type", "article" } });
    serveFeed(entries);
    ASSERT_TRUE(runUpdate());
    EXPECT_EQ(size_t(HXMZArticle::articlesCount(0)), HXMZManager::MaxArticlesPerReply);
    EXPECT_FALSE(article(100000));
    // Ids 1 to 20 are the oldest dated entries. With them and the undated one left out, exactly
    // MaxArticlesPerReply remain.
    for (int64_t id = 1; id <= int64_t(extra); ++id)
        EXPECT_FALSE(article(id)) << id;
    for (int64_t id = int64_t(extra) + 1; id <= int64_t(HXMZManager::MaxArticlesPerReply + extra); ++id)
        EXPECT_TRUE(article(id)) << id;
}

// A reply just under the feed's cap holding one object of unique keys: read on a worker in one pass
// (it held the window's thread for minutes at every counted start when each key was searched among
// the ones before it).
TEST_F(FeedUpdateTest, AReplyOfOneLargeObjectIsReadWhole)
{
    // The article stands in front of the large object, under a key the update does not use, so it
    // must still be recorded and loaded once the whole reply is parsed.
    std::string feed = R"({"status":200,"articles":)" + json(Foundation::Array { entry(1) }) + R"(,"extra":{)";
    // Stops within 100 bytes of the cap. One more pair such as ,"k123456":123456 takes 17 bytes,
    // so the last pair and the closing braces still fit.
    for (int i = 0; feed.size() < HXMZManager::MaxFeedBytes - 100; ++i)
        feed += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    feed += "}}";
    // Over the cap the reply would be refused for its size and the test would show nothing about
    // parsing.
    ASSERT_LE(feed.size(), HXMZManager::MaxFeedBytes);
    server.respond("/feed", 200, feed, "application/json");
    serveFiles(1, pageArchive("Large"));
    ASSERT_TRUE(runUpdate());
    EXPECT_EQ(notifications, 1);
    ASSERT_TRUE(article(1));
    EXPECT_TRUE(article(1)->isLoaded());
}

TEST_F(FeedUpdateTest, AnArticleKeepsOnlyItsFirstLinks)
{
    auto many = entry(1);
    Foundation::Array links;
    // The second link is unusable and the others have the id 1000 plus their position, so an id
    // tells where a link stood in the feed.
    for (int64_t i = 0; i < int64_t(HXMZManager::MaxLinksPerArticle) + 30; ++i)
        links.push_back(i == 1 ? Foundation::Value("x") : Foundation::Value(1000 + i));
    many.set("links", links);
    serveFeed({ many });
    serveFiles(1, pageArchive("Many links"));
    ASSERT_TRUE(runUpdate());
    auto stored = Store::objectsOfClass<HXMZLink>(article(1)->objects("links"));
    // The limit counts places in the feed, not usable links: the "x" uses one up, and no later
    // link moves in to replace it.
    ASSERT_EQ(stored.size(), HXMZManager::MaxLinksPerArticle - 1);
    // Sorted here so that the checks do not rest on the order in which the store gives the rows.
    std::sort(stored.begin(), stored.end(), [](auto const& a, auto const& b) { return a->position() < b->position(); });
    EXPECT_EQ(stored.front()->position(), 0);
    // Position 1 belonged to the dropped "x". The gap stays, and the link after it keeps position
    // 2.
    EXPECT_EQ(stored[1]->position(), 2);
    EXPECT_EQ(stored.back()->position(), int64_t(HXMZManager::MaxLinksPerArticle) - 1);
    EXPECT_EQ(stored.back()->identifier(), 1000 + int64_t(HXMZManager::MaxLinksPerArticle) - 1);
}

TEST_F(FeedUpdateTest, TheStoreKeepsOnlyTheNewestArticlesWithTheirFiles)
{
    // A missing setting, zero and a negative number all give the default, while a number written
    // as text is accepted.
    for (auto [setting, kept] : { std::pair { Foundation::Value(), size_t(HXMZManager::DefaultArticlesKept) },
             std::pair { Foundation::Value("0"), size_t(HXMZManager::DefaultArticlesKept) },
             std::pair { Foundation::Value(int64_t(-5)), size_t(HXMZManager::DefaultArticlesKept) },
             std::pair { Foundation::Value("7"), size_t(7) } }) {
        // A null value stands for having no override at all, which is not the same as an override
        // that holds null.
        if (setting.isNull())
            Foundation::Settings::removeOverride("MagazineArticlesKept");
        else
            Foundation::Settings::setOverride("MagazineArticlesKept", setting);
        EXPECT_EQ(HXMZManager::articlesKept(), kept) << setting.toString();
    }

    Foundation::Settings::setOverride("MagazineArticlesKept", Foundation::Value(int64_t(3)));
    auto withLinks = [&](int64_t id) {
        // Articles lie an hour apart, so a higher id always means a newer article.
        auto item = entry(id, "article", 1700000000 + double(id) * 3600);
        item.set("links", Foundation::Array { id + 100, id + 200 });
        // Files are served even for articles that should be left out, so a missing request means
        // the update chose not to ask.
        serveFiles(id, pageArchive("Page " + std::to_string(id)));
        return item;
    };
    auto storedIds = [] {
        std::vector<int64_t> ids;
        for (auto const& stored : HXMZArticle::articlesWithType(0, false))
            ids.push_back(*stored->identifier());
        return ids;
    };
    auto folders = [] { return folderNames(HXMZArticle::articlesFolderPath()); };
    // Counts the link rows of the whole store, so links left behind by a removed article would
    // show. With two links each, three articles make 6.
    auto linkRows = [] { return HXMZManager::manager().dbManager().objectsWithName("HXMZLink").value_or(Store::ObjectList {}).size(); };

    // Four new articles, three kept: the oldest is not even fetched.
    serveFeed({ withLinks(1), withLinks(2), withLinks(3), withLinks(4) });
    ASSERT_TRUE(runUpdate());
    EXPECT_EQ(storedIds(), (std::vector<int64_t> { 4, 3, 2 }));
    EXPECT_EQ(folders(), (std::vector<std::string> { "2", "3", "4" }));
    EXPECT_TRUE(server.requests("/files/1/thumb.jpg").empty());
    EXPECT_EQ(linkRows(), 6u);

    // A newer article pushes the oldest stored one out with its files and links; an old entry the
    // feed sends again stays out.
    server.clearRequests();
    // Article 1 is older than the three that are kept, so sending it again must neither store nor
    // fetch it.
    serveFeed({ withLinks(5), withLinks(1) });
    ASSERT_TRUE(runUpdate());
    EXPECT_EQ(storedIds(), (std::vector<int64_t> { 5, 4, 3 }));
    EXPECT_EQ(folders(), (std::vector<std::string> { "3", "4", "5" }));
    EXPECT_TRUE(article(5)->isLoaded());
    // Still 6: the two links of article 2 went with it and the two of article 5 came in.
    EXPECT_EQ(linkRows(), 6u);
    std::vector<std::string> fetched;
    for (auto const& request : server.requests())
        fetched.push_back(request.path);
    EXPECT_EQ(fetched, (std::vector<std::string> { "/feed", "/files/5/thumb.jpg", "/files/5/archive.zip" }));

    // The store survives a restart with what it kept.
    HXMZManager::reset();
    EXPECT_EQ(storedIds(), (std::vector<int64_t> { 5, 4, 3 }));
}

TEST_F(FeedUpdateTest, ArticleFilesStayWithinTheCacheBound)
{
    // What earlier articles already hold, as one sparse file of the given size.
    auto fill = [&](uint64_t bytes) {
        // No article in this test has the id 999, so an update has no reason to touch this folder.
        auto folder = Paths::join(HXMZArticle::articlesFolderPath(), "999");
        FileSystem::createDirectories(folder);
        // An empty file has to exist first, because resize_file does not create one. Growing it
        // afterwards takes up no real disk space where the file system supports sparse files.
        FileSystem::writeFileAtomically(folder + "/filler", std::string_view());
        std::filesystem::resize_file(folder + "/filler", bytes);
    };
    std::string const archive = pageArchive("Page");
    struct Case {
        char const* name;
        // Bytes still free below MaxCacheBytes before the update starts.
        uint64_t left;
        // Requests for the article's files, without the one for the feed.
        size_t requests;
        bool thumbArrives;
    };
    // With 100 bytes left the 60-byte thumbnail fits and leaves 40, too few for the archive. The
    // archive is still asked for, which makes two requests, but it is not kept.
    std::vector<Case> cases = {
        { "full: nothing is fetched", 0, 0, false },
        { "room for the thumbnail only", 100, 2, true },
    };
    int64_t id = 1;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        // The first round stores no article file, so in the second the filler is still all that
        // counts and exactly c.left bytes are free.
        fill(HXMZManager::MaxCacheBytes - c.left);
        serveFiles(id, archive, std::string(60, 't'));
        serveFeed({ entry(id) });
        ASSERT_TRUE(runUpdate());
        EXPECT_EQ(server.requests().size(), 1 + c.requests);
        EXPECT_FALSE(article(id)->isLoaded());
        EXPECT_EQ(FileSystem::exists(article(id)->thumbLocalPath()), c.thumbArrives);
        // Held back by the room left, the archive is no refused one: a later update fetches it.
        EXPECT_FALSE(HXMZManager::manager().archiveWasRefused(id));
        EXPECT_LE(HXMZManager::cacheBytes(), HXMZManager::MaxCacheBytes);
        ++id;
    }
    EXPECT_TRUE(FileSystem::list(Paths::tmp()).empty());
}

TEST_F(FeedUpdateTest, ATricklingFeedEndsAtItsDeadline)
{
    // The deadline is a run-loop timer: virtual time ends a reply that trickles in for real.
    Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
    // Taken after resetMain, so that it refers to the loop that runs on virtual time.
    auto& loop = Foundation::RunLoop::main();
    // Leading spaces are valid JSON, so the reply is correct and merely slow; nothing but the
    // deadline can end it.
    server.serveFile("/feed", std::string(4000, ' ') + R"({"status":200,"articles":[]})", { Reply::trickling(0.01) });
    HXMZManager::manager().update();
    // A real clock bounds this wait, since virtual time moves only when the test advances it.
    auto start = std::chrono::steady_clock::now();
    while (server.requests("/feed").empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        // The socket needs real time to deliver the request. Virtual time moves by just 1 ms per
        // idle turn, so the wait uses up little of the one-second margin checked below.
        if (!loop.runOnce(0.005))
            loop.advance(0.001);
    }
    ASSERT_EQ(server.requests("/feed").size(), 1u);
    // One second before the deadline the update must still be running; two more seconds take it
    // past.
    loop.advance(HXMZManager::FeedDeadline - 1);
    EXPECT_TRUE(HXMZManager::manager().isUpdating());
    loop.advance(2);
    EXPECT_FALSE(HXMZManager::manager().isUpdating());
    // A reply cut off by the deadline was never handled, so it posts nothing, just like a refused
    // connection.
    EXPECT_EQ(notifications, 0);
}

TEST_F(FeedUpdateTest, HostileArchivesLeaveNothingOutsideTheArticleFolder)
{
    std::string bomb(20u << 20, '\0');
    auto bombEntry = ZipEntry::file("bomb.bin", bomb);
    // The entry claims 1000 bytes but unpacks to 20 MiB, so the size it declares cannot be what
    // the limit rests on.
    bombEntry.declaredSize = 1000;
    std::vector<ZipEntry> many;
    for (int i = 0; i < 10000; ++i)
        many.push_back(ZipEntry::file("f" + std::to_string(i), "x"));
    struct Case {
        char const* name;
        // Added to an otherwise good page archive, so one bad entry has to cost the whole archive.
        std::vector<ZipEntry> extra;
    };
    std::vector<Case> cases = {
        { "parent folder", { ZipEntry::file("../../../evil.txt", "owned") } },
        { "absolute name", { ZipEntry::file(root + "/evil.txt", "owned") } },
        { "link", { ZipEntry::symlink("evil.txt", "/etc/passwd") } },
        { "10,000 entries", many },
        { "deflate bomb", { bombEntry } },
    };
    int64_t id = 1;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        serveFeed({ entry(id) });
        serveFiles(id, pageArchive("Page", c.extra));
        ASSERT_TRUE(runUpdate());
        auto stored = article(id);
        EXPECT_FALSE(stored->isLoaded());
        EXPECT_FALSE(afterReading([&] { return stored->htmlString(); }));
        // Both downloads arrived and stay. Of the unpacked files nothing is left, not even the
        // good page files from the same archive.
        EXPECT_EQ(folderNames(stored->localPath()), (std::vector<std::string> { "archive.zip", "thumb.jpg" }));
        ++id;
    }
    // Looks through the whole test root, since an entry with a parent path could land in a folder
    // other than the one checked below.
    for (auto const& path : filesUnderRoot())
        EXPECT_EQ(path.find("evil"), std::string::npos) << path;
    EXPECT_FALSE(FileSystem::exists(root + "/evil.txt"));
}

TEST_F(FeedUpdateTest, HostileFeedAddressesAreNeverFetched)
{
    // The address itself is ordinary HTTP; only the answer points to a local file.
    server.handleRaw("/redirect", [](TestSupport::RecordedRequest const&) {
        return TestSupport::TestServer::RawReply { 302, "", { { "Location", "file:///etc/passwd" } }, 0 };
    });
    struct Case {
        char const* name;
        std::string address;
        // Whether the address is recorded when the feed is read. The redirect passes at that point
        // and is stopped only when it is followed.
        bool registered;
    };
    std::vector<Case> cases = {
        { "a local file", "file:///etc/passwd", false },
        { "ftp", "ftp://127.0.0.1/thumb.jpg", false },
        { "javascript", "javascript:alert(1)", false },
        { "a redirect to a local file", server.url("/redirect"), true },
    };
    int64_t id = 1;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = entry(id);
        e.set("thumb-url", c.address);
        // The program address goes through the same check, though the update does not fetch it.
        e.set("program-url", c.address);
        serveFeed({ e });
        serveFiles(id, pageArchive("Page"));
        ASSERT_TRUE(runUpdate());
        auto stored = article(id);
        EXPECT_EQ(stored->thumbURL().has_value(), c.registered);
        EXPECT_EQ(stored->programURL().has_value(), c.registered);
        EXPECT_FALSE(FileSystem::exists(stored->thumbLocalPath()));
        ++id;
    }
}

TEST_F(FeedUpdateTest, ALocalFeedReadsOnlyInsideItsFolder)
{
    std::string folder = root + "/feed";
    std::filesystem::create_directories(folder + "/files");
    TestSupport::writeBytes(folder + "/files/thumb.jpg", "thumb");
    TestSupport::writeBytes(folder + "/files/archive.zip", pageArchive("Local"));
    TestSupport::writeBytes(root + "/outside.jpg", "secret");
    // Two links inside the folder: this one leads out of it, the next one stays within.
    std::filesystem::create_symlink(root + "/outside.jpg", folder + "/files/link.jpg");
    std::filesystem::create_symlink(folder + "/files/thumb.jpg", folder + "/files/inner.jpg");
    auto local = [](int64_t id, std::string const& thumb) {
        // These addresses are relative, so they are resolved against the folder that holds the
        // feed file.
        return Foundation::Dictionary { { "id", id }, { "type", "article" }, { "timestamp", 1700000000 }, { "thumb-url", thumb },
            { "archive-url", "files/archive.zip" } };
    };
    // Article 1 names a plain file, 2 climbs out with "..", 3 uses the link that leads out, 4
    // gives a full address outside, and 5 uses the link that stays inside.
    TestSupport::writeBytes(folder + "/magazine.json",
        json(Foundation::Dictionary { { "status", 200 },
            { "articles", Foundation::Array { local(1, "files/thumb.jpg"), local(2, "../outside.jpg"), local(3, "files/link.jpg"),
                              local(4, "file://" + root + "/outside.jpg"), local(5, "files/inner.jpg") } } }));
    Foundation::Settings::setOverride("MagazineFeedURL", Foundation::Value("file://" + folder + "/magazine.json"));
    ASSERT_TRUE(runUpdate());
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(article(1)->isLoaded());
    EXPECT_EQ(afterReading([&] { return article(1)->localizedTitle(); }), "Local");
    // Refused addresses are not recorded at all, but the articles themselves still get their rows.
    for (int64_t id : { 2, 3, 4 }) {
        EXPECT_FALSE(article(id)->thumbURL()) << id;
        EXPECT_FALSE(FileSystem::exists(article(id)->thumbLocalPath())) << id;
    }
    // A link that stays inside the folder is kept as the file it leads to.
    EXPECT_EQ(article(5)->thumbURL(), "file://" + std::filesystem::canonical(folder + "/files/thumb.jpg").string());
}

}
