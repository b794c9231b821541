# Every folder tests/MODULE with *_test.cpp files (its subfolders included)
# becomes one test program, test_MODULE, linked with the library of the same
# name (tests/db -> ventalora_db). These programs are Qt-free, like the core.
#
# Qt code has its own test programs, built only with the windowed program:
#   tests/platform     -> test_platform, linked with ventalora_platform
#   tests/MODULE/qt    -> test_MODULE_qt, linked with ventalora_MODULE_qt
# (tests/ble/qt -> test_ble_qt); they run on Qt's offscreen platform. A Qt
# test folder without its Qt library is skipped.
#
# The helpers in tests/support (temporary folders, log capture) and the
# folder's own support/ join every program.
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB shared_helpers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)

# ventalora_test_program(NAME DIR LIBRARY [QT]): the *_test.cpp files under
# tests/DIR (without tests/DIR/qt unless QT) as test_NAME linked with LIBRARY.
function(ventalora_test_program name dir library)
  cmake_parse_arguments(T "QT" "" "" ${ARGN})
  set(root ${PROJECT_SOURCE_DIR}/tests/${dir})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${root}/*_test.cpp ${root}/support/*.cpp)
  set(srcs)
  set(helpers)
  foreach(src ${found})
    string(FIND "${src}" "${root}/qt/" in_qt)
    if(NOT T_QT AND in_qt EQUAL 0)
      continue()
    endif()
    if(src MATCHES "_test\\.cpp$")
      list(APPEND srcs ${src})
    else()
      list(APPEND helpers ${src})
    endif()
  endforeach()
  if(NOT srcs OR NOT TARGET ${library})
    return()
  endif()
  add_executable(test_${name} ${srcs} ${helpers} ${shared_helpers})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(test_${name} PRIVATE ${library} ventalora_log GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(test_${name} PRIVATE ${VENTALORA_TEST_DEBUG_FLAGS})
  # The folders' paths go only to this program's own files that name them, so
  # that every other object is the same in any clone and comes from the
  # compiler cache; a header or a shared helper naming them gives them to the
  # whole program. The files are read when cmake runs: run it again after a
  # file starts naming them.
  set(path_definitions
    VENTALORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VENTALORA_TEST_DATA_DIR="${root}/data")
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${root}/*.h ${PROJECT_SOURCE_DIR}/tests/support/*.h)
  set(own_users)
  set(wide_users)
  foreach(file ${srcs} ${helpers} ${shared_helpers} ${headers})
    file(STRINGS ${file} uses REGEX "VENTALORA_(SOURCE|TEST_DATA)_DIR" LIMIT_COUNT 1)
    if(NOT uses)
      continue()
    elseif(file IN_LIST srcs OR file IN_LIST helpers)
      list(APPEND own_users ${file})
    else()
      list(APPEND wide_users ${file})
    endif()
  endforeach()
  if(wide_users)
    target_compile_definitions(test_${name} PRIVATE ${path_definitions})
  elseif(own_users)
    set_property(SOURCE ${own_users} APPEND PROPERTY COMPILE_DEFINITIONS ${path_definitions})
  endif()
  if(T_QT)
    set_target_properties(test_${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(test_${name} PRIVATE Qt6::Test)
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${name} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  else()
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name})
  endif()
endfunction()

# Code that must not compile: every tests/MODULE/does_not_compile/NAME.cpp
# lists its cases in lines "// case CASE: TEXT". Each case is the test
# does_not_compile.NAME.CASE, which compiles the file with -DCASE_CASE and
# passes when the compiler refuses it with TEXT in its output; the test
# does_not_compile.NAME compiles it without a case, which must succeed.
function(ventalora_compile_error_tests dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/does_not_compile/*.cpp)
  set(flags ${CMAKE_CXX23_STANDARD_COMPILE_OPTION} -I${PROJECT_SOURCE_DIR}/src)
  foreach(src ${srcs})
    get_filename_component(name ${src} NAME_WE)
    get_filename_component(area ${dir} NAME)
    add_test(NAME does_not_compile.${name}
      COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER} "-DFLAGS=${flags}" -DSOURCE=${src} -DEXPECT=
              -P ${PROJECT_SOURCE_DIR}/cmake/expect_compile_error.cmake)
    set_tests_properties(does_not_compile.${name} PROPERTIES LABELS ${area})
    file(STRINGS ${src} cases REGEX "^// case [A-Za-z0-9_]+: ")
    foreach(line ${cases})
      string(REGEX REPLACE "^// case ([A-Za-z0-9_]+): (.*)$" "\\1" case "${line}")
      string(REGEX REPLACE "^// case ([A-Za-z0-9_]+): (.*)$" "\\2" expect "${line}")
      add_test(NAME does_not_compile.${name}.${case}
        COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER} "-DFLAGS=${flags};-DCASE_${case}"
                -DSOURCE=${src} "-DEXPECT=${expect}" -P ${PROJECT_SOURCE_DIR}/cmake/expect_compile_error.cmake)
      set_tests_properties(does_not_compile.${name}.${case} PROPERTIES LABELS ${area})
    endforeach()
  endforeach()
endfunction()

file(GLOB test_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*)
foreach(dir ${test_dirs})
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  get_filename_component(area ${dir} NAME)
  if(area STREQUAL "platform")
    continue()
  endif()
  ventalora_test_program(${area} ${area} ventalora_${area})
  ventalora_compile_error_tests(${dir})
endforeach()

include(${PROJECT_SOURCE_DIR}/cmake/ant_umockdev.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/fake_ant.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/edf_reader.cmake)

if(VENTALORA_BUILD_APP)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  ventalora_test_program(platform platform ventalora_platform QT)
  foreach(dir ${test_dirs})
    get_filename_component(area ${dir} NAME)
    if(IS_DIRECTORY ${dir}/qt)
      ventalora_test_program(${area}_qt ${area}/qt ventalora_${area}_qt QT)
    endif()
  endforeach()

  # The end-to-end tests drive the real program under Xvfb, and the
  # fake-devices program when it is built.
  set(e2e_fake_program)
  if(TARGET ventalora-fake-devices)
    set(e2e_fake_program $<TARGET_FILE:ventalora-fake-devices>)
  endif()
  add_test(NAME e2e
    COMMAND ${PROJECT_SOURCE_DIR}/e2e/run.sh $<TARGET_FILE:ventalora> ${e2e_fake_program}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/e2e)
  set_tests_properties(e2e PROPERTIES LABELS e2e TIMEOUT 1800 RUN_SERIAL TRUE)
endif()

# The Calibre passcode setting is refused at configure time unless it is
# empty or eight decimal digits, without the value in the message.
foreach(check "ok:empty:" "ok:digits:12345678" "bad:seven:1234567" "bad:nine:123456789" "bad:letter:1234567a")
  string(REPLACE ":" ";" parts "${check}")
  list(GET parts 0 outcome)
  list(GET parts 1 label)
  list(LENGTH parts n)
  set(value "")
  if(n GREATER 2)
    list(GET parts 2 value)
  endif()
  set(test_name calibre_passcode_setting.${outcome}.${label})
  add_test(NAME ${test_name}
    COMMAND ${CMAKE_COMMAND} -DVALUE=${value} -P ${PROJECT_SOURCE_DIR}/cmake/calibre_passcode.cmake)
  set_tests_properties(${test_name} PROPERTIES LABELS build_settings)
  if(outcome STREQUAL "bad")
    set_tests_properties(${test_name} PROPERTIES
      PASS_REGULAR_EXPRESSION "must be eight decimal digits"
      FAIL_REGULAR_EXPRESSION "${value}")
  endif()
endforeach()

# The session music's clips: each decodes as AAC at 48 kHz with exactly the
# number of frames its manifest gives (scripts/session_music.py makes them).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME session_music_clips
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/session_music.py check
          --out ${PROJECT_SOURCE_DIR}/ui/public/music/sessions)
