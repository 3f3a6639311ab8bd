// Whether the web view should composite its page through OpenGL.
#pragma once

#include <filesystem>

namespace corvan::shell {

// True when `dir_dri` holds a render node (renderD*), the device a GPU draws through. Without one
// Mesa runs OpenGL on the processor (llvmpipe): WebKit then pays to paint every layer through an
// emulated GPU and to compile its shaders, on the same cores that run the page, which costs more
// than painting the page on the processor directly.
bool hay_nodo_de_render(const std::filesystem::path& dir_dri = "/dev/dri");

}  // namespace corvan::shell
