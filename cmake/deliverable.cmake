# add_deliverable(NAME SOURCES src... EXPORTS name... IMPORTS name...)
#
# Builds NAME as the shared library the host loads: no "lib" prefix, ".so" on
# Linux and macOS, ".dll" on Windows, linked by the C driver so that no C++
# runtime is pulled in. EXPORTS is the exact list of routines the library must
# export and IMPORTS the C library routines it may call; the contract test
# checks the built file against both.
# A library's objects are C++ but it is linked by the C driver; without this
# CMake would add the C++ compiler's own libraries (-lstdc++ -lm, -lc++ on a
# Mac) to the link, and linkers that keep unused libraries (Clang's on Linux,
# Apple's) would make the file load them. Programs linked by the C++ driver
# get their runtime from the driver and are not affected.
set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")

# On a Mac, R's library: R_LIBRARY, or libR.dylib under `R RHOME`/lib.
if(APPLE AND NOT CMAKE_CROSSCOMPILING AND NOT R_LIBRARY)
  find_program(R_COMMAND R)
  if(R_COMMAND)
    execute_process(COMMAND ${R_COMMAND} RHOME OUTPUT_VARIABLE r_home
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  find_library(R_LIBRARY R HINTS "${r_home}/lib" NO_DEFAULT_PATH)
  if(NOT R_LIBRARY)
    message(FATAL_ERROR "R's library (libR.dylib) not found: install R or pass -DR_LIBRARY=/path/to/libR.dylib")
  endif()
endif()

# How every build of a deliverable is linked and named.
function(link_as_deliverable target)
  target_link_libraries(${target} PRIVATE library_flags)
  set_target_properties(${target} PROPERTIES PREFIX "" LINKER_LANGUAGE C)
  if(APPLE)
    set_target_properties(${target} PROPERTIES SUFFIX ".so")
    if(NOT CMAKE_CROSSCOMPILING)
      # Linked as R links its packages' libraries, against R's own library
      # and the CoreFoundation framework; no symbol of either is used, so
      # the file only names them among the libraries it loads with it.
      target_link_libraries(${target} PRIVATE ${R_LIBRARY} "-framework CoreFoundation")
    endif()
  endif()
endfunction()

function(add_deliverable name)
  cmake_parse_arguments(D "" "" "SOURCES;EXPORTS;IMPORTS" ${ARGN})
  add_library(${name}_objects OBJECT ${D_SOURCES})
  target_link_libraries(${name}_objects PRIVATE library_flags)
  set_target_properties(${name}_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)

  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
  link_as_deliverable(${name})

  set_property(GLOBAL APPEND PROPERTY DELIVERABLES ${name})
  set_property(GLOBAL PROPERTY ${name}_EXPORTS "${D_EXPORTS}")
  set_property(GLOBAL PROPERTY ${name}_IMPORTS "${D_IMPORTS}")
endfunction()

# add_deliverable_variant(NAME VARIANT DEFINE...): NAME built again from its
# sources as NAME_VARIANT with extra compile definitions, for tests that
# check a code path the machine would not otherwise take.
function(add_deliverable_variant name variant)
  get_target_property(sources ${name}_objects SOURCES)
  list(TRANSFORM sources PREPEND ${PROJECT_SOURCE_DIR}/)
  add_library(${name}_${variant} SHARED ${sources})
  target_compile_definitions(${name}_${variant} PRIVATE ${ARGN})
  link_as_deliverable(${name}_${variant})
endfunction()
