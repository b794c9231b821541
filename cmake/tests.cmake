# Every folder under tests/ with *_test.cpp files becomes one test program,
# test_FOLDER, linked with the library of the same name (tests/db -> ventalora_db).
# The helpers in tests/support (temporary folders, log capture) join every one.
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB shared_helpers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)

file(GLOB test_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*)
foreach(dir ${test_dirs})
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  get_filename_component(area ${dir} NAME)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT srcs OR NOT TARGET ventalora_${area})
    continue()
  endif()
  file(GLOB_RECURSE helpers CONFIGURE_DEPENDS ${dir}/support/*.cpp)
  add_executable(test_${area} ${srcs} ${helpers} ${shared_helpers})
  target_include_directories(test_${area} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(test_${area} PRIVATE ventalora_${area} ventalora_log GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${area} PRIVATE
    VENTALORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VENTALORA_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/${area}/data")
  gtest_discover_tests(test_${area} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${area})
endforeach()

# The end-to-end tests drive the real program under Xvfb.
if(VENTALORA_BUILD_APP)
  add_test(NAME e2e
    COMMAND ${PROJECT_SOURCE_DIR}/e2e/run.sh $<TARGET_FILE:ventalora>
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/e2e)
  set_tests_properties(e2e PROPERTIES LABELS e2e TIMEOUT 900 RUN_SERIAL TRUE)
endif()
