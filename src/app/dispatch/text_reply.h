#pragma once
// Large text results (exports of tens of megabytes, the licence notice, long
// JSON lists) delivered as a JSON string without a second buffer: the text is
// escaped inside its own storage. The result is byte for byte what
// reply::text() gives for the same text.
#include <string>

#include "app/dispatch/command_reply.h"
#include "json/writer.h"

namespace ventalora::app {

inline Reply text_reply(std::string text) { return {json::string_literal_in_place(std::move(text))}; }

}  // namespace ventalora::app
