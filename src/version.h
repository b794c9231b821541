#pragma once
// The application's version: one build constant, written by the exports and
// shown by the window and the about page. Keep ui/package.json's version equal.
namespace ventalora {

inline constexpr char kAppVersion[] = "0.1.1-alpha.19";

}  // namespace ventalora
