/*
 * Queries the magazine store for articles and builds an article's title and page from the files in
 * its folder. The queries go through one helper that sorts by date, and text search is applied
 * afterwards to the localized titles. Titles and pages depend on JSON files that HXMZArticleFiles
 * reads in the background, so a caller may get nothing at first and has to ask again once they are
 * read. The page is made by collecting values in the order the attribute list names them and
 * putting them into the template.
 */
#include "HXMZArticle.h"

#include "HXMZArticleFiles.h"
#include "HXMZLink.h"
#include "HXMZManager.h"

#include <foundation/FileSystem.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Paths.h>
#include <foundation/Strings.h>
#include <helpers/HXNSDateAdditions.h>
#include <helpers/HXNSStringAdditions.h>
#include <store/StringOps.h>

#include <algorithm>

namespace {

// Arguments are passed on only with a format; without one the query covers every article. A failed
// query gives an empty list, just as one without matches does.
HXMZArticleList articles(std::optional<std::string> const& format, Store::Arguments const& arguments, bool ascending)
{
    auto found = HXMZManager::manager().dbManager().objects(HXMZArticle::EntityName, format,
        format ? std::optional<Store::Arguments>(arguments) : std::nullopt,
        std::vector<Store::SortDescriptor> { Store::SortDescriptor("date", ascending) }, 0);
    if (!found)
        return {};
    return Store::objectsOfClass<HXMZArticle>(*found);
}

std::string trimmed(std::string_view text)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    size_t start = 0;
    size_t end = text.size();
    while (start < end && isSpace(text[start]))
        ++start;
    while (end > start && isSpace(text[end - 1]))
        --end;
    return std::string(text.substr(start, end - start));
}

HXMZArticleList filtered(HXMZArticleList list, std::optional<std::string> const& searchText)
{
    // The search cannot be part of the store query because the localized title is only in the
    // article's files. An article whose title is not read yet is therefore left out of a search,
    // though it is listed when the search text is absent or blank.
    if (!searchText)
        return list;
    auto needle = trimmed(*searchText);
    if (needle.empty())
        return list;
    std::erase_if(list, [&](auto const& article) {
        auto title = article->localizedTitle();
        return !title || !Store::StringOps::apply(Store::StringOps::Operator::Contains, *title, needle, Store::StringOps::CaseInsensitive);
    });
    return list;
}

// A regular article file read whole, when it is not too large.
std::optional<std::string> readArticleFile(std::string const& path)
{
    // Links are refused because they could lead outside the article's folder.
    if (!Foundation::FileSystem::isFile(path) || Foundation::FileSystem::isSymlink(path))
        return std::nullopt;
    auto size = Foundation::FileSystem::fileSize(path);
    // A file of exactly MaxTextFileBytes is still read; one of unknown size is not.
    if (!size || *size > HXMZArticle::MaxTextFileBytes)
        return std::nullopt;
    return Foundation::FileSystem::readText(path);
}

}

std::string HXMZArticle::locale()
{
    auto languages = Foundation::Strings::preferredLanguages();
    if (languages.empty())
        return "en";
    return Foundation::Strings::languageFor("Localizable");
}

std::shared_ptr<HXMZArticle> HXMZArticle::articleWithId(int64_t identifier)
{
    auto found = articles("identifier = %@", { Foundation::Value(identifier) }, true);
    // Should several articles share the identifier, the one with the earliest date is returned.
    return found.empty() ? nullptr : found.front();
}

HXMZArticleList HXMZArticle::articlesWithType(int64_t type, bool ascending)
{
    return articlesWithType(type, std::nullopt, std::nullopt, std::nullopt, ascending);
}

HXMZArticleList HXMZArticle::articlesWithType(int64_t type, std::optional<std::string> const& searchText,
    std::optional<Foundation::Date> from, std::optional<Foundation::Date> to, bool ascending)
{
    std::vector<std::string> conditions;
    Store::Arguments arguments;
    // Each condition is added together with its argument, as the placeholders are filled in order.
    // Type 2 with only a start date gives "type = %@ AND date >= %@" and two arguments.
    if (type != AnyType) {
        conditions.push_back("type = %@");
        arguments.emplace_back(Foundation::Value(type));
    }
    if (from) {
        conditions.push_back("date >= %@");
        arguments.emplace_back(Foundation::Value(*from));
    }
    if (to) {
        // The end is exclusive, so an article dated exactly at the boundary of two adjoining
        // ranges falls only in the later one.
        conditions.push_back("date < %@");
        arguments.emplace_back(Foundation::Value(*to));
    }
    std::optional<std::string> format;
    for (auto const& condition : conditions)
        format = format ? *format + " AND " + condition : condition;
    return filtered(articles(format, arguments, ascending), searchText);
}

HXMZArticleList HXMZArticle::newArticlesWithType(int64_t type, std::optional<std::string> const& searchText, bool ascending)
{
    if (type != AnyType)
        return filtered(articles("isNew = TRUE AND type = %@", { Foundation::Value(type) }, ascending), searchText);
    return filtered(articles("isNew = TRUE", {}, ascending), searchText);
}

int HXMZArticle::unreadArticlesCount()
{
    return int(articles("isNew = TRUE", {}, true).size());
}

int HXMZArticle::articlesCount(int64_t type)
{
    return int(articlesWithType(type, false).size());
}

