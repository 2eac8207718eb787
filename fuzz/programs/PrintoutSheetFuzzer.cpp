#include <programs/PrintoutSheet.h>

#include <foundation/FileSystem.h>
#include <foundation/Log.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A program's texts as the printed sheet fits them on its page: names from shared files may be any
// text (cleaned, at most a hundred characters each; here anything). The input is the texts one after
// another, each ended by a 0xFF byte: the name, the description, then a Sanskrit name and a name for
// each pose (at most 8 poses). The sheet's page is the bundle's English one. What the fitting answers
// stays within its steps, and a description is cut only after a whole word.

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static std::string const* const page = [] {
        Foundation::Log::setSink([](std::string_view) { });
        auto text = Foundation::FileSystem::readText(ZELVO_SHEET_TEMPLATE);
        if (!text)
            __builtin_trap();
        return new std::string(*text);
    }();
    std::vector<std::string> texts;
    std::string_view rest(reinterpret_cast<char const*>(data), size);
    while (!rest.empty() && texts.size() < 2 + 2 * 8) {
        auto end = rest.find('\xFF');
        texts.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    texts.resize(std::max<size_t>(texts.size(), 2));
    PrintoutSheet::Content content { texts[0], texts[1], "12 min", "", {} };
    for (size_t i = 2; i + 1 < texts.size(); i += 2)
        content.poses.push_back({ texts[i], texts[i + 1], "00:45", "" });

    auto view = std::make_shared<UI::WebView>(UI::Rect { 0, 0, 612, 792 });
    view->replaceDocument(*page);
    auto fitting = PrintoutSheet::fit(*view, *page, content);
    if (fitting.nameSize < 1 || fitting.nameSize > PrintoutSheet::NameSizeSteps || fitting.poses.size() != content.poses.size())
        __builtin_trap();
    for (auto const& pose : fitting.poses) {
        if (pose.rows < 1 || pose.rows > PrintoutSheet::MaximumPoseRows)
            __builtin_trap();
    }
    if (auto end = fitting.descriptionEnd) {
        auto const& description = content.description;
        if (*end > description.size() || (*end > 0 && (isSpace(description[*end - 1]) || (*end < description.size() && !isSpace(description[*end])))))
            __builtin_trap();
    }
    view->replaceDocument(PrintoutSheet::fill(*page, content, fitting));
    (void)view->documentHeight();
    return 0;
}
