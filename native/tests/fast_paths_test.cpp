// The entry routines against the plain algorithms composed from the exported
// building blocks (reference.h), by bits, on thousands of random inputs with
// the values that decide whether a term may be skipped: unsorted designs with
// ties, design points outside [0, 1], empty groups, NaN (with payloads), +-inf
// and -0.0 in every input, bandwidths tiny, huge, zero and negative, grids
// and points outside [0, 1].
#include "bits.h"
#include "libraries.h"
#include "multiscale_sample.h"
#include "reference.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

class Draw {
public:
    explicit Draw(std::uint64_t seed) : rng_(seed) {}
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }
    int integer(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng_); }
    bool chance(double p) { return uniform(0, 1) < p; }

    // A value that no ordinary input holds: NaN of either sign or with a
    // payload, an infinity, a signed zero, or a magnitude at an end of the
    // double range.
    double odd()
    {
        const double values[] = {nan, -nan, from_bits(0x7ff8000000012345ULL),
                                 from_bits(0xfff80000000abcdeULL), inf, -inf, -0.0, 0.0,
                                 1e-300, 5e-324, -1e-310, 1e300, -1e300};
        return values[integer(0, (int)(sizeof values / sizeof values[0]) - 1)];
    }
    double or_odd(double p, double v) { return chance(p) ? odd() : v; }

private:
    std::mt19937_64 rng_;
};

// ---------------------------------------------------------------- multiscale

double random_bandwidth(Draw &d)
{
    switch (d.integer(0, 24)) {
    case 0: return d.uniform(1e-9, 1e-4);           // tiny: windows of one point or none
    case 1: return d.chance(0.5) ? 1e-300 : 5e-324; // distances overflow to infinity
    case 2: return d.uniform(2.0, 1e6);             // every point in every window
    case 3: return d.chance(0.5) ? 1e300 : inf;
    case 4: return d.chance(0.5) ? 0.0 : -0.0;
    case 5: return -d.uniform(0.01, 0.5);
    case 6: return d.odd();
    case 7: return d.uniform(0.005, 0.05);
    default: return d.uniform(0.05, 0.7);
    }
}

double random_grid_point(Draw &d)
{
    switch (d.integer(0, 19)) {
    case 0: return 0.0;
    case 1: return -0.0;
    case 2: return 1.0;
    case 3: return d.uniform(-0.5, 0.0);
    case 4: return d.uniform(1.0, 1.5);
    case 5: return d.odd();
    case 6: return d.uniform(-1e3, 1e3);
    default: return d.uniform(0, 1);
    }
}

// Design points a few multiples of eps apart near 0, beside far ones outside
// [0, 1] (which give no residual but enter every fit), with bandwidths and
// grid points at the scale of eps: windows of several points whose
// distances to the far points overflow (eps = 1e-310), or the products of
// those distances with the first moment do (1e-200), or neither (1e-150).
GroupedSample microscopic_sample(Draw &d)
{
    const double scales[] = {1e-150, 1e-200, 1e-310};
    const double eps = scales[d.integer(0, 2)];
    std::vector<Group> groups(d.integer(2, 3));
    for (Group &g : groups) {
        const int n = d.integer(6, 14);
        for (int r = 0; r < n; r++) {
            const double x = r < 5 || d.chance(0.7) ? eps * d.integer(0, 4) : d.uniform(1.2, 2.0);
            g.x.push_back(x);
            g.y.push_back(d.uniform(-1, 1));
        }
    }
    std::vector<double> grid(d.integer(1, 4)), bandwidths(d.integer(1, 3));
    for (double &t : grid)
        t = eps * d.uniform(0.0, 4.0);
    for (double &h : bandwidths)
        h = eps * d.uniform(1.5, 5.0);
    return grouped(groups, grid, bandwidths, std::vector<double>(bandwidths.size(), 0.5));
}

