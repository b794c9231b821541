#pragma once
// Large text results (exports of tens of megabytes, the licence notice, long
// JSON lists) delivered as a JSON string without a second buffer: the text is
// escaped inside its own storage. The result is byte for byte what
// reply::text() gives for the same text.
#include <string>

#include "app/dispatch/command_reply.h"

namespace ventalora::app {

// `text` as a JSON string literal, built in `text`'s own buffer (escaped from
// the end backwards). Text that is not valid UTF-8 takes the writer's path,
// which replaces the bad bytes.
std::string json_string_in_place(std::string text);

inline Reply text_reply(std::string text) { return {json_string_in_place(std::move(text))}; }

}  // namespace ventalora::app
