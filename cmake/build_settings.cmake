# Settings of a build that are ours to choose: the application identifier
# (it names the application-data folder) and where updates come from.
# Override them with -D at configure time; they are written into one
# generated header, build_settings.h.
include_guard(GLOBAL)
set(VENTALORA_APP_IDENTIFIER "org.ventalora.app" CACHE STRING
  "Reverse-domain application identifier; names the application-data folder")
set(VENTALORA_UPDATE_ENDPOINT "https://updates.ventalora.org/update/alpha.json" CACHE STRING
  "Address of the update manifest")
set(VENTALORA_UPDATE_PUBLIC_KEY "" CACHE STRING
  "Base64 text of the minisign public-key file that signs updates (empty: this build accepts no updates)")

if(NOT VENTALORA_APP_IDENTIFIER MATCHES "^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$")
  message(FATAL_ERROR "VENTALORA_APP_IDENTIFIER must be a reverse-domain name such as org.example.app, not '${VENTALORA_APP_IDENTIFIER}'")
endif()
if(NOT VENTALORA_UPDATE_ENDPOINT MATCHES "^https://[^\"\\\\]+$")
  message(FATAL_ERROR "VENTALORA_UPDATE_ENDPOINT must be an https address")
endif()
if(NOT VENTALORA_UPDATE_PUBLIC_KEY STREQUAL "" AND NOT VENTALORA_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=*$")
  message(FATAL_ERROR "VENTALORA_UPDATE_PUBLIC_KEY must be base64 text")
endif()

configure_file(${PROJECT_SOURCE_DIR}/src/build_settings.h.in
  ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)

# The ANT+ network key: 16 hexadecimal digits (8 bytes), empty by default. A
# build without it opens the ANT stick but refuses every ANT+ search and
# stream. It is compiled into the ANT library only, never logged or shown.
set(VENTALORA_ANT_NETWORK_KEY "" CACHE STRING
  "ANT+ network key as 16 hexadecimal digits (empty: this build cannot search or stream ANT+)")
if(NOT VENTALORA_ANT_NETWORK_KEY STREQUAL "" AND NOT VENTALORA_ANT_NETWORK_KEY MATCHES "^[0-9A-Fa-f]+$")
  message(FATAL_ERROR "VENTALORA_ANT_NETWORK_KEY must be 16 hexadecimal digits")
endif()
string(LENGTH "${VENTALORA_ANT_NETWORK_KEY}" ant_key_length)
if(NOT ant_key_length EQUAL 0 AND NOT ant_key_length EQUAL 16)
  message(FATAL_ERROR "VENTALORA_ANT_NETWORK_KEY must be 16 hexadecimal digits (8 bytes), not ${ant_key_length} digits")
endif()
configure_file(${PROJECT_SOURCE_DIR}/src/ant/network_key_setting.h.in
  ${CMAKE_BINARY_DIR}/generated/ant_network_key_setting.h @ONLY)

# The Calibre Bio passcode: eight ASCII decimal digits, empty by default. A
# build without it refuses to connect a Calibre. It is compiled into the
# Bluetooth library only, never logged, shown or written to a file.
set(VENTALORA_CALIBRE_PASSCODE "" CACHE STRING
  "Calibre Bio passcode as eight decimal digits (empty: this build cannot connect a Calibre)")
include(${CMAKE_CURRENT_LIST_DIR}/calibre_passcode.cmake)
ventalora_check_calibre_passcode("${VENTALORA_CALIBRE_PASSCODE}")
configure_file(${PROJECT_SOURCE_DIR}/src/ble/calibre/calibre_passcode_setting.h.in
  ${CMAKE_BINARY_DIR}/generated/calibre_passcode_setting.h @ONLY)
