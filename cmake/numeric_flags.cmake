# How the libraries are compiled and linked. The flags themselves are in
# Functions/common/flags.mk, which the R package's makefiles read too, so
# that the two builds cannot drift apart.
file(STRINGS ${PROJECT_SOURCE_DIR}/Functions/common/flags.mk flag_lines
     REGEX "^[A-Z0-9_]+ *=")
foreach(line ${flag_lines})
  string(REGEX MATCH "^([A-Z0-9_]+) *= *(.*)$" _ "${line}")
  separate_arguments(value UNIX_COMMAND "${CMAKE_MATCH_2}")
  set(${CMAKE_MATCH_1} ${value})
endforeach()
foreach(name FP_FLAGS FP_FLAGS_X86_64 LIBRARY_FLAGS LIBRARY_LINK_FLAGS_WINDOWS
             LIBRARY_LINK_FLAGS_ELF)
  if(NOT ${name})
    message(FATAL_ERROR "Functions/common/flags.mk does not set ${name}")
  endif()
endforeach()

# fp_flags: for everything that computes results compared by their bits (the
# libraries, the tests' expectations, the benchmarks' reference paths).
#
# The bits are those of 64-bit targets (x86-64 with SSE2, arm64); a 32-bit
# target is refused here, and every compile of a library checks the rest
# (Functions/common/export.h).
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  message(FATAL_ERROR "The target's pointers are ${CMAKE_SIZEOF_VOID_P} bytes, not 8: the "
          "libraries are built for 64-bit targets only (x86-64, arm64), because a 32-bit "
          "target may compute doubles differently (x87 extended precision on 32-bit x86).")
endif()
add_library(fp_flags INTERFACE)
target_compile_options(fp_flags INTERFACE ${FP_FLAGS})
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  target_compile_options(fp_flags INTERFACE ${FP_FLAGS_X86_64})
endif()

# library_flags: what a deliverable needs besides, so that it carries no C++
# runtime and exports only the routines marked EXPORTED.
add_library(library_flags INTERFACE)
target_link_libraries(library_flags INTERFACE fp_flags)
target_compile_options(library_flags INTERFACE ${LIBRARY_FLAGS})
if(WIN32)
  target_link_options(library_flags INTERFACE ${LIBRARY_LINK_FLAGS_WINDOWS})
elseif(APPLE)
  target_link_options(library_flags INTERFACE ${LIBRARY_LINK_FLAGS_MACOS})
else()
  target_link_options(library_flags INTERFACE ${LIBRARY_LINK_FLAGS_ELF})
endif()
