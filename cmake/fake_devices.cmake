# The fake-devices test program: the windowed program with scripted Bluetooth
# peripherals (and, later, a scripted ANT stick) in place of the platform's,
# chosen by VENTALORA_FAKE_BLE / VENTALORA_FAKE_ANT. It shares the program's
# start-up (src/platform/program.h) and the test fakes of tests/support and
# tests/ble/support. Only the end-to-end tests use it; it is never installed
# or packaged, and the shipped `ventalora` links none of it.
file(GLOB fake_device_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/fake_devices/*.cpp)
add_executable(ventalora-fake-devices ${fake_device_sources} ${CMAKE_BINARY_DIR}/qrc_ui.cpp)
set_target_properties(ventalora-fake-devices PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_include_directories(ventalora-fake-devices PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(ventalora-fake-devices PRIVATE ventalora_platform)
target_compile_options(ventalora-fake-devices PRIVATE ${VENTALORA_TEST_DEBUG_FLAGS})