GroupedSample random_sample(Draw &d, int largest)
{
    if (d.chance(0.05))
        return microscopic_sample(d);
    std::vector<Group> groups(d.integer(1, 5));
    const bool odd_values = d.chance(0.3);
    for (Group &g : groups) {
        const int n = d.chance(0.08) ? 0 : d.chance(0.1) ? d.integer(1, 3) : d.integer(4, largest);
        const double a = d.uniform(-1, 1), b = d.uniform(-2, 2), noise = d.uniform(0, 0.5);
        const bool clustered = d.chance(0.1);  // few distinct design points
        for (int r = 0; r < n; r++) {
            double x = d.chance(0.1) ? d.uniform(-0.4, 1.4) : d.uniform(0, 1);
            if (clustered)
                x = d.integer(0, 4) / 4.0;
            if (r > 0 && d.chance(0.15))
                x = g.x[d.integer(0, r - 1)];  // a tie
            if (d.chance(0.02))
                x = d.chance(0.5) ? -0.0 : d.integer(0, 1);
            g.x.push_back(x);
            g.y.push_back(d.chance(0.02) ? -0.0 : a + b * x + d.uniform(-noise, noise));
        }
        if (odd_values && n > 0 && d.chance(0.4)) {
            std::vector<double> &v = d.chance(0.5) ? g.x : g.y;
            v[d.integer(0, n - 1)] = d.odd();
        }
    }
    std::vector<double> grid(d.chance(0.03) ? 0 : d.integer(1, 9));
    for (double &t : grid)
        t = random_grid_point(d);
    if (d.chance(0.3))  // ascending grids, as the host passes them
        std::sort(grid.begin(), grid.end(), [](double p, double q) { return p < q; });
    std::vector<double> bandwidths(d.integer(1, 4)), corrections(bandwidths.size());
    for (double &h : bandwidths)
        h = random_bandwidth(d);
    for (double &c : corrections)
        c = d.or_odd(0.05, d.uniform(-1, 3));
    return grouped(groups, grid, bandwidths, corrections);
}

std::vector<double> reference_square(const CurveContrast &cc, const GroupedSample &s)
{
    const BuildingBlocks b = {cc.m_ll, cc.dens, cc.sigma, cc.ker_scaling};
    std::vector<double> out(square_cells(s), from_bits(kGuardBits));
    reference_multiscale_stat(b, s.y.data(), s.x.data(), s.sizes.data(), s.n_total, s.n_groups,
                              s.grid.data(), s.bandwidths.data(), s.n_grid, s.n_bandwidths,
                              s.corrections.data(), out.data());
    return out;
}

// Compares whole squares; reports the first differing element only.
::testing::AssertionResult same_square(const std::vector<double> &want,
                                       const std::vector<double> &got)
{
    if (want.size() != got.size())
        return ::testing::AssertionFailure() << got.size() << " elements, expected " << want.size();
    for (size_t e = 0; e < want.size(); e++)
        if (bits_of(want[e]) != bits_of(got[e]))
            return ::testing::AssertionFailure() << "element " << e << " is " << describe(got[e])
                                                 << ", expected " << describe(want[e]);
    return ::testing::AssertionSuccess();
}

// The build of the deliverable and its build with two-lane code only.
const char *const curve_contrast_builds[] = {CURVE_CONTRAST_LIB, CURVE_CONTRAST_TWO_LANES_LIB};
const char *const gauss_field_builds[] = {GAUSS_FIELD_LIB, GAUSS_FIELD_TWO_LANES_LIB};

void check_multiscale(const char *what, int samples, int largest, std::uint64_t seed,
                      const char *build)
{
    CurveContrast cc(build);
    ASSERT_NE(cc.multiscale_stat, nullptr);
    Draw d(seed);
    int finite = 0, cells = 0;
    for (int i = 0; i < samples; i++) {
        const GroupedSample s = random_sample(d, largest);
        const std::vector<double> got = run(cc.multiscale_stat, s);
        EXPECT_TRUE(same_square(reference_square(cc, s), got))
            << what << ", sample " << i << ", " << build;
        for (int j = 0; j < s.n_groups; j++)
            for (int k = j + 1; k < s.n_groups; k++, cells++)
                finite += std::isfinite(got[k + j * s.n_groups]);
    }
    // The draws must not make nearly everything NaN: a good share of the
    // statistics are real numbers.
    EXPECT_GT(finite * 4, cells) << what << ": " << finite << " finite of " << cells;
}

// Many small groups: every fallback and every kind of odd value.
TEST(FastPaths, MultiscaleStatSmallGroups)
{
    for (const char *build : curve_contrast_builds)
        check_multiscale("small groups", 2500, 40, 1, build);
}

// Groups of hundreds: full batches of design points, bit sets of several
// words, windows that cover part of the group.
TEST(FastPaths, MultiscaleStatLargerGroups)
{
    for (const char *build : curve_contrast_builds)
        check_multiscale("larger groups", 120, 700, 2, build);
}

// ---------------------------------------------------------------- cov_matrix

