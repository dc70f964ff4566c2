// Fuzz harness of resample_stat's linear algebra: subject_noise,
// field_factor and field_draws, the first byte choosing which, on arbitrary
// counts and values, each input in a heap block of exactly its length.
//
// subject_noise: the whole call gives the bits of its blocks called one at
// a time; a block of moderate finite values (and a positive finite floor)
// gives finite noise. field_factor: not finite input gives rank -1 and
// writes nothing else; moderate finite input gives a rank in [0, n],
// eigenvalues in decreasing order and zero columns beyond the rank.
// field_draws: the plain sums of its definition, bit for bit, NaN for NaN.
// Nothing may be written outside an output or to an input.
#include "fuzz_input.h"
#include "routines.h"

#include <cmath>
#include <vector>

extern "C" {
SubjectNoiseFn subject_noise;
FieldFactorFn field_factor;
FieldDrawsFn field_draws;
}

namespace {

// blocks beyond 8 are decomposed by Householder and QL, not rotations
const int max_blocks = 4, max_block = 40, max_order = 10;

bool moderate(double v)
{
    return v == v && v < 1e100 && v > -1e100;
}

void check_same(const char *name, size_t i, double expected, double got)
{
    if (expected != expected && got != got)
        return;
    check_bits(name, i, expected, got);
}

void fuzz_subject_noise(FuzzInput &in)
{
    const int n_blocks = in.count(-1, max_blocks);
    const size_t blocks = n_blocks > 0 ? n_blocks : 0;
    InputBlock<int> sizes(blocks ? blocks : 1);
    size_t total = 0;
    for (size_t b = 0; b < blocks; b++) {
        const int m = in.count(-2, max_block);
        sizes.set(b, m);
        total += m > 0 ? m : 0;
    }
    if (!blocks)
        sizes.set(0, 0);
    InputBlock<double> x(total), s1(total), s2(total), den(total), count(total), e(total);
    InputBlock<int> fallback(total);
    for (size_t r = 0; r < total; r++) {
        x.set(r, in.value());
        s1.set(r, in.value());
        s2.set(r, in.value());
        den.set(r, in.value());
        count.set(r, in.value());
        fallback.set(r, in.count(0, 5) == 0 ? 1 : 0);
        e.set(r, in.value());
    }
    InputBlock<double> h(1), floor(1);
    h.set(0, in.value());
    floor.set(0, in.value());
    CountBlock n_blocks_block(n_blocks);
    GuardedOutput noise(total);
    subject_noise(n_blocks_block.data(), sizes.data(), x.data(), s1.data(), s2.data(), den.data(),
                  fallback.data(), count.data(), h.data(), e.data(), floor.data(), noise.data());
    noise.check_guards("noise");
    for (auto *v : {&x, &s1, &s2, &den, &count, &e, &h, &floor})
        v->check_unchanged("a double input");
    fallback.check_unchanged("fallback");
    sizes.check_unchanged("block_sizes");
    n_blocks_block.check_unchanged("n_blocks");

    size_t first = 0;
    for (size_t b = 0; b < blocks; b++) {
        const int m = sizes.data()[b] > 0 ? sizes.data()[b] : 0;
        if (m == 0)
            continue;
        const int one = 1;
        std::vector<double> alone(m);
        subject_noise(&one, &m, x.data() + first, s1.data() + first, s2.data() + first,
                      den.data() + first, fallback.data() + first, count.data() + first,
                      h.data(), e.data() + first, floor.data(), alone.data());
        bool tame = moderate(h.data()[0]) && h.data()[0] > -1e50 && h.data()[0] < 1e50 &&
                    moderate(floor.data()[0]) && floor.data()[0] > 1e-100;
        for (int i = 0; i < m && tame; i++) {
            const size_t r = first + i;
            // each element of the block's matrix moderate: the inputs, and
            // denominators and counts away from zero
            tame = moderate(x.data()[r]) && moderate(s1.data()[r]) && moderate(s2.data()[r]) &&
                   moderate(e.data()[r]) && std::fabs(den.data()[r]) > 1e-50 &&
                   std::fabs(den.data()[r]) < 1e100 && std::fabs(count.data()[r]) > 1e-50 &&
                   std::fabs(count.data()[r]) < 1e100 && std::fabs(x.data()[r]) < 1e20 &&
                   std::fabs(s1.data()[r]) < 1e20 && std::fabs(s2.data()[r]) < 1e20 &&
                   std::fabs(e.data()[r]) < 1e50;
        }
        for (int i = 0; i < m; i++) {
            check_same("noise (block alone)", first + i, alone[i], noise[first + i]);
            if (tame && !std::isfinite(noise[first + i]))
                fuzz_fail("moderate finite inputs gave noise that is not finite");
        }
        first += m;
    }
}

void fuzz_field_factor(FuzzInput &in)
{
    const int n = in.count(-1, max_order);
    const size_t rows = n > 0 ? n : 0;
    InputBlock<double> c(rows * rows), share(1);
    bool finite = true, tame = true;
    for (size_t j = 0; j < rows; j++)
        for (size_t i = 0; i <= j; i++) {
            const double v = in.value();
            // mostly symmetric, now and then not (off the diagonal)
            const double w = i != j && in.count(0, 9) == 0 ? in.value() : v;
            c.set(i + j * rows, v);
            c.set(j + i * rows, w);
            for (double u : {v, w}) {
                finite = finite && std::isfinite(u);
                tame = tame && std::fabs(u) < 1e100 && (u == 0.0 || std::fabs(u) > 1e-100);
            }
        }
    share.set(0, in.value());
    CountBlock n_block(n);
    GuardedOutput factor(rows * rows), values(rows);
    int rank = -7;
    field_factor(c.data(), n_block.data(), share.data(), factor.data(), &rank, values.data());
    factor.check_guards("factor");
    values.check_guards("values");
    c.check_unchanged("covariance");
    share.check_unchanged("share");
    n_block.check_unchanged("n");
    if (n <= 0) {
        if (rank != 0)
            fuzz_fail("no rows gave a rank other than 0");
        return;
    }
    if (!finite) {
        if (rank != -1)
            fuzz_fail("a covariance that is not finite gave a rank other than -1");
        for (size_t k = 0; k < rows * rows; k++)
            if (bits_of(factor[k]) != GuardedOutput::initial(k))
                fuzz_fail("a covariance that is not finite wrote the factor");
        return;
    }
    if (rank < -1 || rank > n)
        fuzz_fail("a rank outside [-1, n]");
    if (!tame || rank < 0)
        return;
    for (size_t k = 1; k < rows; k++)
        if (!(values[k] <= values[k - 1]))
            fuzz_fail("eigenvalues not in decreasing order");
    for (size_t k = (size_t)rank * rows; k < rows * rows; k++)
        if (bits_of(factor[k]) != 0)
            fuzz_fail("a column beyond the rank is not +0");
}

void fuzz_field_draws(FuzzInput &in)
{
    const int n_points = in.count(-1, 10), rank = in.count(-1, 6), n_draws = in.count(-1, 5),
              n_groups = in.count(-1, 5);
    const size_t np = n_points > 0 ? n_points : 0, nr = rank > 0 ? rank : 0,
                 nd = n_draws > 0 ? n_draws : 0, ng = n_groups > 0 ? n_groups : 0;
    const size_t fields = ng > 1 ? ng - 1 : 0;
    InputBlock<double> f(np * nr), z(nr * nd * fields), c(ng * fields);
    for (size_t i = 0; i < f.size(); i++)
        f.set(i, in.value());
    for (size_t i = 0; i < z.size(); i++)
        z.set(i, in.value());
    for (size_t i = 0; i < c.size(); i++)
        c.set(i, in.value());
    CountBlock a(n_points), b(rank), d(n_draws), g(n_groups);
    const bool works = np > 0 && nr > 0 && nd > 0 && ng >= 2;
    GuardedOutput values(works ? np * nd * ng : 0);
    field_draws(f.data(), a.data(), b.data(), z.data(), d.data(), g.data(), c.data(),
                values.data());
    values.check_guards("values");
    f.check_unchanged("factor");
    z.check_unchanged("normals");
    c.check_unchanged("contrasts");
    if (!works)
        return;
    const size_t rows = np * nd;
    std::vector<double> field(rows * fields);
    for (size_t col = 0; col < nd * fields; col++)
        for (size_t r = 0; r < np; r++) {
            double s = 0.0;
            for (size_t k = 0; k < nr; k++)
                s += f.data()[r + k * np] * z.data()[k + col * nr];
            field[r + col * np] = s;
        }
    for (size_t gr = 0; gr < ng; gr++)
        for (size_t e = 0; e < rows; e++) {
            double s = field[e] * c.data()[gr];
            for (size_t j = 1; j < fields; j++)
                s += field[e + j * rows] * c.data()[gr + ng * j];
            check_same("values", e + gr * rows, s, values[e + gr * rows]);
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    switch (in.count(0, 2)) {
    case 0:
        fuzz_subject_noise(in);
        break;
    case 1:
        fuzz_field_factor(in);
        break;
    default:
        fuzz_field_draws(in);
    }
    return 0;
}
