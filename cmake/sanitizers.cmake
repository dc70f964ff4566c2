# SANITIZE: a comma-separated list of sanitizers (for example
# "address,undefined" or "thread") built into the libraries, the tests and the
# demo alike, with every error fatal. Empty (the default) builds without.
#
# GCC links its sanitizer runtimes as shared libraries into every executable
# and shared library, so the libraries still link with --no-undefined, and
# the runtime is the first library a test program loads, ahead of the
# libraries it opens with dlopen. Such a build is for checking only: the
# libraries then import the runtime, which the contract test would reject, so
# the contract test runs in the plain build only.
set(SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined or thread")
if(SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "SANITIZE is set up for GCC, whose runtimes link into shared libraries")
  endif()
  add_compile_options(-fsanitize=${SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${SANITIZE})
endif()
