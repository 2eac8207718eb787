#include "PrintoutSheet.h"

#include <helpers/HXNSStringAdditions.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

constexpr std::string_view PoseBlockStart = "<!--pose-->";
constexpr std::string_view PoseBlockEnd = "<!--/pose-->";

std::string pathForAttribute(std::string const& path)
{
    return PrintoutSheet::htmlEscaped(path.empty() ? std::string("about:blank") : path);
}

std::string multiLineText(std::string const& text)
{
    std::string escaped = PrintoutSheet::htmlEscaped(text);
    std::string out;
    for (size_t i = 0; i < escaped.size(); ++i) {
        char c = escaped[i];
        if (c == '\r' && i + 1 < escaped.size() && escaped[i + 1] == '\n')
            continue;
        if (c == '\n' || c == '\r')
            out += "<br>";
        else
            out += c;
    }
    return out;
}

// One pass over the text: every "{{key}}" with a value is replaced by it; the values are already
// HTML (escaped texts) and are not looked at again.
std::string substitute(std::string_view text, std::map<std::string, std::string, std::less<>> const& values)
{
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t open = text.find("{{", pos);
        if (open == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        size_t close = text.find("}}", open + 2);
        if (close == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, open - pos));
        auto key = text.substr(open + 2, close - open - 2);
        auto it = values.find(key);
        if (it != values.end()) {
            out += it->second;
            pos = close + 2;
        } else {
            out += "{{";
            pos = open + 2;
        }
    }
    return out;
}

struct SheetState {
    PrintoutSheet::Content content;
    bool filled { false };
    int64_t pageHeight { 0 };
};

void fillInto(UI::WebView& view, SheetState& state)
{
    view.replaceDocument(PrintoutSheet::fill(view.pageSource(), state.content));
    state.filled = true;
}

}

std::string PrintoutSheet::htmlEscaped(std::string_view text)
{
    return HXNSStringAdditions::htmlEscapedString(text);
}

std::string PrintoutSheet::fill(std::string_view templateText, Content const& content)
{
    std::map<std::string, std::string, std::less<>> values {
        { "program.name", htmlEscaped(content.name) },
        { "program.description", multiLineText(content.description) },
        { "program.length", htmlEscaped(content.length) },
        { "program.picture", pathForAttribute(content.picturePath) },
    };

    size_t blockStart = templateText.find(PoseBlockStart);
    size_t blockEnd = blockStart == std::string_view::npos ? std::string_view::npos : templateText.find(PoseBlockEnd, blockStart);
    if (blockEnd == std::string_view::npos)
        return substitute(templateText, values);

    std::string out = substitute(templateText.substr(0, blockStart), values);
    auto block = templateText.substr(blockStart + PoseBlockStart.size(), blockEnd - blockStart - PoseBlockStart.size());
    int number = 0;
    for (auto const& pose : content.poses) {
        auto poseValues = values;
        poseValues["pose.number"] = std::to_string(++number);
        poseValues["pose.sanskritName"] = htmlEscaped(pose.sanskritName);
        poseValues["pose.name"] = htmlEscaped(pose.name);
        poseValues["pose.length"] = htmlEscaped(pose.length);
        poseValues["pose.thumbnail"] = pathForAttribute(pose.thumbnailPath);
        out += substitute(block, poseValues);
    }
    out += substitute(templateText.substr(blockEnd + PoseBlockEnd.size()), values);
    return out;
}

void PrintoutSheet::install(UI::WebView& view)
{
    auto state = std::make_shared<SheetState>();
    // The functions live in the view; they reach it weakly so that the view does not hold itself.
    std::weak_ptr<UI::View> weak = view.weak_from_this();
    auto viewOf = [weak] { return std::static_pointer_cast<UI::WebView>(weak.lock()); };
    using Arguments = std::vector<UI::ScriptValue>;

    view.setNativeFunction("init", [state](Arguments const&) {
        state->content = {};
        state->filled = false;
        return std::string();
    });
    view.setNativeFunction("setupProgram", [state](Arguments const& arguments) {
        state->content.name = UI::scriptArgumentText(arguments, 0);
        state->content.description = UI::scriptArgumentText(arguments, 1);
        state->content.length = UI::scriptArgumentText(arguments, 2);
        state->content.picturePath = UI::scriptArgumentText(arguments, 3);
        state->filled = false;
        return std::string();
    });
    view.setNativeFunction("addAsana", [state](Arguments const& arguments) {
        state->content.poses.push_back({ UI::scriptArgumentText(arguments, 0), UI::scriptArgumentText(arguments, 1),
            UI::scriptArgumentText(arguments, 2), UI::scriptArgumentText(arguments, 3) });
        state->filled = false;
        return std::string();
    });
    view.setNativeFunction("calculatePages", [state, viewOf](Arguments const& arguments) {
        auto const* height = arguments.empty() ? nullptr : std::get_if<int64_t>(&arguments[0]);
        auto view = viewOf();
        if (!height || *height < 1 || !view)
            return std::string("0");
        state->pageHeight = *height;
        fillInto(*view, *state);
        int64_t documentHeight = view->documentHeight();
        return std::to_string((documentHeight + *height - 1) / *height);
    });
    view.setNativeFunction("showPage", [state, viewOf](Arguments const& arguments) {
        auto const* page = arguments.empty() ? nullptr : std::get_if<int64_t>(&arguments[0]);
        auto view = viewOf();
        if (!page || !view)
            return std::string();
        if (!state->filled)
            fillInto(*view, *state);
        double pageHeight = state->pageHeight > 0 ? double(state->pageHeight) : view->bounds().height();
        int64_t index = std::clamp<int64_t>(*page, 1, 1'000'000) - 1;
        view->setContentOffset({ 0, double(index) * pageHeight });
        return std::string();
    });
}
