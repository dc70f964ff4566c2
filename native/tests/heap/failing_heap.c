// The test program's own allocator: the C library's, with a log and a
// failure on demand while armed.
#include "failing_heap.h"

#include <string.h>

void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void __libc_free(void *block);

static int armed, zero_is_null;
static long fail_at;
static struct heap_log log_;
static void *handed_out[HEAP_LOG_CAPACITY];
static size_t handed_size[HEAP_LOG_CAPACITY];

// Whether the request now being made is refused; logs it.
static int refuse(size_t size)
{
    long number = ++log_.requests;
    if (number <= HEAP_LOG_CAPACITY)
        log_.size[number - 1] = size;
    return number == fail_at || (zero_is_null && size == 0);
}

static void *handed(void *block, size_t size)
{
    if (block) {
        for (int b = 0; b < HEAP_LOG_CAPACITY; b++)
            if (!handed_out[b]) {
                handed_out[b] = block;
                handed_size[b] = size;
                break;
            }
        log_.live++;
        log_.live_bytes += size;
        if (log_.live_bytes > log_.peak_bytes)
            log_.peak_bytes = log_.live_bytes;
    }
    return block;
}

// Forgets a block handed out while armed; false if it was not one.
static int taken_back(void *block)
{
    for (int b = 0; block && b < HEAP_LOG_CAPACITY; b++)
        if (handed_out[b] == block) {
            handed_out[b] = NULL;
            log_.live--;
            log_.live_bytes -= handed_size[b];
            return 1;
        }
    return 0;
}

void *malloc(size_t size)
{
    if (!armed)
        return __libc_malloc(size);
    return refuse(size) ? NULL : handed(__libc_malloc(size), size);
}

void *calloc(size_t count, size_t size)
{
    if (!armed)
        return __libc_calloc(count, size);
    return refuse(count * size) ? NULL : handed(__libc_calloc(count, size), count * size);
}

void *realloc(void *block, size_t size)
{
    if (!armed)
        return __libc_realloc(block, size);
    if (refuse(size))
        return NULL;
    taken_back(block);
    return handed(__libc_realloc(block, size), size);
}

void free(void *block)
{
    if (armed) {
        if (taken_back(block))
            log_.frees++;
        else
            log_.stray_frees++;
    }
    __libc_free(block);
}

void heap_arm(long fail, int null_for_zero)
{
    memset(&log_, 0, sizeof log_);
    memset(handed_out, 0, sizeof handed_out);
    fail_at = fail;
    zero_is_null = null_for_zero;
    armed = 1;
}

struct heap_log heap_disarm(void)
{
    armed = 0;
    return log_;
}
