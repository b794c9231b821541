#include "platform/window_renderer.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QtGlobal>

#include "log/log.h"

namespace ventalora::platform {

namespace {

/// The renderer's name as the window's OpenGL would report it, or nothing
/// when no OpenGL context can be made here.
std::optional<std::string> opengl_renderer() {
  QOpenGLContext context;
  if (!context.create()) return std::nullopt;
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) return std::nullopt;
  const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  std::string renderer = name ? name : "";
  context.doneCurrent();
  return renderer;
}

}  // namespace

bool is_software_opengl(std::string_view renderer) {
  // Mesa names its processor drivers first ("llvmpipe (LLVM 15.0.6, 256
  // bits)"); a hardware driver built with LLVM names LLVM later on.
  static constexpr std::array<std::string_view, 3> kMesa = {"llvmpipe", "softpipe", "swrast"};
  for (auto name : kMesa)
    if (renderer.starts_with(name)) return true;
  static constexpr std::array<std::string_view, 2> kAnywhere = {"Software Rasterizer", "GDI Generic"};
  for (auto name : kAnywhere)
    if (renderer.find(name) != std::string_view::npos) return true;
  return false;
}

void choose_window_renderer() {
  if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND")) return;
  const auto started = std::chrono::steady_clock::now();
  const auto renderer = opengl_renderer();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  auto log = log::get(log::kApp);
  if (renderer && !is_software_opengl(*renderer)) {
    log->info("Window drawn with OpenGL ({}; looked up in {} ms)", *renderer, ms);
    return;
  }
  // Read by Qt Quick when the first window is made.
  qputenv("QT_QUICK_BACKEND", "software");
  log->info("Window drawn in software ({}; looked up in {} ms)", renderer ? *renderer : std::string("no OpenGL"), ms);
}

}  // namespace ventalora::platform
