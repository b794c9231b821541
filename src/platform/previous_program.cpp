/*
 * Lets a restarted program wait until the one that started it has ended. restart_environment puts
 * the current process id into a variable for the new process, and wait_for_previous_program reads
 * it there and polls until that process is gone or the longest wait has passed.
 */
#include "platform/previous_program.h"

#include <chrono>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QtGlobal>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fstream>
#endif

#include "log/log.h"

namespace ventalora::platform {

namespace {

constexpr char kVariable[] = "VENTALORA_RESTARTED_FROM";
constexpr auto kLongestWait = std::chrono::seconds(30);
constexpr auto kPoll = std::chrono::milliseconds(50);

std::optional<std::int64_t> previous_pid() {
  const QByteArray text = qgetenv(kVariable);
  std::int64_t pid = 0;
  const auto [end, ec] = std::from_chars(text.constData(), text.constData() + text.size(), pid);
  // The whole text must be one positive number: for "123x" parsing stops at the x, end is not the
  // end of the text, and there is nothing to wait for.
  if (text.isEmpty() || ec != std::errc() || end != text.constData() + text.size() || pid <= 0) return std::nullopt;
  return pid;
}

#ifdef _WIN32
bool running(std::int64_t pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return false;
  // A zero timeout only asks for the state: a process handle is signalled once the process has
  // ended, so a timeout means it still runs.
  const bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return alive;
}
#else
bool running(std::int64_t pid) {
  // Signal 0 delivers nothing and only tests for existence. Any error other than ESRCH, such as
  // missing permission, still means the process may exist.
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  // An ended process whose parent has not collected it yet holds nothing.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The state letter follows the name in brackets, which may contain brackets itself, so the last
  // one counts: in "42 (my) app) Z 1" it is at index 11 and the state Z at 13.
  const auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}
#endif

}  // namespace

QProcessEnvironment restart_environment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kVariable), QString::number(QCoreApplication::applicationPid()));
  return environment;
}

void wait_for_previous_program() {
  // Has to be read before the variable is removed below.
  const auto pid = previous_pid();
  // The programs this one starts are no restarts.
  qunsetenv(kVariable);
  if (!pid) return;
  // A steady clock keeps the limit right when the system time is changed during the wait.
  const auto start = std::chrono::steady_clock::now();
  while (running(*pid)) {
    if (std::chrono::steady_clock::now() - start >= kLongestWait) {
      log::get(log::kApp)->warn("The program before the restart (process {}) is still running; starting anyway", *pid);
      return;
    }
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace ventalora::platform
