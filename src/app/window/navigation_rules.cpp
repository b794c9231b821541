/*
 * Two stateless text checks, one on the parsed address of a page and one on the raw text of a
 * link.
 */
#include "app/window/navigation_rules.h"

#include <algorithm>
#include <cctype>

namespace ventalora::app {

bool is_navigation_allowed(const ParsedUrl& url) {
  if (url.scheme == kAppScheme && url.host == kAppHost) {
    // Without a slash, npos + 1 is 0 and the whole path is the name. "/session/12" passes,
    // "/logo.svg" does not.
    const std::string_view name = url.path.substr(url.path.rfind('/') + 1);
    return name.find('.') == std::string_view::npos || name.ends_with(".html");
  }
  return url.text == kBlankPage;
}

bool is_external_link_allowed(std::string_view url_text) {
  if (url_text.starts_with("https://")) return true;
  constexpr std::string_view local = "http://localhost:";
  if (!url_text.starts_with(local)) return false;
  const std::string_view rest = url_text.substr(local.size());
  const auto digits = std::find_if(rest.begin(), rest.end(), [](unsigned char c) { return !std::isdigit(c); });
  return digits != rest.begin() && digits != rest.end() && *digits == '/';
}

}  // namespace ventalora::app
