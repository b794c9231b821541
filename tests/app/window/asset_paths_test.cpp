#include "app/window/asset_paths.h"

#include <set>

#include <gtest/gtest.h>

namespace ventalora::app {
namespace {

TEST(AssetPaths, FilesThenHtmlThenFolderIndexThenThePage) {
  const std::set<std::string> files{"/index.html", "/favicon.svg", "/assets/index-abc.js", "/about.html",
                                    "/docs/index.html"};
  auto exists = [&](const std::string& p) { return files.contains(p); };
  struct Case {
    const char* request;
    const char* served;
  };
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

TEST(AssetPaths, MediaTypes) {
  EXPECT_EQ(media_type_for("/assets/a.js"), "text/javascript");
  EXPECT_EQ(media_type_for("/index.html"), "text/html");
  EXPECT_EQ(media_type_for("/assets/a.css"), "text/css");
  EXPECT_EQ(media_type_for("/favicon.svg"), "image/svg+xml");
  EXPECT_EQ(media_type_for("/music/sessions/liquid/l1.m4a"), "audio/mp4");
  EXPECT_EQ(media_type_for("/blob"), "application/octet-stream");
}

}  // namespace
}  // namespace ventalora::app
