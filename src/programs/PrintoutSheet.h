#pragma once

#include <ui/WebView.h>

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
class PrintoutSheet {
public:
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
    // The template text with the content filled in.
    static std::string fill(std::string_view templateText, Content const& content);
    // &, <, >, " and ' as character references.
    static std::string htmlEscaped(std::string_view text);
};
