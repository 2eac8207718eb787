#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace UI {
class TextField;
}

// The names a person gives (a profile's name, a program's name, an own asana's English and Sanskrit
// names) hold at most MaximumLength characters (Unicode code points), and an own asana's description
// at most MaximumDescriptionLength, whether they are typed into a form, which takes no more, or arrive
// in a shared file, which is cut to fit. Lists, tiles, the practice screen and the own-asana form lay
// these texts out on every showing; a text of megabytes would stall each of them. A cut never
// splits what a person reads as one character (a flag, an emoji with its modifiers).
class NameLimits {
public:
    static constexpr size_t MaximumLength = 100;
    static constexpr size_t MaximumDescriptionLength = 4000;
    // A magazine article's title: a list row and a page's heading show it whole.
    static constexpr size_t MaximumTitleLength = 200;

    // The name cut to at most MaximumLength characters.
    static std::string bounded(std::string_view name);
    // The description cut to at most MaximumDescriptionLength characters.
    static std::string boundedDescription(std::string_view description);

    // A name typed here or given elsewhere, as it is stored and shown: cleaned as text from outside
    // is (no controls, noncharacters, direction overrides or piles of marks; see
    // Foundation::ServerText), without the direction marks and other format characters that show
    // nothing (a name is laid out on its own, so they order nothing), on one line, then cut to
    // MaximumLength.
    static std::string cleanedName(std::string_view name);
    // A title from outside, the same way, cut to MaximumTitleLength.
    static std::string cleanedTitle(std::string_view title);

    // Whether the name counts as none: absent, or showing nothing once cleaned (only spaces of any
    // script, direction marks and other characters drawn as nothing). A form refuses such a name
    // as it refuses an empty one; a shared file's gets the default name.
    static bool isBlankName(std::optional<std::string> const& name);
    static bool isBlankName(std::string_view name);
    static bool isBlankName(std::string const& name) { return isBlankName(std::string_view(name)); }
    static bool isBlankName(char const* name) { return isBlankName(std::string_view(name)); }

    // What a name field holds as it is typed or pasted: the cleaned name (cleanedName), so that the
    // field shows what will be stored and counts its 100 characters after cleaning; only a joiner
    // typed last stays at the end, as it waits for the letter it joins, which decides whether it is
    // kept.
    static std::string typedName(std::string_view text);
    // Makes the field take a name as typedName() holds it (`isName`), or any text again (a cell
    // shown for another row).
    static void makeNameField(UI::TextField& field, bool isName = true);
};
