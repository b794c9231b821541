/*
 * Tests two lookups with tables of cases: which file a request path is served from, and which
 * media type a path gets. The first takes a predicate that says whether a file exists, so a set of
 * names replaces the disk. The tests share no state.
 */
#include "app/window/asset_paths.h"

#include <set>

#include <gtest/gtest.h>

namespace ventalora::app {
namespace {

TEST(AssetPaths, FilesThenHtmlThenFolderIndexThenThePage) {
  // /about.html and /docs/index.html are here so that requests without an extension have something
  // to match.
  const std::set<std::string> files{"/index.html", "/favicon.svg", "/assets/index-abc.js", "/about.html",
                                    "/docs/index.html"};
  auto exists = [&](const std::string& p) { return files.contains(p); };
  struct Case {
    const char* request;
    const char* served;
  };
  // The candidates are tried in the order of the test's name. For "/docs" neither "/docs" nor
  // "/docs.html" is in the set, but "/docs/index.html" is. When no candidate exists the page
  // itself is served, even for a missing script.
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/favicon.svg", "/favicon.svg"},
      {"/assets/index-abc.js", "/assets/index-abc.js"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/sessions/3f2a", "/index.html"},  // a deep link of the interface's router
      {"/assets/missing.js", "/index.html"},
      {"/../etc/passwd", "/index.html"},
      {"/assets/../index.html", "/index.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_asset_path(c.request, exists), c.served) << c.request;
}

TEST(AssetPaths, MediaTypesGiveOnlyPagesTheHtmlType) {
  struct Case {
    const char* path;
    const char* type;
  };
  // The last extension decides, so "/assets/a.css.map" is JSON and not CSS. It must match as a
  // whole: "/page.htm" and "/notes.xhtml" come close to html and still get plain bytes.
  const Case cases[] = {
      {"/index.html", "text/html"},
      {"/assets/a.js", "text/javascript"},
      {"/qwebchannel.js", "text/javascript"},
      {"/assets/a.mjs", "text/javascript"},
      {"/assets/a.css", "text/css"},
      {"/assets/a.css.map", "application/json"},
      {"/favicon.svg", "image/svg+xml"},
      {"/LOGO.SVG", "image/svg+xml"},  // the extension's case does not matter
      {"/icon.png", "image/png"},
      {"/photo.JPG", "image/jpeg"},
      {"/favicon.ico", "image/x-icon"},
      {"/music/sessions/manifest.json", "application/json"},
      {"/music/sessions/liquid/l1.m4a", "audio/mp4"},
      {"/music/clip.mp3", "audio/mpeg"},
      {"/music/clip.ogg", "audio/ogg"},
      {"/assets/inter.woff2", "font/woff2"},
      {"/assets/inter.ttf", "font/ttf"},
      {"/manifest.webmanifest", "application/manifest+json"},
      // Anything unknown is plain bytes, never a page.
      {"/blob", "application/octet-stream"},
      {"/notes.xhtml", "application/octet-stream"},
      {"/page.htm", "application/octet-stream"},
      {"/assets.v2/readme", "application/octet-stream"},  // a dot in a folder name is no extension
      {"/archive.", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  // The string_view makes this a comparison of characters and not of pointers.
  for (const auto& c : cases) EXPECT_EQ(media_type_for(c.path), std::string_view(c.type)) << c.path;
}

}  // namespace
}  // namespace ventalora::app
