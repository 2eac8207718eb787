/*
 * Turns a program and its poses into the HTML of the printable sheet and answers the page
 * functions that drive it. Functions registered on the web view gather the texts in one shared
 * state; calculatePages fills the page, and so does showPage when the content has changed since
 * the last filling. Filling first measures: trial pages are laid out in the view itself, built by
 * the same routine as the final page, and their boxes decide name size, broken words, description
 * cut and pose rows. The content must be complete before calculatePages, which also stores the
 * page height that showPage scrolls by.
 */
#include "PrintoutSheet.h"

#include <foundation/ServerText.h>
#include <helpers/HXNSStringAdditions.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>

namespace {

// Matched byte for byte. When both are found in this order, neither reaches the filled page.
constexpr std::string_view PoseBlockStart = "<!--pose-->";
constexpr std::string_view PoseBlockEnd = "<!--/pose-->";

// Escaped as well, since a quote in a file name would otherwise end a quoted attribute value
// early.
std::string pathForAttribute(std::string const& path)
{
    return PrintoutSheet::htmlEscaped(path.empty() ? std::string("about:blank") : path);
}

std::string multiLineText(std::string const& text)
{
    // Escaping has to come first: done after the loop, it would turn the inserted line breaks into
    // visible text.
    std::string escaped = PrintoutSheet::htmlEscaped(text);
    std::string out;
    for (size_t i = 0; i < escaped.size(); ++i) {
        char c = escaped[i];
        // The CR of a CRLF pair is dropped and its LF makes the break, so the pair gives one
        // break, not two; a lone CR makes one by itself.
        if (c == '\r' && i + 1 < escaped.size() && escaped[i + 1] == '\n')
            continue;
        if (c == '\n' || c == '\r')
            out += "<br>";
        else
            out += c;
    }
    return out;
}

constexpr std::string_view Ellipsis = "\u2026";
// Boxes are laid out in whole and half points; a text this much past its room still fits it.
constexpr double Slack = 0.5;

// Tests bytes, not characters. The bytes of a multi-byte UTF-8 character are all 0x80 or above, so
// none matches here, and a no-break space counts as part of a word.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A text as runs of characters without a space (words) and the spaces and line breaks between.
struct Token {
    bool word { false };
    std::string_view text;
};

// The tokens are views into the text, which must outlive them. Joined in order they give the text
// back unchanged.
std::vector<Token> tokens(std::string_view text)
{
    std::vector<Token> out;
    size_t i = 0;
    while (i < text.size()) {
        bool word = !isSpace(text[i]);
        size_t j = i;
        // The byte at i matches its own kind, so a token has at least one byte and the outer loop
        // moves on.
        while (j < text.size() && !isSpace(text[j]) == word)
            ++j;
        out.push_back({ word, text.substr(i, j - i) });
        i = j;
    }
    return out;
}

// Where each word of the text ends, in bytes.
std::vector<size_t> wordEnds(std::string_view text)
{
    std::vector<size_t> ends;
    size_t at = 0;
    for (auto const& token : tokens(text)) {
        // Spaces move the offset but end no word: "Sun  salute", with two spaces, gives 3 and 11.
        at += token.text.size();
        if (token.word)
            ends.push_back(at);
    }
    return ends;
}

// Counts words by the same split that wordByWord uses for its spans, which lets fit assign a flat
// list of word boxes to the poses.
size_t wordCount(std::string_view text)
{
    return wordEnds(text).size();
}

// A word as one span per character (what a person reads as one), so that a line may break
// between any two of them.
std::string brokenWord(std::string_view word)
{
    std::string out;
    while (!word.empty()) {
        std::string character;
        // The byte limit grows until bounded returns something, which is then taken as one
        // character.
        for (size_t count = 1; character.empty() && count <= word.size(); ++count)
            character = Foundation::ServerText::bounded(word, count);
        // With nothing returned for any limit, the rest goes into one span; an empty character
        // would remove nothing and the loop would not end.
        if (character.empty())
            character = std::string(word);
        out += "<span>" + PrintoutSheet::htmlEscaped(character) + "</span>";
        word.remove_prefix(character.size());
    }
    return out;
}

// The text word by word (see PrintoutSheet.h), `ending` joined to its last word; line breaks
// become <br> in a text of several lines and spaces in a one-line text.
std::string wordByWord(std::string_view text, std::vector<size_t> const& broken, bool multiLine, std::string_view ending = {})
{
    auto all = tokens(text);
    // Counted beforehand so that the loop can recognise the last word. A text without words never
    // shows the ending.
    size_t words = 0;
    for (auto const& token : all)
        words += token.word ? 1 : 0;
    std::string out;
    size_t index = 0;
    for (auto const& token : all) {
        if (!token.word) {
            for (size_t i = 0; i < token.text.size(); ++i) {
                char c = token.text[i];
                if (c == '\r' && i + 1 < token.text.size() && token.text[i + 1] == '\n')
                    continue;
                out += (c == '\r' || c == '\n') ? (multiLine ? std::string("<br>") : std::string(" ")) : std::string(1, c);
            }
            continue;
        }
        std::string word(token.text);
        // Joined before the word is wrapped, so the ending shares the word's box and cannot move
        // to the next line alone, unless the word is broken into characters.
        if (++index == words)
            word += ending;
        // The index was already raised above, while the broken list counts words from 0.
        if (std::find(broken.begin(), broken.end(), index - 1) != broken.end())
            out += brokenWord(word);
        else
            out += "<span class=\"word\">" + PrintoutSheet::htmlEscaped(word) + "</span>";
    }
    return out;
}

double bottomOf(UI::Rect const& r)
{
    return r.y() + r.height();
}

// The indices of the boxes (words) wider than the width.
std::vector<size_t> widerThan(std::vector<UI::Rect> const& words, double width, size_t from = 0, size_t count = SIZE_MAX)
{
    std::vector<size_t> wide;
    // Written as a difference because from + count would overflow with the default count. The
    // results count from "from": a wide box at 5 with from 3 is answered as 2.
    for (size_t i = from; i < words.size() && i - from < count; ++i) {
        if (words[i].width() > width + Slack)
            wide.push_back(i - from);
    }
    return wide;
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
        // The key must match exactly; spaces inside the braces make it unknown.
        auto key = text.substr(open + 2, close - open - 2);
        auto it = values.find(key);
        if (it != values.end()) {
            out += it->second;
            pos = close + 2;
        } else {
            // Only the opening braces are passed over, so a known marker further on is still
            // found: in "{{x {{pose.name}}" the first key is unknown, and the second is replaced
            // on the next turn.
            out += "{{";
            pos = open + 2;
        }
    }
    return out;
}

