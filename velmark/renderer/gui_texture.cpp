#include "velmark/renderer/gui_texture.h"

#include <epoxy/gl.h>

#include <GLFW/glfw3.h>

namespace velmark::renderer {

unsigned upload_gui_texture(std::span<const std::uint8_t> rgba, std::uint32_t width,
                            std::uint32_t height) {
    if (width == 0 || height == 0 || rgba.size() != std::size_t(width) * height * 4)
        return 0;
    // A toolkit context without a window (the panels' tests) has nowhere to put it.
    if (!glfwGetCurrentContext())
        return 0;
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Plain RGBA8: the GUI is drawn without sRGB conversion, so its bytes stay as they are.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

} // namespace velmark::renderer
