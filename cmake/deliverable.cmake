# add_deliverable(NAME SOURCES src... EXPORTS name... IMPORTS name...)
#
# Builds NAME as the shared library the host loads: no "lib" prefix, ".so" on
# Linux and macOS, ".dll" on Windows, linked by the C driver so that no C++
# runtime is pulled in. EXPORTS is the exact list of routines the library must
# export and IMPORTS the C library routines it may call; the contract test
# checks the built file against both.
function(add_deliverable name)
  cmake_parse_arguments(D "" "" "SOURCES;EXPORTS;IMPORTS" ${ARGN})
  add_library(${name}_objects OBJECT ${D_SOURCES})
  target_link_libraries(${name}_objects PRIVATE library_flags)
  set_target_properties(${name}_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)

  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
  target_link_libraries(${name} PRIVATE library_flags)
  set_target_properties(${name} PROPERTIES PREFIX "" LINKER_LANGUAGE C)
  if(APPLE)
    set_target_properties(${name} PROPERTIES SUFFIX ".so")
  endif()

  set_property(GLOBAL APPEND PROPERTY DELIVERABLES ${name})
  set_property(GLOBAL PROPERTY ${name}_EXPORTS "${D_EXPORTS}")
  set_property(GLOBAL PROPERTY ${name}_IMPORTS "${D_IMPORTS}")
endfunction()
