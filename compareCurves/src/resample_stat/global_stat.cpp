// global_stat: the comparisons of the groups' whole curves that go beside the
// multiscale statistic, for many response vectors on one grouped design (the
// data, or the wild bootstrap's resamples drawn here from their keys as
// bootstrap_stat draws them): the groups' noise levels, straight-line fits
// and their Wald statistics, the studentised L2 distances of the groups'
// local linear fits at wide bandwidths, and the pairs' average differences.
// Everything that depends on the design alone is computed once per call;
// each vector then costs a few passes over its responses.

#include "grid_moments.h"
#include "multipliers.h"
#include "resample_stat.h"  // the exported routines; bootstrap_global draws through bootstrap_stat
#include "../common/arithmetic.h"
#include "../common/export.h"
#include "../common/float_mode.h"
#include "../common/group_layout.h"
#include "../common/heap.h"
#include "../common/wide_lanes.h"
#include "../curve_contrast/window_index.h"  // sort_design

namespace {

// The components a call computes (the bits of `components`).
enum { LINE_PAIRS = 1, LINES_ALL = 2, L2_PAIRS = 4, EFFECT_PAIRS = 8, GIVEN_VARIANCES = 16 };

// Columns are taken LANES at a time, side by side in the passes over the
// responses, each lane with the steps of its column alone.
enum { LANES = 8 };

struct group_part {
    int offset, n;
    const int *order;      // sorted position -> row within the group
    const double *sorted;  // design points, ascending
    // the pseudo-residual at sorted position p: (y_p - a_p y_l - b_p y_r) * scale_p,
    // scale_p = 1 / sqrt(1 + a_p^2 + b_p^2)
    const double *a, *b, *scale;
    double mean_x, sxx;
    bool finite;  // at least one design point, all finite
    bool lines;   // the straight-line fit is compared: 3 distinct design points at least
};

// The call's counts and arguments, read once.
struct call {
    int nt, ng, n_grid, n_l2, n_fit, n_pairs, n_columns, n_units, components;
    int effect_fit;  // the fit bandwidth of the average differences
    bool from_keys;
    const double *y, *centre, *scale, *keys, *x, *grid, *l2_bandwidths;
    const int *unit, *sizes;
    double effect_h, floor;
    double *variances, *lines, *pair_wald, *global_wald, *pair_l2, *effect;

