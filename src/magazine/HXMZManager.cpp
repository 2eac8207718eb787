/*
 * Fetches the magazine's feed, merges its entries into the store and downloads the articles'
 * thumbnails and archives one at a time. update() sends the request, handleReply() has a worker
 * parse the body, and replyRead() takes the result on the main thread, where mergeArticles()
 * queues the files. loadNextName() then starts the front of m_loaderNames, and the end of a file,
 * good or bad, leads back to it until the queue is empty and the update ends. m_pending counts the
 * files an article still waits for, and cacheBytesLeft() bounds what they may fill. The worker
 * touches no member state.
 */
#include "HXMZManager.h"

#include "HXMZArticle.h"
#include "HXMZInfo.h"
#include "HXMZLink.h"
#include "HXMZModel.h"

#include <archive/ConfinedUnpack.h>
#include <foundation/FileSystem.h>
#include <foundation/Json.h>
#include <foundation/ServerText.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>
#include <foundation/RealWork.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <helpers/HXNSStringAdditions.h>
#include <helpers/NameLimits.h>
#include <loading/HXLoadingManager.h>
#include <net/Connection.h>
#include <net/URL.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <thread>
#include <tuple>

// Posted by loadNextName() once no file is left to load, so also after a refused reply. An update
// that got no reply, or was cancelled, ends without it.
char const* const HXMZManagerDidUpdateArticlesNotification = "HXMZManagerDidUpdateArticlesNotification";

namespace {

// The holder is allocated and not freed, so a manager still alive at exit is not torn down during
// static destruction, when things its destructor uses may already be gone.
std::unique_ptr<HXMZManager>& instance()
{
    static auto* s_manager = new std::unique_ptr<HXMZManager>;
    return *s_manager;
}

// A text from the reply as the log shows it: printable ASCII, at most 40 bytes.
std::string logText(std::string_view text)
{
    std::string shown;
    for (char c : text.substr(0, 40))
        shown.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    return text.size() > 40 ? shown + "..." : shown;
}

// A whole, non-negative number, or a text of digits only; anything else is no identifier.
std::optional<int64_t> wholeNumber(Foundation::Value const& value)
{
    if (value.isInteger())
        return value.toInt() >= 0 ? std::optional<int64_t>(value.toInt()) : std::nullopt;
    if (value.isString()) {
        auto const& text = value.asString();
        // Any 18 digits fit in an int64_t, whose largest value has 19, so std::stoll cannot throw
        // here. Leading zeros pass: "007" and 7 name the same article.
        if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return std::stoll(text);
    }
    return std::nullopt;
}

// Gives strings only: a number or a null in a text field counts as no text instead of being
// converted.
std::optional<std::string> text(Foundation::Value const& value)
{
    if (value.isString())
        return value.asString();
    return std::nullopt;
}

// The earliest and latest moments a feed's timestamp may name: the first and the last second of the
// years one to 9999, which every date shown here can be written in.
constexpr double EarliestTimestamp = -62135596800.0;
constexpr double LatestTimestamp = 253402300799.0;

// A feed entry's key path for the log: "links"[2].
std::string describedPath(std::vector<std::string> const& path)
{
    std::string text;
    for (auto const& part : path)
        text += part;
    return text.empty() ? std::string("the entry") : text;
}

// Where, inside the value, the first number out of any real's range lies.
bool findNumberOutOfRange(Foundation::Value const& value, std::vector<std::string>& path)
{
    if (value.isReal())
        return !std::isfinite(value.toDouble());
    if (value.isArray()) {
        size_t position = 0;
        for (auto const& element : value.asArray()) {
            // Parts pushed on the way down are popped only when their branch holds nothing. On
            // true the path therefore still leads to the number found; on false it is as the
            // caller gave it.
            path.push_back("[" + std::to_string(position++) + "]");
            if (findNumberOutOfRange(element, path))
                return true;
            path.pop_back();
        }
    } else if (value.isDictionary()) {
        for (auto const& [key, element] : value.asDictionary()) {
            path.push_back("\"" + logText(key) + "\"");
            if (findNumberOutOfRange(element, path))
                return true;
            path.pop_back();
        }
    }
    return false;
}

// The entries of a reply that are taken, newest first by timestamp (one without counts as oldest;
// ties keep the feed's order), at most `limit` of them. Entries the reader cannot use are skipped,
// each named in the log with its reason (the first few; then how many more).
std::vector<Foundation::Value const*> newestEntries(Foundation::Array const& entries, size_t limit)
{
    constexpr size_t SkipsNamed = 10;
    std::vector<std::pair<double, Foundation::Value const*>> taken;
    size_t skipped = 0, position = 0;
    for (auto const& entry : entries) {
        // Counted from 0 over skipped entries too, so the log names the entry's place in the
        // feed's own list.
        size_t index = position++;
        if (auto why = HXMZManager::unusableEntry(entry)) {
            if (++skipped <= SkipsNamed)
                Foundation::Log::message("magazine: entry %d of the feed's articles was skipped: %@", int64_t(index), *why);
            continue;
        }
        auto const& timestamp = entry["timestamp"];
        double when = timestamp.isNumber() && !timestamp.isBool() ? timestamp.toDouble() : -std::numeric_limits<double>::infinity();
        // A NaN compares false with everything and would break the strict order that
        // std::stable_sort needs, so it counts as oldest. The pointer leads into entries, which
        // must outlive the result.
        taken.emplace_back(std::isnan(when) ? -std::numeric_limits<double>::infinity() : when, &entry);
    }
    if (skipped > SkipsNamed)
        Foundation::Log::message("magazine: %d more entries of the feed's articles were skipped", int64_t(skipped - SkipsNamed));
    // With timestamps 5, none, 9, 5 and a limit of 3, this gives 9 and then the two 5s in feed
    // order; the entry without a timestamp is cut.
    std::stable_sort(taken.begin(), taken.end(), [](auto const& a, auto const& b) { return a.first > b.first; });
    if (taken.size() > limit) {
        Foundation::Log::message("magazine: %d older articles of the feed were skipped", int64_t(taken.size() - limit));
        taken.resize(limit);
    }
    std::vector<Foundation::Value const*> result;
    result.reserve(taken.size());
    for (auto const& [when, entry] : taken)
        result.push_back(entry);
    return result;
}

std::string canonical(std::string const& path)
{
    std::error_code error;
    // Links are resolved in the part of the path that exists and the rest is only normalized, so a
    // file that is not there yet still gets a path. An error gives an empty string, which
    // acceptedAddress() refuses.
    auto result = std::filesystem::weakly_canonical(path, error);
    return error ? std::string() : result.string();
}

}

