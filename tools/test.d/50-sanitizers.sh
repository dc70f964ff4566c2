# The libraries and every C++ test but the contract tests, built with
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/: an invalid
# read or write, a leak or undefined behaviour fails the test that meets it.
set -eu
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
rm -rf build-asan
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Release -DSANITIZE=address,undefined
cmake --build build-asan -j 4
ctest --test-dir build-asan --output-on-failure -j 4
