// What the drawing benchmarks share: they need a display, so without one they run themselves
// again under xvfb-run, and they draw into a hidden window with an OpenGL 3.3 core context.
#pragma once

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include <GLFW/glfw3.h>

namespace bench {

inline constexpr const char *rerun_marker = "VELMARK_BENCH_UNDER_XVFB";

// Without a display, replaces this process with itself under xvfb-run and never returns; gives
// false only when that could not be started.
inline bool ensure_display(char **argv) {
    if (std::getenv("DISPLAY") || std::getenv(rerun_marker))
        return true;
    ::setenv(rerun_marker, "1", 1);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    std::fflush(stdout);
    execlp("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", argv[0],
           static_cast<char *>(nullptr));
    return false;
}

// A hidden window with its context made current; none when the display or OpenGL 3.3 is
// missing. Needs glfwInit.
inline GLFWwindow *hidden_gl_window(int width, int height, const char *title) {
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    GLFWwindow *w = glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (w)
        glfwMakeContextCurrent(w);
    return w;
}

// The display, GLFW and a hidden window with its context current, or why there is none (GLFW is
// then shut down again).
struct GlWindow {
    GLFWwindow *window = nullptr;
    const char *failure = nullptr;
};

inline GlWindow open_gl_window(char **argv, int width, int height, const char *title) {
    if (!ensure_display(argv))
        return {nullptr, "no display, and xvfb-run could not be started"};
    if (!glfwInit())
        return {nullptr, "no display"};
    GLFWwindow *w = hidden_gl_window(width, height, title);
    if (!w) {
        glfwTerminate();
        return {nullptr, "no OpenGL 3.3 core context"};
    }
    return {w, nullptr};
}

} // namespace bench