HXMZManager& HXMZManager::manager()
{
    auto& shared = instance();
    if (!shared)
        shared = std::make_unique<HXMZManager>();
    return *shared;
}

void HXMZManager::reset()
{
    // The holder is already null while the old manager's destructor runs, so nothing that
    // destructor calls may go through manager(), which would build a second one. The next call of
    // manager() opens the database anew.
    instance().reset();
}

HXMZManager::HXMZManager()
{
    // The model is registered first, because the database manager is given no more than its name.
    HXMZModel::registerModel();
    m_dbManager = std::make_unique<HXDataBaseManager>(HXNSStringAdditions::addCachesPath("HXMZMagazine.sqlite"), HXMZModel::ModelName);
}

HXMZManager::~HXMZManager()
{
    // The connection's callbacks, the loader observers and the queued run loop calls hold a bare
    // this, so they have to be gone before the members are.
    cancelContentLoading();
}

// MagazineFeedURL wins and is taken as it stands; otherwise the address is built on
// ServicesServerBaseURL. With neither set the result is empty, and update() returns without a
// request.
std::string HXMZManager::feedURL()
{
    auto configured = Foundation::Settings::string("MagazineFeedURL");
    if (!configured.empty())
        return configured;
    auto base = Foundation::Settings::string("ServicesServerBaseURL");
    if (base.empty())
        return {};
    return base + "/store/zelvo/magazine.php";
}

// Turns an address field of an entry into an absolute address, or nothing when it may not be
// loaded. Relative addresses are resolved against the feed. http and https pass from any feed; a
// file address passes only when the feed is itself a file, and then only for files in or below the
// feed's folder.
std::optional<std::string> HXMZManager::acceptedAddress(std::string const& feed, Foundation::Value const& field)
{
    if (!field.isString() || field.asString().empty())
        return std::nullopt;
    auto resolved = Net::URL::resolve(feed, field.asString());
    if (!resolved)
        return std::nullopt;
    auto scheme = Net::URL::scheme(*resolved);
    if (scheme == "http" || scheme == "https")
        return resolved;
    if (scheme != "file" || Net::URL::scheme(feed) != "file")
        return std::nullopt;
    auto feedPath = Net::URL::filePath(feed);
    auto path = Net::URL::filePath(*resolved);
    if (!feedPath || !path)
        return std::nullopt;
    // Links are followed before comparing, so a link inside the folder cannot lead out of it.
    auto folder = canonical(Foundation::Paths::deletingLastComponent(*feedPath));
    auto file = canonical(*path);
    // The slash keeps a sibling with a longer name out: for the folder /a/mag, the file
    // /a/mag/1.zip passes, while /a/mag2/1.zip does not.
    if (folder.empty() || file.empty() || !file.starts_with(folder + "/"))
        return std::nullopt;
    // Kept as the file the link leads to: a local file is opened without following a link at its
    // name, so that one put there later is refused.
    return Net::URL::fileURL(file);
}

