// Fuzz harness of resample_stat: arbitrary samples of several response
// columns, grids, bandwidths, corrections, position masks and given
// variances, each input in a heap block of exactly its length; every output
// must match the plain rule composed from the estimators (local_linear,
// design_density, residual_variance, kernel_scaling, linked from the same
// sources) bit for bit, NaN for NaN. The per-position outputs are passed as
// null pointers when not asked for, so that any use of them faults.
//
// With the variances by running sums (variance_mode 2) each column is also
// run alone: its variances must agree with residual_variance's to the
// tolerance of the differential test (running_tolerance times v + max y^2,
// both not finite otherwise), and its statistics among all columns, and
// column 0's other outputs, must be the plain rule's with those variances
// given, bit for bit.
#include "fuzz_input.h"
#include "routines.h"

#include <cmath>
#include <vector>

double local_linear(const double *y, const double *x, int n, double point, double h);
double design_density(const double *x, int n, double point, double h);
double residual_variance(const double *y, const double *x, int n, double h);
double kernel_scaling(double point, double h);

// Bounds that keep one execution to about a millisecond.
const int max_groups = 4, max_group_size = 40, max_grid = 6, max_bandwidths = 3, max_columns = 5;
// How far n_total may fall below or rise above the sum of the sizes.
const int max_cut = 20, max_extra = 3;

// As in native/tests/resample_check.h.
const double running_tolerance = 1e-11;

