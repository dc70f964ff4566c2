// Building the weight rows of a group, by the two routes of multiscale_stat:
// over the window's candidates when the group's design is finite and the
// bandwidth and point are usable, otherwise over the whole group as m_ll
// does. Every sum takes its terms in ascending original index, with the
// operations of m_ll in the same order.

#include "design_rows.h"

#include "../common/arithmetic.h"
#include "../common/kernel.h"

namespace {

void push(row_set *s, int slot, double w)
{
    s->slot[s->entries] = slot;
    s->weight[s->entries] = w;
    s->entries++;
}

void close_row(row_set *s, double den, int own)
{
    s->den[s->rows] = den;
    s->own[s->rows] = own;
    s->rows++;
    s->start[s->rows] = s->entries;
}

// The row over every observation: the first pass of m_ll for the moments,
// its second for the weights. A zero weight is left out; a NaN one is kept.
void plain_row(const group_design *g, double t, double h, int own, row_set *s)
{
    const double *x = g->x;
    double t1 = 0.0, t2 = 0.0;
    for (int j = 0; j < g->n; j++) {
        const double u = (t - x[j]) / h;
        local_linear_moments(kernel_epanc(u), u, &t1, &t2);
    }
    const double nf = count_as_double(g->n);
    const double s1 = local_linear_moment(t1, nf, h), s2 = local_linear_moment(t2, nf, h);
    double den = 0.0;
    for (int j = 0; j < g->n; j++) {
        const double u = (t - x[j]) / h;
        const double w = local_linear_weight(kernel_epanc(u), u, s1, s2);
        den += w;
        if (!(w == 0.0))
            push(s, g->slot[j], w);
    }
    close_row(s, den, own);
}

}  // namespace

double add_row(const group_design *g, double t, double h, int own, int *list, row_set *s,
               bool *windowed_at)
{
    *windowed_at = g->windowed && h > 0.0 && is_finite(h) && is_finite(t);
    if (!*windowed_at) {
        plain_row(g, t, h, own, s);
        return 0.0;
    }
    const window_index *w = &g->index;
    const double *x = g->x;
    int begin, end;
    window_run(w, t, t, h, &begin, &end);
    const int count = window_list(w, begin, end, list);

    double t1 = 0.0, t2 = 0.0, kernel_sum = 0.0;
    for (int c = 0; c < count; c++) {
        const double u = (t - x[list[c]]) / h;
        const double k = kernel_epanc(u);
        local_linear_moments(k, u, &t1, &t2);
        kernel_sum += k;
    }
    const double nf = count_as_double(g->n);
    const double s1 = local_linear_moment(t1, nf, h), s2 = local_linear_moment(t2, nf, h);

    // The skipped observations' terms are zeros only if u and s2 - u s1 are
    // finite there; both are monotone in x, so the extreme design points
    // decide. Otherwise the fit is m_ll's over the whole group.
    const double u_high = (t - w->sorted[0]) / h, u_low = (t - w->sorted[g->n - 1]) / h;
    if (!(is_finite(u_high) && is_finite(u_low) && is_finite(s2 - u_high * s1) &&
          is_finite(s2 - u_low * s1))) {
        plain_row(g, t, h, own, s);
        return kernel_sum;
    }

    double den = 0.0;
    for (int c = 0; c < count; c++) {
        const int j = list[c];
        const double u = (t - x[j]) / h;
        const double wt = local_linear_weight(kernel_epanc(u), u, s1, s2);
        den += wt;
        if (!(wt == 0.0))
            push(s, g->slot[j], wt);
    }
    close_row(s, den, own);
    return kernel_sum;
}