void HXMZManager::update()
{
    // The flag stays set through the downloads, not just the request. It is cleared by
    // loadNextName() with nothing left to load, by endRequestWithoutReply() and by
    // cancelContentLoading(), so every way out of an update has to reach one of them.
    if (m_isUpdating)
        return;
    // Kept for the whole update: the entries' addresses are resolved against it, and its scheme
    // decides whether a loader may open local files.
    m_feed = feedURL();
    auto scheme = Net::URL::scheme(m_feed);
    if (scheme != "http" && scheme != "https" && scheme != "file")
        return;
    m_isUpdating = true;
    int64_t version = HXMZInfo::version();
    Net::Request request(scheme == "file" ? m_feed : m_feed + "?version=" + std::to_string(version));
    request.timeout = RequestTimeout;
    request.allowFile = scheme == "file";
    request.setAnswerDeadline(FeedDeadline);
    m_replyStatus = 0;
    m_replyBody.clear();
    m_replyTooLarge = false;
    // Forgotten here so that the articles folder is measured afresh the first time this update
    // asks for the room left.
    m_cacheBytesLeft.reset();
    m_request = std::make_unique<Net::Connection>(std::move(request));
    m_request->onResponse = [this](Net::Response const& response) { m_replyStatus = response.statusCode; };
    m_request->onData = [this](char const* bytes, size_t length) {
        // Checked before appending, so the body held never grows past MaxFeedBytes, whatever
        // length the server announced.
        if (m_replyBody.size() + length > MaxFeedBytes) {
            m_replyTooLarge = true;
            m_request->cancel();
            // A cancelled connection reports nothing more; the reply ends here, refused.
            Foundation::RunLoop::main().performLater([this] {
                m_request.reset();
                handleReply(0, {});
            }, this);
            return;
        }
        m_replyBody.append(bytes, length);
    };
    m_request->onFinish = [this](std::optional<Net::Error> const& error) {
        // Put off to a later turn of the run loop, because resetting m_request destroys the
        // connection whose callback is running now. The call is tied to this, so
        // cancelContentLoading() can take it back.
        Foundation::RunLoop::main().performLater([this, failed = error.has_value()] {
            m_request.reset();
            if (failed)
                endRequestWithoutReply();
            else
                handleReply(m_replyStatus, std::move(m_replyBody));
        }, this);
    };
    m_request->start();
}

// Ends an update whose request failed. Unlike a refused reply this does not go through
// loadNextName(), so no notification is posted, and m_feedRefused keeps what the last answered
// update left in it.
void HXMZManager::endRequestWithoutReply()
{
    m_feedUnanswered = true;
    m_isUpdating = false;
}

void HXMZManager::handleReply(long status, std::string body)
{
    m_feedUnanswered = false;
    m_replyBody.clear();
    // A file:// feed has no HTTP status; a reply counts only when it came whole with a 2xx status.
    if (m_replyTooLarge || status < 200 || status >= 300) {
        m_feedRefused = true;
        if (m_replyTooLarge)
            Foundation::Log::message("magazine: the feed reply was refused: it is larger than %d MB", int64_t(MaxFeedBytes >> 20));
        else
            Foundation::Log::message("magazine: the feed reply was refused: the server answered with status %d", int64_t(status));
        // With nothing queued this ends the update: it clears m_isUpdating and posts the
        // notification.
        loadNextName();
        return;
    }
    // A feed of a few megabytes takes a while to read: it is parsed on a worker, and the update goes
    // on when that is done (unless it was cancelled meanwhile).
    auto generation = ++m_replyGeneration;
    // The worker may outlast the manager. m_alive expires with the manager, and the number tells a
    // reply still wanted from one cancelled since.
    std::weak_ptr<bool> alive = m_alive;
    // The body is moved in, not copied. The work token travels on into the call on the main
    // thread, so the work counts as under way until the reply has been handled there.
    std::thread([this, body = std::move(body), generation, alive, work = Foundation::RealWork::begin()]() mutable {
        auto reply = std::make_shared<FeedReply>();
        // On this thread a throw would end the application: a reply that cannot be read is refused.
        try {
            *reply = entriesOfReply(body);
        } catch (std::exception const& error) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
            // Under the fuzzer a throw is a finding, not a refusal.
            throw;
#endif
            *reply = FeedReply { std::nullopt, std::string("it cannot be read (") + error.what() + ")" };
        }
        // Frees the text on the worker, so a feed of megabytes is not held next to its parsed form
        // while the entries are merged.
        body = {};
        Foundation::RunLoop::main().performOnMain([this, reply, generation, alive, work] {
            // The order of the tests matters: m_replyGeneration is a member, so it may be read
            // only once alive has shown that the manager still exists.
            if (alive.lock() && generation == m_replyGeneration)
                replyRead(*reply);
        });
    }).detach();
}

