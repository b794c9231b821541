#pragma once
// Downloads the page starts (session exports): which ones the window takes,
// the file name they get in the Downloads folder, and the event that tells
// the page what was written. The name comes from the page, so it is outside
// input: it is made into one plain file name before it is used, and an
// existing file is never replaced ("name (1).ext", "name (2).ext", ...).
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "json/writer.h"

namespace ventalora::app {

inline constexpr std::string_view kDownloadFinishedEvent = "download-finished";

// The error when the platform knows no Downloads folder for the user.
inline constexpr std::string_view kNoDownloadsFolder = "No Downloads folder is known for this user";

// The name used when nothing of the page's name is left.
inline constexpr std::string_view kFallbackDownloadName = "download";

// At most this many bytes: file systems allow 255, and " (9999)" must fit.
inline constexpr std::size_t kMaxDownloadNameBytes = 240;

// Numbered names tried after the name itself, before giving up.
inline constexpr int kMaxDownloadNumber = 9999;

// Downloads of the page's own data (blob: and data: addresses made by the
// interface) and of its own files; nothing else.
bool is_download_source_allowed(std::string_view url);

// One plain file name from the page's name: valid UTF-8; no path separators,
// control or direction-changing characters, or characters that Windows does
// not allow in names (each becomes "_"); no leading dots or blanks (no hidden
// file, no ".."), no trailing dots or blanks; not a Windows device name (such
// as "CON" or "nul.txt", which get a leading "_"); at most
// kMaxDownloadNameBytes bytes, the extension kept; kFallbackDownloadName when
// nothing is left.
std::string safe_download_name(std::string_view suggested);

// "name (n).ext" for "name.ext", "name (n)" for a name without extension.
// The extension starts at the last dot (not at a leading one).
std::string numbered_download_name(std::string_view name, int n);

// The first of name, "name (1)", ... "name (kMaxDownloadNumber)" that `taken`
// does not report; a failure text when all are taken.
std::expected<std::string, std::string> free_download_name(std::string_view name,
                                                            const std::function<bool(const std::string&)>& taken);

// The "download-finished" payload: the page's address of the download, the
// name of the file written (or meant to be written), whether it was written,
// and why not.
struct DownloadFinished {
  std::string url;
  std::string file_name;
  bool ok = false;
  std::optional<std::string> error;
};

void write_json(json::Writer& w, const DownloadFinished& d);

}  // namespace ventalora::app
