# The licence notice compiled into ventalora_app (get_licenses_text): generated
# at build time from the copyright files of the Debian packages the program
# links or embeds and from the licence files of the interface's production npm
# packages. Regenerated when the script, the interface's dependencies or the
# installed packages change.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# A file of each library (as `dpkg -S` takes it: a part of its path).
set(VENTALORA_LICENSE_PROBES
  libQt6Core.so.6 libQt6Gui.so.6 libQt6Widgets.so.6 libQt6DBus.so.6    # Qt 6 base
  libQt6WebEngineCore.so.6 libQt6WebEngineWidgets.so.6                  # Qt WebEngine
  libQt6WebChannel.so.6                                                 # Qt WebChannel
  libQt6Bluetooth.so.6                                                  # Qt Connectivity
  libsqlite3.so.0 libSQLiteCpp.a nlohmann/json.hpp libspdlog.so. libfmt.so.
  boost/version.hpp libusb-1.0.so.0 libsodium.so. libz.so.1)

set(license_script ${PROJECT_SOURCE_DIR}/scripts/license_notice.py)
set(license_cpp ${CMAKE_BINARY_DIR}/generated/license_notice.cpp)
set(license_txt ${CMAKE_BINARY_DIR}/generated/license_notice.txt)
set(music_credits ${PROJECT_SOURCE_DIR}/ui/public/music/sessions/CREDITS.txt)

set(license_deps ${license_script} ${PROJECT_SOURCE_DIR}/ui/package.json)
foreach(f ${PROJECT_SOURCE_DIR}/ui/package-lock.json
          ${PROJECT_SOURCE_DIR}/ui/node_modules/.package-lock.json
          ${music_credits}
          /var/lib/dpkg/status)
  if(EXISTS ${f})
    list(APPEND license_deps ${f})
  endif()
endforeach()
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/ui/node_modules)
  message(STATUS "ui/node_modules is missing: the licence notice will not list the interface's packages")
endif()

add_custom_command(
  OUTPUT ${license_cpp} ${license_txt}
  COMMAND Python3::Interpreter ${license_script}
          --output ${license_cpp} --text-output ${license_txt}
          --ui-dir ${PROJECT_SOURCE_DIR}/ui --music-credits ${music_credits}
          ${VENTALORA_LICENSE_PROBES}
  DEPENDS ${license_deps}
  COMMENT "Generating the licence notice"
  VERBATIM)
target_sources(ventalora_app PRIVATE ${license_cpp})