void HXMZManager::replyRead(FeedReply const& reply)
{
    m_feedRefused = !reply.entries;
    if (reply.entries)
        mergeArticles(*reply.entries);
    else
        Foundation::Log::message("magazine: %@", reply.refusal);
    // Needed in both cases. After a merge it starts the first queued file; after a refusal it
    // finds none and ends the update.
    loadNextName();
}

// Checks the outer shape of the reply and takes out its list of entries. Either entries is set, or
// refusal says why not. It uses no member, which is what lets it run on the worker.
HXMZManager::FeedReply HXMZManager::entriesOfReply(std::string_view body)
{
    FeedReply result;
    std::string why;
    // Numbers out of range are kept here so that one of them costs its own entry, through
    // unusableEntry(), and not the whole feed.
    auto reply = Foundation::ServerText::parseJson(body, { .keepNumbersOutOfRange = true }, &why);
    if (!reply) {
        result.refusal = "the feed reply is not JSON: " + why;
        return result;
    }
    if (!reply->isDictionary()) {
        result.refusal = "the feed reply is a list, not an object";
        return result;
    }
    auto const& code = (*reply)["status"];
    if (!code.isNumber() || code.isBool() || code.toDouble() != 200) {
        // The value is written inside a list and the brackets are cut off again: a status of 404
        // is written as [404] and logged as 404.
        auto written = Foundation::Json::write(Foundation::Array { code });
        result.refusal = code.isNull() ? std::string("the feed reply has no \"status\"")
                                       : "the feed reply's \"status\" is " + logText(written.substr(1, written.size() - 2)) + ", not 200";
        return result;
    }
    auto* articles = reply->dictionary().find("articles");
    if (!articles || !articles->isArray()) {
        result.refusal = articles ? "the feed reply's \"articles\" is not a list" : "the feed reply has no \"articles\"";
        return result;
    }
    // The list is moved out of the parsed reply, which is dropped on return, so the entries are
    // not copied.
    result.entries = std::move(articles->array());
    return result;
}

// Gives the reason an entry cannot be used, or nothing when it can. A missing timestamp is no
// reason: such an entry is taken and ranks as the oldest.
std::optional<std::string> HXMZManager::unusableEntry(Foundation::Value const& entry)
{
    if (!entry.isDictionary())
        return std::string("it is not an object");
    std::vector<std::string> path;
    if (findNumberOutOfRange(entry, path))
        return "it holds a number too large to read at " + describedPath(path);
    auto const& id = entry["id"];
    if (!wholeNumber(id))
        return std::string(id.isNull() ? "it has no \"id\"" : "its \"id\" is not a whole number of at most 18 digits");
    auto const& timestamp = entry["timestamp"];
    // Written as a negated range so that a NaN, which fails both comparisons, is refused as well.
    if (timestamp.isNumber() && !timestamp.isBool() && !(timestamp.toDouble() >= EarliestTimestamp && timestamp.toDouble() <= LatestTimestamp))
        return std::string("its \"timestamp\" names no date of the years 1 to 9999");
    return std::nullopt;
}

size_t HXMZManager::articlesKept()
{
    int64_t kept = Foundation::Settings::integer("MagazineArticlesKept", DefaultArticlesKept);
    // Zero and negative settings fall back to the default, so at least one article is kept.
    return size_t(kept >= 1 ? kept : DefaultArticlesKept);
}

