# ventalora_module(NAME DEPS ...): every .cpp under src/NAME and its subfolders
# becomes the static library ventalora_NAME, except the folder src/NAME/qt,
# which holds Qt code and builds into its own library (ventalora_qt_library);
# a folder with headers only gives an interface library.
function(ventalora_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  set(srcs)
  foreach(src ${found})
    string(FIND "${src}" "${PROJECT_SOURCE_DIR}/src/${name}/qt/" at)
    if(NOT at EQUAL 0)
      list(APPEND srcs ${src})
    endif()
  endforeach()
  if(srcs)
    add_library(ventalora_${name} STATIC ${srcs})
    target_include_directories(ventalora_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(ventalora_${name} PUBLIC ${M_DEPS})
  else()
    add_library(ventalora_${name} INTERFACE)
    target_include_directories(ventalora_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(ventalora_${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# ventalora_qt_library(NAME DIR DEPS ...): every .cpp under src/DIR becomes the
# static library ventalora_NAME, with Qt's meta-object compiler; only the
# program and the Qt test programs link it. Nothing is created while the
# folder holds no .cpp file.
function(ventalora_qt_library name)
  cmake_parse_arguments(M "" "DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${M_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_library(ventalora_${name} STATIC ${srcs})
  set_target_properties(ventalora_${name} PROPERTIES AUTOMOC ON)
  target_include_directories(ventalora_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(ventalora_${name} PUBLIC QT_NO_KEYWORDS)
  target_link_libraries(ventalora_${name} PUBLIC ${M_DEPS})
endfunction()
