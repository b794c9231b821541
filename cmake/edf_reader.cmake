# EDF+ files of the interface read by EDFlib (Debian's libedf-dev): the
# checker program opens each file the interface's writer produced in the test.
find_path(EDFLIB_INCLUDE_DIR edflib.h)
find_library(EDFLIB_LIBRARY edf)
find_program(NPX npx)
if(EDFLIB_INCLUDE_DIR AND EDFLIB_LIBRARY AND NPX)
  add_executable(edf_reader_check ${PROJECT_SOURCE_DIR}/tests/edf/edf_reader_check.cpp)
  target_include_directories(edf_reader_check PRIVATE ${EDFLIB_INCLUDE_DIR})
  target_link_libraries(edf_reader_check PRIVATE ${EDFLIB_LIBRARY})
  target_compile_options(edf_reader_check PRIVATE ${VENTALORA_TEST_DEBUG_FLAGS})
  add_test(NAME edf_reader
    COMMAND ${PROJECT_SOURCE_DIR}/tests/edf/run.sh $<TARGET_FILE:edf_reader_check>)
  set_tests_properties(edf_reader PROPERTIES LABELS edf TIMEOUT 300)
else()
  message(WARNING "EDFlib (libedf-dev) or npx not found: the EDF+ reader check is not built")
endif()