void HXMZManager::mergeArticles(Foundation::Array const& entries, size_t limit)
{
    // One look-up of what is stored and one save for the whole reply.
    std::map<int64_t, std::shared_ptr<HXMZArticle>> known;
    if (auto stored = m_dbManager->objectsWithName(HXMZArticle::EntityName)) {
        for (auto const& article : Store::objectsOfClass<HXMZArticle>(*stored)) {
            // emplace keeps the first article found for an identifier; a second record with the
            // same one is left out of the map.
            if (auto identifier = article->identifier())
                known.emplace(*identifier, article);
        }
    }
    auto taken = newestEntries(entries, limit);

    std::vector<std::shared_ptr<HXMZArticle>> merged;
    // While these point at the local containers, parseArticle() looks articles up in known, adds
    // new ones to it and leaves saving and loading to this method. They are cleared right after
    // the loop, before the containers go out of scope.
    m_known = &known;
    m_merged = &merged;
    for (auto const* entry : taken)
        parseArticle(*entry);
    m_known = nullptr;
    m_merged = nullptr;
    // known now holds the stored and the newly inserted articles, so a new one can itself be among
    // the oldest and be deleted before its first save. It must then leave merged too, or its files
    // would be fetched for nothing.
    auto deleted = deleteOldestArticles(known);
    std::erase_if(merged, [&](auto const& article) {
        // Identifiers from the feed are never negative, so -1 matches none of the deleted ones.
        return std::find(deleted.begin(), deleted.end(), article->identifier().value_or(-1)) != deleted.end();
    });
    // Articles the store refused are not fetched: the next update asks for them again.
    if (!m_dbManager->saveChanges("the magazine's articles"))
        return;
    // The folders go only after the save: had it failed, the articles would still be stored and
    // would need their files. The path is kept in a member during the loops so that
    // loadArticleContent() need not ask each article for it.
    m_articlesFolder = HXMZArticle::articlesFolderPath();
    for (int64_t identifier : deleted)
        Foundation::FileSystem::remove(Foundation::Paths::join(m_articlesFolder, std::to_string(identifier)));
    if (!deleted.empty())
        Foundation::Log::message("magazine: %d older articles were removed", int64_t(deleted.size()));
    for (auto const& article : merged)
        loadArticleContent(article);
    m_articlesFolder.clear();
}

std::vector<int64_t> HXMZManager::deleteOldestArticles(std::map<int64_t, std::shared_ptr<HXMZArticle>> const& stored)
{
    size_t kept = articlesKept();
    auto* context = m_dbManager->managedObjectContext();
    // Without a context nothing can be deleted, so nothing may be reported as deleted either: the
    // caller removes the folders of the identifiers returned.
    if (stored.size() <= kept || !context)
        return {};
    // Newest first: by date (an article without one counts as the oldest), then by identifier.
    std::vector<std::tuple<double, int64_t, HXMZArticle*>> order;
    order.reserve(stored.size());
    for (auto const& [identifier, article] : stored) {
        auto date = article->date();
        order.emplace_back(date ? date->seconds : -std::numeric_limits<double>::infinity(), identifier, article.get());
    }
    // The tuples compare by date, then identifier, both descending. Identifiers are keys of a map
    // and so differ, which means the pointers are never compared.
    std::sort(order.begin(), order.end(), [](auto const& a, auto const& b) { return a > b; });
    std::vector<int64_t> deleted;
    // With 100 kept and 103 stored, the places 100 to 102 go, which are the three oldest.
    for (size_t i = kept; i < order.size(); ++i) {
        context->deleteObject(*std::get<2>(order[i]));
        deleted.push_back(std::get<1>(order[i]));
    }
    return deleted;
}

// Brings one entry into the store. Inside mergeArticles() it only collects the article in
// m_merged; called by itself it saves and queues the files at once.
void HXMZManager::parseArticle(Foundation::Value const& entry)
{
    if (!entry.isDictionary())
        return;
    auto identifier = wholeNumber(entry["id"]);
    if (!identifier)
        return;
    auto thumbURL = acceptedAddress(m_feed, entry["thumb-url"]);
    auto archiveURL = acceptedAddress(m_feed, entry["archive-url"]);
    std::optional<Foundation::Date> date;
    if (entry["timestamp"].isNumber())
        date = Foundation::Date { double(entry["timestamp"].toInt()) };

    std::shared_ptr<HXMZArticle> article;
    if (m_known) {
        auto found = m_known->find(*identifier);
        article = found == m_known->end() ? nullptr : found->second;
    } else {
        article = HXMZArticle::articleWithId(*identifier);
    }
    // A loaded article is left as it is, so its files are not fetched again even when the feed now
    // gives other addresses.
    if (article && article->isLoaded())
        return;
    // An article stored but not yet loaded takes only the new addresses and date; its title, type
    // and links stay as first stored, and loading is tried again.
    if (article) {
        article->setThumbURL(thumbURL);
        article->setArchiveURL(archiveURL);
        article->setDate(date);
    } else {
        article = std::dynamic_pointer_cast<HXMZArticle>(m_dbManager->insertObjectWithName(HXMZArticle::EntityName));
        if (!article)
            return;
        article->setIdentifier(*identifier);
        if (m_known)
            m_known->emplace(*identifier, article);
        auto type = text(entry["type"]);
        if (type == "article")
            article->setType(HXMZArticle::ArticleType);
        else if (type == "recipe")
            article->setType(HXMZArticle::RecipeType);
        article->setThumbURL(thumbURL);
        article->setArchiveURL(archiveURL);
        article->setIsNew(true);
        if (auto title = text(entry["title"]))
            article->setTitle(NameLimits::cleanedTitle(*title));
        article->setDate(date);
        article->setProgramURL(acceptedAddress(m_feed, entry["program-url"]));
        if (article->type() == HXMZArticle::RecipeType)
            article->setData(text(entry["data"]));
        auto const& links = entry["links"];
        if (links.isArray()) {
            // A feed entry may carry any number of links; the rest past the first few is ignored.
            auto const& elements = links.asArray();
            // The cap counts elements, not accepted links, so unusable ones use it up as well.
            size_t count = std::min(elements.size(), MaxLinksPerArticle);
            for (size_t position = 0; position < count; ++position) {
                auto const& element = elements[position];
                auto linked = wholeNumber(element);
                if (linked) {
                    auto link = std::dynamic_pointer_cast<HXMZLink>(m_dbManager->insertObjectWithName(HXMZLink::EntityName));
                    if (link) {
                        link->setIdentifier(*linked);
                        // The position is the element's place in the feed's list, so skipped ones
                        // leave gaps: [12, "x", 15] gives 12 at 0 and 15 at 2.
                        link->setPosition(int64_t(position));
                        article->addObject("links", link);
                    }
                }
            }
        }
    }
    if (m_merged) {
        // An entry repeated in the reply is loaded once.
        if (std::find(m_merged->begin(), m_merged->end(), article) == m_merged->end())
            m_merged->push_back(article);
        return;
    }
    if (!m_dbManager->saveChanges("a magazine article"))
        return;
    loadArticleContent(article);
}

