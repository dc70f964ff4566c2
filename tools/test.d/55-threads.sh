# The concurrency tests, with the libraries and the test program built with
# ThreadSanitizer in build-tsan/: a data race fails the test.
set -eu
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
rm -rf build-tsan
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DSANITIZE=thread
cmake --build build-tsan -j 4 --target concurrency_test
ctest --test-dir build-tsan --output-on-failure -j 4 -R '^Concurrency\.'