namespace {

double abs_of(double v)
{
    return v < 0.0 ? -v : v;
}

struct Expected {
    std::vector<double> stat, variances, fits, normalised, std_error;
};

// The plain rule: per bandwidth and column the estimators of every group,
// then per pair the running maximum over its marked grid points, the first
// bandwidth with a marked point initialising.
Expected expected_outputs(const double *y, const double *x, const int *group_sizes, int n_total,
                          int ng, const double *grid, int n_grid, const double *bandwidths,
                          int nb, const double *corrections, int nc, const int *mask,
                          bool given, const double *variances)
{
    const int np = ng * (ng - 1) / 2;
    const long long cells = (long long)n_grid * nb;
    Expected e;
    e.stat.assign((size_t)np * nc, std::nan(""));
    e.variances.assign((size_t)ng * nb, 0.0);
    e.fits.assign((size_t)ng * cells, 0.0);
    e.normalised.assign((size_t)np * cells, 0.0);
    e.std_error.assign((size_t)np * cells, 0.0);
    const double F = (double)(float)n_total;
    std::vector<int> sizes(ng), offsets(ng);
    for (int g = 0, o = 0; g < ng; g++) {
        sizes[g] = group_taken(group_sizes[g], o, n_total);
        offsets[g] = o;
        o += sizes[g];
    }
    for (int c = 0; c < nc; c++) {
        const double *yc = y + (long long)c * (n_total > 0 ? n_total : 0);
        std::vector<bool> started(np, false);
        for (int i = 0; i < nb; i++) {
            const double h = bandwidths[i];
            std::vector<double> fit((size_t)ng * n_grid), density((size_t)ng * n_grid),
                variance(ng), share(ng);
            for (int g = 0; g < ng; g++) {
                const int o = offsets[g];
                for (int m = 0; m < n_grid; m++) {
                    fit[g * n_grid + m] = local_linear(yc + o, x + o, sizes[g], grid[m], h);
                    density[g * n_grid + m] = design_density(x + o, sizes[g], grid[m], h);
                }
                variance[g] = given ? variances[g + ng * i]
                                    : residual_variance(yc + o, x + o, sizes[g], h);
                share[g] = (double)((float)sizes[g] / (float)n_total);
                if (c == 0) {
                    e.variances[g + ng * i] = variance[g];
                    for (int m = 0; m < n_grid; m++)
                        e.fits[g + ng * (m + (long long)n_grid * i)] = fit[g * n_grid + m];
                }
            }
            const double root = std::sqrt(F * h);
            int p = 0;
            for (int j = 0; j < ng - 1; j++)
                for (int k = j + 1; k < ng; k++, p++) {
                    const double a_j = variance[j] / share[j], a_k = variance[k] / share[k];
                    bool any = false;
                    double best = 0.0;
                    for (int m = 0; m < n_grid; m++) {
                        const double num = root * (fit[j * n_grid + m] - fit[k * n_grid + m]);
                        const double rad = (a_j / density[j * n_grid + m] +
                                            a_k / density[k * n_grid + m]) *
                                           kernel_scaling(grid[m], h);
                        const long long at = p + (long long)np * (m + (long long)n_grid * i);
                        if (c == 0) {
                            e.normalised[at] = num / std::sqrt(rad);
                            e.std_error[at] = std::sqrt(rad) / root;
                        }
                        if (!mask[at])
                            continue;
                        const double v = abs_of(num / std::sqrt(rad)) - corrections[i];
                        if (!any || v > best)
                            best = v;
                        any = true;
                    }
                    double &cell = e.stat[p + (size_t)np * c];
                    if (any && (!started[p] || best > cell))
                        cell = best;
                    started[p] = started[p] || any;
                }
        }
    }
    return e;
}

// The checks of variance_mode 2 (see the top), on the outputs of the call
// with every column.
void check_running(const double *y, const double *x, const int *group_sizes, int n_total,
                   int ng, const double *grid, int n_grid, const double *bandwidths, int nb,
                   const double *corrections, int nc, const int *mask, const GuardedOutput &stat,
                   const GuardedOutput &variances, const GuardedOutput &fits,
                   const GuardedOutput &normalised, const GuardedOutput &std_error)
{
    const int np = ng * (ng - 1) / 2, one = 1, mode = 2, no = 0;
    const long long rows = n_total > 0 ? n_total : 0;
    for (int c = 0; c < nc; c++) {
        const double *yc = y + c * rows;
        std::vector<double> v((size_t)ng * nb), st((size_t)np);
        std::vector<int> all((size_t)np * n_grid * nb + 1, 1);
        resample_stat(yc, x, group_sizes, &n_total, &ng, grid, bandwidths, &n_grid, &nb,
                      corrections, &one, all.data(), &mode, v.data(), st.data(), &no, nullptr,
                      nullptr, nullptr);
        for (int i = 0; i < nb; i++) {
            for (int g = 0, o = 0; g < ng; g++) {
                const int n = group_taken(group_sizes[g], o, n_total);
                const double v0 = residual_variance(yc + o, x + o, n, bandwidths[i]);
                const double v2 = v[g + (size_t)ng * i];
                double largest = 0.0;
                for (int j = 0; j < n; j++)
                    largest = std::fmax(largest, yc[o + j] * yc[o + j]);
                const double scale = abs_of(v0) + largest;
                const bool finite = std::isfinite(v0) && std::isfinite(v2);
                if (finite ? !(abs_of(v2 - v0) <= running_tolerance * scale)
                           : !(v0 == v2 || (v0 != v0 && v2 != v2) ||
                               (std::isfinite(v0) != std::isfinite(v2) && !std::isfinite(scale))))
                    report_difference("running variances", g + (size_t)ng * i, v0, v2);
                o += n;
            }
        }
        const Expected e = expected_outputs(yc, x, group_sizes, n_total, ng, grid, n_grid,
                                            bandwidths, nb, corrections, 1, mask, true, v.data());
        for (int p = 0; p < np; p++)
            check_same("stat (running variances)", p + (size_t)np * c, e.stat[p],
                       stat[p + (size_t)np * c]);
        if (c != 0)
            continue;
        for (size_t k = 0; k < variances.size(); k++)
            check_same("variances (running)", k, v[k], variances[k]);
        for (size_t k = 0; k < fits.size(); k++)
            check_same("fits", k, e.fits[k], fits[k]);
        for (size_t k = 0; k < normalised.size(); k++) {
            check_same("normalised", k, e.normalised[k], normalised[k]);
            check_same("std_error", k, e.std_error[k], std_error[k]);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const int n_groups = in.count(-1, max_groups);
    const int n_grid = in.count(-1, max_grid);
    const int n_bandwidths = in.count(-1, max_bandwidths);
    const int n_columns = in.count(-1, max_columns);
    const int variance_mode = in.count(0, 2);
    const bool given_mode = variance_mode == 1;
    const int want_positions = in.count(0, 1);

    const size_t groups = n_groups > 0 ? n_groups : 0, columns = n_columns > 0 ? n_columns : 0;
    InputBlock<int> group_sizes(groups);
    const int n_total = read_group_layout(in, group_sizes, max_group_size, max_cut, max_extra);
    const size_t rows = n_total > 0 ? n_total : 0;
    InputBlock<double> x(rows), y(rows * columns);
    for (size_t r = 0; r < rows; r++)
        x.set(r, in.value());
    for (size_t e = 0; e < y.size(); e++)
        y.set(e, in.value());
    const size_t points = n_grid > 0 ? n_grid : 0, scales = n_bandwidths > 0 ? n_bandwidths : 0;
    InputBlock<double> grid(points), bandwidths(scales), corrections(scales);
    for (size_t m = 0; m < points; m++)
        grid.set(m, in.value());
    for (size_t i = 0; i < scales; i++) {
        bandwidths.set(i, in.value());
        corrections.set(i, in.value());
    }
    const size_t pairs = groups * (groups > 0 ? groups - 1 : 0) / 2;
    const size_t cells = points * scales;
    InputBlock<int> mask(pairs * cells);
    for (size_t e = 0; e < mask.size(); e++)
        mask.set(e, in.count(0, 3) == 0 ? 0 : in.count(-2, 2));
    InputBlock<double> given(given_mode ? groups * scales : 0);
    for (size_t e = 0; e < given.size(); e++)
        given.set(e, in.value());
    CountBlock total(n_total), n_groups_block(n_groups), n_grid_block(n_grid),
        n_bandwidths_block(n_bandwidths), n_columns_block(n_columns), mode_block(variance_mode),
        want_block(want_positions);

    GuardedOutput stat(pairs * columns), own_variances(given_mode ? 0 : groups * scales);
    GuardedOutput fits(want_positions ? groups * cells : 0),
        normalised(want_positions ? pairs * cells : 0),
        std_error(want_positions ? pairs * cells : 0);
    resample_stat(y.data(), x.data(), group_sizes.data(), total.data(), n_groups_block.data(),
                  grid.data(), bandwidths.data(), n_grid_block.data(), n_bandwidths_block.data(),
                  corrections.data(), n_columns_block.data(), mask.data(), mode_block.data(),
                  given_mode ? given.data() : own_variances.data(), stat.data(),
                  want_block.data(), want_positions ? fits.data() : nullptr,
                  want_positions ? normalised.data() : nullptr,
                  want_positions ? std_error.data() : nullptr);
    stat.check_guards("stat");
    own_variances.check_guards("variances");
    fits.check_guards("fits");
    normalised.check_guards("normalised");
    std_error.check_guards("std_error");
    y.check_unchanged("y");
    x.check_unchanged("x");
    group_sizes.check_unchanged("group_sizes");
    grid.check_unchanged("grid");
    bandwidths.check_unchanged("bandwidths");
    corrections.check_unchanged("corrections");
    mask.check_unchanged("position_mask");
    given.check_unchanged("variances (given)");
    total.check_unchanged("n_total");
    n_groups_block.check_unchanged("n_groups");
    n_grid_block.check_unchanged("n_grid");
    n_bandwidths_block.check_unchanged("n_bandwidths");
    n_columns_block.check_unchanged("n_columns");
    mode_block.check_unchanged("variance_mode");
    want_block.check_unchanged("want_positions");

    if (groups == 0 || columns == 0) {
        // Nothing is written: every output keeps its initial pattern.
        for (size_t e = 0; e < own_variances.size(); e++)
            check_bits("variances", e, from_bits(GuardedOutput::initial(e)), own_variances[e]);
        for (size_t e = 0; e < fits.size(); e++)
            check_bits("fits", e, from_bits(GuardedOutput::initial(e)), fits[e]);
        return 0;
    }
    if (variance_mode == 2) {
        check_running(y.data(), x.data(), group_sizes.data(), n_total, n_groups, grid.data(),
                      (int)points, bandwidths.data(), (int)scales, corrections.data(),
                      n_columns, mask.data(), stat, own_variances, fits, normalised, std_error);
        return 0;
    }
    const Expected e = expected_outputs(
        y.data(), x.data(), group_sizes.data(), n_total, n_groups, grid.data(), (int)points,
        bandwidths.data(), (int)scales, corrections.data(), n_columns, mask.data(),
        given_mode, given.data());
    for (size_t k = 0; k < stat.size(); k++)
        check_same("stat", k, e.stat[k], stat[k]);
    for (size_t k = 0; k < own_variances.size(); k++)
        check_same("variances", k, e.variances[k], own_variances[k]);
    for (size_t k = 0; k < fits.size(); k++)
        check_same("fits", k, e.fits[k], fits[k]);
    for (size_t k = 0; k < normalised.size(); k++) {
        check_same("normalised", k, e.normalised[k], normalised[k]);
        check_same("std_error", k, e.std_error[k], std_error[k]);
    }
    return 0;
}
