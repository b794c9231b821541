#pragma once
// Which embedded interface file answers a request path: the file itself, then
// the path with ".html", then the path's "index.html", and else the page
// "index.html" so that a deep link of the interface's router loads the app.
#include <functional>
#include <string>
#include <string_view>

namespace ventalora::app {

// `exists` is asked with paths that start with "/". Returns the path to serve.
std::string resolve_asset_path(std::string_view request_path,
                               const std::function<bool(const std::string&)>& exists);

// The media type of a served file, from its extension.
std::string_view media_type_for(std::string_view path);

}  // namespace ventalora::app
