#include "app/window/asset_paths.h"

#include <array>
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
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
      {".m4a", "audio/mp4"},
      {".mp3", "audio/mpeg"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain"},
      {".map", "application/json"},
  }};
  for (const auto& [ext, type] : kTypes) {
    if (path.ends_with(ext)) return type;
  }
  return "application/octet-stream";
}

}  // namespace ventalora::app
