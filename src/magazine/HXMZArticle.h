#pragma once

#include "HXMZArticleFiles.h"

#include <foundation/Value.h>
#include <store/ManagedObject.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HXMZArticle;
using HXMZArticleList = std::vector<std::shared_ptr<HXMZArticle>>;

// One article (type 1) or recipe (type 2) of the feed, with every query the magazine screens and the
// shell make on the magazine store, the paths of the article's files and the building of its page.
//
// The store carries no localized text: the localized title and the page come from the unpacked
// archive in the article folder. Its JSON files are parsed on a worker, once each (HXMZArticleFiles):
// while they are read the article has no title and no page yet, and
// HXMZArticleFilesDidReadNotification tells when to ask again. Every missing, oversized or malformed
// file gives no title or no page, never an error. Main thread only.
class HXMZArticle : public Store::ManagedObject {
public:
    static constexpr char const* EntityName = "HXMZArticle";
    enum Type : int64_t { AnyType = 0, ArticleType = 1, RecipeType = 2 };
    // Text files of an article larger than this are not read.
    static constexpr uint64_t MaxTextFileBytes = HXMZArticleFiles::MaxFileBytes;

    std::optional<int64_t> identifier() const { return integer("identifier"); }
    void setIdentifier(std::optional<int64_t> value) { setValue("identifier", Foundation::Value(value)); }
    std::optional<int64_t> type() const { return integer("type"); }
    void setType(std::optional<int64_t> value) { setValue("type", Foundation::Value(value)); }
    std::optional<std::string> title() const { return string("title"); }
    void setTitle(std::optional<std::string> const& value) { setValue("title", Foundation::Value(value)); }
    std::optional<Foundation::Date> date() const { return Store::ManagedObject::date("date"); }
    void setDate(std::optional<Foundation::Date> value) { setValue("date", Foundation::Value(value)); }
    // Nil counts as NO for both flags.
    bool isNew() const { return boolean("isNew").value_or(false); }
    void setIsNew(bool value) { setValue("isNew", value); }
    bool isLoaded() const { return boolean("isLoaded").value_or(false); }
    void setIsLoaded(bool value) { setValue("isLoaded", value); }
    std::optional<std::string> thumbURL() const { return string("thumbURL"); }
    void setThumbURL(std::optional<std::string> const& value) { setValue("thumbURL", Foundation::Value(value)); }
    std::optional<std::string> archiveURL() const { return string("archiveURL"); }
    void setArchiveURL(std::optional<std::string> const& value) { setValue("archiveURL", Foundation::Value(value)); }
    std::optional<std::string> programURL() const { return string("programURL"); }
    void setProgramURL(std::optional<std::string> const& value) { setValue("programURL", Foundation::Value(value)); }
    std::optional<std::string> data() const { return string("data"); }
    void setData(std::optional<std::string> const& value) { setValue("data", Foundation::Value(value)); }

    // The page language: the first preferred language the application has, "en" when none.
    static std::string locale();

    static std::shared_ptr<HXMZArticle> articleWithId(int64_t identifier);
    static HXMZArticleList articlesWithType(int64_t type, bool ascending);
    // Articles of the type (0 any) dated at or after `from` and before `to` (each optional), sorted
    // by date, kept when their localized title holds the trimmed search text, ignoring case.
    static HXMZArticleList articlesWithType(int64_t type, std::optional<std::string> const& searchText,
        std::optional<Foundation::Date> from, std::optional<Foundation::Date> to, bool ascending);
    // The unread articles of the type, sorted and filtered the same way.
    static HXMZArticleList newArticlesWithType(int64_t type, std::optional<std::string> const& searchText, bool ascending);
    static int unreadArticlesCount();
    // Every stored article of the type (0 any).
    static int articlesCount(int64_t type);
    // Marks every unread article read and posts HXMZManagerDidUpdateArticlesNotification, even when
    // nothing was unread.
    static void markAsReadAllArticles();

    // "<caches>/articles/<identifier>"; the identifier is a whole number, so the folder is always a
    // plain name inside the articles folder.
    std::string localPath() const;
    std::string thumbLocalPath() const;
    std::string archiveLocalPath() const;
    // The variables of the page language (English when that file is missing) with "date" set to the
    // article's date in the long style; nothing when no variables file can be read as a dictionary,
    // or while it is being read.
    std::optional<Foundation::Dictionary> variablesDictionary() const;
    std::optional<std::string> localizedTitle() const;
    // Whether a file the page needs (its variables and its attribute list, whole) is still being
    // read; the ones not read yet are sent to the worker.
    bool isReadingPageFiles() const;
    // The linked articles in link order; links to articles not stored give nothing.
    HXMZArticleList linkedArticles() const;
    // The page: the template filled with the variables "attributes.json" names, in order; nothing
    // when a file is missing or malformed or a named variable has no value.
    std::optional<std::string> htmlString() const;

    // Fills each "%@" of the template with the next value (an empty text when the values run out)
    // and "%%" with "%". Every other "%" sequence is kept as it stands: a downloaded template never
    // reaches a printf-style formatter.
    static std::string fillTemplate(std::string_view format, std::vector<std::string> const& values);
    // Where article folders live: "<caches>/articles".
    static std::string articlesFolderPath();

private:
    // The variables file of the page language, or the English one when that cannot be read.
    HXMZArticleFiles::File variablesFile(bool whole) const;
    // The article's date in the long style of the interface language; empty without a date.
    std::string dateText() const;
};
