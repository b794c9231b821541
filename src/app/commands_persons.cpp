// Bodies of the person commands.
#include "app/avatar_colors.h"
#include "app/command_bodies.h"
#include "app/store_command_frame.h"

namespace ventalora::app {

namespace {

CommandResult list_persons(const CommandCall& call) { return json_text_reply(store_of(call).list_persons()); }

// The colour follows the count of stored persons; the very first person is
// made active. The reply is the row as inserted (still inactive): callers read
// the active person again.
CommandResult create_person(const CommandCall& call) {
  const db::Store store = store_of(call);
  // Read before the insert, so the count leaves out the person being created. A failed read ends
  // the call with nothing written.
  auto persons = store.list_persons();
  if (!persons) return std::unexpected(std::move(persons.error()));
  const std::size_t count = persons->size();

  const DecodedArgs& a = call.args;
  // The count picks the colour by remainder: the first person gets index 0, the second index 1,
  // and when the count equals the number of colours the index is back at 0.
  auto created = store.create_person({
      .name = a.text("name"),
      .avatar_color = std::string(AVATAR_COLORS[count % AVATAR_COLORS.size()]),
      .height_cm = a.optional_number("heightCm"),
      .weight_kg = a.optional_number("weightKg"),
      .birth_year = a.optional_integer("birthYear"),
      .gender = a.optional_text("gender"),
      .hr_max = a.optional_integer("hrMax"),
      .ftp_watts = a.optional_integer("ftpWatts"),
      .units = a.optional_text("units"),
      .primary_sport = a.optional_text("primarySport"),
  });
  if (!created) return std::unexpected(std::move(created.error()));

  // The insert has already succeeded here, so an error from this step reports a failed activation,
  // not a failed insert.
  if (count == 0) {
    auto activated = store.set_active_person(created->id);
    if (!activated) return std::unexpected(std::move(activated.error()));
  }
  // The record is written as JSON and that text is encoded again as a JSON string, so the caller
  // has to parse the value it receives.
  return reply::text(json::to_text(*created));
}

// Overwrites every column; absent values become NULL.
CommandResult update_person(const CommandCall& call) {
  // A caller that changes one field has to send the whole record back, including notes and
  // avatarColor, which create_person does not take from its arguments.
  const DecodedArgs& a = call.args;
  return nothing_reply(store_of(call).update_person(
      a.text("personId"), {
                              .name = a.text("name"),
                              .avatar_color = a.text("avatarColor"),
                              .height_cm = a.optional_number("heightCm"),
                              .weight_kg = a.optional_number("weightKg"),
                              .birth_year = a.optional_integer("birthYear"),
                              .gender = a.optional_text("gender"),
                              .hr_max = a.optional_integer("hrMax"),
                              .ftp_watts = a.optional_integer("ftpWatts"),
                              .notes = a.optional_text("notes"),
                              .units = a.optional_text("units"),
                              .primary_sport = a.optional_text("primarySport"),
                          }));
}

CommandResult delete_person(const CommandCall& call) {
  return nothing_reply(store_of(call).delete_person(call.args.text("personId")));
}

// Uses the same store step as create_person does for the first person, here for an id the caller
// names.
CommandResult set_active_person(const CommandCall& call) {
  return nothing_reply(store_of(call).set_active_person(call.args.text("personId")));
}

CommandResult get_active_person(const CommandCall& call) {
  return json_text_reply(store_of(call).get_active_person());
}

}  // namespace

void register_person_commands(CommandRegistry& registry) {
  registry.add_sync("list_persons", list_persons);
  registry.add_sync("create_person", create_person);
  registry.add_sync("update_person", update_person);
  registry.add_sync("delete_person", delete_person);
  registry.add_sync("set_active_person", set_active_person);
  registry.add_sync("get_active_person", get_active_person);
}

}  // namespace ventalora::app