// Owned jointly by the registered functions. The filled flag tells whether the document shows the
// present content; pageHeight is 0 until calculatePages accepts a height, and init leaves it as it
// is.
struct SheetState {
    PrintoutSheet::Content content;
    bool filled { false };
    int64_t pageHeight { 0 };
};

void fillInto(UI::WebView& view, SheetState& state)
{
    // Read before the first trial replaces the document; the trials and the final page are all
    // built from this one text.
    std::string source = view.pageSource();
    auto fitting = PrintoutSheet::fit(view, source, state.content);
    view.replaceDocument(PrintoutSheet::fill(source, state.content, fitting));
    state.filled = true;
}

}

std::string PrintoutSheet::htmlEscaped(std::string_view text)
{
    return HXNSStringAdditions::htmlEscapedString(text);
}

std::string PrintoutSheet::fill(std::string_view templateText, Content const& content)
{
    return fill(templateText, content, Fitting {});
}

std::string PrintoutSheet::fill(std::string_view templateText, Content const& content, Fitting const& fitting)
{
    std::string_view description = content.description;
    std::string_view ending;
    // An end of 0 shows neither text nor ellipsis. Any other end adds the ellipsis, even one at or
    // past the end of the text.
    if (fitting.descriptionEnd) {
        description = description.substr(0, std::min(*fitting.descriptionEnd, description.size()));
        ending = description.empty() ? std::string_view() : Ellipsis;
    }
    bool words = fitting.wordByWord;
    // Values must be HTML already, because substitute inserts them as they are.
    std::map<std::string, std::string, std::less<>> values {
        { "program.name", words ? wordByWord(content.name, fitting.brokenNameWords, false) : htmlEscaped(content.name) },
        { "program.description",
            words ? wordByWord(description, fitting.brokenDescriptionWords, true, ending) : multiLineText(std::string(description) + std::string(ending)) },
        { "program.length", htmlEscaped(content.length) },
        { "program.picture", pathForAttribute(content.picturePath) },
        { "program.nameSize", std::to_string(fitting.nameSize) },
    };

    size_t blockStart = templateText.find(PoseBlockStart);
    size_t blockEnd = blockStart == std::string_view::npos ? std::string_view::npos : templateText.find(PoseBlockEnd, blockStart);
    // Without a complete block no pose is shown, and the template is filled once with the
    // program's values.
    if (blockEnd == std::string_view::npos)
        return substitute(templateText, values);

    std::string out = substitute(templateText.substr(0, blockStart), values);
    auto block = templateText.substr(blockStart + PoseBlockStart.size(), blockEnd - blockStart - PoseBlockStart.size());
    size_t number = 0;
    for (auto const& pose : content.poses) {
        // Poses beyond the fitting's list, as with a default fitting, take one row and no broken
        // words.
        Fitting::Pose const fitted = number < fitting.poses.size() ? fitting.poses[number] : Fitting::Pose {};
        auto poseValues = values;
        // Raised only here: the lookup above counts from 0, the printed number from 1.
        poseValues["pose.number"] = std::to_string(++number);
        poseValues["pose.sanskritName"] = words ? wordByWord(pose.sanskritName, fitted.brokenSanskritWords, false) : htmlEscaped(pose.sanskritName);
        poseValues["pose.name"] = words ? wordByWord(pose.name, fitted.brokenNameWords, false) : htmlEscaped(pose.name);
        poseValues["pose.length"] = htmlEscaped(pose.length);
        poseValues["pose.thumbnail"] = pathForAttribute(pose.thumbnailPath);
        poseValues["pose.rows"] = std::to_string(fitted.rows);
        out += substitute(block, poseValues);
    }
    out += substitute(templateText.substr(blockEnd + PoseBlockEnd.size()), values);
    return out;
}

