#include "app/window/asset_paths.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace ventalora::app {

std::string resolve_asset_path(std::string_view request_path,
                               const std::function<bool(const std::string&)>& exists) {
  std::string path(request_path);
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  // Paths that climb out of the embedded tree never name a file.
  const bool climbs = path.find("/../") != std::string::npos || path.ends_with("/..");
  if (!climbs) {
    if (path != "/" && exists(path)) return path;
    std::string with_html = path + ".html";
    if (path != "/" && exists(with_html)) return with_html;
    std::string index = path.ends_with('/') ? path + "index.html" : path + "/index.html";
    if (exists(index)) return index;
  }
  return "/index.html";
}

std::string_view media_type_for(std::string_view path) {
  // Only ".html" is served as a page: every other file gets a type under
  // which the engine never runs it as a document with script, and a name
  // without a known extension is plain bytes.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 27> kTypes{{
      {"html", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"wasm", "application/wasm"},
      {"txt", "text/plain"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"avif", "image/avif"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"m4a", "audio/mp4"},
      {"mp3", "audio/mpeg"},
      {"aac", "audio/aac"},
      {"ogg", "audio/ogg"},
      {"opus", "audio/ogg"},
      {"wav", "audio/wav"},
  }};
  const std::size_t name = path.find_last_of('/') + 1;  // npos + 1 == 0
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string_view::npos || dot < name) return "application/octet-stream";
  std::string ext(path.substr(dot + 1));
  std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, type] : kTypes) {
    if (ext == known) return type;
  }
  return "application/octet-stream";
}

}  // namespace ventalora::app
