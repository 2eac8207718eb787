#pragma once

#include <ui/ViewController.h>

#include <memory>

// A small screen that shows what the view layer draws, until the application's own start-up
// screens take its place.
std::shared_ptr<UI::ViewController> makeDemoRootController();
