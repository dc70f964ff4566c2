// Weight rows: what the local linear fit of one group at one point owes to
// the design alone. The fit of a response vector y is
//     sum over the row's entries, in their order, of y[slot] * weight
//     divided by den,
// which has the bits of m_ll on y at that point whenever y is finite: the
// entries are the observations of the window in ascending original index
// with their weights K(u) (s2 - u s1), and the observations left out have a
// zero weight, whose term (a signed zero) leaves a sum that started at +0.0
// unchanged.
#ifndef DESIGN_ROWS_H
#define DESIGN_ROWS_H

#include "../curve_contrast/window_index.h"

// One group's design, with the sorted order when every design point is
// finite and the group is not empty (`windowed`).
struct group_design {
    const double *x;  // n design points, original order
    int n, offset;    // the group's observations: offset .. offset + n - 1
    bool windowed;
    window_index index;  // sorted, order and marks (windowed only)
    const int *slot;     // slot[j]: where observation j's responses sit in a block
};

// Rows built one after another into fixed tables; a full set is consumed and
// cleared by the caller.
struct row_set {
    int *slot;        // entries: slot of the observation
    double *weight;   // entries: its weight
    int *start;       // rows + 1 offsets: row r holds entries [start[r], start[r + 1])
    double *den;      // row r: the sum of its weights, in order
    int *own;         // row r: slot of the observation it is fitted at, or -1
    int rows, entries;
    int row_capacity, entry_capacity;  // entry_capacity >= the largest group
};

// True when another row of a group of n observations fits into the set.
static inline bool row_fits(const row_set *s, int n)
{
    return s->rows < s->row_capacity && s->entries + n <= s->entry_capacity;
}

// Appends the row of the fit at point t with bandwidth h, fitted at the
// observation of slot `own` (-1 for a grid point). Returns the kernel sum
// of the design at t, the density's numerator (valid where `windowed_at`
// says the window route was taken; otherwise the caller uses dens).
// list: n ints of scratch.
double add_row(const group_design *g, double t, double h, int own, int *list, row_set *s,
               bool *windowed_at);

#endif
