# The windowed program: Qt WebEngine window, the embedded interface, the bridge.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets WebEngineCore WebEngineWidgets WebChannel Network Bluetooth DBus)
find_program(NPM npm REQUIRED)

# Build the interface with Vite into the build tree, list its files in a Qt
# resource file and compile them into the program.
set(UI_DIR ${PROJECT_SOURCE_DIR}/ui)
set(UI_OUT ${CMAKE_BINARY_DIR}/ui-dist)
file(GLOB_RECURSE ui_sources CONFIGURE_DEPENDS
  ${UI_DIR}/src/* ${UI_DIR}/public/* ${UI_DIR}/i18n/*)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/ui.qrc
  COMMAND ${NPM} run --silent build -- --outDir ${UI_OUT} --emptyOutDir
  COMMAND ${CMAKE_COMMAND} -DUI_OUT=${UI_OUT} -DQRC=${CMAKE_BINARY_DIR}/ui.qrc
          -P ${PROJECT_SOURCE_DIR}/cmake/ui_qrc.cmake
  WORKING_DIRECTORY ${UI_DIR}
  DEPENDS ${ui_sources} ${UI_DIR}/index.html ${UI_DIR}/package.json ${UI_DIR}/vite.config.ts
  COMMENT "Building the interface"
  VERBATIM)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/qrc_ui.cpp
  COMMAND Qt6::rcc --name ui --compress-algo zlib --output ${CMAKE_BINARY_DIR}/qrc_ui.cpp ${CMAKE_BINARY_DIR}/ui.qrc
  DEPENDS ${CMAKE_BINARY_DIR}/ui.qrc
  VERBATIM)

include(${PROJECT_SOURCE_DIR}/cmake/build_settings.cmake)

# The Qt side: the window, bridge and platform rules (src/platform), and the
# Qt Bluetooth implementation of the Bluetooth interface (src/ble/qt). Only
# the program and the Qt test programs link them; the core stays Qt-free.
ventalora_qt_library(platform DIR platform DEPS ventalora_app ventalora_update
  Qt6::Network Qt6::Core Qt6::Gui Qt6::Widgets Qt6::WebEngineCore Qt6::WebEngineWidgets Qt6::WebChannel Qt6::DBus)
target_include_directories(ventalora_platform PUBLIC ${CMAKE_BINARY_DIR}/generated)
ventalora_qt_library(ble_qt DIR ble/qt DEPS ventalora_ble Qt6::Core Qt6::Bluetooth)

add_executable(ventalora ${PROJECT_SOURCE_DIR}/src/main.cpp ${CMAKE_BINARY_DIR}/qrc_ui.cpp)
set_target_properties(ventalora PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_libraries(ventalora PRIVATE ventalora_platform)
if(TARGET ventalora_ble_qt)
  target_link_libraries(ventalora PRIVATE ventalora_ble_qt)
endif()