void HXMZArticle::markAsReadAllArticles()
{
    auto& db = HXMZManager::manager().dbManager();
    // The loop runs over a list already fetched, so clearing isNew does not disturb it. Each
    // article is saved separately, while observers are told once, after the last.
    for (auto const& article : articles("isNew = TRUE", {}, true)) {
        article->setIsNew(false);
        db.saveChanges("an article's read mark");
    }
    Foundation::NotificationCenter::defaultCenter().post(HXMZManagerDidUpdateArticlesNotification);
}

std::string HXMZArticle::articlesFolderPath()
{
    return HXNSStringAdditions::addCachesPath("articles");
}

std::string HXMZArticle::localPath() const
{
    // An article without an identifier uses the folder "0".
    return Foundation::Paths::join(articlesFolderPath(), std::to_string(identifier().value_or(0)));
}

std::string HXMZArticle::thumbLocalPath() const
{
    return Foundation::Paths::join(localPath(), "thumb.jpg");
}

std::string HXMZArticle::archiveLocalPath() const
{
    return Foundation::Paths::join(localPath(), "archive.zip");
}

HXMZArticleFiles::File HXMZArticle::variablesFile(bool whole) const
{
    auto language = locale();
    auto& files = HXMZArticleFiles::shared();
    auto file = files.file(Foundation::Paths::join(localPath(), "variables_" + language + ".json"), whole);
    // English is tried only once the page language's file has proved unreadable. While that file
    // is still being read its state is returned as it is, so an English title does not appear
    // briefly first.
    if (file.state == HXMZArticleFiles::State::Unreadable && language != "en")
        file = files.file(Foundation::Paths::join(localPath(), "variables_en.json"), whole);
    return file;
}

bool HXMZArticle::isReadingPageFiles() const
{
    // Both states are fetched before the test, because || would skip the second request while the
    // first file is still being read.
    auto variables = variablesFile(true).state;
    auto attributes = HXMZArticleFiles::shared().file(Foundation::Paths::join(localPath(), "attributes.json"), true).state;
    return variables == HXMZArticleFiles::State::Reading || attributes == HXMZArticleFiles::State::Reading;
}

std::string HXMZArticle::dateText() const
{
    auto day = date();
    return day ? HXNSDateAdditions::dayStringWithStyle(*day, 3) : std::string();
}

std::optional<Foundation::Dictionary> HXMZArticle::variablesDictionary() const
{
    auto file = variablesFile(true);
    if (file.state != HXMZArticleFiles::State::Read || !file.isDictionary || !file.value)
        return std::nullopt;
    auto variables = file.value->asDictionary();
    // This replaces any "date" from the file, with an empty text when the article has no date.
    variables.set("date", dateText());
    return variables;
}

std::optional<std::string> HXMZArticle::localizedTitle() const
{
    // Only the title is needed here, so the whole dictionary is not asked for.
    auto file = variablesFile(false);
    if (file.state != HXMZArticleFiles::State::Read || !file.isDictionary)
        return std::nullopt;
    return file.title;
}

HXMZArticleList HXMZArticle::linkedArticles() const
{
    auto links = Store::objectsOfClass<HXMZLink>(objects("links"));
    // Links without a position count as 0, and links with equal positions keep their relative
    // order.
    std::stable_sort(links.begin(), links.end(), [](auto const& a, auto const& b) { return a->position().value_or(0) < b->position().value_or(0); });
    HXMZArticleList result;
    for (auto const& link : links) {
        if (!link->identifier())
            continue;
        auto found = articles("identifier = %@", { Foundation::Value(*link->identifier()) }, true);
        result.insert(result.end(), found.begin(), found.end());
    }
    return result;
}

std::optional<std::string> HXMZArticle::htmlString() const
{
    // Both files are asked for before either is looked at, so that the worker reads them together.
    auto file = variablesFile(true);
    auto attributes = HXMZArticleFiles::shared().file(Foundation::Paths::join(localPath(), "attributes.json"), true);
    if (file.state != HXMZArticleFiles::State::Read || !file.isDictionary || !file.value)
        return std::nullopt;
    auto const& variables = file.value->asDictionary();
    if (attributes.state != HXMZArticleFiles::State::Read || !attributes.value || !attributes.value->isArray())
        return std::nullopt;
    // The date is the article's own, whatever the variables say.
    std::string day = dateText();
    std::vector<std::string> values;
    for (auto const& name : attributes.value->asArray()) {
        if (name.isString() && name.asString() == "date") {
            values.push_back(day);
            continue;
        }
        auto const* value = name.isString() ? variables.find(name.asString()) : nullptr;
        // Values are matched to placeholders by order alone, so skipping a missing one would shift
        // all that follow; the page is given up instead.
        if (!value || value->isNull() || value->isArray() || value->isDictionary())
            return std::nullopt;
        values.push_back(value->toString());
    }
    // The template is read directly on the calling thread, and only after both JSON files have
    // proved usable.
    auto format = readArticleFile(Foundation::Paths::join(localPath(), "index.tpl"));
    if (!format)
        return std::nullopt;
    return fillTemplate(*format, values);
}

std::string HXMZArticle::fillTemplate(std::string_view format, std::vector<std::string> const& values)
{
    // One pass over the template: "%@: 50%% %d" with the single value "Fat" gives "Fat: 50% %d".
    // Inserted values are not scanned again, so a "%@" inside a value stays as text.
    std::string out;
    out.reserve(format.size());
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        // A "%" at the very end has no partner and is copied like any other character.
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '@') {
                if (next < values.size())
                    out += values[next];
                ++next;
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}
