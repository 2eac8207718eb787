#pragma once

#include <ui/WebView.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The page template of the printable program sheet, answered natively. The template is our own
// HTML page; no script of it runs. Its five functions are native functions of the web view that
// shows it:
//   init()                                         forgets the program and the poses
//   setupProgram(name, description, length, picture path)
//   addAsana(Sanskrit name, name, length, thumbnail path)   one pose more, in order
//   calculatePages(page height)                    fills the template into the shown document and
//                                                  answers the number of pages of that height it
//                                                  needs, in decimal ("0" for a height below 1)
//   showPage(n)                                    scrolls so that page n (from 1) is what the view
//                                                  shows, filling the document first when needed
//
// Filling is plain text substitution on the page source, one pass, so an inserted text is never
// read again as a marker, and every inserted text is HTML-escaped, so it can never become markup:
//   {{program.name}} {{program.description}} {{program.length}} {{program.picture}}
//   <!--pose--> ... <!--/pose-->   a block repeated once per pose, in which
//       {{pose.number}} (from 1) {{pose.sanskritName}} {{pose.name}} {{pose.length}} {{pose.thumbnail}}
//   may stand, besides the program's markers. Other "{{...}}" texts stay as they are.
// Picture and thumbnail paths go into src attributes: an empty path becomes "about:blank", which
// shows nothing. The description keeps its line breaks (each becomes a <br>).
//
// Fitting. Before the filled page is shown (calculatePages, or showPage before it) it is laid out
// and its texts fitted, so that every name is printed whole; the markers it sets are "1" when the
// page is filled without fitting:
//   {{program.nameSize}}  the first size step, from 1 to NameSizeSteps, at which the element of
//                         class "name" is no higher than the one of class "nameRoom" and none of
//                         its words is wider than it; the last step takes the lines it needs
//   {{pose.rows}}         per pose the whole rows, from 1 to MaximumPoseRows, that the element of
//                         class "pose" needs for the bottom of its "english" to lie within its
//                         "poseRoom" grown by the rows added
// The texts are then filled word by word, each run of characters without a space in a span of
// class "word" (an inline block, whose box tells its width); a word wider than its line (a name's
// or a pose's) is filled as one span per character instead, so that it breaks where it must. A
// description whose "description" element would reach below the bottom of its "texts" element is
// cut after its last whole word that lets it end there, and ends with an ellipsis.
class PrintoutSheet {
public:
    static constexpr int NameSizeSteps = 4;
    static constexpr int MaximumPoseRows = 4;

    struct Pose {
        std::string sanskritName;
        std::string name;
        std::string length;
        std::string thumbnailPath;
    };
    struct Content {
        std::string name;
        std::string description;
        std::string length;
        std::string picturePath;
        std::vector<Pose> poses;
    };

    // Registers the five functions on the view; they fill the page the view has loaded.
    static void install(UI::WebView& view);
    // How the texts are fitted (see Fitting above); the default fills them as they are.
    struct Fitting {
        bool wordByWord { false };
        int nameSize { 1 };
        // Indices of the words broken where they must.
        std::vector<size_t> brokenNameWords;
        std::vector<size_t> brokenDescriptionWords;
        // The bytes of the description shown before the ellipsis; all of it, and no ellipsis, when unset.
        std::optional<size_t> descriptionEnd;
        struct Pose {
            int rows { 1 };
            std::vector<size_t> brokenSanskritWords;
            std::vector<size_t> brokenNameWords;
        };
        std::vector<Pose> poses;
    };

    // The template text with the content filled in.
    static std::string fill(std::string_view templateText, Content const& content);
    static std::string fill(std::string_view templateText, Content const& content, Fitting const& fitting);
    // Lays the template out in the view, filled with the content, as often as fitting its texts
    // takes (the view shows the last of these), and answers how they fit.
    static Fitting fit(UI::WebView& view, std::string_view templateText, Content const& content);
    // &, <, >, " and ' as character references.
    static std::string htmlEscaped(std::string_view text);
};
