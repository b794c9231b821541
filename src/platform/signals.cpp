/*
 * Carries a signal out of its handler through a socket pair, so that the callback runs from the Qt
 * event loop and may use Qt freely.
 */
#include "platform/signals.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace ventalora::platform {

namespace {
int g_pipe[2] = {-1, -1};

void on_raw_signal(int) {
  const char byte = 1;
  // write() is async-signal-safe; little else may be called here.
  [[maybe_unused]] auto n = ::write(g_pipe[0], &byte, 1);
}
}  // namespace

void route_termination_signals(std::function<void()> on_signal) {
  // On failure no handler is installed and the signals keep their previous effect.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, on_signal] {
    char byte;
    [[maybe_unused]] auto n = ::read(g_pipe[1], &byte, 1);
    // One signal is enough: later ones are no longer acted on.
    notifier->setEnabled(false);
    on_signal();
  });
  struct sigaction action {};
  action.sa_handler = on_raw_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // SIGHUP: the terminal was closed or the login session ended.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace ventalora::platform
