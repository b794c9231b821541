#pragma once
// Where the window may go and which links may leave it for the system's
// browser. Pure rules; the window applies them to every navigation.
#include <string_view>

namespace ventalora::app {

// The origin the embedded interface is served from: ventalora://app.
inline constexpr std::string_view kAppScheme = "ventalora";
inline constexpr std::string_view kAppHost = "app";
// The one address outside that origin the window may show.
inline constexpr std::string_view kBlankPage = "about:blank";

// A URL as the window's URL parser delivers it.
struct ParsedUrl {
  std::string_view scheme;
  std::string_view host;
  std::string_view text;  // the whole URL
  std::string_view path;
};

// The window shows only the interface's own pages (any path, query or
// fragment on its origin) and the exact address "about:blank". A path that
// names one of the interface's other files (a name with an extension other
// than ".html": an image, a script, a sound) is no page: shown on its own,
// an SVG image could run script, so the window does not go there.
bool is_navigation_allowed(const ParsedUrl& url);

// A link may be opened in the system's browser when its text starts with
// "https://" or with "http://localhost:", a port of digits and "/".
bool is_external_link_allowed(std::string_view url_text);

}  // namespace ventalora::app
