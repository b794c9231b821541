// The person commands.
#include "app/commands/avatar_colors.h"
#include "app/commands/command_table.h"
#include "app/commands/store_frame.h"
#include "app/dispatch/row_builder.h"

namespace ventalora::app {

namespace {

// Serves the stored persons: listing, creating, overwriting and deleting them, and choosing or
// reading the active one. Each body builds a Store from the call's database path, makes its store
// calls and turns the outcome into a reply; a store failure comes back as its own error text. The
// bodies share no state beyond that database, so what one command stores is what a later one
// reads. person_commands ties each command name and its named arguments to a body.
CommandResult list_persons(const CommandCall& call) { return json_text_reply(store_of(call).list_persons()); }

// The colour follows the count of stored persons; the very first person is
// made active. The reply is the row as inserted (still inactive): callers read
// the active person again.
CommandResult create_person(const CommandCall& call, std::string name, std::optional<double> height_cm,
                            std::optional<double> weight_kg, std::optional<std::int32_t> birth_year,
                            std::optional<std::string> gender, std::optional<std::int32_t> hr_max,
                            std::optional<std::int32_t> ftp_watts, std::optional<std::string> units,
                            std::optional<std::string> primary_sport) {
  // One Store serves all three steps, whose order matters: the listing supplies the count, and the
  // insert supplies the id that the activation needs.
  const db::Store store = store_of(call);
  auto persons = store.list_persons();
  if (!persons) return std::unexpected(std::move(persons.error()));
  // Taken from the listing made before the insert, so the new person is not in it: the first one
  // gets count 0, and with it the first colour and the activation below.
  const std::size_t count = persons->size();

  // The remainder wraps the count round the palette: with eight colours, say, counts 7, 8 and 9
  // would pick indexes 7, 0 and 1. The count follows the persons stored now, so after a deletion a
  // colour still in use can come up again.
  auto created = store.create_person({
      .name = std::move(name),
      .avatar_color = std::string(AVATAR_COLORS[count % AVATAR_COLORS.size()]),
      .height_cm = height_cm,
      .weight_kg = weight_kg,
      .birth_year = birth_year,
      .gender = std::move(gender),
      .hr_max = hr_max,
      .ftp_watts = ftp_watts,
      .units = std::move(units),
      .primary_sport = std::move(primary_sport),
  });
  if (!created) return std::unexpected(std::move(created.error()));

  // Later persons leave the active choice as it is. The condition also holds when every person has
  // been deleted and a new one is created, since the count is then 0 again.
  if (count == 0) {
    auto activated = store.set_active_person(created->id);
    if (!activated) return std::unexpected(std::move(activated.error()));
  }
  return reply::text(json::to_text(*created));
}

// Overwrites every column; absent values become NULL.
CommandResult update_person(const CommandCall& call, const std::string& person_id, std::string name,
                            std::string avatar_color, std::optional<double> height_cm,
                            std::optional<double> weight_kg, std::optional<std::int32_t> birth_year,
                            std::optional<std::string> gender, std::optional<std::int32_t> hr_max,
                            std::optional<std::int32_t> ftp_watts, std::optional<std::string> notes,
                            std::optional<std::string> units, std::optional<std::string> primary_sport) {
  // No stored row is read or merged here, so a caller that changes one field must send the present
  // values of all the others. The initialisers must keep the order in which the record declares
  // its fields, or the code does not compile.
  return reply::nothing(store_of(call).update_person(person_id, {
                                                                    .name = std::move(name),
                                                                    .avatar_color = std::move(avatar_color),
                                                                    .height_cm = height_cm,
                                                                    .weight_kg = weight_kg,
                                                                    .birth_year = birth_year,
                                                                    .gender = std::move(gender),
                                                                    .hr_max = hr_max,
                                                                    .ftp_watts = ftp_watts,
                                                                    .notes = std::move(notes),
                                                                    .units = std::move(units),
                                                                    .primary_sport = std::move(primary_sport),
                                                                }));
}

CommandResult delete_person(const CommandCall& call, const std::string& person_id) {
  return reply::nothing(store_of(call).delete_person(person_id));
}

CommandResult set_active_person(const CommandCall& call, const std::string& person_id) {
  return reply::nothing(store_of(call).set_active_person(person_id));
}

// Reads the choice from the store on each call, so it shows the first person as active where the
// reply of create_person still shows the row as inactive.
CommandResult get_active_person(const CommandCall& call) {
  return json_text_reply(store_of(call).get_active_person());
}

}  // namespace

// Arguments reach a body by position, so the order in args must match the parameters after the
// call. Neighbours of one type, such as heightCm and weightKg or hrMax and ftpWatts, would change
// places without a compile error.
std::vector<CommandRow> person_commands() {
  return {
      command<Sync>("list_persons", Uses::state).body(list_persons),
      command<Sync>("create_person", Uses::state)
          .args(arg<Text>("name"), arg<OptionalNumber>("heightCm"), arg<OptionalNumber>("weightKg"),
                arg<OptionalInteger>("birthYear"), arg<OptionalText>("gender"), arg<OptionalInteger>("hrMax"),
                arg<OptionalInteger>("ftpWatts"), arg<OptionalText>("units"), arg<OptionalText>("primarySport"))
          .body(create_person),
      command<Sync>("update_person", Uses::state)
          .args(arg<Text>("personId"), arg<Text>("name"), arg<Text>("avatarColor"), arg<OptionalNumber>("heightCm"),
                arg<OptionalNumber>("weightKg"), arg<OptionalInteger>("birthYear"), arg<OptionalText>("gender"),
                arg<OptionalInteger>("hrMax"), arg<OptionalInteger>("ftpWatts"), arg<OptionalText>("notes"),
                arg<OptionalText>("units"), arg<OptionalText>("primarySport"))
          .body(update_person),
      command<Sync>("delete_person", Uses::state).args(arg<Text>("personId")).body(delete_person),
      command<Sync>("set_active_person", Uses::state).args(arg<Text>("personId")).body(set_active_person),
      command<Sync>("get_active_person", Uses::state).body(get_active_person),
  };
}

}  // namespace ventalora::app
