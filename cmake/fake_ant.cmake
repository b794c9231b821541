# The scripted ANT stick of the fake-devices program (tests/fake_devices) is
# built on the fake USB bus of the ANT tests and tested with them.
if(TARGET test_ant)
  target_sources(test_ant PRIVATE ${PROJECT_SOURCE_DIR}/tests/fake_devices/fake_ant_stick.cpp
                                  ${PROJECT_SOURCE_DIR}/tests/fake_devices/fake_ant.cpp)
endif()
if(TARGET ventalora-fake-devices)
  target_sources(ventalora-fake-devices PRIVATE ${PROJECT_SOURCE_DIR}/tests/ant/support/fake_usb.cpp)
endif()
