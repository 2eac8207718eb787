#pragma once

#include <foundation/Value.h>

#include <optional>
#include <string>
#include <string_view>

// String helpers: the application's folders and paths inside them, the MD5 digest, UUID texts, the
// "@2x" image path, the e-mail test and formatting with an argument list. Operations on a string
// take it as their first argument.
class HXNSStringAdditions {
public:
    static std::string addDocumentsPath(std::string_view name);
    static std::string addLibraryPath(std::string_view name);
    static std::string addTmpPath(std::string_view name);
    static std::string addCachesPath(std::string_view name);
    static std::string addcontentBundlePath(std::string_view name);
    static std::string addBundlePath(std::string_view name);
    // MD5 of the text's bytes up to its first zero byte, as 32 upper-case hexadecimal digits.
    static std::string md5(std::string_view text);
    // "a/b.png" -> "a/b@2x.png"; "a/b" -> "a/b@2x.".
    static std::string path2x(std::string_view path);
    static bool isContainsEmail(std::string_view text);
    // The text made fit to stand inside a script's string literal in single or double quotes: line
    // feed, carriage return, the two quotes and the backslash get a backslash escape (\n \r \" \' \\),
    // every other character below U+001F and U+007F become \uXXXX (upper-case digits); U+001F itself
    // and everything else stay as they are.
    static std::string jsEscapedString(std::string_view text);
    // The text made fit to stand in HTML text or a quoted attribute: & < > " ' become entities, and a
    // zero character (which would end the text where a layout engine reads it) U+FFFD.
    static std::string htmlEscapedString(std::string_view text);

    static std::string documentsPath();
    static std::string libraryPath();
    static std::string tmpPath();
    static std::optional<std::string> cachesPath();
    static std::string contentBundlePath();
    static std::string generateUUID();
    // The format filled with the array's elements in order, through the safe formatter: a
    // placeholder without an element gives an empty text.
    static std::string stringWithFormat(std::string_view format, Foundation::Array const& arguments);
};

// The UUID helper of the string type; the same result as generateUUID().
class NSStringUUID {
public:
    static std::string stringWithNewUUID() { return HXNSStringAdditions::generateUUID(); }
};
