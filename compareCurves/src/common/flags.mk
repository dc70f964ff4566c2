# The flags every library is compiled and linked with, in one place: read by
# cmake/numeric_flags.cmake for the CMake build and included by the R
# package's src/Makevars and src/Makevars.win. Plain `NAME = value` lines only,
# so that both can read them.

# For everything whose results are compared by their bits.
#   -ffp-contract=off  GCC fuses a*b+c by default and Clang within an
#                      expression; both stop only with this flag.
#   -fno-fast-math     no reassociation, no flushed denormals, NaN kept.
#   -fno-math-errno    the square root is the bare IEEE instruction on every
#                      target, never a C library call that could set errno
#                      or return a different NaN.
FP_FLAGS = -ffp-contract=off -fno-fast-math -fno-math-errno

# x86-64 only: SSE2 arithmetic, no x87 extended precision.
FP_FLAGS_X86_64 = -msse2 -mfpmath=sse

# What a library needs besides, so that it carries no C++ runtime and
# exports only the routines marked EXPORTED.
LIBRARY_FLAGS = -fno-exceptions -fno-rtti -fvisibility=hidden -fvisibility-inlines-hidden -fno-stack-protector -fno-threadsafe-statics

# Linking a library, by the C driver (so that no C++ runtime comes in).
# Windows: static runtime pieces only, no libgcc, libstdc++ or winpthread DLL.
LIBRARY_LINK_FLAGS_WINDOWS = -static -static-libgcc
# Linux and other ELF systems.
LIBRARY_LINK_FLAGS_ELF = -static-libgcc -Wl,--no-undefined
# macOS: Apple's compilers have no libgcc; the C driver keeps libc++ out.
LIBRARY_LINK_FLAGS_MACOS =
