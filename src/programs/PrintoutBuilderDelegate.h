#pragma once

#include <optional>
#include <string>

// What a printable program sheet tells the screen that asked for it. Every callback is optional.
class PrintoutBuilderDelegate {
public:
    virtual ~PrintoutBuilderDelegate() = default;
    // The page template has started loading.
    virtual void printoutStarted() { }
    // From 0 to 1.
    virtual void printoutProgress(float) { }
    // The finished PDF file.
    virtual void printoutFinished(std::string const& /*path*/) { }
    // The template's load error; no error when a printout was already running on the builder.
    virtual void printoutFailed(std::optional<std::string> const& /*error*/) { }
};
