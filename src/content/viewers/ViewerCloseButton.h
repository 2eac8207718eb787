#pragma once

#include <ui/Button.h>

#include <functional>
#include <memory>

// The Close button of the picture and film viewers, in the top right corner of a view of the given
// bounds: a viewer that closes at a tap says so on its face.
std::shared_ptr<UI::Button> makeViewerCloseButton(UI::Rect const& bounds, std::function<void()> action);
