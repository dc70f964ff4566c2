// Fuzz harness of multiscale_stat: arbitrary samples, grids, bandwidths and
// corrections, each in a heap block of exactly its length; the result must
// match the plain composition of m_ll, dens, sigma and ker_scaling bit for bit.
#include "fuzz_input.h"
#include "reference.h"

// Bounds that keep one execution to about a millisecond.
const int max_groups = 4, max_group_size = 40, max_grid = 6, max_bandwidths = 3;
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
    InputBlock<double> y(rows), x(rows);
    for (size_t r = 0; r < rows; r++) {
        x.set(r, in.value());
        y.set(r, in.value());
    }
    const size_t points = n_grid > 0 ? n_grid : 0, scales = n_bandwidths > 0 ? n_bandwidths : 0;
    InputBlock<double> grid(points), bandwidths(scales), corrections(scales);
    for (size_t m = 0; m < points; m++)
        grid.set(m, in.value());
    for (size_t i = 0; i < scales; i++) {
        bandwidths.set(i, in.value());
        corrections.set(i, in.value());
    }
    CountBlock total(n_total), n_groups_block(n_groups), n_grid_block(n_grid),
        n_bandwidths_block(n_bandwidths);

    GuardedOutput stat(groups * groups), expected(groups * groups);
    multiscale_stat(y.data(), x.data(), group_sizes.data(), total.data(), n_groups_block.data(),
                    grid.data(), bandwidths.data(), n_grid_block.data(),
                    n_bandwidths_block.data(), corrections.data(), stat.data());
    stat.check_guards("stat_matrix");
    y.check_unchanged("y");
    x.check_unchanged("x");
    group_sizes.check_unchanged("group_sizes");
    total.check_unchanged("n_total");
    n_groups_block.check_unchanged("n_groups");
    grid.check_unchanged("grid");
    bandwidths.check_unchanged("bandwidths");
    n_grid_block.check_unchanged("n_grid");
    n_bandwidths_block.check_unchanged("n_bandwidths");
    corrections.check_unchanged("corrections");

    const BuildingBlocks blocks = {m_ll, dens, sigma, ker_scaling};
    reference_multiscale_stat(blocks, y.data(), x.data(), group_sizes.data(), n_total, n_groups,
                              grid.data(), bandwidths.data(), n_grid, n_bandwidths,
                              corrections.data(), expected.data());
    for (size_t e = 0; e < stat.size(); e++)
        check_same("stat_matrix", e, expected[e], stat[e]);
    return 0;
}
