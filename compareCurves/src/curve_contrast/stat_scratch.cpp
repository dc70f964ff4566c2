// Taking and releasing the scratch of multiscale_stat (stat_scratch.h).

#include "stat_scratch.h"

#include "../common/heap.h"

// Makes one heap request per table, then divides the last table by pointers that each start where
// the previous part ends.
bool take_stat_scratch(const stat_scratch_sizes &sizes, stat_scratch *s)
{
    for (int t = 0; t < N_TABLES; t++) {
        s->table[t] = take_doubles(sizes.doubles[t]);
        if (!s->table[t]) {
            // A failure at t = 2 frees tables 1, then 0.
            while (t > 0)
                free(s->table[--t]);
            return false;
        }
    }
    s->u_store = s->table[WINDOWS];
    s->mass = s->u_store + sizes.u_store;
    s->marks = (unsigned long long *)(s->mass + sizes.mass);
    s->order = (int *)(s->marks + sizes.mark_words);
    s->list = s->order + sizes.rows;
    // window_list ORs bits into these words, so leftover heap contents would list false
    // candidates.
    for (long long w = 0; w < sizes.mark_words; w++)
        s->marks[w] = 0;
    return true;
}

void release_stat_scratch(stat_scratch *s)
{
    for (int t = N_TABLES; t > 0;)
        free(s->table[--t]);
}
