#include "ScriptRunner.h"

#include <ui/Application.h>
#include <ui/Pasteboard.h>
#include <ui/TableViewCell.h>
#include <ui/Window.h>

#include <foundation/RealWork.h>
#include <foundation/RunLoop.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace Render {

namespace {

// A step that waits for what it names gives up only once both have passed: this much of the run
// loop's clock, whatever the machine's speed, and this much real time for the work of worker threads
// and servers, which a loaded machine slows. Only a step that fails waits them out.
constexpr double ExpectPatience = 5;
constexpr double ExpectRealPatience = 30;

// Reads one argument: a quoted text (with \" and \\ escapes) or a bare word.
bool readArgument(std::string const& line, size_t& pos, std::string& out)
{
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
    if (pos >= line.size())
        return false;
    out.clear();
    if (line[pos] == '"') {
        ++pos;
        while (pos < line.size() && line[pos] != '"') {
            if (line[pos] == '\\' && pos + 1 < line.size())
                ++pos;
            out += line[pos++];
        }
        if (pos >= line.size())
            return false;
        ++pos;
        return true;
    }
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t')
        out += line[pos++];
    return true;
}

}

bool ScriptRunner::patiently(std::function<bool()> const& condition)
{
    auto& loop = Foundation::RunLoop::main();
    auto start = std::chrono::steady_clock::now();
    double clockStart = loop.now();
    while (!condition()) {
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > ExpectRealPatience
            && loop.now() - clockStart >= ExpectPatience)
            return false;
        loop.runOnce(0.02);
        m_driver.wait(0.05);
    }
    return true;
}

ScriptRunner::Result ScriptRunner::runFile(std::string const& path)
{
    std::ifstream in(path);
    if (!in)
        return { false, 0, "cannot read the script " + path };
    std::stringstream buffer;
    buffer << in.rdbuf();
    return runText(buffer.str());
}

ScriptRunner::Result ScriptRunner::runText(std::string const& text)
{
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        line = line.substr(start);
        if (log)
            log(line);
        std::string error;
        if (!runStep(line, error))
            return { false, number, error };
    }
    return {};
}

