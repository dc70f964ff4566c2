// Fuzz harness of peak_draw: arbitrary draws and corrections in heap blocks of
// exactly the length the counts require (none when the routine has nothing to
// read); both maxima must match the plain scalar loop bit for bit.
#include "fuzz_input.h"
#include "reference.h"

const int max_groups = 6, max_points = 64;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const int n_groups = in.count(-2, max_groups);
    const int n_points = in.count(-2, max_points);
    // The routine reads draws and corrections only with a pair and a position.
    const bool reads = n_groups >= 2 && n_points >= 1;
    InputBlock<double> draws(reads ? (size_t)n_groups * n_points : 0);
    InputBlock<double> corrections(reads ? n_points : 0);
    for (size_t i = 0; i < draws.size(); i++)
        draws.set(i, in.value());
    for (size_t k = 0; k < corrections.size(); k++)
        corrections.set(k, in.value());
    CountBlock n_groups_block(n_groups), n_points_block(n_points);

    GuardedOutput max_plain(1), max_corrected(1);
    peak_draw(draws.data(), n_groups_block.data(), n_points_block.data(), corrections.data(),
              max_plain.data(), max_corrected.data());
    max_plain.check_guards("max_plain");
    max_corrected.check_guards("max_corrected");
    draws.check_unchanged("draws");
    corrections.check_unchanged("corrections");
    n_groups_block.check_unchanged("n_groups");
    n_points_block.check_unchanged("n_points");

    double plain, corrected;
    reference_peak_draw(draws.data(), n_groups, n_points, corrections.data(), &plain, &corrected);
    // Both maxima are fixed to the bit, NaN never among them.
    check_bits("max_plain", 0, plain, max_plain[0]);
    check_bits("max_corrected", 0, corrected, max_corrected[0]);
    return 0;
}
