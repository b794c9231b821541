/*
 * Tests two separate decisions about URLs with tables of cases. Navigation inside the window is
 * judged on a parsed URL, by scheme, host, path and, for about: pages, the whole text. External
 * links are judged on the raw string against a narrow pattern. Both refuse what they do not
 * recognise, the empty URL included.
 */
#include "app/window/navigation_rules.h"

#include <gtest/gtest.h>

namespace {

using ventalora::app::is_external_link_allowed;
using ventalora::app::is_navigation_allowed;
using ventalora::app::ParsedUrl;

// Within the interface's origin the last path segment decides: "/index.html" and "/sessions/42"
// are pages, while .svg, .js and .m4a files may not be opened as one. "/a.svg/sessions" passes
// because its dot is in a folder name.
TEST(NavigationRules, OnlyTheInterfaceOriginAndExactlyAboutBlank) {
  struct Case {
    // Holds scheme, host, full text and path in that order; cases with three values leave the path
    // at its default. The port stands only in the text, which is why "app:8080" is still accepted.
    // The host is compared exactly, so "APP" is refused.
    ParsedUrl url;
    bool allowed;
  } cases[] = {
      {{"ventalora", "app", "ventalora://app/", "/"}, true},
      {{"ventalora", "app", "ventalora://app/sessions/42?x=1#top", "/sessions/42"}, true},
      {{"ventalora", "app", "ventalora://app/index.html", "/index.html"}, true},
      {{"ventalora", "app", "ventalora://app/favicon.svg", "/favicon.svg"}, false},
      {{"ventalora", "app", "ventalora://app/assets/index-1a2b.js", "/assets/index-1a2b.js"}, false},
      {{"ventalora", "app", "ventalora://app/music/sessions/a.m4a", "/music/sessions/a.m4a"}, false},
      {{"ventalora", "app", "ventalora://app/a.svg/sessions", "/a.svg/sessions"}, true},
      {{"about", "", "about:blank"}, true},
      {{"about", "", "about:blank#x"}, false},
      {{"about", "", "about:blank?x"}, false},
      {{"about", "", "about:srcdoc"}, false},
      {{"about", "", "about:version"}, false},
      {{"about", "", "about:blank#blocked"}, false},  // what the engine makes of other about: pages
      {{"about", "", "about:blank/"}, false},
      {{"about", "", "about:"}, false},
      {{"", "", ""}, false},
      {{"javascript", "", "javascript:alert(1)"}, false},
      {{"ventalora", "app", "ventalora://app", ""}, true},
      {{"ventalora", "app", "ventalora://app:8080/x", "/x"}, true},
      {{"ventalora", "", "ventalora:///index.html"}, false},
      {{"http", "app", "http://app/"}, false},
      {{"ventalora", "other", "ventalora://other/"}, false},
      {{"ventalora", "APP", "ventalora://APP/"}, false},
      {{"https", "app", "https://app/"}, false},
      {{"http", "localhost", "http://localhost:5173/"}, false},
      {{"https", "example.org", "https://example.org/"}, false},
      {{"file", "", "file:///etc/passwd"}, false},
      {{"data", "", "data:text/html,hi"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_navigation_allowed(c.url), c.allowed) << c.url.text;
}

TEST(NavigationRules, ExternalLinksFollowTheOpenPattern) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://example.org/", true},
      {"https://example.org", true},
      {"http://localhost:8080/", true},
      {"http://localhost:1/docs?q=1", true},
      {"http://localhost/", false},          // no port
      {"http://localhost:8080", false},      // no path
      {"http://localhost:/", false},         // empty port
      {"http://localhost:80a/", false},
      {"http://example.org/", false},
      {"http://localhost.example.org:80/", false},
      {"mailto:someone@example.org", false},
      {"tel:+4912345", false},
      {"ftp://example.org/", false},
      {"HTTPS://example.org/", false},  // the pattern is case-sensitive
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_external_link_allowed(c.url), c.allowed) << c.url;
}

}  // namespace
