#include "platform/program.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app/invoke_handler.h"
#include "log/log.h"
#include "platform/bridge.h"
#include "platform/context.h"
#include "platform/download_handler.h"
#include "platform/file_manager.h"
#include "platform/guarded_page.h"
#include "platform/paths.h"
#include "platform/plugins.h"
#include "platform/previous_program.h"
#include "platform/profile.h"
#include "platform/renderer_recovery.h"
#include "platform/restart.h"
#include "platform/scheme_handler.h"
#include "platform/setup_thread.h"
#include "platform/signals.h"
#include "platform/single_program.h"
#include "platform/updater.h"
#include "platform/window_renderer.h"
#include "runtime/runtime.h"

namespace ventalora::platform {

int run_program(int argc, char** argv, const DeviceSetup& devices) {
  log::get(log::kApp);  // logging first: level info, standard error
  // Restarted after an update: the program before has let go of everything.
  wait_for_previous_program();

  register_scheme();
  QCoreApplication::setOrganizationName(QString());
  QCoreApplication::setApplicationName(kIdentifier);
  QCoreApplication::setApplicationVersion(kVersion);
  QApplication application(argc, argv);
  // One program per data folder, decided before the window, the engine or
  // setup touch anything in it.
  const auto data_dir = app_data_dir();
  const auto folder_lock = lock_data_folder(data_dir);
  if (!folder_lock) {
    tell_already_running();
    return kAlreadyRunningStatus;
  }
  // The program file as it is now: an update replaces it, and a restart
  // starts whatever is there then.
  const std::filesystem::path program_file = QCoreApplication::applicationFilePath().toStdString();
  choose_window_renderer();

  runtime::Runtime runtime;
  app::AppContext app_context;
  app_context.runtime = &runtime;
  Bridge bridge(app_context);
  app_context.events = bridge.event_sink();

  // Setup runs on its own thread while the engine starts and loads the page;
  // calls from the page wait in the bridge until it has run, so none is
  // dispatched before the database is migrated.
  bridge.hold_calls();
  app::SetupDeps deps;
  deps.app_data_dir = [data_dir] { return data_dir; };
  deps.data_folder_lock = *folder_lock;
  deps.downloads_dir = downloads_dir;
  deps.show_in_file_manager = show_in_file_manager;
  devices(deps);
  SetupThread setup(std::move(deps), [&app_context, &bridge](SetupThread::Outcome state) {
    if (!state) {
      std::fprintf(stderr, "%s\n", app::fatal_setup_text(state.error()).c_str());
      std::fflush(stderr);
      std::_Exit(101);
    }
    app_context.state = *state;
    app::on_run_event(*app_context.state, app::RunEvent::Ready);
    bridge.release_calls();
  });

  Context context = build_context_on_large_stack();
  QWebEngineProfile* profile = make_profile(&application);
  auto* scheme_handler = new SchemeHandler(std::move(context.embedded_files), &application);
  profile->installUrlSchemeHandler(kScheme, scheme_handler);

  QWebEngineView window;
  window.setPage(new GuardedPage(profile, &window));
  reload_when_renderer_ends(window.page());
  window.setObjectName(kWindowLabel);
  window.setWindowTitle(kProductName);
  window.resize(kWindowWidth, kWindowHeight);

  // Exports the page saves land in the user's Downloads folder.
  new DownloadHandler(profile, app_context.events, &application);
  Updater updater(updater_settings(program_file));
  Restart restart(program_file, [&window] { window.close(); });
  PluginCalls plugin_calls(updater, restart, app_context.events);
  bridge.set_plugin_calls(&plugin_calls);

  QWebChannel channel;
  channel.registerObject(QStringLiteral("backend"), &bridge);
  window.page()->setWebChannel(&channel);
  window.load(QUrl(QString(kOrigin) + "/"));
  window.show();

  route_termination_signals([&window] { window.close(); });
  const int status = application.exec();

  // The window may close before setup has handed its state over.
  setup.finish();
  if (app_context.state) app::on_run_event(*app_context.state, app::RunEvent::Exit);
  if (restart.requested()) {
    // The restarted program takes the data folder over.
    if (*folder_lock) (*folder_lock)->release();
    if (app_context.state && app_context.state->data_folder_lock) app_context.state->data_folder_lock->release();
  }
  restart.start_if_requested();
  return status;
}

}  // namespace ventalora::platform