// Queues the article's files without starting them; loadNextName() does that. An earlier refusal
// is forgotten first, since the archive gets a new try.
void HXMZManager::loadArticleContent(std::shared_ptr<HXMZArticle> const& article)
{
    auto identifier = article->identifier();
    if (!identifier)
        return;
    m_refusedArchives.erase(*identifier);
    std::string base = "ArticleLoader_" + std::to_string(*identifier);
    std::string folder = m_articlesFolder.empty() ? article->localPath()
                                                  : Foundation::Paths::join(m_articlesFolder, std::to_string(*identifier));
    // Removes what an earlier, unfinished try left, so that old and new files do not mix. It
    // happens even when there is nothing to fetch.
    Foundation::FileSystem::remove(folder);
    auto thumbURL = article->thumbURL();
    auto archiveURL = article->archiveURL();
    if (!thumbURL && !archiveURL)
        return;

    bool local = Net::URL::scheme(m_feed) == "file";
    auto& registry = HXLoadingManager::manager();
    auto add = [&](std::string const& name, std::string const& localPath, std::optional<std::string> const& url, uint64_t cap) {
        if (!url || url->empty())
            return;
        // A name still registered from an earlier update is dropped first, so it reports no more.
        forgetLoader(name);
        auto loader = registry.addLoaderWithName(name, localPath, *url, false);
        loader->setAllowFile(local && Net::URL::scheme(*url) == "file");
        loader->setMaxBytes(cap);
        auto& center = Foundation::NotificationCenter::defaultCenter();
        auto& tokens = m_observers[name];
        // A 404 is given up as soon as the response comes, without waiting for its body. Giving up
        // also drops the observers, so a later failure of the same loader is not counted twice.
        tokens.push_back(center.addObserver(HXLoadingManagerDidReceiveResponseNotification, [this, name](Foundation::Notification const& note) {
            if (note.userInfo.get(HXLoadingManagerUserInfoResponseKey)["statusCode"].toInt() == 404)
                loaderFailed(name);
        }, loader.get()));
        tokens.push_back(center.addObserver(HXLoadingManagerDidFailNotification, [this, name](Foundation::Notification const&) {
            loaderFailed(name);
        }, loader.get()));
        tokens.push_back(center.addObserver(HXLoadingManagerDidFinishNotification, [this, name](Foundation::Notification const&) {
            loaderFinished(name);
        }, loader.get()));
        m_loaderNames.emplace_back(name, *identifier);
        // Counts only files really queued: an article with just a thumbnail waits for one file and
        // is loaded once that has arrived.
        ++m_pending[*identifier].files;
    };
    add(base + "_thumb", Foundation::Paths::join(folder, "thumb.jpg"), thumbURL, MaxThumbBytes);
    add(base + "_archive", Foundation::Paths::join(folder, "archive.zip"), archiveURL, MaxArchiveBytes);
}

uint64_t HXMZManager::cacheBytes()
{
    uint64_t total = 0;
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(HXMZArticle::articlesFolderPath(), error), end;
    for (; !error && it != end; it.increment(error)) {
        // The status is the link's own, so links are not counted. A folder that does not exist yet
        // sets the error at once and gives 0.
        auto status = it->symlink_status(error);
        if (!error && std::filesystem::is_regular_file(status))
            total += it->file_size(error);
    }
    return total;
}

