# Every .cpp under bench/FOLDER becomes the benchmark program bench_NAME,
# linked with the library ventalora_FOLDER. Shared helpers are headers in
# bench/support, included as "support/...".
find_package(benchmark REQUIRED)
file(GLOB bench_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*)
foreach(dir ${bench_dirs})
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  get_filename_component(area ${dir} NAME)
  if(NOT TARGET ventalora_${area})
    continue()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(src ${srcs})
    get_filename_component(name ${src} NAME_WE)
    add_executable(bench_${name} ${src})
    target_link_libraries(bench_${name} PRIVATE ventalora_${area} benchmark::benchmark)
    target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
    target_compile_options(bench_${name} PRIVATE ${VENTALORA_TEST_DEBUG_FLAGS})
  endforeach()
endforeach()

# The session benchmark drives the program's state with the scripted devices
# of the tests.
if(TARGET bench_three_hour_session_bench)
  target_include_directories(bench_three_hour_session_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()

# The bare side of the start-up benchmark (bench/window/startup.py): a plain
# Qt WebEngine window on a small page, built with the windowed program.
if(VENTALORA_BUILD_APP)
  add_executable(bench_bare_view ${PROJECT_SOURCE_DIR}/bench/window/bare_view.cpp)
  target_link_libraries(bench_bare_view PRIVATE Qt6::Widgets Qt6::WebEngineWidgets)
  target_compile_options(bench_bare_view PRIVATE ${VENTALORA_TEST_DEBUG_FLAGS})
endif()
