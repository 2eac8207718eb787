/*
 * Checks how an article in the store turns the files of its own folder into a title, a variables
 * dictionary and an HTML page, and how stored articles are filtered and counted. Rows are inserted
 * through the manager's database and files are written into localPath(), so no feed or download
 * takes part. Reading is asynchronous: a first ask gives nothing and hands the file to a worker,
 * so checks on file contents wrap the ask in afterReading or call waitUntilRead before they
 * compare. A page needs attributes.json and index.tpl beside the variables file.
 */
#include "MagazineFixture.h"

#include <helpers/HXNSDateAdditions.h>

namespace MagazineTest {

// Articles written straight into the store, their files straight into their folders.
class ArticlePageTest : public MagazineTestBase {
protected:
    // A failed save is recorded but the article is still returned: ASSERT_TRUE would leave the
    // function without a value, which does not compile here.
    std::shared_ptr<HXMZArticle> stored(int64_t id, double date = 1700000000, int64_t type = HXMZArticle::ArticleType, bool isNew = true)
    {
        auto& db = HXMZManager::manager().dbManager();
        auto article = std::dynamic_pointer_cast<HXMZArticle>(db.insertObjectWithName(HXMZArticle::EntityName));
        article->setIdentifier(id);
        article->setType(type);
        article->setDate(Foundation::Date { date });
        article->setIsNew(isNew);
        EXPECT_TRUE(db.saveObject(article));
        return article;
    }
    // Returns void because ASSERT_TRUE needs it. Writing the same name again replaces the file,
    // which later steps of the tests rely on.
    static void write(std::shared_ptr<HXMZArticle> const& article, std::string const& name, std::string const& text)
    {
        FileSystem::createDirectories(article->localPath());
        ASSERT_TRUE(FileSystem::writeFileAtomically(Paths::join(article->localPath(), name), text));
    }
    // The attributes are variable names in the order of the %@ placeholders they fill.
    static void page(std::shared_ptr<HXMZArticle> const& article, std::string const& tpl, Foundation::Array attributes)
    {
        write(article, "attributes.json", json(attributes));
        write(article, "index.tpl", tpl);
    }
};

TEST_F(ArticlePageTest, VariablesFollowThePageLanguageWithEnglishAsFallback)
{
    auto article = stored(1);
    write(article, "variables_en.json", R"({"title":"Breath"})");
    Foundation::Strings::setPreferredLanguages({ "de" });
    EXPECT_EQ(HXMZArticle::locale(), "de");
    EXPECT_EQ(afterReading([&] { return article->localizedTitle(); }), "Breath");
    // The fallback answer must not stick: once a German file exists, it wins over the English one
    // already read.
    write(article, "variables_de.json", R"({"title":"Atem"})");
    EXPECT_EQ(afterReading([&] { return article->localizedTitle(); }), "Atem");

    Foundation::Strings::setPreferredLanguages({ "en" });
    // Fallback goes to English alone. The German file is still in the folder here, yet it is not
    // used for an English page.
    FileSystem::remove(Paths::join(article->localPath(), "variables_en.json"));
    EXPECT_FALSE(afterReading([&] { return article->localizedTitle(); }));
    EXPECT_FALSE(afterReading([&] { return article->variablesDictionary(); }));

    write(article, "variables_en.json", R"(["not", "a", "dictionary"])");
    EXPECT_FALSE(afterReading([&] { return article->variablesDictionary(); }));
}

TEST_F(ArticlePageTest, PageIsBuiltFromTheTemplateWithTheStoredDate)
{
    auto article = stored(1, 1700000000);
    write(article, "variables_en.json", R"({"title":"Tea","date":"yesterday","count":3})");
    page(article, "<h1>%@</h1><p>%@</p><i>%@</i>", { "title", "date", "count" });
    // The expected day comes from the same formatter, so the test holds in whatever time zone it
    // runs.
    std::string day = HXNSDateAdditions::dayStringWithStyle(Foundation::Date { 1700000000 }, 3);
    // The file's own "yesterday" gives way to the stored date, and the number 3 is written as
    // text.
    EXPECT_EQ(afterReading([&] { return article->htmlString(); }), "<h1>Tea</h1><p>" + day + "</p><i>3</i>");
    EXPECT_EQ(afterReading([&] { return article->variablesDictionary(); })->get("date").toString(), day);

    // A variable the file lacks: no page at all.
    page(article, "<h1>%@</h1>%@", { "title", "missing" });
    EXPECT_FALSE(afterReading([&] { return article->htmlString(); }));
    // Broken attribute list, missing template.
    write(article, "attributes.json", "{}");
    EXPECT_FALSE(afterReading([&] { return article->htmlString(); }));
    // Puts a good attribute list back first, so the missing template is the one reason left for
    // having no page.
    page(article, "x", { "title" });
    FileSystem::remove(Paths::join(article->localPath(), "index.tpl"));
    EXPECT_FALSE(afterReading([&] { return article->htmlString(); }));
}

TEST_F(ArticlePageTest, TemplateFillsOnlyObjectPlaceholders)
{
    struct Case {
        std::string format;
        std::vector<std::string> values;
        std::string expected;
    };
    // Only %@ takes a value and only %% shrinks to %. Inserted text is not scanned again: "100%%
    // %@" with the value "%@ %s" gives "100% %@ %s". Placeholders without a value become empty, so
    // "%@ %@ %@" with "one" keeps its two spaces.
    std::vector<Case> cases = {
        { "%@ and %@", { "a", "b" }, "a and b" },
        { "%s %n %d %1$@ %%", { "a" }, "%s %n %d %1$@ %" },
        { "100%% %@", { "%@ %s" }, "100% %@ %s" },
        { "%@ %@ %@", { "one" }, "one  " },
        { "trailing %", {}, "trailing %" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(HXMZArticle::fillTemplate(c.format, c.values), c.expected) << c.format;

    auto article = stored(1);
    write(article, "variables_en.json", R"({"title":"%n%s"})");
    page(article, "<p>%@ %s %n %1$@ %%</p>", { "title" });
    EXPECT_EQ(afterReading([&] { return article->htmlString(); }), "<p>%n%s %s %n %1$@ %</p>");
}

TEST_F(ArticlePageTest, OversizedOrSpecialFilesAreNotRead)
{
    auto article = stored(1);
    // The title alone is as long as the limit, so the 12 characters of JSON around it push the
    // file over.
    write(article, "variables_en.json", R"({"title":")" + std::string(HXMZArticle::MaxTextFileBytes, 'a') + R"("})");
    EXPECT_FALSE(afterReading([&] { return article->localizedTitle(); }));
    FileSystem::remove(Paths::join(article->localPath(), "variables_en.json"));
    // The device never ends and reports no useful size, so a size check alone would let it
    // through.
    std::filesystem::create_symlink("/dev/zero", Paths::join(article->localPath(), "variables_en.json"));
    EXPECT_FALSE(afterReading([&] { return article->localizedTitle(); }));
}

// The corner asks for a title for every article it shows, every time it opens: each file is parsed
// once, on the worker, and asked again it answers from what was read until the file is replaced.
TEST_F(ArticlePageTest, EachFileIsReadOnceOnTheWorker)
{
    auto article = stored(1);
    std::string variables = R"({"title":"A long page")";
    for (int i = 0; variables.size() < (size_t(1) << 20); ++i)
        variables += ",\"variable-" + std::to_string(i) + "\":\"value " + std::to_string(i) + "\"";
    write(article, "variables_en.json", variables + "}");
    page(article, "<h1>%@</h1>", { "title" });
    int deliveries = 0;
    auto observer = Foundation::NotificationCenter::defaultCenter().addObserver(HXMZArticleFilesDidReadNotification,
        [&](Foundation::Notification const&) { ++deliveries; });
    auto& files = HXMZArticleFiles::shared();

    // The window's thread only asks: the file goes to the worker.
    EXPECT_FALSE(article->localizedTitle());
    EXPECT_TRUE(files.isReading());
    files.waitUntilRead();
    EXPECT_EQ(deliveries, 1);
    // If one of these asks had queued the file again, isReading() would be true after the loop.
    for (int shown = 0; shown < 500; ++shown)
        ASSERT_EQ(article->localizedTitle(), "A long page");
    EXPECT_FALSE(files.isReading());

    // The page needs the whole file, which the titles did not keep: read once more, then kept.
    EXPECT_FALSE(article->htmlString());
    files.waitUntilRead();
    for (int shown = 0; shown < 20; ++shown)
        ASSERT_EQ(article->htmlString(), "<h1>A long page</h1>");
    EXPECT_FALSE(files.isReading());
    EXPECT_EQ(deliveries, 2);

    // A newer download puts another file at the path.
    write(article, "variables_en.json", R"({"title":"Newer"})");
    // The new text is found without any call to drop the old one.
    EXPECT_EQ(afterReading([&] { return article->localizedTitle(); }), "Newer");
}

TEST_F(ArticlePageTest, QueriesFilterByTypeDatesAndSearch)
{
    auto a = stored(1, 1000, HXMZArticle::ArticleType, true);
    auto b = stored(2, 2000, HXMZArticle::RecipeType, false);
    auto c = stored(3, 3000, HXMZArticle::ArticleType, false);
    write(a, "variables_en.json", R"({"title":"Morning Flow"})");
    write(b, "variables_en.json", R"({"title":"Green Tea"})");
    write(c, "variables_en.json", R"({"title":"Evening flow"})");
    // Searching asks for every title: once they have been read.
    afterReading([] { return HXMZArticle::articlesWithType(0, std::string("x"), std::nullopt, std::nullopt, true); });
    auto ids = [](HXMZArticleList const& list) {
        std::vector<int64_t> result;
        for (auto const& article : list)
            result.push_back(*article->identifier());
        return result;
    };
    using Ids = std::vector<int64_t>;
    // Type 0 matches both types, and a last argument of false puts the newest first.
    EXPECT_EQ(ids(HXMZArticle::articlesWithType(0, false)), (Ids { 3, 2, 1 }));
    EXPECT_EQ(ids(HXMZArticle::articlesWithType(1, true)), (Ids { 1, 3 }));
    // The start date is inclusive, so 2000 stays in; the end date below is exclusive, so 3000 is
    // left out.
    EXPECT_EQ(ids(HXMZArticle::articlesWithType(0, std::nullopt, Foundation::Date { 2000 }, std::nullopt, true)), (Ids { 2, 3 }));
    EXPECT_EQ(ids(HXMZArticle::articlesWithType(0, std::nullopt, std::nullopt, Foundation::Date { 3000 }, true)), (Ids { 1, 2 }));
    // The search text is trimmed and letter case is ignored: "  FLOW " finds "Morning Flow" and
    // "Evening flow". Blank text filters nothing.
    EXPECT_EQ(ids(HXMZArticle::articlesWithType(0, std::string("  FLOW "), std::nullopt, std::nullopt, true)), (Ids { 1, 3 }));
    EXPECT_EQ(ids(HXMZArticle::articlesWithType(0, std::string("   "), std::nullopt, std::nullopt, true)), (Ids { 1, 2, 3 }));
    EXPECT_EQ(ids(HXMZArticle::articlesWithType(0, std::string("yoga"), std::nullopt, std::nullopt, true)), Ids {});
    EXPECT_EQ(ids(HXMZArticle::newArticlesWithType(0, std::nullopt, false)), (Ids { 1 }));
    EXPECT_EQ(ids(HXMZArticle::newArticlesWithType(2, std::nullopt, false)), Ids {});
    EXPECT_EQ(HXMZArticle::unreadArticlesCount(), 1);
    EXPECT_EQ(HXMZArticle::articlesCount(1), 2);

    HXMZArticle::markAsReadAllArticles();
    EXPECT_EQ(HXMZArticle::unreadArticlesCount(), 0);
    HXMZArticle::markAsReadAllArticles();
    // The second call found nothing unread and still posted. The direct saves above posted
    // nothing, or the count would be higher.
    EXPECT_EQ(notifications, 2);
}

}
