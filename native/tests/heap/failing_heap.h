// A heap for one test program that fails on demand and counts the bytes it
// hands out (the benchmark meters the libraries with it). The program defines
// malloc, calloc, realloc and free itself, forwarding to the C library's
// allocator, and exports them, so that a library it loads allocates here too.
#ifndef TESTS_FAILING_HEAP_H
#define TESTS_FAILING_HEAP_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HEAP_LOG_CAPACITY 64

// What happened while the heap was armed.
struct heap_log {
    long requests;                      // malloc, calloc and realloc calls
    size_t size[HEAP_LOG_CAPACITY];     // bytes asked for by each request
    long live;                          // blocks handed out and not yet freed
    long frees;                         // free calls on a block handed out while armed
    long stray_frees;                   // free calls on anything else, null included
    size_t live_bytes;                  // bytes of the blocks live now
    size_t peak_bytes;                  // the most bytes live at one time
};

// Starts logging. Request number fail_at (counted from 1; 0 for none) gets
// null; with null_for_zero every request of zero bytes gets null as well, as
// the C library is allowed to answer.
void heap_arm(long fail_at, int null_for_zero);

// Stops logging and returns the log.
struct heap_log heap_disarm(void);

#ifdef __cplusplus
}
#endif

#endif