bool ScriptRunner::runStep(std::string const& line, std::string& error)
{
    size_t pos = 0;
    std::string command;
    readArgument(line, pos, command);
    std::string argument;
    bool hasArgument = readArgument(line, pos, argument);
    auto need = [&]() {
        if (!hasArgument)
            error = "\"" + command + "\" needs an argument";
        return hasArgument;
    };

    if (command == "tap") {
        if (!need())
            return false;
        // As patient as "expect": what a screen shows can come a moment later from a worker (a title
        // read off the window's thread), as it would for a person looking at it.
        bool byTag = argument.size() > 1 && argument[0] == '#' && line.find('"') == std::string::npos;
        bool tapped = patiently([&] { return byTag ? m_driver.tapTag(std::atoi(argument.c_str() + 1)) : m_driver.tapText(argument); });
        if (!tapped)
            error = "nothing to tap shows \"" + argument + "\"";
        return tapped;
    }
    if (command == "scroll") {
        if (!need())
            return false;
        if (!m_driver.scrollTo(argument)) {
            error = "no scrolling brings \"" + argument + "\" into sight";
            return false;
        }
        return true;
    }
    if (command == "wheel") {
        std::string notches;
        if (!need() || !readArgument(line, pos, notches)) {
            error = "wheel needs a text and a number of notches";
            return false;
        }
        char* end = nullptr;
        double count = std::strtod(notches.c_str(), &end);
        if (end == notches.c_str() || *end || !std::isfinite(count)) {
            error = "wheel needs a number of notches, not \"" + notches + "\"";
            return false;
        }
        // Turned towards the person (a positive count) the content moves up, as on the desktop.
        bool taken = patiently([&] {
            for (auto* view : m_driver.findAllByText(argument)) {
                if (UI::TestDriver::isShown(*view))
                    return m_driver.wheel(view, 0, count * UI::View::WheelStep);
            }
            return false;
        });
        if (!taken)
            error = "nothing the wheel scrolls lies under \"" + argument + "\"";
        return taken;
    }
    if (command == "check") {
        std::string found;
        for (auto const& fault : m_driver.layoutFaults()) {
            bool allowed = false;
            for (auto const& text : m_allowed)
                allowed = allowed || fault.description.find(text) != std::string::npos;
            if (!allowed)
                found += "\n  " + fault.description;
        }
        if (!found.empty()) {
            error = "the screen shown has layout flaws:" + found;
            return false;
        }
        return true;
    }
    if (command == "allow") {
        if (!need())
            return false;
        m_allowed.push_back(argument);
        return true;
    }
    if (command == "type") {
        if (!need())
            return false;
        // Key by key, as the desktop's keyboard hands its text over: a field that filters keys
        // leaves out the ones it does not take, where a paste of the whole text would be refused.
        for (size_t at = 0; at < argument.size();) {
            size_t length = 1;
            while (at + length < argument.size() && (static_cast<unsigned char>(argument[at + length]) & 0xC0) == 0x80)
                ++length;
            if (!m_driver.type(argument.substr(at, length))) {
                error = "no text field is being edited";
                return false;
            }
            at += length;
        }
        return true;
    }
    if (command == "paste") {
        // As Ctrl+V: the whole text as one change, which the field's rules take whole or refuse.
        bool pasted = hasArgument ? m_driver.paste(argument) : UI::Application::shared().paste(UI::Pasteboard::generalPasteboard().string());
        if (!pasted)
            error = "no text field is being edited";
        return pasted;
    }
    if (command == "undo" || command == "redo") {
        // As Ctrl+Z and Ctrl+Shift+Z: a step of the history of the field being edited.
        if (!UI::Application::shared().textInput()) {
            error = "no text field is being edited";
            return false;
        }
        bool done = command == "undo" ? m_driver.undo() : m_driver.redo();
        if (!done)
            error = command == "undo" ? "the text field being edited has nothing to undo" : "the text field being edited has nothing to redo";
        return done;
    }
    if (command == "return") {
        if (!m_driver.pressReturn()) {
            error = UI::Application::shared().visibleAlerts().empty() ? "no text field is being edited" : "the alert shown has no button Return answers";
            return false;
        }
        return true;
    }
    if (command == "escape") {
        if (!m_driver.pressEscape()) {
            error = "nothing shown closes at Escape";
            return false;
        }
        return true;
    }
    if (command == "tab") {
        bool backward = hasArgument && argument == "back";
        if (hasArgument && !backward) {
            error = "tab takes no argument but \"back\"";
            return false;
        }
        if (!m_driver.pressTab(backward)) {
            error = "no other text field to move to";
            return false;
        }
        return true;
    }
    if (command == "delete") {
        if (!need())
            return false;
        int times = std::atoi(argument.c_str());
        if (times < 1) {
            error = "delete needs a number of key presses";
            return false;
        }
        for (int i = 0; i < times; ++i) {
            if (!m_driver.deleteBackward()) {
                error = "no text field is being edited";
                return false;
            }
        }
        return true;
    }
    if (command == "alert" || command == "sheet") {
        if (!need())
            return false;
        bool answered = command == "alert" ? m_driver.answerAlert(argument) : m_driver.answerActionSheet(argument);
        if (!answered)
            error = "no " + command + " with the button \"" + argument + "\"";
        return answered;
    }
    if (command == "wait") {
        if (!need())
            return false;
        char* end = nullptr;
        double seconds = std::strtod(argument.c_str(), &end);
        if (end == argument.c_str() || seconds < 0) {
            error = "wait needs a number of seconds";
            return false;
        }
        // Transfers from real servers keep going while the script waits, and the wait lasts until
        // they are done; a run whose server never answers still ends, and the steps after it tell.
        // The window is laid out between the clock's steps, as a window on a display is for each frame.
        auto frame = [] { UI::Application::shared().window().layoutIfNeeded(); };
        if (!Foundation::RealWork::advance(Foundation::RunLoop::main(), seconds, realWaitLimit, frame))
            std::fprintf(stderr, "wait %s: transfers still running after %g s of real time\n", argument.c_str(), realWaitLimit);
        return true;
    }
    if (command == "expect") {
        if (!need())
            return false;
        if (!patiently([&] { return m_driver.findByText(argument) != nullptr; })) {
            error = "nothing shows \"" + argument + "\"";
            return false;
        }
        return true;
    }
    if (command == "expect-clipboard") {
        if (!need())
            return false;
        if (!patiently([&] { return UI::Pasteboard::generalPasteboard().string() == argument; })) {
            error = "the clipboard holds \"" + UI::Pasteboard::generalPasteboard().string() + "\", not \"" + argument + "\"";
            return false;
        }
        return true;
    }
    if (command == "gone") {
        if (!need())
            return false;
        if (!patiently([&] { return m_driver.findByText(argument) == nullptr; })) {
            error = "\"" + argument + "\" is still shown";
            return false;
        }
        return true;
    }
    if (command == "sound") {
        if (!need())
            return false;
        if (!sounds) {
            error = "this run cannot tell what sounds";
            return false;
        }
        // Where each matching sound was first seen: it must move on from there.
        std::map<std::string, double> seen;
        bool moved = patiently([&] {
            for (auto const& sound : sounds()) {
                if (sound.path.find(argument) == std::string::npos)
                    continue;
                auto [first, added] = seen.emplace(sound.path, sound.position);
                if (!added && sound.position > first->second)
                    return true;
            }
            return false;
        });
        if (!moved) {
            error = seen.empty() ? "no sound of \"" + argument + "\" is playing" : "the sound of \"" + argument + "\" does not move on";
            return false;
        }
        return true;
    }
    if (command == "move") {
        std::string target;
        if (!need() || !readArgument(line, pos, target)) {
            error = "move needs the texts of two rows";
            return false;
        }
        // The rows of a table being edited: a picker beside it may show the same texts.
        auto* row = m_driver.findOf<UI::TableViewCell>([&](UI::TableViewCell& cell) {
            return cell.reorderControl() && cell.displayText() == argument;
        });
        auto* table = row ? row->superview() : nullptr;
        auto* onto = m_driver.findOf<UI::TableViewCell>([&](UI::TableViewCell& cell) {
            return cell.superview() == table && cell.displayText() == target;
        });
        if (!row || !onto || !m_driver.moveRow(row, onto)) {
            error = "no movable row shows \"" + argument + "\" or no row shows \"" + target + "\"";
            return false;
        }
        return true;
    }
    if (command == "rotate") {
        if (!need())
            return false;
        if (argument != "portrait" && argument != "landscape") {
            error = "rotate takes portrait or landscape";
            return false;
        }
        bool portrait = argument == "portrait";
        m_driver.rotate(portrait ? UI::InterfaceOrientation::Portrait : UI::InterfaceOrientation::LandscapeLeft);
        // A screen that keeps its orientation refuses the turn; the steps after it would be taken
        // in the wrong one.
        if (UI::isPortrait(UI::Application::shared().statusBarOrientation()) != portrait) {
            error = "the screen shown does not turn to " + argument;
            return false;
        }
        return true;
    }
    if (command == "screenshot") {
        if (!need())
            return false;
        if (!m_driver.savePNG(argument)) {
            error = "cannot write " + argument;
            return false;
        }
        return true;
    }
    if (command == "dump") {
        if (!need())
            return false;
        std::ofstream out(argument);
        out << m_driver.dump();
        if (!out) {
            error = "cannot write " + argument;
            return false;
        }
        return true;
    }
    error = "unknown step \"" + command + "\"";
    return false;
}

}
