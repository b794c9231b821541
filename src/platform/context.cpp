/*
 * Lists the embedded interface files on a thread with a large stack and hands the finished context
 * to the caller, ending the process when the thread cannot start or /index.html is missing.
 */
#include "platform/context.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <QDirIterator>

namespace ventalora::platform {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

std::optional<Context> build_context() {
  Context context;
  // Subfolders are walked too, and mid(4) drops the leading ":/ui", so ":/ui/index.html" is stored
  // as "/index.html".
  QDirIterator it(QStringLiteral(":/ui"), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) context.embedded_files.insert(it.next().mid(4));
  if (!context.embedded_files.contains(QStringLiteral("/index.html"))) return std::nullopt;
  return context;
}

void* context_thread(void* out) {
  *static_cast<std::optional<Context>*>(out) = build_context();
  return nullptr;
}

}  // namespace

Context build_context_on_large_stack() {
  std::optional<Context> result;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  if (pthread_create(&thread, &attr, context_thread, &result) != 0) {
    pthread_attr_destroy(&attr);
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  pthread_attr_destroy(&attr);
  // The thread writes into the local result, so it must have ended before result is read or goes
  // out of scope.
  pthread_join(thread, nullptr);
  if (!result) {
    std::fputs("the application context failed during its creation: the embedded interface has no index.html\n",
               stderr);
    std::exit(101);
  }
  return std::move(*result);
}

}  // namespace ventalora::platform
