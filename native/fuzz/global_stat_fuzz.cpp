// Fuzz harness of global_stat and bootstrap_global: arbitrary grouped
// designs, centres, scales, units (shared ones, out-of-range ones, n_units of
// any sign), key words, grids, L2 and average-difference bandwidths, floors,
// components (any bits), and for bootstrap_global bandwidths, corrections and
// position masks, each input in a heap block of exactly its length, each
// output guarded and exactly as long as the call writes (a component not
// asked for gets none).
//
// A call that has nothing to do writes nothing; a unit out of range gives NaN
// in every output asked for. Otherwise the components of the resamples drawn
// from the keys are those of the same responses given as columns
// (fill_responses, linked from the same sources, draws them as the
// library's own routines do), bit for bit, NaN for NaN; and bootstrap_global
// gives bootstrap_stat's statistics and global_stat's components of the same
// keys.
#include "fuzz_input.h"
#include "routines.h"

#include <vector>

void fill_responses(const double *centre, const double *scale, const int *unit, int n_units,
                    const double *keys, int nt, long long c0, int columns, double *w, double *y);

// Bounds that keep one execution to a few milliseconds; up to 20 columns, so
// that two blocks of eight lanes and a part run, and the two-lane build's
// chunks of one resample several times.
const int max_groups = 4, max_group_size = 40, max_grid = 8, max_l2 = 3, max_bandwidths = 3;
const int max_columns = 20, max_cut = 20, max_extra = 3, max_units = 200;

