#pragma once

#include <string_view>

namespace ventalora::platform {

/// Whether an OpenGL renderer name (GL_RENDERER) is one that draws on the
/// processor: Mesa's llvmpipe, softpipe and swrast, Windows' GDI fallback.
bool is_software_opengl(std::string_view renderer);

/// Chooses how the window draws; call after the application object and
/// before the first window. Where OpenGL is drawn on the processor anyway
/// (no graphics driver, a virtual display), Qt Quick's software renderer
/// draws the window instead: it redraws only what changed, where the OpenGL
/// path composites the whole window again for every frame the page sends.
/// With a graphics driver, and when the user chose a backend
/// (QT_QUICK_BACKEND, QSG_RHI_BACKEND), nothing changes.
void choose_window_renderer();

}  // namespace ventalora::platform