// A (point, bandwidth) pair: mostly ordinary, often at or near the ends of
// [0, 1], sometimes a repeat of an earlier pair or an odd value.
void random_pairs(Draw &d, int n, std::vector<double> &points, std::vector<double> &widths)
{
    points.clear();
    widths.clear();
    const double hs[] = {0.02, 0.05, 0.1, 0.25, 0.5, 1.0, 2.0};
    for (int k = 0; k < n; k++) {
        double t, h;
        if (k > 0 && d.chance(0.15)) {
            const int j = d.integer(0, k - 1);
            t = points[j];
            h = widths[j];
        } else {
            switch (d.integer(0, 9)) {
            case 0: t = d.integer(0, 1); break;
            case 1: t = d.uniform(-0.3, 0.0); break;
            case 2: t = d.uniform(1.0, 1.3); break;
            case 3: t = d.integer(0, 20) / 20.0; break;
            default: t = d.uniform(0, 1);
            }
            switch (d.integer(0, 19)) {
            case 0: h = d.uniform(1e-9, 1e-3); break;
            case 1: h = d.chance(0.5) ? 1e-300 : 5e-324; break;
            case 2: h = d.chance(0.5) ? 0.0 : -0.0; break;
            case 3: h = -d.uniform(0.01, 0.5); break;
            case 4: h = d.uniform(1.0, 1e6); break;
            default: h = hs[d.integer(0, 6)];
            }
            t = d.or_odd(0.03, t);
            h = d.or_odd(0.03, h);
        }
        points.push_back(t);
        widths.push_back(h);
    }
}

void check_cov_matrix(const char *build)
{
    GaussField gf(build);
    ASSERT_NE(gf.cov_matrix, nullptr);
    Draw d(3);
    std::vector<double> points, widths;
    int finite = 0, cells = 0;
    for (int i = 0; i < 3000; i++) {
        const int n = d.chance(0.02) ? d.integer(-2, 1) : d.integer(2, 24);
        random_pairs(d, n > 0 ? n : 0, points, widths);
        const int square = n > 0 ? n * n : 0;
        std::vector<double> want(square, from_bits(kGuardBits));
        reference_cov_matrix(gf.cov_val, points.data(), widths.data(), n, want.data());
        const std::vector<double> got = guarded(square, [&](double *out) {
            for (int e = 0; e < square; e++)
                out[e] = from_bits(kGuardBits);
            gf.cov_matrix(points.data(), widths.data(), &n, out);
        }, "cov_matrix");
        EXPECT_TRUE(same_square(want, got)) << "list " << i << " of " << n << " pairs, " << build;
        for (double v : got)
            if (bits_of(v) != kGuardBits) {
                cells++;
                finite += std::isfinite(v);
            }
    }
    EXPECT_GT(finite * 2, cells) << finite << " finite of " << cells;
}

TEST(FastPaths, CovMatrix)
{
    for (const char *build : gauss_field_builds)
        check_cov_matrix(build);
}

// The grid-by-bandwidth lists the host passes, interior pairs sharing their
// moments and most pairs too far apart to overlap.
TEST(FastPaths, CovMatrixHostLists)
{
    for (const char *build : gauss_field_builds) {
        GaussField gf(build);
        for (int grid : {7, 20}) {
            std::vector<double> points, widths;
            for (double h : {0.03, 0.08, 0.2, 0.6})
                for (int m = 0; m < grid; m++) {
                    points.push_back((m + 0.5) / grid);
                    widths.push_back(h);
                }
            const int n = (int)points.size();
            std::vector<double> want(n * n, from_bits(kGuardBits)), got = want;
            reference_cov_matrix(gf.cov_val, points.data(), widths.data(), n, want.data());
            gf.cov_matrix(points.data(), widths.data(), &n, got.data());
            EXPECT_TRUE(same_square(want, got)) << grid << " grid points, " << build;
        }
    }
}

// ---------------------------------------------------------------- peak_draw

TEST(FastPaths, PeakDraw)
{
    PeakDraw pd;
    ASSERT_NE(pd.peak_draw, nullptr);
    Draw d(4);
    int positive = 0;
    for (int i = 0; i < 4000; i++) {
        const int groups = d.chance(0.05) ? d.integer(-2, 1) : d.integer(2, 7);
        const int points = d.chance(0.05) ? d.integer(-3, 0) : d.integer(1, 300);
        const int size = groups > 0 && points > 0 ? groups * points : 0;
        std::vector<double> draws(size), corrections(points > 0 ? points : 0);
        const double spread = d.chance(0.2) ? 1e-3 : d.chance(0.1) ? 1e300 : 1.0;
        const double p_odd = d.chance(0.5) ? 0.0 : d.chance(0.5) ? 0.01 : 0.2;
        for (double &v : draws)
            v = d.or_odd(p_odd, d.chance(0.05) ? 0.0 : spread * d.uniform(-3, 3));
        for (double &c : corrections)
            c = d.or_odd(p_odd, d.uniform(-1, 4));
        double want_plain = 5.0, want_corrected = -7.0, plain = 5.0, corrected = -7.0;
        reference_peak_draw(draws.data(), groups, points, corrections.data(), &want_plain,
                            &want_corrected);
        pd.peak_draw(draws.data(), &groups, &points, corrections.data(), &plain, &corrected);
        EXPECT_SAME_BITS(want_plain, plain) << "draw " << i;
        EXPECT_SAME_BITS(want_corrected, corrected) << "draw " << i;
        positive += corrected > 0.0;
    }
    EXPECT_GT(positive, 2000);
}

}  // namespace
