# Link check for macOS on a machine without the macOS SDK: Clang and lld
# (ld64.lld) build the four libraries for MACOS_TARGET, arm64-apple-macos11
# (Apple Silicon) or x86_64-apple-macos10.13 (Intel). Nothing runs here.
# The sources include no C header, and -nostdlib with -undefined
# dynamic_lookup leaves malloc, free, memcpy and memset to be bound to the
# system library when R loads the file. On a Mac, build natively instead
# (see docs/platforms.md): there the SDK is at hand and nothing of this is needed.
set(CMAKE_SYSTEM_NAME Darwin)
set(MACOS_TARGET arm64-apple-macos11 CACHE STRING "Clang target triple for the macOS link check")
if(MACOS_TARGET MATCHES "^arm64")
  set(CMAKE_SYSTEM_PROCESSOR arm64)
else()
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
endif()
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${MACOS_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${MACOS_TARGET})
# No SDK: keep CMake from looking for one, and from linking test programs.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
find_program(LD64_LLD NAMES ld64.lld ld64.lld-14
             PATHS /usr/lib/llvm-14/bin /usr/lib/llvm-15/bin /usr/lib/llvm-16/bin REQUIRED)
# No C++ standard headers either (the libraries use none).
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT
    "-fuse-ld=${LD64_LLD} -mlinker-version=609 -nostdlib -undefined dynamic_lookup")
set(CMAKE_AR llvm-ar CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib CACHE FILEPATH "")
# Nothing runs here: no conformance program for this target.
set(BUILD_CONFORMANCE OFF CACHE BOOL "" FORCE)
