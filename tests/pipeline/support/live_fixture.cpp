/*
 * Builds the state a live pipeline test starts from and offers shortcuts to devices, sessions and
 * row counts. The constructor prepares the database and its active person, then fills the shared
 * cells that pipeline code reads through `state`. Connected devices land in `devices`, and the
 * returned drivers let the test feed them. Set-up failures are thrown as exceptions, so a test
 * does not go on with half a fixture.
 */
#include "pipeline/support/live_fixture.h"

#include <stdexcept>

#include <SQLiteCpp/Database.h>

#include "db/connection.h"
#include "pipeline/sensor_consumers.h"

namespace ventalora::test {

// Members are initialised in the order the class declares them: the folder must exist before the
// path is taken from it, and the path before the store.
LiveTest::LiveTest() : db_path((folder.path() / "ventalora.db").string()), store{db_path} {
  if (auto opened = db::Store::open(db_path); !opened) throw std::runtime_error(opened.error());
  auto person = store.create_person({.name = "Ada", .avatar_color = "#3B82F6"});
  if (!person) throw std::runtime_error(person.error());
  person_id = person->id;
  if (auto active = store.set_active_person(person_id); !active) throw std::runtime_error(active.error());

  // `target` is a reference to `state.target`, so these lines fill the state itself.
  target.db_path = db_path;
  target.current_session_id = runtime::make_shared_cell<std::optional<std::string>>();
  target.live_clock = runtime::make_shared_cell<std::optional<runtime::Clock::SteadyTime>>();
  target.recording = std::make_shared<std::atomic<bool>>(false);
  target.clock = clock;
  state.devices = devices;
  state.metabolic_model = runtime::make_shared_cell<std::optional<calc::MetabolicModel>>();
  state.tasks = std::make_shared<pipeline::LiveTasks>();
  state.preview_turn = std::make_shared<pipeline::PreviewTurn>(0);
  // The devices share the state's hub, so a source attached by `connect_sensor` is the one
  // `recording_devices` later names.
  devices->hub = state.sensors;
}

LiveTest::~LiveTest() = default;

// There is one analyser slot: a second call replaces the first device. The returned driver is the
// same object the pipeline reaches through `devices`.
std::shared_ptr<FakeAnalyser> LiveTest::connect_analyser(ble::DeviceType type) {
  auto driver = std::make_shared<FakeAnalyser>();
  devices->analyser = FakeDevices::Analyser{driver,
                                            ble::DeviceInfo{.id = "spiro-1",
                                                            .name = std::string(ble::device_type_name(type)) + " 0042",
                                                            .device_type = type,
                                                            .connected = true,
                                                            .battery = 77,
                                                            .firmware_version = "1.2.3",
                                                            .serial_number = "SN42"}};
  return driver;
}

std::shared_ptr<FakeSensor> LiveTest::connect_sensor(const std::string& id, ble::DeviceType type,
                                                     const std::string& name) {
  auto driver = std::make_shared<FakeSensor>();
  devices->sensors.push_back({driver, ble::DeviceInfo{.id = id, .name = name, .device_type = type}});
  // Its values flow from the connect on, into the hub and to the page.
  const pipeline::SensorSource source{pipeline::SensorOrigin::bluetooth, name, id};
  // Any type other than HeartRate is treated as a power device. `run` blocks until the hub has
  // attached the source, since the consumer needs the resulting feed; the consumer itself then
  // keeps running on the runtime after this method returns.
  if (type == ble::DeviceType::HeartRate) {
    auto feed = run(state.sensors->attach(pipeline::SensorKind::heart_rate, source));
    runtime::spawn(rt.executor(), pipeline::hr_stream_consumer(events, *driver->stream_heart_rate(), std::move(feed)));
  } else {
    auto feed = run(state.sensors->attach(pipeline::SensorKind::power, source));
    runtime::spawn(rt.executor(), pipeline::power_stream_consumer(events, *driver->stream_power(), std::move(feed)));
  }
  return driver;
}

std::string LiveTest::start_recording_by_hand() {
  auto session = store.create_session({.person_id = person_id, .name = "Ramp", .activity_type = "cycling"});
  if (!session) throw std::runtime_error(session.error());
  *target.current_session_id->lock_blocking() = session->id;
  *target.live_clock->lock_blocking() = clock->now();
  // The flag goes up last, so code that sees it true finds the session id and start time already
  // set.
  target.recording->store(true);
  return session->id;
}

int LiveTest::count(const std::string& table, const std::string& session_id) const {
  auto n = db::with_connection(db_path, [&](SQLite::Database& db) {
    // A table name cannot be a bound parameter in SQLite, so it is joined into the text; the id is
    // bound. The table needs a `session_id` column. COUNT(*) yields one row even when nothing
    // matches, so the step's result needs no check.
    SQLite::Statement q(db, "SELECT COUNT(*) FROM " + table + " WHERE session_id = ?1");
    q.bind(1, session_id);
    q.executeStep();
    return q.getColumn(0).getInt();
  });
  if (!n) throw std::runtime_error(n.error());
  return *n;
}

}  // namespace ventalora::test
