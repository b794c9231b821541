/*
 * Attaches a trainer by filling a local handle step by step and moving it into the manager at the
 * very end. Two detection checks can end the setup early; after them each step reports its outcome
 * and the next one runs regardless. What an early step learns is stored in the handle, and the
 * later operations receive that same handle, so the order of the steps matters. The manager's slot
 * holds the replaced trainer until the final move.
 */
#include "ble/trainer/ftms_setup.h"

#include <fmt/format.h>

#include "ble/link/characteristics.h"
#include "ble/manager/manager.h"
#include "log/log.h"

namespace ventalora::ble {

namespace {

using boost::asio::awaitable;

awaitable<FtmsOutcome> enable_indications(FtmsTrainer& trainer) {
  if (!trainer.control_point.has(props::kNotify | props::kIndicate)) {
    co_return std::unexpected(std::string("Control Point does not support indications"));
  }
  auto subscribed = co_await trainer.peripheral->subscribe(trainer.control_point);
  if (!subscribed) co_return std::unexpected("Failed to enable Control Point indications: " + subscribed.error());
  // Set only once the subscription has succeeded. On both error paths it stays false, and later
  // requests then settle for the write acknowledgement instead of waiting for a response.
  trainer.indications_enabled = true;
  co_return FtmsOutcome{};
}

// The value of a characteristic the setup reads once; `missing` when the
// trainer has none, `failed` (completed by the library's text) when the read
// fails.
awaitable<std::expected<std::vector<std::uint8_t>, std::string>> read_once(Peripheral& peripheral, const Uuid& uuid,
                                                                           const char* missing, const char* failed) {
  const auto found = find_characteristic(peripheral, uuid);
  if (!found) co_return std::unexpected(std::string(missing));
  auto value = co_await peripheral.read(*found);
  // The library's text is appended to `failed`, which is why those prefixes end in a colon and a
  // space.
  if (!value) co_return std::unexpected(failed + value.error());
  co_return std::move(*value);
}

awaitable<std::expected<std::uint32_t, std::string>> read_features(Peripheral& peripheral) {
  auto value = co_await read_once(peripheral, uuids::kFitnessMachineFeature,
                                  "Trainer does not expose Fitness Machine Feature", "Failed to read features: ");
  if (!value) co_return std::unexpected(std::move(value.error()));
  // A value that is too short fails in the parser, so a missing characteristic, a failed read and
  // bad data all reach the caller as one error text.
  co_return parse_target_features(*value);
}

awaitable<std::expected<FtmsPowerRange, std::string>> read_power_range(Peripheral& peripheral) {
  auto value = co_await read_once(peripheral, uuids::kSupportedPowerRange,
                                  "Trainer does not report supported power range", "Failed to read power range: ");
  if (!value) co_return std::unexpected(std::move(value.error()));
  co_return parse_power_range(*value);
}

}  // namespace

bool has_ftms_service(const Peripheral& peripheral) {
  for (const Service& service : peripheral.services()) {
    if (service.uuid == uuids::kFitnessMachineService) return true;
  }
  return false;
}

std::optional<FtmsTrainer> ftms_control_point_found(const PeripheralHandle& peripheral,
                                                    std::shared_ptr<runtime::Clock> clock) {
  auto control_point = find_characteristic(*peripheral, uuids::kFitnessMachineControlPoint);
  if (!control_point) return std::nullopt;
  log::get(log::kBleFtms)->info("FTMS Control Point found — smart trainer detected");
  // The new handle has its own `started` flag, so stopping the replaced trainer through its own
  // handle does not touch this one.
  FtmsTrainer trainer;
  trainer.peripheral = peripheral;
  trainer.control_point = *control_point;
  trainer.clock = std::move(clock);
  return trainer;
}

awaitable<bool> ftms_setup(BleManager& manager, PeripheralHandle peripheral) {
  // The null test must come first because has_ftms_service takes a reference. Up to the next early
  // return nothing has been written, so a trainer already in the slot keeps running.
  if (!peripheral || !has_ftms_service(*peripheral)) co_return false;
  auto found = ftms_control_point_found(peripheral, manager.clock());
  if (!found) co_return false;
  FtmsTrainer& trainer = *found;
  auto logger = log::get(log::kBleManager);
  auto& events = *manager.event_log;
  // Each failing step is noted and the next one runs.
  auto note = [&](const FtmsOutcome& outcome, const char* event, const char* warning) {
    // The format strings arrive as parameters, so they are checked at run time only; each must use
    // no more than the one argument given, or formatting throws.
    events.push(fmt::format(fmt::runtime(event), outcome_text(outcome)));
    if (!outcome) logger->warn(fmt::runtime(warning), outcome.error());
  };

  // The trainer held so far is released into free pedalling, not left
  // holding its last target.
  if (manager.trainer() != nullptr) {
    // The old trainer is stopped through the handle still in the slot, before any request goes to
    // the new one.
    const auto stopped = co_await ftms_stop(*manager.trainer());
    note(stopped, "FTMS stop of replaced trainer = {}", "FTMS stop of replaced trainer failed (non-fatal): {}");
  }

  // This precedes the first Control Point request, since a response can arrive only once the
  // subscription is in place.
  const auto indications = co_await enable_indications(trainer);
  note(indications, "FTMS enable indications = {}", "FTMS indications failed (non-fatal): {}");

  // The features are read before the free-ride step, which is refused when they are known to lack
  // the simulation bit. If the read fails, `target_features` stays empty and that refusal does not
  // apply.
  if (auto features = co_await read_features(*peripheral)) {
    trainer.target_features = *features;
    // A word of 0x00002008 has bits 3 and 13 set, so ERG and SIM both show as true.
    events.push(fmt::format("FTMS target features 0x{:08X} (ERG {}, SIM {})", *features,
                            (*features & kFtmsErgBit) != 0, (*features & kFtmsSimulationBit) != 0));
  } else {
    events.push("FTMS read_features failed: " + features.error());
  }

  const auto control = co_await ftms_request_control(trainer);
  note(control, "FTMS request_control = {}", "FTMS request_control failed (non-fatal): {}");

  // Without a range the handle keeps an empty optional, and later targets are limited to 0 to 2500
  // W alone.
  if (auto range = co_await read_power_range(*peripheral)) {
    trainer.power_range = *range;
    log::get(log::kBleFtms)
        ->info("FTMS power range: {}–{}W (step {}W)", range->min_watts, range->max_watts, range->step_watts);
    events.push(fmt::format("FTMS power range {}–{} W (step {})", range->min_watts, range->max_watts,
                            range->step_watts));
  } else {
    events.push("FTMS read_power_range failed: " + range.error());
    logger->warn("FTMS read_power_range failed (non-fatal): {}", range.error());
  }

  // Unless it is refused, this sets the `started` flag, which stays with the handle when it moves
  // into the manager.
  const auto started = co_await ftms_start_resume(trainer);
  note(started, "FTMS start/resume = {}", "FTMS start/resume failed (non-fatal): {}");
  const auto free_ride = co_await ftms_set_simulation(trainer, 0.0);
  note(free_ride, "FTMS set_simulation(0%) = {}", "FTMS set_simulation failed (non-fatal): {}");

  // The handle is stored even if every step above failed. `trainer` refers to the moved object, so
  // it must not be used after this.
  manager.set_trainer(std::move(trainer));
  logger->info("Smart trainer connected with FTMS control");
  co_return true;
}

}  // namespace ventalora::ble
