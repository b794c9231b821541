// The VO2 Master's own message texts, word for word as the device documents
// them (spelling included).
#include <fmt/format.h>

#include "ble/vo2master/vo2master_state.h"

namespace ventalora::ble {

namespace {

// Returns a pointer to a string literal, which lives as long as the program, so the caller neither
// frees nor copies it to keep it. Null means that the code has no text here. The numbering has
// gaps (18 to 49, 65 to 99, 107 to 124, 130, 132 and all above 133), and those codes reach the
// default.
const char* known_message(std::uint16_t code) {
  switch (code) {
    case 0: return "No Error.";
    case 1: return "Initialization error, shutting off.";
    case 2: return "Too hot, shutting off.";
    case 3: return "Too cold, shutting off.";
    case 4: return "Sat idle too long, shutting off.";
    // Codes 5, 6 and 7 fall through to one text, so the text alone cannot tell which of the three
    // was received.
    case 5:
    case 6:
    case 7: return "Battery is out of charge, shutting off.";
    case 8: return "Failed to initialize environmental sensor. Send unit in for service.";
    case 9: return "Failed to initialize oxygen sensor. Send unit in for service.";
    case 10: return "Failed to initialize flow sensor. Send unit in for service.";
    case 11: return "Failed to initialize sensor communication. Send unit in for service.";
    case 12: return "Failed to write a page to flash memory. Send unit in for service.";
    case 13: return "Failed to erase a page from flash memory. Send unit in for service.";
    case 14: return "Failed to Communicate with Co2 Sensor. Send unit in for service.";
    case 15: return "Unit test failed. Send unit in for service.";
    case 16: return "Failed to initalize o2 thermistor adc. Send unit in for service.";
    case 17: return "Failed to poll o2 thermistor adc after initalization. Send unit in for service.";
    // Like 0 and 100, this code has a text although it reports no trouble, so a caller cannot take
    // the presence of a text as a sign of a problem.
    case 50: return "No warning.";
    case 51: return "Mask leak detected.";
    case 52: return "User piece too small.";
    case 53: return "User piece too big.";
    case 54: return "Device very hot.";
    case 55: return "Device very cold.";
    case 56: return "Breathing less than valve trigger.";
    case 57: return "Oxygen sensor too humid.";
    case 58: return "Oxygen sensor dried.";
    case 59: return "Breathing during ambient calibration. Hold your breath for 5 seconds.";
    case 60: return "Many breaths rejected.";
    case 61: return "Low battery.";
    case 62: return "Thermal change occurring.";
    case 63: return "Thermal change slowed.";
    case 64: return "Ventilation out of range.";
    case 100: return "No calibration message.";
    case 101: return "O2 sensor signal drifted.";
    case 102: return "Ambient pressure changed a lot.";
    case 103: return "Temperature changed a lot.";
    case 104: return "Maximum time between calibrations reached.";
    case 105: return "5 minute recalibration.";
    case 106: return "Post-thermal shock calibration.";
    case 125: return "Breath rejected; Rf out of range.";
    case 126: return "Breath rejected; Tv out of range.";
    case 127: return "Breath rejected; Ve out of range.";
    case 128: return "Breath rejected; FeO2 out of range.";
    case 129: return "Breath rejected; VO2 out of range.";
    case 131: return "Device attempted to enter Record mode before completing calibration.";
    case 133: return "Oxygen sensor reading clipped at its maximum value.";
    // Null rather than an empty string, so that the caller's pointer test picks out the unknown
    // codes.
    default: return nullptr;
  }
}

}  // namespace

// Gives a non-empty text for any 16-bit code, known or not.
std::string vo2master_message_text(std::uint16_t code) {
  // The null test has to come before the conversion, since building a std::string from a null
  // pointer is undefined. The literal is copied into the returned string.
  if (const char* text = known_message(code)) return text;
  // Keeps the number visible for a code outside the table: 130 gives "Error Code: 130".
  return fmt::format("Error Code: {}", code);
}

}  // namespace ventalora::ble
