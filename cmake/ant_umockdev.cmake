# The ANT stick in tests. The libusb layer against umockdev's emulated 0fcf:1008:
# the device description and a usbmon capture made from the hand-written list
# of its bulk transfers. umockdev's ioctl scripts cannot stand in here: libusb
# reaps its URBs with USBDEVFS_REAPURBNDELAY, which the ioctl tree never matches
# to a recorded REAPURB, so every transfer would time out; the capture replay
# handles submit and reap itself.
find_program(UMOCKDEV_RUN umockdev-run)
find_package(Python3 COMPONENTS Interpreter)
if(UMOCKDEV_RUN AND Python3_FOUND AND TARGET test_ant)
  set(ant_umockdev ${PROJECT_SOURCE_DIR}/tests/ant/umockdev)
  set(ant_pcap ${CMAKE_BINARY_DIR}/ant_stick.pcap)
  add_custom_command(OUTPUT ${ant_pcap}
    COMMAND ${Python3_EXECUTABLE} ${ant_umockdev}/make_usbmon_pcap.py ${ant_umockdev}/ant_stick_transfers.txt ${ant_pcap}
    DEPENDS ${ant_umockdev}/make_usbmon_pcap.py ${ant_umockdev}/ant_stick_transfers.txt
    COMMENT "usbmon capture of the emulated ANT stick")
  add_custom_target(ant_stick_pcap ALL DEPENDS ${ant_pcap})
  add_test(NAME ant_libusb_umockdev
    COMMAND ${UMOCKDEV_RUN} -d ${ant_umockdev}/ant_stick.umockdev
            -p /sys/devices/pci0000:00/0000:00:14.0/usb1/1-1=${ant_pcap}
            -- $<TARGET_FILE:test_ant> --gtest_filter=LibusbUnderUmockdev.*)
  set_tests_properties(ant_libusb_umockdev PROPERTIES LABELS ant TIMEOUT 120
    ENVIRONMENT VENTALORA_UMOCKDEV_ANT=1 FAIL_REGULAR_EXPRESSION "SKIPPED|\\[  FAILED  \\]")
endif()

# The app's ANT+ command tests drive a manager on the scripted stick of the
# ANT tests.
if(TARGET test_app)
  target_sources(test_app PRIVATE ${PROJECT_SOURCE_DIR}/tests/ant/support/fake_usb.cpp)
endif()
