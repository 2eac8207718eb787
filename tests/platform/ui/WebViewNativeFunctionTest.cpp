/*
 * Checks how script text turns into a call of a C++ function registered on a web view by name. The
 * parser is tested first on its own, with its result flattened to text, and then through the view,
 * which parses the script, looks up the name, hands over the arguments and returns the handler's
 * string. A script that parses to no call reaches no handler. The last test covers replacing the
 * shown document, which must leave the page source, the address and the load counts as they were.
 */
#include "UITestSupport.h"

#include <ui/Painter.h>
#include <ui/ScriptCall.h>
#include <ui/WebView.h>

#include <string>
#include <vector>

namespace {

using UI::ScriptValue;

// Flattens a parse result so that one string comparison covers name, argument count, types and
// values. The prefixes keep types apart: f("7") gives f(s[7]), while f(7) gives f(i[7]).
std::string describe(std::optional<UI::ScriptCall> const& call)
{
    if (!call)
        return "<none>";
    std::string out = call->function + "(";
    for (size_t i = 0; i < call->arguments.size(); ++i) {
        if (i)
            out += ",";
        // Whatever is not a string is taken for an int64_t; std::get would throw if ScriptValue
        // held a third type.
        if (auto const* text = std::get_if<std::string>(&call->arguments[i]))
            out += "s[" + *text + "]";
        else
            out += "i[" + std::to_string(std::get<int64_t>(call->arguments[i])) + "]";
    }
    return out + ")";
}

TEST(ScriptCallTest, ReadsOneCallWithLiteralArgumentsAndNothingElse)
{
    struct Case {
        std::string script;
        std::string expected;
    };
    // The sign counts before the range check: 9223372036854775808 is refused, yet with a minus it
    // is the smallest int64_t and passes. Two surrogate escapes join into one character (D83D and
    // DE00 give U+1F600, four UTF-8 bytes), while a lone half becomes U+FFFD and the text after it
    // stays. One expected literal is split before its "A" because the hex escape would otherwise
    // take that letter as a digit.
    std::vector<Case> const cases {
        { "init()", "init()" },
        { "  init ( ) ;; ", "init()" },
        { "showPage(2);", "showPage(i[2])" },
        { "calculatePages(792)", "calculatePages(i[792])" },
        { "f(-5, +7, 0)", "f(i[-5],i[7],i[0])" },
        { "f(9223372036854775807,-9223372036854775808)", "f(i[9223372036854775807],i[-9223372036854775808])" },
        { R"(setupProgram("A","b c","",'d');)", "setupProgram(s[A],s[b c],s[],s[d])" },
        { R"(f("\"q\" \'a\' \\ \/"))", R"(f(s["q" 'a' \ /]))" },
        { R"(f('line\nbreak\rtab\t'))", "f(s[line\nbreak\rtab\t])" },
        { R"(f("\u0041\u00e9\u65E5\x41"))", "f(s[A\xC3\xA9\xE6\x97\xA5" "A])" },
        { R"(f("\uD83D\uDE00"))", "f(s[\xF0\x9F\x98\x80])" },
        { R"(f("\uD83Dx"))", "f(s[\xEF\xBF\xBDx])" },
        { R"(f("\uDE00"))", "f(s[\xEF\xBF\xBD])" },
        { "f(\"\xC5\x9Aiva\")", "f(s[\xC5\x9Aiva])" },
        { "$_a1()", "$_a1()" },
        // Not one plain call with literals: nothing of it may run.
        { "", "<none>" },
        { ";", "<none>" },
        { "init(); init()", "<none>" },
        { "init() init()", "<none>" },
        { "a.b()", "<none>" },
        { "f(x)", "<none>" },
        { "f(g())", "<none>" },
        { "f(1+2)", "<none>" },
        { "f(1.5)", "<none>" },
        { "f(1e3)", "<none>" },
        { "f(007)", "<none>" },
        { "f(99999999999999999999)", "<none>" },
        { "f(9223372036854775808)", "<none>" },
        { "f(1,)", "<none>" },
        { "f(,1)", "<none>" },
        { "f(1", "<none>" },
        { "f(\"open)", "<none>" },
        { "f(\"a\nb\")", "<none>" },
        { R"(f("\q"))", "<none>" },
        { R"(f("\u12"))", "<none>" },
        { R"(f("\01"))", "<none>" },
        { R"(f("a"+"b"))", "<none>" },
        { "1f()", "<none>" },
        { "f()x", "<none>" },
        { "document.body.offsetHeight", "<none>" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(describe(UI::parseScriptCall(c.script)), c.expected) << c.script;
}

TEST(ScriptCallTest, ArgumentTexts)
{
    std::vector<ScriptValue> arguments { std::string("a"), int64_t(-12) };
    EXPECT_EQ(UI::scriptArgumentText(arguments, 0), "a");
    EXPECT_EQ(UI::scriptArgumentText(arguments, 1), "-12");
    // An index past the end gives the empty text, so a missing argument reads the same as an empty
    // string.
    EXPECT_EQ(UI::scriptArgumentText(arguments, 2), "");
}

class WebViewNativeFunctionTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        web = std::make_shared<UI::WebView>(UI::Rect { 0, 0, 300, 200 });
        web->setDelegate(&delegate);
    }
    void TearDown() override
    {
        // Does nothing if a test has already let go of the view.
        web.reset();
        UITest::TearDown();
    }