// Fits name, description and poses in that order, so that each is measured with the earlier ones
// settled. A step whose elements are not found in the expected number leaves its remaining
// defaults in place.
PrintoutSheet::Fitting PrintoutSheet::fit(UI::WebView& view, std::string_view templateText, Content const& content)
{
    Fitting fitting;
    fitting.wordByWord = true;
    fitting.poses.assign(content.poses.size(), {});
    // The pictures have boxes of their own size: the trial pages leave them out rather than decode
    // them for each trial.
    Content trial = content;
    trial.picturePath.clear();
    for (auto& pose : trial.poses)
        pose.thumbnailPath.clear();
    // The fitting is captured by reference, so each trial shows what has been set by then. A
    // change to it reaches the measured boxes only after another layOut.
    auto layOut = [&](Content const& shown) { view.replaceDocument(fill(templateText, shown, fitting)); };
    auto frames = [&](char const* selector) { return view.elementFrames(selector); };

    // The name, in the header alone.
    Content header = trial;
    header.poses.clear();
    Content name = header;
    name.description.clear();
    for (int size = 1; size <= NameSizeSteps; ++size) {
        fitting.nameSize = size;
        layOut(name);
        auto box = frames(".name");
        if (box.size() != 1)
            break;
        auto room = frames(".nameRoom");
        auto wide = widerThan(frames(".name .word"), box[0].width());
        // Without exactly one nameRoom element, the word widths alone decide.
        bool low = room.size() != 1 || box[0].height() <= room[0].height() + Slack;
        if (wide.empty() && low)
            break;
        // Words are broken only when no step is left to try. A name that is merely too high
        // arrives with an empty list and keeps its lines whole.
        if (size == NameSizeSteps)
            fitting.brokenNameWords = wide;
    }

    // The description, below it.
    if (!header.description.empty()) {
        layOut(header);
        auto texts = frames(".texts");
        auto description = frames(".description");
        if (texts.size() == 1 && description.size() == 1) {
            // Set before the height is tested, since broken words change the number of lines. The
            // indices stay right after a cut, which removes words from the end only.
            fitting.brokenDescriptionWords = widerThan(frames(".description .word"), description[0].width());
            auto fits = [&] {
                layOut(header);
                auto shown = frames(".description");
                return shown.size() == 1 && bottomOf(shown[0]) <= bottomOf(texts[0]) + Slack;
            };
            if (!fits()) {
                // The most whole words that end, with the ellipsis, within the room; none when not
                // even the first does.
                auto ends = wordEnds(header.description);
                // Halves the range between a count taken to fit and one that does not; the whole
                // text has just failed. With 10 words of which 6 fit, it tries 5, 7 and 6, then
                // stops at 6.
                size_t shownWords = 0, tooMany = ends.size();
                while (shownWords + 1 < tooMany) {
                    size_t middle = (shownWords + tooMany) / 2;
                    fitting.descriptionEnd = ends[middle - 1];
                    (fits() ? shownWords : tooMany) = middle;
                }
                // Set again because the last trial may have failed and left its own, too late end
                // behind.
                fitting.descriptionEnd = shownWords ? ends[shownWords - 1] : 0;
            }
        }
    }

    // The poses' rows.
    if (!trial.poses.empty()) {
        layOut(trial);
        size_t count = trial.poses.size();
        auto rows = frames(".pose");
        auto rooms = frames(".poseRoom");
        auto sanskrit = frames(".sanskrit");
        auto english = frames(".english");
        // One box of each kind per pose is required, because index i must mean the same pose in
        // all four lists.
        if (rows.size() == count && rooms.size() == count && sanskrit.size() == count && english.size() == count) {
            auto sanskritWords = frames(".sanskrit .word");
            auto englishWords = frames(".english .word");
            bool broke = false;
            // The word boxes come as one list over all poses. With Sanskrit names of two and three
            // words, the first pose owns boxes 0 and 1, the second 2 to 4.
            size_t firstSanskrit = 0, firstEnglish = 0;
            for (size_t i = 0; i < count; ++i) {
                size_t sanskritCount = wordCount(trial.poses[i].sanskritName), englishCount = wordCount(trial.poses[i].name);
                fitting.poses[i].brokenSanskritWords = widerThan(sanskritWords, sanskrit[i].width(), firstSanskrit, sanskritCount);
                fitting.poses[i].brokenNameWords = widerThan(englishWords, english[i].width(), firstEnglish, englishCount);
                broke = broke || !fitting.poses[i].brokenSanskritWords.empty() || !fitting.poses[i].brokenNameWords.empty();
                firstSanskrit += sanskritCount;
                firstEnglish += englishCount;
            }
            // Broken words can wrap onto more lines and move the boxes, so the rows are judged on
            // a fresh layout.
            if (broke) {
                layOut(trial);
                rows = frames(".pose");
                rooms = frames(".poseRoom");
                english = frames(".english");
            }
            for (size_t i = 0; i < count && i < rows.size() && i < rooms.size() && i < english.size(); ++i) {
                double unit = rows[i].height();
                int& needed = fitting.poses[i].rows;
                // All trials use one row per pose, so unit is the height of a single row. With
                // unit 100, room bottom 90 and text bottom 250, the limits 90.5 and 190.5 are
                // passed and 290.5 is not: three rows.
                while (unit > 0 && needed < MaximumPoseRows && bottomOf(english[i]) > bottomOf(rooms[i]) + (needed - 1) * unit + Slack)
                    ++needed;
            }
        }
    }
    return fitting;
}

