# read_make_variables(FILE): sets, in the caller's scope, a CMake list for
# every `NAME = value` line of the makefile fragment FILE (a value continued
# on the next line by a trailing backslash is joined to it; comments and
# other lines are skipped), so that the CMake build and the R package's
# makefiles read the same files: compareCurves/src/common/flags.mk and
# compareCurves/src/common/libraries.mk. NAME is left empty when the value is.
function(read_make_variables file)
  file(READ ${file} text)
  string(REGEX REPLACE "\\\\\r?\n" " " text "${text}")
  string(REPLACE ";" "\\;" text "${text}")
  string(REGEX REPLACE "\r?\n" ";" lines "${text}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_]+) *= *(.*)$")
      set(name ${CMAKE_MATCH_1})
      separate_arguments(value UNIX_COMMAND "${CMAKE_MATCH_2}")
      set(${name} "${value}" PARENT_SCOPE)
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
endfunction()
