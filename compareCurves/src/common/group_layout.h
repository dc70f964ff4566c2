// The group layout of a grouped sample: groups one after another in vectors
// of n_total values, each of its own size. A negative size is an empty
// group that does not move the groups after it, and a group reaching past
// n_total is cut there.
#ifndef GROUP_LAYOUT_H
#define GROUP_LAYOUT_H

// The observations of a group of the given size that starts at offset, the
// number taken by the groups before it (never more than n_total): none for a
// negative size, and no more than the n_total - offset that are left.
static inline int group_size(int size, int offset, int n_total)
{
    const int room = n_total - offset;
    return size <= 0 || room <= 0 ? 0 : size < room ? size : room;
}

// The size of the largest group, after cutting.
static inline long long largest_group(const int *sizes, int n_groups, int n_total)
{
    long long largest = 0;
    for (int g = 0, offset = 0; g < n_groups; g++) {
        const int n = group_size(sizes[g], offset, n_total);
        largest = n > largest ? n : largest;
        offset += n;
    }
    return largest;
}

#endif