uint64_t HXMZManager::cacheBytesLeft()
{
    // Measured once and then kept up to date by spendCacheBytes(), so the folder is not walked for
    // every file. The minimum keeps the unsigned difference from wrapping when the folder is
    // already over the limit.
    if (!m_cacheBytesLeft)
        m_cacheBytesLeft = MaxCacheBytes - std::min(MaxCacheBytes, cacheBytes());
    return *m_cacheBytesLeft;
}

void HXMZManager::spendCacheBytes(uint64_t bytes)
{
    uint64_t left = cacheBytesLeft();
    // Stops at 0: spending 30 with 20 left leaves 0 and does not wrap around to a huge number.
    m_cacheBytesLeft = left - std::min(left, bytes);
}

void HXMZManager::loadNextName()
{
    size_t skipped = 0;
    // The front entry stays in the queue while its file loads; loaderFinished() or
    // cancelLoadingWithName() takes it out. Once the cache is full, this loop drops all the files
    // that remain.
    while (!m_loaderNames.empty()) {
        auto name = m_loaderNames.front().first;
        auto loader = HXLoadingManager::manager().loaderWithName(name);
        uint64_t left = cacheBytesLeft();
        if (!loader || left == 0) {
            // Given up like a failed file: its article stays unloaded.
            skipped += loader ? 1 : 0;
            forgetLoader(name);
            int64_t identifier = m_loaderNames.front().second;
            m_loaderNames.erase(m_loaderNames.begin());
            fileEnded(identifier, false);
            continue;
        }
        if (skipped)
            Foundation::Log::message("magazine: the cache is full; %d files were not fetched", int64_t(skipped));
        // A file larger than what the cache has left is given up while it arrives.
        loader->setMaxBytes(loader->maxBytes() ? std::min(loader->maxBytes(), left) : left);
        // Started from the run loop, so a loader that ends at once does not call back into this
        // method while it is still running. The captured pointer keeps the loader alive until
        // then.
        Foundation::RunLoop::main().performLater([loader] { loader->start(); }, this);
        return;
    }
    if (skipped)
        Foundation::Log::message("magazine: the cache is full; %d files were not fetched", int64_t(skipped));
    m_isUpdating = false;
    m_pending.clear();
    Foundation::NotificationCenter::defaultCenter().post(HXMZManagerDidUpdateArticlesNotification);
}

// The name is taken by value because erasing the observers can destroy the very handler that holds
// the caller's string. The observers go first, so removing the loader reports nothing here.
void HXMZManager::forgetLoader(std::string name)
{
    m_observers.erase(name);
    auto& registry = HXLoadingManager::manager();
    if (registry.loaderWithName(name))
        registry.removeLoaderWithName(name);
}

void HXMZManager::cancelLoadingWithName(std::string name)
{
    forgetLoader(name);
    auto it = std::find_if(m_loaderNames.begin(), m_loaderNames.end(), [&](auto const& entry) { return entry.first == name; });
    if (it == m_loaderNames.end() && !m_isUpdating)
        return;
    if (it != m_loaderNames.end()) {
        int64_t identifier = it->second;
        m_loaderNames.erase(it);
        // A file given up leaves its article unloaded; its other file still ends normally.
        auto pending = m_pending.find(identifier);
        if (pending != m_pending.end()) {
            // The failed mark outlasts this file: when the other one arrives and the count reaches
            // 0, fileEnded() still does not mark the article loaded.
            pending->second.failed = true;
            --pending->second.files;
        }
    }
    loadNextName();
}

void HXMZManager::loaderFailed(std::string name)
{
    // An archive larger than its own cap is the feed's fault and comes no smaller next time: its
    // article tells so when it is opened. One cut short by the room the cache has left is only
    // fetched again.
    auto loader = HXLoadingManager::manager().loaderWithName(name);
    auto entry = std::find_if(m_loaderNames.begin(), m_loaderNames.end(), [&](auto const& named) { return named.first == name; });
    if (loader && entry != m_loaderNames.end() && loader->wasTooLarge() && loader->maxBytes() >= MaxArchiveBytes
        && Foundation::Paths::extension(loader->localPath()) == "zip") {
        Foundation::Log::message("magazine: the archive of article %d was refused (larger than %d MB)", entry->second,
            int64_t(MaxArchiveBytes >> 20));
        m_refusedArchives[entry->second] = ArchiveRefusal::TooLarge;
    }
    cancelLoadingWithName(name);
}

