// Fuzz harness of cov_matrix: arbitrary (point, bandwidth) pairs, each vector
// in a heap block of exactly its length. Below the diagonal the result must
// match cov_val pair by pair bit for bit; the diagonal and the upper triangle
// must keep the bits they had.
#include "fuzz_input.h"
#include "reference.h"

const int max_pairs = 12;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const int n_pairs = in.count(-1, max_pairs);
    const size_t n = n_pairs > 0 ? n_pairs : 0;
    InputBlock<double> points(n), widths(n);
    for (size_t k = 0; k < n; k++) {
        points.set(k, in.value());
        widths.set(k, in.value());
    }
    CountBlock n_pairs_block(n_pairs);

    GuardedOutput cov(n * n), expected(n * n);
    cov_matrix(points.data(), widths.data(), n_pairs_block.data(), cov.data());
    cov.check_guards("cov_out");
    points.check_unchanged("points");
    widths.check_unchanged("widths");
    n_pairs_block.check_unchanged("n_pairs");

    reference_cov_matrix(cov_val, points.data(), widths.data(), n_pairs, expected.data());
    for (size_t c = 0; c < n; c++)
        for (size_t r = 0; r < n; r++) {
            const size_t e = r + c * n;
            if (r > c)
                check_same("cov_out", e, expected[e], cov[e]);
            else
                check_bits("cov_out (diagonal or above: left alone)", e, expected[e], cov[e]);
        }
    return 0;
}
