/*
 * Keeps the bodies in two maps, one per mode, and lets a body in only when it fits its row in the
 * command table. Lookups by name then read the maps without changing them. The same table, walked
 * row by row, shows which commands still lack a body.
 */
#include "app/command_registry.h"

#include <stdexcept>

#include "app/command_table.h"

namespace ventalora::app {

namespace {
// The mode test keeps a name out of the wrong map, so looking for a duplicate in one map is
// enough: add_async("list_persons", ...) throws because that row is sync.
void check(std::string_view name, CommandMode mode, bool already) {
  const CommandDef* def = find_command(name);
  if (def == nullptr) throw std::logic_error("no command " + std::string(name));
  if (def->mode != mode) throw std::logic_error("command " + std::string(name) + " has the other mode");
  if (already) throw std::logic_error("command " + std::string(name) + " already has a body");
}
}  // namespace

void CommandRegistry::add_sync(std::string_view name, SyncBody body) {
  check(name, CommandMode::sync, sync_.contains(name));
  sync_.emplace(std::string(name), std::move(body));
}

void CommandRegistry::add_async(std::string_view name, AsyncBody body) {
  check(name, CommandMode::async, async_.contains(name));
  async_.emplace(std::string(name), std::move(body));
}

const SyncBody* CommandRegistry::sync_body(std::string_view name) const {
  auto it = sync_.find(name);
  // Map nodes do not move, so the pointer stays good while the registry lives, even when more
  // bodies are added.
  return it == sync_.end() ? nullptr : &it->second;
}

const AsyncBody* CommandRegistry::async_body(std::string_view name) const {
  auto it = async_.find(name);
  return it == async_.end() ? nullptr : &it->second;
}

const CommandRegistry& default_registry() {
  // A throw while registering leaves the static unbuilt, and the next call tries again.
  static const CommandRegistry registry = [] {
    CommandRegistry r;
    register_command_bodies(r);
    return r;
  }();
  return registry;
}

std::vector<std::string_view> commands_without_body(const CommandRegistry& registry) {
  std::vector<std::string_view> out;
  for (const CommandDef& def : command_table()) {
    const bool has = def.mode == CommandMode::sync ? registry.sync_body(def.name) != nullptr
                                                   : registry.async_body(def.name) != nullptr;
    if (!has) out.push_back(def.name);
  }
  return out;
}

}  // namespace ventalora::app