void HXMZManager::loaderFinished(std::string name)
{
    auto it = std::find_if(m_loaderNames.begin(), m_loaderNames.end(), [&](auto const& entry) { return entry.first == name; });
    if (it == m_loaderNames.end()) {
        cancelLoadingWithName(name);
        return;
    }
    int64_t identifier = it->second;
    auto loader = HXLoadingManager::manager().loaderWithName(name);
    bool arrived = true;
    // The download is spent before unpacking, so the limit that unpackArchive() takes from the
    // room left already allows for the archive itself.
    if (loader)
        spendCacheBytes(Foundation::FileSystem::fileSize(loader->localPath()).value_or(0));
    if (loader && Foundation::Paths::extension(loader->localPath()) == "zip")
        arrived = unpackArchive(loader->localPath(), Foundation::Paths::deletingLastComponent(loader->localPath()), identifier);
    forgetLoader(name);
    it = std::find_if(m_loaderNames.begin(), m_loaderNames.end(), [&](auto const& entry) { return entry.first == name; });
    if (it != m_loaderNames.end())
        m_loaderNames.erase(it);
    // Has to come before loadNextName(), which clears m_pending when the queue is empty: the other
    // way round, the last article of an update would never be marked loaded.
    fileEnded(identifier, arrived);
    loadNextName();
}

void HXMZManager::fileEnded(int64_t identifier, bool arrived)
{
    auto pending = m_pending.find(identifier);
    if (pending == m_pending.end())
        return;
    if (!arrived)
        pending->second.failed = true;
    // Two files that arrive take the count from 2 to 1 to 0, and the article is marked at 0. If
    // either failed, reaching 0 changes nothing and the next update that lists the article tries
    // again.
    if (--pending->second.files > 0 || pending->second.failed)
        return;
    if (auto article = HXMZArticle::articleWithId(identifier)) {
        article->setIsLoaded(true);
        m_dbManager->saveChanges("a loaded magazine article");
    }
}

bool HXMZManager::unpackArchive(std::string const& archivePath, std::string const& folder, int64_t identifier)
{
    Archive::ConfinedUnpack::Limits limits;
    limits.maxArchiveBytes = MaxArchiveBytes;
    limits.maxEntries = MaxArchiveEntries;
    limits.maxEntryBytes = MaxArchiveEntryBytes;
    // The smaller of the fixed limit and the room left. Which of them applied decides below
    // whether an archive with too much data is refused or merely put off.
    limits.maxTotalBytes = std::min(MaxUnpackedBytes, cacheBytesLeft());
    auto archiveName = Foundation::Paths::lastComponent(archivePath);
    // The downloaded files keep their names: an entry never replaces them.
    auto result = Archive::ConfinedUnpack::unpack(archivePath, folder, limits,
        [&](std::string_view name) { return name != archiveName && name != "thumb.jpg"; });
    if (!result) {
        Foundation::Log::message("magazine: the archive of article %d was refused (%s)", identifier, Archive::ConfinedUnpack::describe(result.error));
        // Held back by the room the cache has left, it is fetched again once there is room; anything
        // else is the archive's own fault, which the article tells when it is opened.
        using Error = Archive::ConfinedUnpack::Error;
        bool noRoom = result.error == Error::TooMuchData && limits.maxTotalBytes < MaxUnpackedBytes;
        if (!noRoom) {
            bool tooLarge = result.error == Error::TooLarge || result.error == Error::TooMuchData || result.error == Error::TooManyEntries;
            m_refusedArchives[identifier] = tooLarge ? ArchiveRefusal::TooLarge : ArchiveRefusal::CannotUnpack;
        }
        return false;
    }
    for (auto const& name : result.names) {
        auto destination = Foundation::Paths::join(folder, name);
        // A move that fails midway leaves the files already moved in the folder, but the article
        // stays unloaded, and loadArticleContent() empties the folder before the next try. No
        // refusal is recorded.
        if (!Foundation::FileSystem::move(result.folder->file(name), destination))
            return false;
        spendCacheBytes(Foundation::FileSystem::fileSize(destination).value_or(0));
    }
    return true;
}

// Stops the update at whatever stage it is, without a notification. Articles whose files had not
// all arrived stay unloaded.
void HXMZManager::cancelContentLoading()
{
    m_request.reset();
    // A reply still being read on the worker is dropped when it comes back.
    ++m_replyGeneration;
    Foundation::RunLoop::main().cancelPerforms(this);
    // The queue is emptied before the loaders are removed, so anything that calls back meanwhile
    // finds no file left to start.
    auto names = m_loaderNames;
    m_loaderNames.clear();
    for (auto const& [name, identifier] : names)
        forgetLoader(name);
    m_observers.clear();
    m_pending.clear();
    m_isUpdating = false;
}
