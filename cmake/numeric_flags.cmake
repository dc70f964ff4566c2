# The one place that sets how the libraries are compiled and linked.
#
# fp_flags: for everything that computes results compared by their bits (the
# libraries, the tests' expectations, the benchmarks' reference paths).
#   -ffp-contract=off  GCC fuses a*b+c by default and Clang within an
#                      expression; both stop only with this flag.
#   -fno-fast-math     no reassociation, no flushed denormals, NaN kept.
#   -fno-math-errno    the square root is the bare IEEE instruction on every
#                      target, never a C library call that could set errno
#                      or return a different NaN.
#   x86-64: SSE2 arithmetic only (no x87 extended precision).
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
target_compile_options(fp_flags INTERFACE -ffp-contract=off -fno-fast-math -fno-math-errno)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  target_compile_options(fp_flags INTERFACE -msse2 -mfpmath=sse)
endif()

# library_flags: what a deliverable needs besides, so that it carries no C++
# runtime and exports only the routines marked EXPORTED.
add_library(library_flags INTERFACE)
target_link_libraries(library_flags INTERFACE fp_flags)
target_compile_options(library_flags INTERFACE
  -fno-exceptions -fno-rtti -fvisibility=hidden -fvisibility-inlines-hidden
  -fno-stack-protector -fno-threadsafe-statics)
if(WIN32)
  # Static runtime pieces only: no libgcc, libstdc++ or winpthread DLL.
  target_link_options(library_flags INTERFACE -static -static-libgcc)
elseif(APPLE)
  # Apple's compilers have no libgcc; the C++ runtime is kept out by the
  # link (cmake/deliverable.cmake).
else()
  target_link_options(library_flags INTERFACE -static-libgcc -Wl,--no-undefined)
endif()
