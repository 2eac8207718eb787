/*
 * Keeps one shared scale: 1.5 becomes 1, 3 becomes 2.
 */
#include "Screen.h"

namespace UI {

static double s_scale = 1;

double Screen::scale() { return s_scale; }
void Screen::setScale(double scale) { s_scale = scale >= 2 ? 2 : 1; }

}
