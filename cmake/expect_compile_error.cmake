# Compiles one file (cmake -P, from a test of cmake/tests.cmake) and checks the
# outcome: with EXPECT empty the file must compile; otherwise the compiler
# must refuse it with EXPECT in its output.
#   -DCOMPILER=... -DFLAGS=a;b;... -DSOURCE=... -DEXPECT=...
execute_process(
  COMMAND ${COMPILER} ${FLAGS} -fsyntax-only ${SOURCE}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(EXPECT STREQUAL "")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${SOURCE} does not compile:\n${output}")
  endif()
  return()
endif()
if(result EQUAL 0)
  message(FATAL_ERROR "${SOURCE} compiles with ${FLAGS}, but must not")
endif()
string(FIND "${output}" "${EXPECT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${SOURCE} is refused, but not with \"${EXPECT}\":\n${output}")
endif()
