# Fuzz targets for the decoders of outside bytes: every NAME_fuzz.cpp under
# fuzz/FOLDER (its subfolders included) becomes the libFuzzer program
# fuzz_NAME, linked with the library ventalora_FOLDER
# (fuzz/ant/stick/ant_frame_fuzz.cpp -> fuzz_ant_frame, with ventalora_ant).
# Target names are unique across the tree. The whole core is built with the
# sanitizers for them (see the top-level CMakeLists.txt); scripts/fuzz
# configures such a build with clang-19 and runs every target it finds.
file(GLOB fuzz_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*)
foreach(dir ${fuzz_dirs})
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  get_filename_component(area ${dir} NAME)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*_fuzz.cpp)
  if(srcs AND NOT TARGET ventalora_${area})
    message(FATAL_ERROR "fuzz/${area} has fuzz targets but there is no library ventalora_${area}")
  endif()
  foreach(src ${srcs})
    get_filename_component(file_name ${src} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" name ${file_name})
    if(TARGET fuzz_${name})
      message(FATAL_ERROR "${src}: a second fuzz target named fuzz_${name}")
    endif()
    add_executable(fuzz_${name} ${src})
    target_link_libraries(fuzz_${name} PRIVATE ventalora_${area})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
endforeach()
