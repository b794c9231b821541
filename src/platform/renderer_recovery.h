#pragma once
// When the page's renderer process ends (a crash, the system's memory
// killer, a kill) the window would stay blank while the back end goes on:
// the interface is loaded again, within the reload budget of
// app/page_reloads.h so that a renderer dying at every load does not keep
// the program reloading.
#include <QWebEnginePage>

namespace ventalora::platform {

void reload_when_renderer_ends(QWebEnginePage* page);

}  // namespace ventalora::platform
