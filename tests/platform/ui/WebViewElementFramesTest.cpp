// The boxes of a laid-out page's elements, which a page's owner reads to fit its texts.
#include "UITestSupport.h"

#include <ui/WebView.h>

#include <string>
#include <vector>

namespace {

TEST(WebViewElementFramesTest, BoxesOfTheElementsASelectorMatchesInPageCoordinates)
{
    UI::WebView view({ 0, 0, 400, 300 });
    EXPECT_TRUE(view.elementFrames("div").empty()) << "no page yet";
    view.replaceDocument("<html><head><style>html, body { margin: 0; font-size: 10px; line-height: 12px; }"
                         ".column { position: absolute; left: 20px; top: 30px; width: 100px; height: 40px; overflow: hidden; }"
                         ".word { display: inline-block; }</style></head><body>"
                         "<div class=\"column\"><div class=\"text\"><span class=\"word\">one</span> <span class=\"word\">two</span> "
                         "<span class=\"word\">three</span> <span class=\"word\">four</span> <span class=\"word\">five</span></div></div>"
                         "<div class=\"column\" style=\"top: 100px\"><div class=\"text\">x</div></div></body></html>");
    // The column clips to its own box; what it holds keeps its height.
    auto columns = view.elementFrames(".column");
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0], (UI::Rect { 20, 30, 100, 40 }));
    EXPECT_EQ(columns[1].y(), 100);
    auto texts = view.elementFrames(".column .text");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].x(), 20);
    EXPECT_EQ(texts[0].width(), 100);
    EXPECT_EQ(texts[1].height(), 12);
    // Inline blocks tell their own widths, in document order, wrapped within the column.
    auto words = view.elementFrames(".word");
    ASSERT_EQ(words.size(), 5u);
    for (auto const& word : words) {
        EXPECT_GT(word.width(), 0);
        EXPECT_LE(word.x() + word.width(), 120);
    }
    EXPECT_GT(words[4].y(), words[0].y()) << "the words wrap";
    EXPECT_EQ(texts[0].height(), words[4].y() + words[4].height() - words[0].y());
    // A selector that cannot be read, or that matches nothing, gives no box.
    EXPECT_TRUE(view.elementFrames("..[[").empty());
    EXPECT_TRUE(view.elementFrames(".none").empty());
}

}
