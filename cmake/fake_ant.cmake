# The scripted ANT stick of the fake-devices program (tests/fake_devices) is
# tested with the ANT tests, on the fake USB bus it is built on.
if(TARGET test_ant)
  target_sources(test_ant PRIVATE ${PROJECT_SOURCE_DIR}/tests/fake_devices/fake_ant_stick.cpp)
endif()
