// Fuzz harness of bootstrap_stat: arbitrary grouped designs, centres,
// scales, units (shared ones, out-of-range ones, n_units of any sign), key
// words (whole numbers below 2^32 mostly, any double now and then), grids,
// bandwidths, corrections and position masks, each input in a heap block of
// exactly its length, with and without want_responses.
//
// A call that has nothing to do writes nothing; a unit out of range gives
// NaN in every statistic and response. Otherwise each resample is
// centre + scale * the multipliers of its key (draw_multipliers, linked from
// the same sources, and within 2 ulp of the multipliers computed with the C
// library's logarithm), NaN for an invalid key; and the statistics are
// resample_stat's (variance_mode 2) on those resamples bit for bit, NaN for
// NaN, the same with want_responses on and off.
#include "bootstrap_check.h"
#include "fuzz_input.h"
#include "routines.h"

#include <cmath>
#include <vector>

void draw_multipliers(unsigned long long key, int n, double *w);

// Bounds that keep one execution to a few milliseconds; up to 20 resamples,
// so that the two-lane build with small batches (16 columns) runs two.
const int max_groups = 4, max_group_size = 40, max_grid = 6, max_bandwidths = 3, max_columns = 20;
const int max_cut = 20, max_extra = 3, max_units = 200;

namespace {

// A key word: mostly a whole number below 2^32 from four bytes, now and then
// any double (negative, fractional, 2^32 and above, not finite).
double key_word(FuzzInput &in)
{
    if (in.count(0, 7) == 0)
        return in.value();
    std::uint64_t w = 0;
    for (int k = 0; k < 4; k++)
        w = w << 8 | in.byte();
    return (double)w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const int n_groups = in.count(-1, max_groups);
    const int n_grid = in.count(-1, max_grid);
    const int n_bandwidths = in.count(-1, max_bandwidths);
    const int n_columns = in.count(-1, max_columns);
    const int want = in.count(0, 2) == 0 ? 0 : in.count(-1, 2);  // any nonzero asks
    const int n_units = in.count(0, 15) == 0 ? in.count(-2, 0) : in.count(1, max_units);

    const size_t groups = n_groups > 0 ? n_groups : 0, columns = n_columns > 0 ? n_columns : 0;
    InputBlock<int> group_sizes(groups);
    const int n_total = read_group_layout(in, group_sizes, max_group_size, max_cut, max_extra);
    const size_t rows = n_total > 0 ? n_total : 0;
    InputBlock<double> x(rows), centre(rows), scale(rows);
    InputBlock<int> unit(rows);
    for (size_t r = 0; r < rows; r++)
        x.set(r, in.value());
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
    CountBlock total(n_total), n_groups_block(n_groups), n_grid_block(n_grid),
        n_bandwidths_block(n_bandwidths), n_columns_block(n_columns), units_block(n_units),
        want_block(want), other_want_block(want ? 0 : 1);

    auto call = [&](GuardedOutput &stat, GuardedOutput &responses, CountBlock &asked) {
        bootstrap_stat(centre.data(), scale.data(), unit.data(), units_block.data(), keys.data(),
                       x.data(), group_sizes.data(), total.data(), n_groups_block.data(),
                       grid.data(), bandwidths.data(), n_grid_block.data(),
                       n_bandwidths_block.data(), corrections.data(), n_columns_block.data(),
                       mask.data(), stat.data(), asked.data(), responses.data());
        stat.check_guards("stat");
        responses.check_guards("responses");
    };
    GuardedOutput stat(pairs * columns), responses(want ? rows * columns : 0);
    call(stat, responses, want_block);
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
    bandwidths.check_unchanged("bandwidths");
    n_grid_block.check_unchanged("n_grid");
    n_bandwidths_block.check_unchanged("n_bandwidths");
    corrections.check_unchanged("corrections");
    n_columns_block.check_unchanged("n_columns");
    mask.check_unchanged("position_mask");
    want_block.check_unchanged("want_responses");

    if (rows == 0 || groups == 0 || columns == 0) {
        for (size_t e = 0; e < stat.size(); e++)
            check_bits("stat (nothing to do)", e, from_bits(GuardedOutput::initial(e)), stat[e]);
        for (size_t e = 0; e < responses.size(); e++)
            check_bits("responses (nothing to do)", e, from_bits(GuardedOutput::initial(e)),
                       responses[e]);
        return 0;
    }
    bool units_valid = n_units > 0;
    for (size_t r = 0; r < rows; r++)
        units_valid = units_valid && unit.data()[r] >= 1 && unit.data()[r] <= n_units;
    if (!units_valid) {
        for (size_t e = 0; e < stat.size(); e++)
            if (stat[e] == stat[e])
                report_difference("stat (unit out of range)", e, std::nan(""), stat[e]);
        for (size_t e = 0; e < responses.size(); e++)
            if (responses[e] == responses[e])
                report_difference("responses (unit out of range)", e, std::nan(""),
                                  responses[e]);
        return 0;
    }

    // The resamples as the contract defines them.
    std::vector<double> key_words(keys.data(), keys.data() + keys.size());
    std::vector<double> expected(rows * columns), w(n_units);
    for (size_t c = 0; c < columns; c++) {
        std::uint64_t key;
        if (!reference_key(key_words, (int)c, &key)) {
            for (size_t r = 0; r < rows; r++)
                expected[c * rows + r] = __builtin_nan("");
            continue;
        }
        draw_multipliers(key, n_units, w.data());
        for (int u = 0; u < n_units; u++)
            if (ulps_apart(reference_multiplier(key, u), w[u]) > 2)
                report_difference("multiplier", (size_t)u, reference_multiplier(key, u), w[u]);
        for (size_t r = 0; r < rows; r++)
            expected[c * rows + r] = centre.data()[r] + scale.data()[r] * w[unit.data()[r] - 1];
    }
    for (size_t e = 0; e < responses.size(); e++)
        check_same("responses", e, expected[e], responses[e]);

    // resample_stat (variance_mode 2) on them, and the call the other way
    // round as to want_responses.
    InputBlock<double> y(rows * columns);
    for (size_t e = 0; e < y.size(); e++)
        y.set(e, expected[e]);
    CountBlock mode(2), no_positions(0);
    GuardedOutput plain(pairs * columns), variances(groups * scales);
    resample_stat(y.data(), x.data(), group_sizes.data(), total.data(), n_groups_block.data(),
                  grid.data(), bandwidths.data(), n_grid_block.data(), n_bandwidths_block.data(),
                  corrections.data(), n_columns_block.data(), mask.data(), mode.data(),
                  variances.data(), plain.data(), no_positions.data(), nullptr, nullptr, nullptr);
    for (size_t e = 0; e < stat.size(); e++)
        check_same("stat", e, plain[e], stat[e]);
    GuardedOutput other(pairs * columns), other_responses(want ? 0 : rows * columns);
    call(other, other_responses, other_want_block);
    for (size_t e = 0; e < stat.size(); e++)
        check_same("stat (want_responses the other way)", e, stat[e], other[e]);
    for (size_t e = 0; e < other_responses.size(); e++)
        check_same("responses (want_responses the other way)", e, expected[e],
                   other_responses[e]);
    return 0;
}