    double fit_bandwidth(int i) const { return i < n_l2 ? l2_bandwidths[i] : effect_h; }
};

// Consecutive tables in one block: first with a null base to add up the
// size, then again over the block taken.
struct carver {
    char *base;
    long long used;
    void *take(long long bytes)
    {
        used = (used + 31) / 32 * 32;
        void *p = base ? base + used : nullptr;
        used += bytes > 0 ? bytes : 0;
        return p;
    }
    double *doubles(long long n) { return (double *)take(n * (long long)sizeof(double)); }
    int *ints(long long n) { return (int *)take(n * (long long)sizeof(int)); }
    unsigned char *bytes(long long n) { return (unsigned char *)take(n); }
};

struct tables {
    group_part *group;
    int *order, *work;              // per observation, by group; the sort's work
    double *sorted, *a, *b, *scale;  // per observation, by group
    int n_visit;                    // the finite grid points, visited in ascending order
    int *grid_order;                // visited point e -> grid index
    double *grid_sorted;            // the visited points
    double *grid_finite;
    grid_plan *plan;                // group g, fit bandwidth i: plan[g * n_fit + i]
    int *low, *high;                // the plans' tables, group x fit bandwidth x point
    unsigned char *restart, *defined;
    double *shift, *s1, *s2, *den, *norm;
    // one column's values: group x fit bandwidth x visited point; per group
    double *fit, *variance, *level, *slope;
    // a block's: the same with LANES values in each cell
    double *ys;                     // one group's responses by sorted position
    double *lane_fit, *lane_variance, *lane_level, *lane_slope;
    double *w, *columns;            // resamples: multipliers; responses, n_total x LANES
    double *given;                  // per group: the noise levels every column takes, if given
    bool wide;                      // four lanes (wide_lanes.h)
    void *memory;
};

void lay_out(const call &a, carver *m, tables *t)
{
    const long long largest = largest_group(a.sizes, a.ng, a.nt);
    const long long plans = (long long)a.ng * a.n_fit, cells = plans * a.n_grid;
    t->group = (group_part *)m->take(a.ng * (long long)sizeof(group_part));
    t->order = m->ints(a.nt);
    t->work = m->ints(largest > a.n_grid ? largest : a.n_grid);
    t->sorted = m->doubles(a.nt);
    t->a = m->doubles(a.nt);
    t->b = m->doubles(a.nt);
    t->scale = m->doubles(a.nt);
    t->grid_order = m->ints(a.n_grid);
    t->grid_sorted = m->doubles(a.n_grid);
    t->grid_finite = m->doubles(a.n_grid);
    t->plan = (grid_plan *)m->take(plans * (long long)sizeof(grid_plan));
    t->low = m->ints(cells);
    t->high = m->ints(cells);
    t->restart = m->bytes(cells);
    t->defined = m->bytes(cells);
    t->shift = m->doubles(cells);
    t->s1 = m->doubles(cells);
    t->s2 = m->doubles(cells);
    t->den = m->doubles(cells);
    t->norm = m->doubles(cells);
    t->fit = m->doubles(cells);
    t->variance = m->doubles(a.ng);
    t->level = m->doubles(a.ng);
    t->slope = m->doubles(a.ng);
    t->ys = m->doubles(largest * LANES);
    t->lane_fit = m->doubles(cells * LANES);
    t->lane_variance = m->doubles(a.ng * LANES);
    t->lane_level = m->doubles(a.ng * LANES);
    t->lane_slope = m->doubles(a.ng * LANES);
    t->w = m->doubles(a.from_keys ? a.n_units : 0);
    t->columns = m->doubles(a.from_keys ? (long long)a.nt * LANES : 0);
    t->given = m->doubles(a.ng);
}

// Takes the tables in one block: false when the heap refuses it (or it is
// larger than any object can be).
bool take_tables(const call &a, tables *t)
{
    if ((double)a.ng * (a.n_fit > 0 ? a.n_fit : 1) * (a.n_grid > 0 ? a.n_grid : 1) > 0x1.0p40 ||
        (double)a.nt + a.n_units > 0x1.0p40)
        return false;
    carver sizing = {nullptr, 0};
    lay_out(a, &sizing, t);
    const long long bytes = sizing.used + 32;
    if (bytes <= 0 || bytes > (long long)(__PTRDIFF_MAX__ / 2))
        return false;
    t->memory = malloc((size_t)bytes);
    if (!t->memory)
        return false;
    // 32-byte alignment of the first table
    char *base = (char *)t->memory;
    base += (32 - (long long)((unsigned long long)base % 32)) % 32;
    carver real = {base, 0};
    lay_out(a, &real, t);
    return true;
}

// The design's part of each group: its sorted design points, the
// pseudo-residuals' coefficients, the mean and spread of its design.
void prepare_groups(const call &a, tables *t)
{
    for (int g = 0, offset = 0; g < a.ng; g++) {
        group_part *d = &t->group[g];
        const int n = group_size(a.sizes[g], offset, a.nt);
        d->offset = offset;
        d->n = n;
        offset += n;
        const double *x = a.x + d->offset;
        bool finite = n > 0;
        for (int j = 0; j < n; j++)
            finite = finite && is_finite(x[j]);
        d->finite = finite;
        int *order = t->order + d->offset;
        double *sorted = t->sorted + d->offset;
        double *pa = t->a + d->offset, *pb = t->b + d->offset, *scale_p = t->scale + d->offset;
        d->order = order;
        d->sorted = sorted;
        d->a = pa;
        d->b = pb;
        d->scale = scale_p;
        d->mean_x = d->sxx = 0.0;
        d->lines = false;
        if (!finite)
            continue;
        sort_design(x, n, sorted, order, t->work);
        double sum = 0.0;
        for (int p = 0; p < n; p++)
            sum += sorted[p];
        d->mean_x = sum / count_as_double(n);
        double sxx = 0.0;
        for (int p = 0; p < n; p++) {
            const double e = sorted[p] - d->mean_x;
            sxx += e * e;
        }
        d->sxx = sxx;
        // a line is compared where the group has 3 distinct design points at
        // least, as a pair's local fits are
        int distinct = n > 0;
        for (int p = 1; p < n; p++)
            distinct += sorted[p] != sorted[p - 1];
        d->lines = distinct >= 3 && sxx > 0.0 && is_finite(sxx);
        if (n < 3)
            continue;
        // Each point against the straight line through its two neighbours
        // (at either end its two nearest ones), tied neighbours giving the
        // line's place to their mean.
        for (int p = 0; p < n; p++) {
            const int l = p == 0 ? 1 : p == n - 1 ? n - 3 : p - 1;
            const int r = p == 0 ? 2 : p == n - 1 ? n - 2 : p + 1;
            const double gap = sorted[r] - sorted[l];
            const double ap = gap > 0.0 ? (sorted[r] - sorted[p]) / gap : 0.5;
            const double bp = gap > 0.0 ? (sorted[p] - sorted[l]) / gap : 0.5;
            pa[p] = ap;
            pb[p] = bp;
            scale_p[p] = 1.0 / root((1.0 + ap * ap) + bp * bp);
        }
    }
}

// The finite grid points in ascending order, and the plans of every group
// at every fit bandwidth.
void prepare_grid(const call &a, tables *t)
{
    int n = 0;
    for (int m = 0; m < a.n_grid; m++)
        if (is_finite(a.grid[m]))
            t->grid_finite[n++] = a.grid[m];
    t->n_visit = n;
    sort_design(t->grid_finite, n, t->grid_sorted, t->grid_order, t->work);
    // back to grid indices
    for (int m = 0, k = 0; m < a.n_grid; m++)
        if (is_finite(a.grid[m]))
            t->work[k++] = m;
    for (int e = 0; e < n; e++)
        t->grid_order[e] = t->work[t->grid_order[e]];
    for (int g = 0; g < a.ng; g++) {
        const group_part *d = &t->group[g];
        for (int i = 0; i < a.n_fit; i++) {
            const long long q = (long long)g * a.n_fit + i, at = q * a.n_grid;
            grid_plan *p = &t->plan[q];
            p->low = t->low + at;
            p->high = t->high + at;
            p->restart = t->restart + at;
            p->defined = t->defined + at;
            p->shift = t->shift + at;
            p->s1 = t->s1 + at;
            p->s2 = t->s2 + at;
            p->den = t->den + at;
            p->norm = t->norm + at;
            // an unusable group: no point defined
            plan_grid_fits(d->sorted, d->finite ? d->n : 0, t->grid_sorted, n,
                           a.fit_bandwidth(i), p);
        }
    }
}

// A block's per-group values, LANES columns side by side (yc[l]: column l's
// responses): the noise level (the mean squared pseudo-residual, raised to
// the floor), the straight-line fit and the fits at the grid points.
template <int W>
__attribute__((always_inline)) inline void block_values(const call &a, const tables &t,
                                                        const double *const *yc)
{
    const double nan = __builtin_nan("");
    for (int g = 0; g < a.ng; g++) {
        const group_part *d = &t.group[g];
        double *variance = t.lane_variance + g * W, *level = t.lane_level + g * W,
               *slope = t.lane_slope + g * W;
        for (int l = 0; l < W; l++)
            variance[l] = level[l] = slope[l] = nan;
        if (!d->finite)
            continue;
        const int n = d->n;
        double *ys = t.ys;
        const double *sorted = d->sorted;
        double sy[W], sxy[W];
        for (int l = 0; l < W; l++)
            sy[l] = sxy[l] = 0.0;
        for (int p = 0; p < n; p++) {
            const int row = d->offset + d->order[p];
            const double e = sorted[p] - d->mean_x;
            double *yp = ys + (long long)p * W;
            for (int l = 0; l < W; l++) {
                const double v = yc[l][row];
                yp[l] = v;
                sy[l] += v;
                sxy[l] += e * v;
            }
        }
        if (n >= 3) {
            const double *pa = d->a, *pb = d->b, *ps = d->scale;
            double q[W];
            for (int l = 0; l < W; l++) {
                const double e0 = ((ys[l] - pa[0] * ys[W + l]) - pb[0] * ys[2 * W + l]) * ps[0];
                q[l] = e0 * e0;
            }
            for (int p = 1; p < n - 1; p++) {
                const double *y0 = ys + (long long)(p - 1) * W;
                for (int l = 0; l < W; l++) {
                    const double e = ((y0[W + l] - pa[p] * y0[l]) - pb[p] * y0[2 * W + l]) * ps[p];
                    q[l] += e * e;
                }
            }
            const int z = n - 1;
            const double *yz = ys + (long long)(z - 2) * W;
            for (int l = 0; l < W; l++) {
                const double ez = ((yz[2 * W + l] - pa[z] * yz[l]) - pb[z] * yz[W + l]) * ps[z];
                q[l] += ez * ez;
                double v = q[l] / count_as_double(n);
                if (v < a.floor)  // false for NaN
                    v = a.floor;
                variance[l] = v;
            }
        }
        if (a.components & GIVEN_VARIANCES)
            for (int l = 0; l < W; l++)
                variance[l] = t.given[g];
        if (d->lines && (a.components & (LINE_PAIRS | LINES_ALL))) {
            for (int l = 0; l < W; l++) {
                level[l] = sy[l] / count_as_double(n);
                slope[l] = sxy[l] / d->sxx;
            }
        }
        for (int i = 0; i < a.n_fit; i++) {
            const long long q = (long long)g * a.n_fit + i;
            grid_fits<W>(&t.plan[q], d->sorted, t.grid_sorted, a.fit_bandwidth(i), ys,
                         t.lane_fit + q * a.n_grid * W);
        }
    }
}

void narrow_values(const call &a, const tables &t, const double *const *yc)
{
    block_values<LANES>(a, t, yc);
}

#ifdef WIDE_LANES
WIDE_TARGET void wide_values(const call &a, const tables &t, const double *const *yc)
{
    block_values<LANES>(a, t, yc);
    WIDE_LEAVE();
}
#endif

void values_of_block(const call &a, const tables &t, const double *const *yc)
{
#ifdef WIDE_LANES
    if (t.wide) {
        wide_values(a, t, yc);
        return;
    }
#endif
    narrow_values(a, t, yc);
}

// Lane l of the block's values as the column's own.
void take_lane(const call &a, const tables &t, int l)
{
    for (int g = 0; g < a.ng; g++) {
        t.variance[g] = t.lane_variance[g * LANES + l];
        t.level[g] = t.lane_level[g * LANES + l];
        t.slope[g] = t.lane_slope[g * LANES + l];
    }
    const long long cells = (long long)a.ng * a.n_fit * a.n_grid;
    for (long long e = 0; e < cells; e++)
        t.fit[e] = t.lane_fit[e * LANES + l];
}

// The Wald statistic of the difference of groups j and k's straight lines
// (level and slope, 2 df). The lines are parametrised at the point c where
// the estimated level and slope difference are uncorrelated, so that the
// statistic is a sum of two squares.
double pair_wald(const tables &t, int j, int k)
{
    const group_part *dj = &t.group[j], *dk = &t.group[k];
    if (!dj->lines || !dk->lines)
        return __builtin_nan("");
    const double v0j = t.variance[j] / count_as_double(dj->n),
                 v0k = t.variance[k] / count_as_double(dk->n);
    const double v1j = t.variance[j] / dj->sxx, v1k = t.variance[k] / dk->sxx;
    const double v1 = v1j + v1k;
    const double c = (v1j * dj->mean_x + v1k * dk->mean_x) / v1;
    const double ej = c - dj->mean_x, ek = c - dk->mean_x;
    const double level = ((t.level[j] - t.level[k]) + t.slope[j] * ej) - t.slope[k] * ek;
    const double level_var = ((v0j + v0k) + v1j * (ej * ej)) + v1k * (ek * ek);
    const double slope = t.slope[j] - t.slope[k];
    return (level * level) / level_var + (slope * slope) / v1;
}

// The Wald statistic of equal straight lines across the groups whose lines
// are defined: sum_g (b_g - b)' A_g (b_g - b), A_g = X_g'X_g / sigma_g^2, b
// the A-weighted mean line. The lines are parametrised at the precision-
// weighted mean of the groups' mean design points, where the sum of the A_g
// is diagonal; each group's term in its own centred form. NaN with fewer than
// two such groups.
double global_wald(const call &a, const tables &t)
{
    double p0_sum = 0.0, p0x = 0.0, p0y = 0.0;
    int used = 0;
    for (int g = 0; g < a.ng; g++) {
        const group_part *d = &t.group[g];
        if (!d->lines)
            continue;
        const double p0 = count_as_double(d->n) / t.variance[g];
        p0_sum += p0;
        p0x += p0 * d->mean_x;
        p0y += p0 * t.level[g];
        used++;
    }
    if (used < 2)
        return __builtin_nan("");
    const double c = p0x / p0_sum, level = p0y / p0_sum;
    double num = 0.0, den = 0.0;
    for (int g = 0; g < a.ng; g++) {
        const group_part *d = &t.group[g];
        if (!d->lines)
            continue;
        const double p0 = count_as_double(d->n) / t.variance[g], p1 = d->sxx / t.variance[g];
        const double e = d->mean_x - c;
        num += p0 * (e * (t.level[g] - level)) + p1 * t.slope[g];
        den += p1 + p0 * (e * e);
    }
    const double slope = num / den;
    double stat = 0.0;
    for (int g = 0; g < a.ng; g++) {
        const group_part *d = &t.group[g];
        if (!d->lines)
            continue;
        const double p0 = count_as_double(d->n) / t.variance[g], p1 = d->sxx / t.variance[g];
        const double dl = (t.level[g] - level) - slope * (d->mean_x - c);
        const double ds = t.slope[g] - slope;
        stat += p0 * (dl * dl) + p1 * (ds * ds);
    }
    return stat;
}

// Over the visited grid points where both fits of groups j and k at fit
// bandwidth i are defined, in ascending order: the mean of the studentised
// squared difference (l2) and of the difference (difference); NaN where
// there is none.
void pair_fits(const call &a, const tables &t, int j, int k, int i, double *l2,
               double *difference)
{
    const long long qj = (long long)j * a.n_fit + i, qk = (long long)k * a.n_fit + i;
    const grid_plan *pj = &t.plan[qj], *pk = &t.plan[qk];
    const double *fj = t.fit + qj * a.n_grid, *fk = t.fit + qk * a.n_grid;
    const double vj = t.variance[j], vk = t.variance[k];
    double s2 = 0.0, s1 = 0.0;
    int count = 0;
    for (int e = 0; e < t.n_visit; e++) {
        if (!pj->defined[e] || !pk->defined[e])
            continue;
        const double d = fj[e] - fk[e];
        s2 += (d * d) / (vj * pj->norm[e] + vk * pk->norm[e]);
        s1 += d;
        count++;
    }
    const double nan = __builtin_nan("");
    *l2 = count > 0 ? s2 / count_as_double(count) : nan;
    *difference = count > 0 ? s1 / count_as_double(count) : nan;
}

// Column c's outputs from its per-group values.
void write_column(const call &a, const tables &t, long long c)
{
    for (int g = 0; g < a.ng; g++) {
        a.variances[g + a.ng * c] = t.variance[g];
        if (a.components & (LINE_PAIRS | LINES_ALL)) {
            a.lines[2 * (g + a.ng * c)] = t.level[g];
            a.lines[2 * (g + a.ng * c) + 1] = t.slope[g];
        }
    }
    if (a.components & LINES_ALL)
        a.global_wald[c] = global_wald(a, t);
    int p = 0;
    for (int j = 0; j < a.ng - 1; j++) {
        for (int k = j + 1; k < a.ng; k++, p++) {
            if (a.components & LINE_PAIRS)
                a.pair_wald[p + a.n_pairs * c] = pair_wald(t, j, k);
            double l2, difference;
            if (a.components & L2_PAIRS) {
                for (int i = 0; i < a.n_l2; i++) {
                    pair_fits(a, t, j, k, i, &l2, &difference);
                    a.pair_l2[p + a.n_pairs * (i + (long long)a.n_l2 * c)] = l2;
                }
            }
            if (a.components & EFFECT_PAIRS) {
                pair_fits(a, t, j, k, a.effect_fit, &l2, &difference);
                a.effect[p + a.n_pairs * c] = difference;
            }
        }
    }
}

// Every output the call would write, NaN: the outcome of a failed
// allocation or of a unit out of range.
void write_missing(const call &a)
{
    const double nan = __builtin_nan("");
    for (long long c = 0; c < a.n_columns; c++) {
        for (int g = 0; g < a.ng; g++) {
            a.variances[g + a.ng * c] = nan;
            if (a.components & (LINE_PAIRS | LINES_ALL))
                a.lines[2 * (g + a.ng * c)] = a.lines[2 * (g + a.ng * c) + 1] = nan;
        }
        if (a.components & LINES_ALL)
            a.global_wald[c] = nan;
        for (int p = 0; p < a.n_pairs; p++) {
            if (a.components & LINE_PAIRS)
                a.pair_wald[p + a.n_pairs * c] = nan;
            if (a.components & L2_PAIRS)
                for (int i = 0; i < a.n_l2; i++)
                    a.pair_l2[p + a.n_pairs * (i + (long long)a.n_l2 * c)] = nan;
            if (a.components & EFFECT_PAIRS)
                a.effect[p + a.n_pairs * c] = nan;
        }
    }
}

// The components' arguments shared by both entry routines, read once.
call component_arguments(const double *x, const int *group_sizes, const int *n_total,
                         const int *n_groups, const double *grid, const int *n_grid,
                         const double *l2_bandwidths, const int *n_l2,
                         const double *effect_bandwidth, const double *floor,
                         const int *components, const int *n_columns, double *variances,
                         double *lines, double *pair_wald, double *global_wald,
                         double *pair_l2, double *effect)
{
    call a = {};
    a.nt = *n_total;
    a.ng = *n_groups;
    a.n_columns = *n_columns;
    a.components = *components & (LINE_PAIRS | LINES_ALL | L2_PAIRS | EFFECT_PAIRS | GIVEN_VARIANCES);
    a.n_grid = *n_grid > 0 ? *n_grid : 0;
    a.n_l2 = (a.components & L2_PAIRS) && *n_l2 > 0 ? *n_l2 : 0;
    a.effect_h = *effect_bandwidth;
    // the average differences share the fits of an L2 bandwidth equal to theirs
    a.effect_fit = a.n_l2;
    for (int i = a.n_l2 - 1; i >= 0; i--)
        if (l2_bandwidths[i] == a.effect_h)
            a.effect_fit = i;
    a.n_fit = a.n_l2 + ((a.components & EFFECT_PAIRS) && a.effect_fit == a.n_l2 ? 1 : 0);
    a.n_pairs = a.ng > 0 ? a.ng * (a.ng - 1) / 2 : 0;
    a.x = x;
    a.sizes = group_sizes;
    a.grid = grid;
    a.l2_bandwidths = l2_bandwidths;
    a.floor = *floor;
    a.variances = variances;
    a.lines = lines;
    a.pair_wald = pair_wald;
    a.global_wald = global_wald;
    a.pair_l2 = pair_l2;
    a.effect = effect;
    return a;
}

// Takes the tables and prepares what depends on the design alone: false,
// with nothing held, when the heap refuses them.
bool prepare(const call &a, tables *t)
{
    if (!take_tables(a, t))
        return false;
    prepare_groups(a, t);
    prepare_grid(a, t);
    for (int g = 0; g < a.ng; g++)
        t->given[g] = (a.components & GIVEN_VARIANCES) ? a.variances[g] : 0.0;
    t->wide = wide_lanes_usable();
    return true;
}

// The components of `count` columns y (n_total rows each), written as the
// outputs' columns c0 ..; the lanes past the last column repeat it.
void component_columns(const call &a, const tables &t, const double *y, long long c0, int count)
{
    for (int b = 0; b < count; b += LANES) {
        const int cols = count - b < LANES ? count - b : LANES;
        const double *yc[LANES];
        for (int l = 0; l < LANES; l++)
            yc[l] = y + (long long)(b + (l < cols ? l : cols - 1)) * a.nt;
        values_of_block(a, t, yc);
        for (int l = 0; l < cols; l++) {
            take_lane(a, t, l);
            write_column(a, t, c0 + b + l);
        }
    }
}

}  // namespace

