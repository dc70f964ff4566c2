// Fuzz harness of fit_inflation: arbitrary group layouts, design points,
// grids and bandwidths, each input in a heap block of exactly its length;
// every cell must match the plain rule (fit_inflation_rule.h) over the
// estimators design_density and kernel_scaling, linked from the same
// sources, bit for bit, NaN for NaN, and nothing may be written outside the
// output or to an input.
#include "fit_inflation_rule.h"
#include "fuzz_input.h"
#include "routines.h"

#include <vector>

double design_density(const double *x, int n, double point, double h);
double kernel_scaling(double point, double h);

// Bounds that keep one execution well below a millisecond.
const int max_groups = 5, max_group_size = 60, max_grid = 8, max_bandwidths = 4;
// How far n_total may fall below or rise above the sum of the sizes.
const int max_cut = 20, max_extra = 3;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const int n_groups = in.count(-1, max_groups);
    const int n_grid = in.count(-1, max_grid);
    const int n_bandwidths = in.count(-1, max_bandwidths);

    const size_t groups = n_groups > 0 ? n_groups : 0;
    InputBlock<int> group_sizes(groups);
    const int n_total = read_group_layout(in, group_sizes, max_group_size, max_cut, max_extra);
    const size_t rows = n_total > 0 ? n_total : 0;
    InputBlock<double> x(rows);
    for (size_t r = 0; r < rows; r++)
        x.set(r, in.value());
    const size_t points = n_grid > 0 ? n_grid : 0, scales = n_bandwidths > 0 ? n_bandwidths : 0;
    InputBlock<double> grid(points), bandwidths(scales);
    for (size_t m = 0; m < points; m++)
        grid.set(m, in.value());
    for (size_t i = 0; i < scales; i++)
        bandwidths.set(i, in.value());
    CountBlock total(n_total), n_groups_block(n_groups), n_grid_block(n_grid),
        n_bandwidths_block(n_bandwidths);

    const size_t cells = points * scales;
    GuardedOutput inflation(groups * cells);
    fit_inflation(x.data(), group_sizes.data(), total.data(), n_groups_block.data(), grid.data(),
                  bandwidths.data(), n_grid_block.data(), n_bandwidths_block.data(),
                  inflation.data());
    inflation.check_guards("inflation");
    x.check_unchanged("x");
    group_sizes.check_unchanged("group_sizes");
    grid.check_unchanged("grid");
    bandwidths.check_unchanged("bandwidths");
    total.check_unchanged("n_total");
    n_groups_block.check_unchanged("n_groups");
    n_grid_block.check_unchanged("n_grid");
    n_bandwidths_block.check_unchanged("n_bandwidths");

    for (int g = 0, offset = 0; g < n_groups; g++) {
        const int n = group_taken(group_sizes.data()[g], offset, n_total);
        for (size_t i = 0; i < scales; i++)
            for (size_t m = 0; m < points; m++)
                check_bits("inflation", m + points * (i + scales * g),
                           plain_inflation(x.data() + offset, n, grid.data()[m],
                                           bandwidths.data()[i], design_density, kernel_scaling),
                           inflation[m + points * (i + scales * g)]);
        offset += n;
    }
    return 0;
}
