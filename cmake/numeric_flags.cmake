# How the libraries are compiled and linked. The flags themselves are in
# compareCurves/src/common/flags.mk, which the R package's makefiles read too,
# so that the two builds cannot drift apart.
read_make_variables(${LIBRARY_SOURCE_DIR}/common/flags.mk)
foreach(name FP_FLAGS FP_FLAGS_X86_64 LIBRARY_FLAGS LIBRARY_LINK_FLAGS_WINDOWS
             LIBRARY_LINK_FLAGS_ELF)
  if(NOT ${name})
    message(FATAL_ERROR "compareCurves/src/common/flags.mk does not set ${name}")
  endif()
endforeach()

# Fast math on a link line is refused. The compile flags below override the
# build's, but the link is another matter: GCC (and Clang where it finds the
# file) then adds the C runtime's crtfastmath.o even to a shared library, and
# its constructor turns on flush-to-zero for the whole process that loads the
# library, R included. CMake passes CMAKE_<LANG>_FLAGS to every link, and the
# linker flags (from LDFLAGS in the environment, or given) too.
set(fast_math_pattern "(^| )(-ffast-math|--fast-math|-Ofast|-funsafe-math-optimizations)( |$)")
foreach(kind C_FLAGS CXX_FLAGS SHARED_LINKER_FLAGS MODULE_LINKER_FLAGS EXE_LINKER_FLAGS)
  foreach(variable CMAKE_${kind} CMAKE_${kind}_${CMAKE_BUILD_TYPE})
    string(TOUPPER "${variable}" variable)
    if(" ${${variable}} " MATCHES "${fast_math_pattern}")
      message(FATAL_ERROR "${variable} holds ${CMAKE_MATCH_2}: a library linked with it would "
              "carry the C runtime's fast-math start-up code, which turns on flush-to-zero for "
              "the whole process that loads it and changes its results. Build without it.")
    endif()
  endforeach()
endforeach()

# fp_flags: for everything that computes results compared by their bits (the
# libraries, the tests' expectations, the benchmarks' reference paths).
#
# The bits are those of 64-bit targets (x86-64 with SSE2, arm64); a 32-bit
# target is refused here, and every compile of a library checks the rest
# (compareCurves/src/common/export.h).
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