// The global components of n_columns response vectors on one grouped design
// (group layout as resample_stat's), each column on its own:
//
// from_keys zero: the columns of y (n_total rows each). Nonzero: the wild
// bootstrap's resamples centre + scale * multiplier of the observation's
// unit, from two keys per resample, exactly as bootstrap_stat draws them
// (same arguments; y is not read); a unit out of range makes every output
// NaN, a key out of range that resample's.
//
// Per group g (written for every column c): variances[g + n_groups c], the
// mean squared pseudo-residual (each response against the straight line
// through its two neighbours in x, at either end its two nearest ones, by
// ascending x and ties in row order, scaled to the noise's variance), raised
// to `floor` where below it; NaN with fewer than 3 observations.
//
// `components`, a sum of:
//  1: per group, lines[2 (g + n_groups c)] and [... + 1], the least-squares
//     straight line's level at the group's mean design point and its slope
//     (per unit of x), with variances sigma_g^2 / n_g and sigma_g^2 / Sxx_g
//     and no covariance; and per pair p (j < k, in the order (0,1), (0,2),
//     ..., (1,2), ...), pair_wald[p + n_pairs c], the Wald statistic of the
//     difference of the two lines (2 df), each line's coefficients with
//     variance sigma_g^2 (X_g'X_g)^-1, sigma_g^2 as in variances.
//  2: the lines, and global_wald[c], the Wald statistic of equal lines
//     across the groups with defined lines ((G - 1) 2 df for G of them).
//  4: per pair and bandwidth i of l2_bandwidths,
//     pair_l2[p + n_pairs (i + n_l2 c)], the mean over the grid points where
//     both groups' local linear fits at that bandwidth are defined (in
//     ascending order) of (f_j - f_k)^2 / (sigma_j^2 |w_j|^2 +
//     sigma_k^2 |w_k|^2), w_g the fit's weights.
//  8: per pair, effect[p + n_pairs c], the mean of f_j - f_k over the same
//     kind of grid points at effect_bandwidth: the signed average
//     difference of the two curves over their common range.
// 16: the noise levels given: every column takes variances[g] (read before
//     any is written, as it is, without the floor) as group g's in place
//     of its own mean squared pseudo-residual, in every statistic above and
//     in variances' output; a group without observations, or with a design
//     point that is not finite, keeps NaN.
// Outputs of components not asked for are not touched; bits above 16 are
// ignored.
//
// The Wald statistics do not depend, in exact arithmetic, on where x is
// centred; they are formed where they are sums of squares (pair_wald and
// global_wald below), from each group's line centred at its own mean.
//
// Where undefined, NaN: a line and every Wald statistic of its group where
// the group has fewer than 3 distinct design points or one that is not
// finite (the global statistic leaves such groups out, and is NaN with
// fewer than two others); every output of a group with a design point that
// is not finite; a group's fit at a grid point
// outside the group's range, or whose window (|x - t| < h) holds fewer than 3
// distinct design points, or at a bandwidth outside [2^-400, 2^400]; a pair's
// L2 distance and average difference where no grid point has both fits. Zero
// variances (floor 0, exact data) give infinite or NaN statistics.
//
// n_total, n_groups or n_columns <= 0 writes nothing. A failed allocation
// sets every output the call would write to NaN. The arithmetic runs in the
// default floating-point mode whatever the caller's.
EXPORTED void global_stat(const double *y, const int *from_keys, const double *centre,
                          const double *scale, const int *unit, const int *n_units,
                          const double *keys, const double *x, const int *group_sizes,
                          const int *n_total, const int *n_groups, const double *grid,
                          const int *n_grid, const double *l2_bandwidths, const int *n_l2,
                          const double *effect_bandwidth, const double *floor,
                          const int *components, const int *n_columns, double *variances,
                          double *lines, double *pair_wald, double *global_wald,
                          double *pair_l2, double *effect)
{
    const float_mode mode = float_mode_enter();
    call a = component_arguments(x, group_sizes, n_total, n_groups, grid, n_grid, l2_bandwidths,
                                 n_l2, effect_bandwidth, floor, components, n_columns,
                                 variances, lines, pair_wald, global_wald, pair_l2, effect);
    if (a.nt <= 0 || a.ng <= 0 || a.n_columns <= 0) {
        float_mode_leave(mode);
        return;
    }
    a.from_keys = *from_keys != 0;
    a.n_units = *n_units;
    const bool valid = !a.from_keys || units_in_range(unit, a.nt, a.n_units);
    tables t;
    if (!valid || !prepare(a, &t)) {
        write_missing(a);
        float_mode_leave(mode);
        return;
    }
    if (!a.from_keys) {
        component_columns(a, t, y, 0, a.n_columns);
    } else {
        for (long long c0 = 0; c0 < a.n_columns; c0 += LANES) {
            const int cols = a.n_columns - c0 < LANES ? (int)(a.n_columns - c0) : LANES;
            fill_responses(centre, scale, unit, a.n_units, keys, a.nt, c0, cols, t.w,
                           t.columns);
            component_columns(a, t, t.columns, c0, cols);
        }
    }
    free(t.memory);
    float_mode_leave(mode);
}

