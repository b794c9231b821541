#pragma once
// Shows a file the program wrote in the desktop's file manager: the
// freedesktop file-manager call org.freedesktop.FileManager1.ShowItems on the
// session bus, which opens the folder with the file selected; when no file
// manager answers it, the folder is opened through QDesktopServices. Never
// through a shell. Nothing waits for the file manager, and a failure is only
// logged.
#include <filesystem>
#include <functional>

#include <QDBusConnection>
#include <QUrl>

namespace ventalora::platform {

// Safe on any thread: the work is handed to the main thread's event loop.
void show_in_file_manager(const std::filesystem::path& file);

// The same on `bus`, with `open_folder` as the fallback; call it on a thread
// whose event loop runs (the answer is awaited there).
void show_in_file_manager_on(QDBusConnection bus, const std::filesystem::path& file,
                             std::function<void(const QUrl&)> open_folder);

}  // namespace ventalora::platform