void PrintoutSheet::install(UI::WebView& view)
{
    // The functions keep this state alive. The view must be owned by a shared_ptr, or the weak
    // reference is empty and calculatePages answers "0" while showPage does nothing.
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
        // Replaces the program's texts but keeps the poses, so init has to come before another
        // program.
        state->content.name = UI::scriptArgumentText(arguments, 0);
        state->content.description = UI::scriptArgumentText(arguments, 1);
        state->content.length = UI::scriptArgumentText(arguments, 2);
        state->content.picturePath = UI::scriptArgumentText(arguments, 3);
        state->filled = false;
        return std::string();
    });
    view.setNativeFunction("addAsana", [state](Arguments const& arguments) {
        // The arguments fill the fields of Pose by position; reordering that struct would swap
        // texts without an error.
        state->content.poses.push_back({ UI::scriptArgumentText(arguments, 0), UI::scriptArgumentText(arguments, 1),
            UI::scriptArgumentText(arguments, 2), UI::scriptArgumentText(arguments, 3) });
        state->filled = false;
        return std::string();
    });
    view.setNativeFunction("calculatePages", [state, viewOf](Arguments const& arguments) {
        // A height that is not held as a 64-bit integer counts as missing and gives "0".
        auto const* height = arguments.empty() ? nullptr : std::get_if<int64_t>(&arguments[0]);
        auto view = viewOf();
        if (!height || *height < 1 || !view)
            return std::string("0");
        state->pageHeight = *height;
        fillInto(*view, *state);
        int64_t documentHeight = view->documentHeight();
        // Rounds up: at height 792 a document of 1584 needs 2 pages, one of 1600 needs 3.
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
        // Pages below 1 show the first one. Page 3 at height 792 scrolls to 1584; the number is
        // not compared with the page count.
        int64_t index = std::clamp<int64_t>(*page, 1, 1'000'000) - 1;
        view->setContentOffset({ 0, double(index) * pageHeight });
        return std::string();
    });
}
