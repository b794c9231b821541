// The program: one window on the embedded interface, the bridge to the back
// end, the async runtime, and the setup and exit steps.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app/invoke_handler.h"
#include "app/lifecycle.h"
#include "ble/qt/qt_central.h"
#include "log/log.h"
#include "platform/bridge.h"
#include "platform/context.h"
#include "platform/download_handler.h"
#include "platform/file_manager.h"
#include "platform/guarded_page.h"
#include "platform/paths.h"
#include "platform/plugins.h"
#include "platform/profile.h"
#include "platform/renderer_recovery.h"
#include "platform/restart.h"
#include "platform/scheme_handler.h"
#include "platform/setup_thread.h"
#include "platform/signals.h"
#include "platform/updater.h"
#include "runtime/runtime.h"

namespace {

using namespace ventalora;

int run(int argc, char** argv) {
  log::get(log::kApp);  // logging first: level info, standard error

  platform::register_scheme();
  QCoreApplication::setOrganizationName(QString());
  QCoreApplication::setApplicationName(platform::kIdentifier);
  QCoreApplication::setApplicationVersion(platform::kVersion);
  QApplication application(argc, argv);
  // The program file as it is now: an update replaces it, and a restart
  // starts whatever is there then.
  const std::filesystem::path program_file = QCoreApplication::applicationFilePath().toStdString();

  runtime::Runtime runtime;
  app::AppContext app_context;
  app_context.runtime = &runtime;
  platform::Bridge bridge(app_context);
  app_context.events = bridge.event_sink();

  // Setup runs on its own thread while the engine starts and loads the page;
  // calls from the page wait in the bridge until it has run, so none is
  // dispatched before the database is migrated.
  bridge.hold_calls();
  app::SetupDeps deps;
  const auto data_dir = platform::app_data_dir();
  deps.app_data_dir = [data_dir] { return data_dir; };
  deps.downloads_dir = platform::downloads_dir;
  deps.show_in_file_manager = platform::show_in_file_manager;
  // Qt Bluetooth is reached only at the first Bluetooth command.
  deps.ble_central = ble::qt::make_qt_central();
  platform::SetupThread setup(std::move(deps), [&app_context, &bridge](platform::SetupThread::Outcome state) {
    if (!state) {
      std::fprintf(stderr, "%s\n", app::fatal_setup_text(state.error()).c_str());
      std::fflush(stderr);
      std::_Exit(101);
    }
    app_context.state = *state;
    app::on_run_event(*app_context.state, app::RunEvent::Ready);
    bridge.release_calls();
  });

  platform::Context context = platform::build_context_on_large_stack();
  QWebEngineProfile* profile = platform::make_profile(&application);
  auto* scheme_handler = new platform::SchemeHandler(std::move(context.embedded_files), &application);
  profile->installUrlSchemeHandler(platform::kScheme, scheme_handler);

  QWebEngineView window;
  window.setPage(new platform::GuardedPage(profile, &window));
  platform::reload_when_renderer_ends(window.page());
  window.setObjectName(platform::kWindowLabel);
  window.setWindowTitle(platform::kProductName);
  window.resize(platform::kWindowWidth, platform::kWindowHeight);

  // Exports the page saves land in the user's Downloads folder.
  new platform::DownloadHandler(profile, app_context.events, &application);
  platform::Updater updater(platform::updater_settings(program_file));
  platform::Restart restart(program_file, [&window] { window.close(); });
  platform::PluginCalls plugin_calls(updater, restart, app_context.events);
  bridge.set_plugin_calls(&plugin_calls);

  QWebChannel channel;
  channel.registerObject(QStringLiteral("backend"), &bridge);
  window.page()->setWebChannel(&channel);
  window.load(QUrl(QString(platform::kOrigin) + "/"));
  window.show();

  platform::route_termination_signals([&window] { window.close(); });
  const int status = application.exec();

  // The window may close before setup has handed its state over.
  setup.finish();
  if (app_context.state) app::on_run_event(*app_context.state, app::RunEvent::Exit);
  restart.start_if_requested();
  return status;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