    struct Delegate final : UI::WebViewDelegate {
        void webViewDidStartLoad(UI::WebView&) override { ++started; }
        void webViewDidFinishLoad(UI::WebView&) override { ++finished; }
        int started { 0 };
        int finished { 0 };
    };

    // Declared before the view, so that reverse destruction order would release the view first;
    // the view is given this object's address.
    Delegate delegate;
    std::shared_ptr<UI::WebView> web;
};

TEST_F(WebViewNativeFunctionTest, RegisteredFunctionsAnswerTheirCallsOnly)
{
    std::vector<std::vector<ScriptValue>> calls;
    // The handler refers to a local of this test, but the view lives until TearDown, so it must
    // not run after the test body ends.
    web->setNativeFunction("sum", [&](std::vector<ScriptValue> const& arguments) {
        calls.push_back(arguments);
        int64_t total = 0;
        for (auto const& argument : arguments) {
            // Strings are recorded but add nothing to the total.
            if (auto const* number = std::get_if<int64_t>(&argument))
                total += *number;
        }
        return std::to_string(total);
    });
    EXPECT_TRUE(web->nativeFunction("sum"));
    EXPECT_FALSE(web->nativeFunction("other"));

    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("sum(2, 40);"), "42");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<ScriptValue> { int64_t(2), int64_t(40) }));

    // Anything but one plain call of a registered name answers the empty text and runs nothing.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("sum(1); sum(2)"), "");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("sum(sum(1))"), "");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("window.sum(1)"), "");
    // Unlike the three scripts above, this one parses as a plain call and fails only because no
    // such name is registered.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("product(1)"), "");
    EXPECT_EQ(calls.size(), 1u);

    // A string argument arrives unescaped.
    web->stringByEvaluatingJavaScriptFromString(R"(sum("<b>\"x\"</b>\n"))");
    // In the raw literal \n is a backslash and a letter; the handler must get a real line feed.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], (std::vector<ScriptValue> { std::string("<b>\"x\"</b>\n") }));

    // Replaced, then removed.
    web->setNativeFunction("sum", [](std::vector<ScriptValue> const&) { return std::string("replaced"); });
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("sum()"), "replaced");
    web->setNativeFunction("sum", nullptr);
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("sum()"), "");
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(WebViewNativeFunctionTest, AFunctionMayLetGoOfItsViewWhileItRuns)
{
    std::weak_ptr<UI::WebView> weak = web;
    web->setNativeFunction("drop", [this](std::vector<ScriptValue> const&) {
        web.reset();
        return std::string("gone");
    });
    // A plain pointer adds no owner, so the reset inside the handler drops the fixture's only
    // reference while the view's own method is still running. The method must still return the
    // handler's text. The pointer dangles afterwards.
    UI::WebView* raw = web.get();
    EXPECT_EQ(raw->stringByEvaluatingJavaScriptFromString("drop()"), "gone");
    EXPECT_TRUE(weak.expired());
}

TEST_F(WebViewNativeFunctionTest, ReplacingTheDocumentShowsItAtOnceWithoutALoad)
{
    std::string const source = "<html><head><title>Template</title></head><body style=\"margin: 0\"><div style=\"height: 100px\"></div></body></html>";
    web->loadHTMLString(source, "file:///nowhere/page.html");
    driver.wait(0.1);
    ASSERT_EQ(delegate.finished, 1);
    EXPECT_EQ(web->documentHeight(), 100);
    EXPECT_EQ(web->pageSource(), source);

    // The page is 100 points tall in a view of 200, so there is nothing to scroll, yet the offset
    // must be kept unclamped through the replacement.
    web->setContentOffset({ 0, 50 });
    web->replaceDocument("<html><head><title>Filled</title></head><body style=\"margin: 0\">"
                         "<div style=\"height: 700px; background-color: #00ff00\"></div></body></html>");
    EXPECT_EQ(web->documentHeight(), 700);
    EXPECT_EQ(web->contentSize().height, 700);
    EXPECT_EQ(web->title(), "Filled");
    EXPECT_EQ(web->url(), "file:///nowhere/page.html");
    EXPECT_EQ(web->pageSource(), source);
    EXPECT_EQ(web->contentOffset().y, 50);
    // The parser finds no call in this text, yet the view answers it, with the new document's
    // height.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.body.offsetHeight"), "700");
    // Gives a load started by mistake time to reach the counters.
    driver.wait(0.1);
    EXPECT_EQ(delegate.started, 1);
    EXPECT_EQ(delegate.finished, 1);

    // An offset past the end shows the page's background there.
    web->setContentOffset({ 0, 600 });
    // At scale 1 a pixel row is a point of the view: row 50 shows page row 650, inside the
    // 700-point block, and row 150 shows 750, past its end.
    auto image = UI::Painter::renderImage(web->frame().size, 1, [&](UI::Painter& painter) { web->drawHierarchy(painter); });
    EXPECT_TRUE(near(image->pixel(10, 50), UI::Color::rgb255(0, 255, 0)));
    EXPECT_TRUE(near(image->pixel(10, 150), UI::Color::white()));

    // A reload shows the page source again.
    web->reload();
    driver.wait(0.1);
    EXPECT_EQ(web->documentHeight(), 100);
    EXPECT_EQ(web->title(), "Template");
}

}
