# The check of the Calibre passcode setting: empty, or exactly eight decimal
# digits. The message never repeats the value, only its length.
#
# Run alone it checks VALUE: cmake -DVALUE=12345678 -P cmake/calibre_passcode.cmake
function(ventalora_check_calibre_passcode value)
  if(value STREQUAL "" OR value MATCHES "^[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]$")
    return()
  endif()
  string(LENGTH "${value}" length)
  message(FATAL_ERROR "VENTALORA_CALIBRE_PASSCODE must be eight decimal digits (a value of ${length} characters was given)")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  ventalora_check_calibre_passcode("${VALUE}")
endif()
