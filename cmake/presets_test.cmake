# Each test runs once: no test preset of CMakePresets.json runs a failed test
# again until it passes (execution.repeat), which would pass a fault that
# shows only at times.
# Run as: cmake -DSOURCE_DIR=... -P presets_test.cmake

cmake_policy(VERSION 3.25)

file(READ ${SOURCE_DIR}/CMakePresets.json presets)
string(JSON count LENGTH "${presets}" testPresets)
math(EXPR last "${count} - 1")
set(repeating "")
foreach(index RANGE ${last})
  string(JSON name GET "${presets}" testPresets ${index} name)
  string(JSON repeat ERROR_VARIABLE absent GET "${presets}" testPresets ${index} execution repeat)
  if(NOT absent)
    list(APPEND repeating "${name} (${repeat})")
  endif()
endforeach()
if(repeating)
  list(JOIN repeating ", " repeating)
  message(FATAL_ERROR "CMakePresets.json: test presets that run a failed test again: ${repeating}")
endif()