namespace {

double key_word(FuzzInput &in)
{
    if (in.count(0, 7) == 0)
        return in.value();
    std::uint64_t w = 0;
    for (int k = 0; k < 4; k++)
        w = w << 8 | in.byte();
    return (double)w;
}

// The six outputs of the components, as long as the call writes them.
struct Outputs {
    GuardedOutput variances, lines, pair_wald, global_wald, pair_l2, effect;
    Outputs(size_t groups, size_t pairs, size_t columns, size_t l2, int components)
        : variances(groups * columns),
          lines((components & 3) ? 2 * groups * columns : 0),
          pair_wald((components & 1) ? pairs * columns : 0),
          global_wald((components & 2) ? columns : 0),
          pair_l2((components & 4) ? pairs * l2 * columns : 0),
          effect((components & 8) ? pairs * columns : 0)
    {
    }
    GuardedOutput *all[6] = {&variances, &lines, &pair_wald, &global_wald, &pair_l2, &effect};
    void check_guards() const
    {
        const char *names[6] = {"variances", "lines", "pair_wald", "global_wald", "pair_l2",
                                "effect"};
        for (int k = 0; k < 6; k++)
            all[k]->check_guards(names[k]);
    }
};

void check_same_outputs(const char *what, const Outputs &a, const Outputs &b)
{
    for (int k = 0; k < 6; k++)
        for (size_t e = 0; e < a.all[k]->size(); e++)
            check_same(what, e, (*a.all[k])[e], (*b.all[k])[e]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const int n_groups = in.count(-1, max_groups);
    const int n_grid = in.count(-1, max_grid);
    const int n_l2 = in.count(-1, max_l2);
    const int n_bandwidths = in.count(-1, max_bandwidths);
    const int n_columns = in.count(-1, max_columns);
    const int components = in.count(0, 7) == 0 ? in.count(-64, 191) : in.count(0, 15);
    const int n_units = in.count(0, 15) == 0 ? in.count(-2, 0) : in.count(1, max_units);

    const size_t groups = n_groups > 0 ? n_groups : 0, columns = n_columns > 0 ? n_columns : 0;
    InputBlock<int> group_sizes(groups);
    const int n_total = read_group_layout(in, group_sizes, max_group_size, max_cut, max_extra);
    const size_t rows = n_total > 0 ? n_total : 0;
    InputBlock<double> x(rows), centre(rows), scale(rows);
    InputBlock<int> unit(rows);
    for (size_t r = 0; r < rows; r++)
        x.set(r, in.count(0, 3) == 0 ? in.value() : in.count(0, 255) / 255.0);
    for (size_t r = 0; r < rows; r++) {
        centre.set(r, in.value());
        scale.set(r, in.count(0, 3) == 0 ? in.value() : 0.05 + in.count(0, 255) / 64.0);
        const int b = in.count(0, 63);
        const int span = n_units > 0 ? n_units : 1;
        unit.set(r, b == 0 ? in.count(-1, 0) : b == 1 ? span + 1 + in.count(0, 1) : 1 + b % span);
    }
    InputBlock<double> keys(2 * columns);
    for (size_t e = 0; e < keys.size(); e++)
        keys.set(e, key_word(in));
    const size_t points = n_grid > 0 ? n_grid : 0, scales = n_bandwidths > 0 ? n_bandwidths : 0;
    const size_t l2 = n_l2 > 0 && (components & 4) ? n_l2 : 0;
    InputBlock<double> grid(points), l2_bandwidths(l2), bandwidths(scales), corrections(scales);
    for (size_t m = 0; m < points; m++)
        grid.set(m, in.count(0, 3) == 0 ? in.value() : in.count(0, 255) / 255.0);
    for (size_t i = 0; i < l2; i++)
        l2_bandwidths.set(i, in.count(0, 3) == 0 ? in.value() : 0.1 + in.count(0, 255) / 128.0);
    InputBlock<double> effect_bandwidth(1), floor(1);
    effect_bandwidth.set(0, in.count(0, 3) == 0 ? in.value() : 0.1 + in.count(0, 255) / 128.0);
    floor.set(0, in.count(0, 1) == 0 ? 0.0 : in.value());
    for (size_t i = 0; i < scales; i++) {
        bandwidths.set(i, in.value());
        corrections.set(i, in.value());
    }
    const size_t pairs = groups * (groups > 0 ? groups - 1 : 0) / 2;
    InputBlock<int> mask(pairs * points * scales);
    for (size_t e = 0; e < mask.size(); e++)
        mask.set(e, in.count(0, 3) == 0 ? 0 : in.count(-2, 2));
    CountBlock total(n_total), n_groups_block(n_groups), n_grid_block(n_grid), n_l2_block(n_l2),
        n_bandwidths_block(n_bandwidths), n_columns_block(n_columns), units_block(n_units),
        components_block(components), keyed(1), given(0);

    const bool writes = rows > 0 && groups > 0 && columns > 0;
    const size_t out_groups = writes ? groups : 0, out_pairs = writes ? pairs : 0,
                 out_columns = writes ? columns : 0;
    auto call_global = [&](const double *y, CountBlock &mode, Outputs &o) {
        global_stat(y, mode.data(), centre.data(), scale.data(), unit.data(), units_block.data(),
                    keys.data(), x.data(), group_sizes.data(), total.data(),
                    n_groups_block.data(), grid.data(), n_grid_block.data(),
                    l2_bandwidths.data(), n_l2_block.data(), effect_bandwidth.data(),
                    floor.data(), components_block.data(), n_columns_block.data(),
                    o.variances.data(), o.lines.data(), o.pair_wald.data(),
                    o.global_wald.data(), o.pair_l2.data(), o.effect.data());
        o.check_guards();
    };
    Outputs from_keys(out_groups, out_pairs, out_columns, l2, components);
    call_global(nullptr, keyed, from_keys);
    centre.check_unchanged("centre");
    scale.check_unchanged("scale");
    unit.check_unchanged("unit");
    units_block.check_unchanged("n_units");
    keys.check_unchanged("keys");
    x.check_unchanged("x");
    group_sizes.check_unchanged("group_sizes");
    total.check_unchanged("n_total");
    n_groups_block.check_unchanged("n_groups");
    grid.check_unchanged("grid");
    n_grid_block.check_unchanged("n_grid");
    l2_bandwidths.check_unchanged("l2_bandwidths");
    n_l2_block.check_unchanged("n_l2");
    effect_bandwidth.check_unchanged("effect_bandwidth");
    floor.check_unchanged("floor");
    components_block.check_unchanged("components");
    n_columns_block.check_unchanged("n_columns");
    if (!writes)
        return 0;  // the outputs have no cells, and their guards held

    bool units_valid = n_units > 0;
    for (size_t r = 0; r < rows; r++)
        units_valid = units_valid && unit.data()[r] >= 1 && unit.data()[r] <= n_units;
    if (!units_valid) {
        for (int k = 0; k < 6; k++)
            for (size_t e = 0; e < from_keys.all[k]->size(); e++)
                if ((*from_keys.all[k])[e] == (*from_keys.all[k])[e])
                    report_difference("component (unit out of range)", e, __builtin_nan(""),
                                      (*from_keys.all[k])[e]);
        return 0;
    }

    // The same resamples given as columns.
    std::vector<double> w(n_units);
    InputBlock<double> y(rows * columns);
    std::vector<double> drawn(rows * columns);
    fill_responses(centre.data(), scale.data(), unit.data(), n_units, keys.data(), n_total, 0,
                   n_columns, w.data(), drawn.data());
    for (size_t e = 0; e < y.size(); e++)
        y.set(e, drawn[e]);
    Outputs from_columns(groups, pairs, columns, l2, components);
    call_global(y.data(), given, from_columns);
    y.check_unchanged("y");
    check_same_outputs("given columns against keys", from_keys, from_columns);

    // bootstrap_global against bootstrap_stat and global_stat apart.
    GuardedOutput stat(pairs * columns), alone(pairs * columns), no_responses(0);
    Outputs both(groups, pairs, columns, l2, components);
    bootstrap_global(centre.data(), scale.data(), unit.data(), units_block.data(), keys.data(),
                     x.data(), group_sizes.data(), total.data(), n_groups_block.data(),
                     grid.data(), bandwidths.data(), n_grid_block.data(),
                     n_bandwidths_block.data(), corrections.data(), n_columns_block.data(),
                     mask.data(), stat.data(), l2_bandwidths.data(), n_l2_block.data(),
                     effect_bandwidth.data(), floor.data(), components_block.data(),
                     both.variances.data(), both.lines.data(), both.pair_wald.data(),
                     both.global_wald.data(), both.pair_l2.data(), both.effect.data());
    stat.check_guards("stat");
    both.check_guards();
    bandwidths.check_unchanged("bandwidths");
    corrections.check_unchanged("corrections");
    mask.check_unchanged("position_mask");
    n_bandwidths_block.check_unchanged("n_bandwidths");
    CountBlock no(0);
    bootstrap_stat(centre.data(), scale.data(), unit.data(), units_block.data(), keys.data(),
                   x.data(), group_sizes.data(), total.data(), n_groups_block.data(), grid.data(),
                   bandwidths.data(), n_grid_block.data(), n_bandwidths_block.data(),
                   corrections.data(), n_columns_block.data(), mask.data(), alone.data(),
                   no.data(), no_responses.data());
    for (size_t e = 0; e < stat.size(); e++)
        check_same("bootstrap_global's stat against bootstrap_stat", e, alone[e], stat[e]);
    check_same_outputs("bootstrap_global against global_stat", from_keys, both);
    return 0;
}
