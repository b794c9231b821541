#pragma once
// The answers of get_session_readings and get_session_readings_columns.
// get_session_readings: the session's readings as the JSON text of their list
// (db::write_json of each SessionReading, compact), delivered as a JSON
// string, the form every "JSON text" answer takes. A three-hour session
// is 10,800 readings and about 10 MB, so the string is written straight from
// the statement's columns: no records in between, no second pass to escape
// the text (its only characters to escape are the quotes around the keys,
// which are written escaped).
#include <expected>
#include <string>

#include "db/store.h"

namespace ventalora::app {

// The JSON string literal (quotes included) holding the readings' list, byte
// for byte json::string_literal_in_place(json::to_text(store.get_readings(id))),
// or the store's failure: a column of the wrong storage class fails it as it
// fails get_readings.
std::expected<std::string, std::string> session_readings_literal(const db::Store& store, const std::string& session_id);

// The same readings as one JSON object of columns, delivered as a JSON value
// (not a string): each key of a reading once, with the list of that key's
// values in order of second, every value written as in the list above
// ({"second":[1,2],"vo2MlMin":[1500.5,null],...}; no readings: every list
// empty). About 40 % fewer bytes than the list, nothing escaped, and the page
// parses it once. The same failures as session_readings_literal.
std::expected<std::string, std::string> session_readings_columns(const db::Store& store, const std::string& session_id);

}  // namespace ventalora::app
