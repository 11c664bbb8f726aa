// The window layer: the main window, its OpenGL 3.3 context, the GUI toolkit and the frame loop.
#pragma once

#include <string>
#include <vector>

namespace velmark::app {

// Runs the editor until it exits: 0 after the loop ends, 1 (with one line on standard error)
// when there is no display or no OpenGL 3.3.
int run_editor(std::vector<std::string> args);

} // namespace velmark::app
