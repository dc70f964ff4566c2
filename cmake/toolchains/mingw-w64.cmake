# 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64-win32).
# The compilers are called by their "-win32" names, because installing the
# meta package switches the plain names to another threading variant.
#
# C runtime: the Universal C Runtime (UCRT), the one R for Windows is built
# with since R 4.2, so that loading a library into R brings in no second C
# runtime. Debian's compiler defaults to msvcrt.dll; a copy of the driver's
# built-in rules (-dumpspecs) with -lmsvcrt replaced by -lucrt, passed with
# -specs=, switches the link, and _UCRT switches the headers.
# -DMINGW_CRT=msvcrt builds against msvcrt.dll instead.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(MINGW_CRT ucrt CACHE STRING "C runtime of the Windows build: ucrt or msvcrt")
if(MINGW_CRT STREQUAL "ucrt")
  set(rules "${CMAKE_BINARY_DIR}/ucrt-driver-rules.txt")
  if(NOT EXISTS "${rules}")
    execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpspecs
                    OUTPUT_VARIABLE default_rules RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${CMAKE_C_COMPILER} -dumpspecs failed")
    endif()
    string(REPLACE "-lmsvcrt" "-lucrt" ucrt_rules "${default_rules}")
    file(WRITE "${rules}" "${ucrt_rules}")
  endif()
  set(CMAKE_C_FLAGS_INIT "-specs=${rules} -D_UCRT")
  set(CMAKE_CXX_FLAGS_INIT "-specs=${rules} -D_UCRT")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-specs=${rules}")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "-specs=${rules}")
elseif(NOT MINGW_CRT STREQUAL "msvcrt")
  message(FATAL_ERROR "MINGW_CRT must be ucrt or msvcrt, not '${MINGW_CRT}'")
endif()

# Test programs run under wine, headless, in a prefix of this build folder.
get_filename_component(source_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR sh ${source_root}/tools/wine-run.sh ${CMAKE_BINARY_DIR}/wine-prefix)