// bootstrap_stat's call and global_stat's components of the same resamples
// in one: bootstrap_stat computes the statistics of all of them in one call
// (so its design tables are built once, whatever the number of resamples),
// and the components are computed from the same keys, the resamples drawn
// again LANES at a time as global_stat draws them, so that the statistics
// and every component are those of the two routines called on their own
// (bootstrap_stat with these keys; global_stat from the same keys), bit for
// bit. (Before, the components were taken from bootstrap_stat's responses
// in chunks of 16 MB, and above 2^21 observations in chunks of one
// resample, each chunk a call that built bootstrap_stat's design tables
// again.) The arguments up to stat are bootstrap_stat's (without
// want_responses and responses), the rest global_stat's, on the same
// design and grid.
//
// n_total, n_groups or n_columns <= 0 writes nothing. A unit out of range
// makes every output NaN. A failed allocation of the components' tables
// sets stat and every component to NaN; one of bootstrap_stat's sets stat
// to NaN, as bootstrap_stat does. The arithmetic runs in the default
// floating-point mode whatever the caller's.
EXPORTED void bootstrap_global(const double *centre, const double *scale, const int *unit,
                               const int *n_units, const double *keys, const double *x,
                               const int *group_sizes, const int *n_total, const int *n_groups,
                               const double *grid, const double *bandwidths, const int *n_grid,
                               const int *n_bandwidths, const double *corrections,
                               const int *n_columns, const int *position_mask, double *stat,
                               const double *l2_bandwidths, const int *n_l2,
                               const double *effect_bandwidth, const double *floor,
                               const int *components, double *variances, double *lines,
                               double *pair_wald, double *global_wald, double *pair_l2,
                               double *effect)
{
    const float_mode mode = float_mode_enter();
    call a = component_arguments(x, group_sizes, n_total, n_groups, grid, n_grid, l2_bandwidths,
                                 n_l2, effect_bandwidth, floor, components, n_columns,
                                 variances, lines, pair_wald, global_wald, pair_l2, effect);
    if (a.nt <= 0 || a.ng <= 0 || a.n_columns <= 0) {
        float_mode_leave(mode);
        return;
    }
    a.from_keys = true;
    a.n_units = *n_units;
    tables t;
    if (!units_in_range(unit, a.nt, a.n_units) || !prepare(a, &t)) {
        write_missing(a);
        for (long long e = 0; e < (long long)a.n_pairs * a.n_columns; e++)
            stat[e] = __builtin_nan("");
        float_mode_leave(mode);
        return;
    }
    const int no_responses = 0;
    double none = 0.0;
    bootstrap_stat(centre, scale, unit, n_units, keys, x, group_sizes, n_total, n_groups, grid,
                   bandwidths, n_grid, n_bandwidths, corrections, n_columns, position_mask, stat,
                   &no_responses, &none);
    for (long long c0 = 0; c0 < a.n_columns; c0 += LANES) {
        const int cols = a.n_columns - c0 < LANES ? (int)(a.n_columns - c0) : LANES;
        fill_responses(centre, scale, unit, a.n_units, keys, a.nt, c0, cols, t.w, t.columns);
        component_columns(a, t, t.columns, c0, cols);
    }
    free(t.memory);
    float_mode_leave(mode);
}
