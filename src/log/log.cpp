/*
 * Keeps one spdlog logger per target name in a process-wide table, with every logger writing
 * through the same stderr sink.
 */
#include "log/log.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include <spdlog/sinks/stdout_sinks.h>

namespace ventalora::log {

std::shared_ptr<spdlog::logger> get(std::string_view target) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> loggers;
  static auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  // Held from lookup to insert, so two threads asking for a new name cannot each build a logger.
  std::lock_guard lock(mutex);
  std::string name(target);
  auto it = loggers.find(name);
  if (it != loggers.end()) return it->second;
  auto logger = std::make_shared<spdlog::logger>(name, sink);
  logger->set_level(spdlog::level::info);
  logger->flush_on(spdlog::level::info);
  loggers.emplace(name, logger);
  return logger;
}

}  // namespace ventalora::log
