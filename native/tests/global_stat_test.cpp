// global_stat, loaded by file name and looked up by name: its components
// against a plain computation here from their definitions (the fits by their
// weights over the whole group, the Wald statistics by solving their
// systems, in long double) on random designs with ties and tiny groups; its
// resamples against bootstrap_stat's own, bit for bit; each column on its
// own; and what it leaves alone or sets to NaN.
#include "bits.h"
#include "bootstrap_check.h"
#include "libraries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

typedef long double real;

struct GlobalCase {
    std::vector<double> x, y, grid, l2_bandwidths;
    std::vector<int> sizes;
    int n_total = 0, n_groups = 0, n_columns = 0;
    double effect_bandwidth = 0.5, floor = 0.0;
    int components = 15;
    std::vector<double> given;  // with components bit 16: each group's noise level
    int pairs() const { return n_groups * (n_groups - 1) / 2; }
};

struct GlobalRun {
    std::vector<double> variances, lines, pair_wald, global_wald, pair_l2, effect;
};

const double sentinel = -7.25;

GlobalRun run_global(GlobalStatFn *f, const GlobalCase &s, bool from_keys = false,
                     const BootstrapCase *b = nullptr)
{
    GlobalRun r;
    const int np = s.pairs(), nc = s.n_columns, nl2 = (int)s.l2_bandwidths.size();
    r.variances.assign((size_t)s.n_groups * nc, sentinel);
    for (size_t g = 0; g < s.given.size() && g < r.variances.size(); g++)
        r.variances[g] = s.given[g];
    r.lines.assign((size_t)2 * s.n_groups * nc, sentinel);
    r.pair_wald.assign((size_t)np * nc + 1, sentinel);
    r.global_wald.assign((size_t)nc, sentinel);
    r.pair_l2.assign((size_t)np * nl2 * nc + 1, sentinel);
    r.effect.assign((size_t)np * nc + 1, sentinel);
    const double none = 0.0;
    const int one = 1, keyed = from_keys ? 1 : 0, n_grid = (int)s.grid.size();
    f(from_keys ? &none : s.y.data(), &keyed, b ? b->centre.data() : &none,
      b ? b->scale.data() : &none, b ? b->unit.data() : &one, b ? &b->n_units : &one,
      b ? b->keys.data() : &none, s.x.data(), s.sizes.data(), &s.n_total, &s.n_groups,
      s.grid.data(), &n_grid, s.l2_bandwidths.data(), &nl2, &s.effect_bandwidth, &s.floor, &s.components, &s.n_columns,
      r.variances.data(), r.lines.data(), r.pair_wald.data(), r.global_wald.data(),
      r.pair_l2.data(), r.effect.data());
    return r;
}

// ---- the plain computation -------------------------------------------------

struct Group {
    std::vector<real> x, y;  // ascending x, ties in row order
};

real pseudo_variance(const Group &g)
{
    const int n = (int)g.x.size();
    if (n < 3)
        return NAN;
    real q = 0;
    for (int p = 0; p < n; p++) {
        const int l = p == 0 ? 1 : p == n - 1 ? n - 3 : p - 1;
        const int r = p == 0 ? 2 : p == n - 1 ? n - 2 : p + 1;
        const real gap = g.x[r] - g.x[l];
        const real a = gap > 0 ? (g.x[r] - g.x[p]) / gap : 0.5L;
        const real b = gap > 0 ? (g.x[p] - g.x[l]) / gap : 0.5L;
        const real e = (g.y[p] - a * g.y[l] - b * g.y[r]) / std::sqrt(1 + a * a + b * b);
        q += e * e;
    }
    return q / n;
}

int distinct(std::vector<real> v)
{
    int d = 0;
    for (size_t i = 0; i < v.size(); i++)
        d += i == 0 || v[i] != v[i - 1];
    return d;
}

// The line y = b0 + b1 (x - 1/2) by its normal equations; XtX for its
// covariance.
struct Line {
    bool ok = false;
    real b[2], xtx[2][2];
};

Line line_of(const Group &g)
{
    Line l;
    const int n = (int)g.x.size();
    if (distinct(g.x) < 3)
        return l;
    real s[3] = {0, 0, 0}, t[2] = {0, 0};
    for (int i = 0; i < n; i++) {
        const real u = g.x[i] - 0.5L;
        s[0] += 1;
        s[1] += u;
        s[2] += u * u;
        t[0] += g.y[i];
        t[1] += u * g.y[i];
    }
    const real det = s[0] * s[2] - s[1] * s[1];
    l.b[0] = (s[2] * t[0] - s[1] * t[1]) / det;
    l.b[1] = (s[0] * t[1] - s[1] * t[0]) / det;
    l.xtx[0][0] = s[0];
    l.xtx[0][1] = l.xtx[1][0] = s[1];
    l.xtx[1][1] = s[2];
    l.ok = true;
    return l;
}

// v' M^-1 v for a symmetric 2 x 2 M.
real quad_inverse(const real m[2][2], const real v[2])
{
    const real det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    return (m[1][1] * v[0] * v[0] - 2 * m[0][1] * v[0] * v[1] + m[0][0] * v[1] * v[1]) / det;
}

// In the window of t: |(x - t) / h| < 1, computed in double (a point at
// the window's edge is in it or not by that rounding).
bool member(real x, real t, real h)
{
    const double u = ((double)x - (double)t) / (double)h;
    return u * u < 1.0;
}

// The local linear fit at t by its weights over the whole group, and the
// squared norm of the weights; false where the fit is not defined.
bool fit_at(const Group &g, real t, real h, real *fit, real *norm)
{
    const int n = (int)g.x.size();
    if (n == 0 || t < g.x[0] || t > g.x[n - 1])
        return false;
    real s1 = 0, s2 = 0;
    std::vector<real> inside;
    for (int i = 0; i < n; i++) {
        const real u = (g.x[i] - t) / h;
        const real k = member(g.x[i], t, h) ? 1 - u * u : 0;
        s1 += k * u;
        s2 += k * u * u;
        if (k > 0)
            inside.push_back(g.x[i]);
    }
    if (distinct(inside) < 3)
        return false;
    real sw = 0, swy = 0, sww = 0;
    for (int i = 0; i < n; i++) {
        const real u = (g.x[i] - t) / h;
        const real k = member(g.x[i], t, h) ? 1 - u * u : 0;
        const real w = k * (s2 - u * s1);
        sw += w;
        swy += w * g.y[i];
        sww += w * w;
    }
    *fit = swy / sw;
    *norm = sww / (sw * sw);
    return true;
}

struct Expected {
    std::vector<real> variance, level, slope, pair_wald, pair_l2, effect;
    real global_wald;
};

Expected expected_of(const GlobalCase &s, int c)
{
    Expected e;
    std::vector<Group> groups(s.n_groups);
    std::vector<Line> lines(s.n_groups);
    for (int g = 0, o = 0; g < s.n_groups; g++) {
        const int n = s.sizes[g];
        std::vector<int> idx;
        for (int i = 0; i < n; i++)
            idx.push_back(o + i);
        // stable insertion sort by x
        for (size_t i = 1; i < idx.size(); i++)
            for (size_t j = i; j > 0 && s.x[idx[j]] < s.x[idx[j - 1]]; j--)
                std::swap(idx[j], idx[j - 1]);
        for (int i : idx) {
            groups[g].x.push_back(s.x[i]);
            groups[g].y.push_back(s.y[(size_t)c * s.n_total + i]);
        }
        o += n;
        real v = pseudo_variance(groups[g]);
        if (v < s.floor)
            v = s.floor;
        if ((s.components & 16) && n > 0)  // the given levels as they are, floor or not
            v = s.given[g];
        e.variance.push_back(v);
        lines[g] = line_of(groups[g]);
        real mean_x = 0;
        for (real xv : groups[g].x)
            mean_x += xv;
        mean_x /= n;
        e.level.push_back(lines[g].ok ? lines[g].b[0] + lines[g].b[1] * (mean_x - 0.5L) : NAN);
        e.slope.push_back(lines[g].ok ? lines[g].b[1] : NAN);
    }
    // equal lines: sum_g (b_g - b)' A_g (b_g - b), b the A-weighted mean
    real sa[2][2] = {{0, 0}, {0, 0}}, sab[2] = {0, 0};
    int used = 0;
    for (int g = 0; g < s.n_groups; g++) {
        if (!lines[g].ok)
            continue;
        used++;
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 2; j++) {
                const real a = lines[g].xtx[i][j] / e.variance[g];
                sa[i][j] += a;
                sab[i] += a * lines[g].b[j];
            }
    }
    const real det = sa[0][0] * sa[1][1] - sa[0][1] * sa[1][0];
    const real mb[2] = {(sa[1][1] * sab[0] - sa[0][1] * sab[1]) / det,
                        (sa[0][0] * sab[1] - sa[1][0] * sab[0]) / det};
    e.global_wald = 0;
    for (int g = 0; g < s.n_groups; g++) {
        if (!lines[g].ok)
            continue;
        const real d[2] = {lines[g].b[0] - mb[0], lines[g].b[1] - mb[1]};
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 2; j++)
                e.global_wald += d[i] * lines[g].xtx[i][j] * d[j] / e.variance[g];
    }
    if (used < 2)
        e.global_wald = NAN;
    const int n_grid = (int)s.grid.size(), nl2 = (int)s.l2_bandwidths.size();
    for (int i = 0; i <= nl2; i++) {
        const real h = i < nl2 ? s.l2_bandwidths[i] : s.effect_bandwidth;
        for (int j = 0; j < s.n_groups - 1; j++) {
            for (int k = j + 1; k < s.n_groups; k++) {
                real sum2 = 0, sum1 = 0;
                int count = 0;
                for (int m = 0; m < n_grid; m++) {
                    real fj, fk, nj, nk;
                    if (!fit_at(groups[j], s.grid[m], h, &fj, &nj) ||
                        !fit_at(groups[k], s.grid[m], h, &fk, &nk))
                        continue;
                    sum2 += (fj - fk) * (fj - fk) / (e.variance[j] * nj + e.variance[k] * nk);
                    sum1 += fj - fk;
                    count++;
                }
                if (i < nl2)
                    e.pair_l2.push_back(count ? sum2 / count : NAN);
                else
                    e.effect.push_back(count ? sum1 / count : NAN);
            }
        }
    }
    for (int j = 0; j < s.n_groups - 1; j++) {
        for (int k = j + 1; k < s.n_groups; k++) {
            if (!lines[j].ok || !lines[k].ok) {
                e.pair_wald.push_back(NAN);
                continue;
            }
            real v[2][2];
            for (int a = 0; a < 2; a++)
                for (int b = 0; b < 2; b++) {
                    const real dj = lines[j].xtx[0][0] * lines[j].xtx[1][1] -
                                    lines[j].xtx[0][1] * lines[j].xtx[1][0];
                    const real dk = lines[k].xtx[0][0] * lines[k].xtx[1][1] -
                                    lines[k].xtx[0][1] * lines[k].xtx[1][0];
                    // (X'X)^-1 of each line
                    const real ij = (a == b ? lines[j].xtx[1 - a][1 - b] : -lines[j].xtx[a][b]) / dj;
                    const real ik = (a == b ? lines[k].xtx[1 - a][1 - b] : -lines[k].xtx[a][b]) / dk;
                    v[a][b] = e.variance[j] * ij + e.variance[k] * ik;
                }
            const real d[2] = {lines[j].b[0] - lines[k].b[0], lines[j].b[1] - lines[k].b[1]};
            e.pair_wald.push_back(quad_inverse(v, d));
        }
    }
    return e;
}

// Designs of 2 to 5 groups, sizes 0 to 3 now and then and up to 300, uniform,
// tied to a few distinct values, or on part of [0, 1] (pairs without a common
// range); responses a curve, a group shift and noise.
GlobalCase random_global_case(std::uint64_t seed)
{
    CaseRandom r(seed);
    GlobalCase s;
    s.n_groups = 2 + r.below(4);
    for (int g = 0; g < s.n_groups; g++) {
        const int kind = r.below(10);
        const double u = r.uniform();
        const int n = kind == 0 ? r.below(4) : 4 + (int)(u * u * 296.0);
        const int design = r.below(4);
        const double low = design == 3 ? r.uniform() * 0.7 : 0.0;
        const double width = design == 3 ? 0.3 * r.uniform() : 1.0;
        const int levels = 2 + r.below(5);
        for (int i = 0; i < n; i++) {
            double xv = low + width * r.uniform();
            if (design == 1)
                xv = (double)r.below(levels) / (double)(levels - 1);
            s.x.push_back(xv);
        }
        s.sizes.push_back(n);
        s.n_total += n;
    }
    s.n_columns = 1 + r.below(4);
    const double shift = r.noise();
    for (int c = 0; c < s.n_columns; c++)
        for (int g = 0, o = 0; g < s.n_groups; g++) {
            for (int i = 0; i < s.sizes[g]; i++) {
                const double xv = s.x[o + i];
                s.y.push_back(std::sin(4.0 * xv) + (g == 1 ? shift : 0.0) + 0.4 * r.noise());
            }
            o += s.sizes[g];
        }
    const int n_grid = 5 + r.below(50);
    for (int m = 0; m < n_grid; m++)
        s.grid.push_back((double)m / (double)(n_grid - 1));
    if (r.below(3) == 0)  // not in ascending order
        for (int m = 0; m + 1 < n_grid; m += 2)
            std::swap(s.grid[m], s.grid[m + 1]);
    s.l2_bandwidths = {0.1 + 0.2 * r.uniform(), 0.5, 1.0};
    s.effect_bandwidth = r.below(2) ? 0.5 : 0.35;
    s.floor = r.below(4) == 0 ? 0.05 : 0.0;
    if (s.n_total == 0) {
        s.x.push_back(0.5);
        s.sizes.back() = 1;
        s.n_total = 1;
        s.y.assign((size_t)s.n_columns, 0.0);
    }
    // every fourth case: noise levels given, now and then below the floor
    if (r.below(4) == 0) {
        s.components |= 16;
        for (int g = 0; g < s.n_groups; g++)
            s.given.push_back(r.below(5) == 0 ? 0.01 : 0.02 + 0.3 * r.uniform());
    }
    return s;
}

::testing::AssertionResult near(const char *what, int index, double actual, real expected,
                                real tolerance)
{
    const bool a_nan = std::isnan(actual), e_nan = std::isnan((double)expected);
    if (a_nan || e_nan) {
        if (a_nan == e_nan)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << what << "[" << index << "] is " << actual << ", expected " << (double)expected;
    }
    const real scale = std::fabs(expected) > 1 ? std::fabs(expected) : 1;
    if (std::fabs(actual - expected) <= tolerance * scale)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << "[" << index << "] is " << describe(actual)
                                         << ", expected " << (double)expected;
}

class GlobalStatTest : public ::testing::Test {
protected:
    LoadedLibrary lib{RESAMPLE_STAT_LIB};
    GlobalStatFn *global_stat = lib.routine<GlobalStatFn>("global_stat");
    BootstrapStatFn *bootstrap_stat = lib.routine<BootstrapStatFn>("bootstrap_stat");
};

// Every component against the plain computation: relative error at most
// 1e-9 (the running sums are accurate to a few ulps of the fits' sizes;
// the Wald statistics of nearly collinear designs lose a few digits more).
TEST_F(GlobalStatTest, ComponentsMatchTheirDefinitions)
{
    const real tol = 1e-9L;
    for (int seed = 1; seed <= 300; seed++) {
        const GlobalCase s = random_global_case(seed);
        const GlobalRun r = run_global(global_stat, s);
        const int ng = s.n_groups, np = s.pairs(), nl2 = (int)s.l2_bandwidths.size();
        for (int c = 0; c < s.n_columns; c++) {
            const Expected e = expected_of(s, c);
            for (int g = 0; g < ng; g++) {
                EXPECT_TRUE(near("variance", g, r.variances[g + ng * c], e.variance[g], tol))
                    << "case " << seed;
                EXPECT_TRUE(near("level", g, r.lines[2 * (g + ng * c)], e.level[g], tol))
                    << "case " << seed;
                EXPECT_TRUE(near("slope", g, r.lines[2 * (g + ng * c) + 1], e.slope[g], tol))
                    << "case " << seed;
            }
            EXPECT_TRUE(near("global_wald", c, r.global_wald[c], e.global_wald, tol))
                << "case " << seed;
            for (int p = 0; p < np; p++) {
                EXPECT_TRUE(near("pair_wald", p, r.pair_wald[p + np * c], e.pair_wald[p], tol))
                    << "case " << seed;
                EXPECT_TRUE(near("effect", p, r.effect[p + np * c], e.effect[p], tol))
                    << "case " << seed;
                for (int i = 0; i < nl2; i++)
                    EXPECT_TRUE(near("pair_l2", p + np * i, r.pair_l2[p + np * (i + nl2 * c)],
                                     e.pair_l2[p + np * i], tol))
                        << "case " << seed;
            }
        }
    }
}

// With two groups the global statistic is the pair's, to rounding; and
// moving the design by a constant (x + 3) changes no Wald statistic beyond
// rounding (of the moved points to the ulp of 4, which a group spread over
// a few thousandths feels in its slope): neither depends on where the
// lines are parametrised.
TEST_F(GlobalStatTest, WaldStatisticsDoNotDependOnTheParametrisation)
{
    for (int seed = 1000; seed < 1100; seed++) {
        GlobalCase s = random_global_case(seed);
        s.components = 3;
        const GlobalRun r = run_global(global_stat, s);
        GlobalCase moved = s;
        for (double &xv : moved.x)
            xv += 3.0;
        const GlobalRun m = run_global(global_stat, moved);
        const int np = s.pairs();
        for (int c = 0; c < s.n_columns; c++) {
            if (s.n_groups == 2)
                EXPECT_TRUE(near("global_wald", c, r.global_wald[c], r.pair_wald[c], 1e-11L))
                    << "case " << seed;
            EXPECT_TRUE(near("global_wald", c, m.global_wald[c], r.global_wald[c], 1e-9L))
                << "case " << seed;
            for (int p = 0; p < np; p++)
                EXPECT_TRUE(near("pair_wald", p, m.pair_wald[p + np * c], r.pair_wald[p + np * c],
                                 1e-9L))
                    << "case " << seed;
        }
    }
}

// The resamples drawn from the keys are bootstrap_stat's, bit for bit: the
// call from keys gives what the call on bootstrap_stat's responses gives,
// over designs with empty, tiny and cut groups, points outside [0, 1],
// shared units and invalid keys; and each column what it gives alone.
TEST_F(GlobalStatTest, ResamplesAreBootstrapStatsAndEachColumnStandsAlone)
{
    for (int seed = 1; seed <= 120; seed++) {
        BootstrapCase b = random_bootstrap_case(seed, 12);
        const ResampleCase &d = b.s;
        if (d.n_total <= 0 || d.n_columns <= 0)
            continue;
        std::vector<double> stat((size_t)d.n_pairs * d.n_columns + 1);
        std::vector<double> responses((size_t)d.n_total * d.n_columns);
        const int want = 1;
        std::vector<int> mask(d.mask_cells() + 1, 1);
        bootstrap_stat(b.centre.data(), b.scale.data(), b.unit.data(), &b.n_units, b.keys.data(),
                       d.x.data(), d.sizes.data(), &d.n_total, &d.n_groups, d.grid.data(),
                       d.bandwidths.data(), &d.n_grid, &d.n_bandwidths, d.corrections.data(),
                       &d.n_columns, mask.data(), stat.data(), &want, responses.data());
        GlobalCase s;
        s.x = d.x;
        s.sizes = d.sizes;
        s.n_total = d.n_total;
        s.n_groups = d.n_groups;
        s.n_columns = d.n_columns;
        s.grid = d.grid;
        s.l2_bandwidths = {0.3, 0.8};
        s.effect_bandwidth = 0.45;
        s.y = responses;
        const GlobalRun given = run_global(global_stat, s);
        const GlobalRun keyed = run_global(global_stat, s, true, &b);
        auto same = [&](const std::vector<double> &u, const std::vector<double> &v,
                        const char *what) {
            ASSERT_EQ(u.size(), v.size());
            for (size_t e = 0; e < u.size(); e++)
                EXPECT_SAME_BITS(u[e], v[e]) << what << "[" << e << "], case " << seed;
        };
        same(given.variances, keyed.variances, "variances");
        same(given.lines, keyed.lines, "lines");
        same(given.pair_wald, keyed.pair_wald, "pair_wald");
        same(given.global_wald, keyed.global_wald, "global_wald");
        same(given.pair_l2, keyed.pair_l2, "pair_l2");
        same(given.effect, keyed.effect, "effect");
        // the last column alone
        const int last = d.n_columns - 1;
        BootstrapCase alone = b;
        alone.keys.assign(b.keys.begin() + 2 * last, b.keys.begin() + 2 * last + 2);
        GlobalCase one = s;
        one.n_columns = 1;
        const GlobalRun a = run_global(global_stat, one, true, &alone);
        const int ng = s.n_groups, np = s.pairs();
        for (int g = 0; g < ng; g++)
            EXPECT_SAME_BITS(keyed.variances[g + ng * last], a.variances[g]) << "case " << seed;
        EXPECT_SAME_BITS(keyed.global_wald[last], a.global_wald[0]) << "case " << seed;
        for (int p = 0; p < np; p++) {
            EXPECT_SAME_BITS(keyed.pair_wald[p + np * last], a.pair_wald[p]) << "case " << seed;
            EXPECT_SAME_BITS(keyed.effect[p + np * last], a.effect[p]) << "case " << seed;
            for (int i = 0; i < 2; i++)
                EXPECT_SAME_BITS(keyed.pair_l2[p + np * (i + 2 * last)], a.pair_l2[p + np * i])
                    << "case " << seed;
        }
    }
}

// The two-lane build (as Windows and arm64 run it) gives the bits of the
// build the machine runs, which takes four lanes where it has AVX.
TEST_F(GlobalStatTest, TwoLaneBuildGivesTheSameBits)
{
    LoadedLibrary narrow{RESAMPLE_STAT_TWO_LANES_LIB};
    GlobalStatFn *two_lanes = narrow.routine<GlobalStatFn>("global_stat");
    ASSERT_NE(two_lanes, nullptr);
    for (int seed = 2000; seed < 2060; seed++) {
        GlobalCase s = random_global_case(seed);
        s.n_columns = 1;
        while (s.y.size() < (size_t)s.n_total * 11)  // 11 columns: a block and a part
            s.y.insert(s.y.end(), s.y.begin(), s.y.begin() + s.n_total);
        for (size_t e = 0; e < s.y.size(); e++)
            s.y[e] += 0.01 * (double)(e / s.n_total);
        s.n_columns = (int)(s.y.size() / s.n_total);
        const GlobalRun a = run_global(global_stat, s), b = run_global(two_lanes, s);
        for (const auto &pair : {std::make_pair(&a.variances, &b.variances),
                                 std::make_pair(&a.lines, &b.lines),
                                 std::make_pair(&a.pair_wald, &b.pair_wald),
                                 std::make_pair(&a.global_wald, &b.global_wald),
                                 std::make_pair(&a.pair_l2, &b.pair_l2),
                                 std::make_pair(&a.effect, &b.effect)})
            for (size_t e = 0; e < pair.first->size(); e++)
                EXPECT_SAME_BITS((*pair.first)[e], (*pair.second)[e]) << "case " << seed;
    }
}

// bootstrap_global gives bootstrap_stat's statistics and global_stat's
// components of the same keys, bit for bit, in the build the machine runs
// and in the two-lane one, which takes its resamples one at a time; with
// the noise levels computed and given.
TEST_F(GlobalStatTest, BootstrapGlobalIsBothRoutines)
{
    LoadedLibrary narrow{RESAMPLE_STAT_TWO_LANES_LIB};
    for (const LoadedLibrary *l : {&lib, &narrow}) {
        BootstrapGlobalFn *both = l->routine<BootstrapGlobalFn>("bootstrap_global");
        ASSERT_NE(both, nullptr);
        for (int seed = 300; seed < 360; seed++) {
            BootstrapCase b = random_bootstrap_case(seed, 12);
            const ResampleCase &d = b.s;
            if (d.n_total <= 0 || d.n_columns <= 0)
                continue;
            std::vector<int> mask(d.mask_cells() + 1, 1);
            if (!b.mask.empty())
                mask = b.mask;
            std::vector<double> stat((size_t)d.n_pairs * d.n_columns + 1, sentinel), responses(1);
            const int no = 0;
            bootstrap_stat(b.centre.data(), b.scale.data(), b.unit.data(), &b.n_units,
                           b.keys.data(), d.x.data(), d.sizes.data(), &d.n_total, &d.n_groups,
                           d.grid.data(), d.bandwidths.data(), &d.n_grid, &d.n_bandwidths,
                           d.corrections.data(), &d.n_columns, mask.data(), stat.data(), &no,
                           responses.data());
            GlobalCase s;
            s.x = d.x;
            s.sizes = d.sizes;
            s.n_total = d.n_total;
            s.n_groups = d.n_groups;
            s.n_columns = d.n_columns;
            s.grid = d.grid;
            s.l2_bandwidths = {0.3, 0.8};
            s.effect_bandwidth = 0.8;
            s.floor = 1e-3;
            if (seed % 2) {  // the noise levels given, as the test's resamples take them
                s.components |= 16;
                for (int g = 0; g < s.n_groups; g++)
                    s.given.push_back(0.05 + 0.01 * g);
            }
            const GlobalRun keyed = run_global(global_stat, s, true, &b);
            GlobalRun r;
            r.variances.assign(keyed.variances.size(), sentinel);
            for (size_t g = 0; g < s.given.size() && g < r.variances.size(); g++)
                r.variances[g] = s.given[g];
            r.lines.assign(keyed.lines.size(), sentinel);
            r.pair_wald.assign(keyed.pair_wald.size(), sentinel);
            r.global_wald.assign(keyed.global_wald.size(), sentinel);
            r.pair_l2.assign(keyed.pair_l2.size(), sentinel);
            r.effect.assign(keyed.effect.size(), sentinel);
            std::vector<double> stat2(stat.size(), sentinel);
            const int nl2 = 2;
            both(b.centre.data(), b.scale.data(), b.unit.data(), &b.n_units, b.keys.data(),
                 d.x.data(), d.sizes.data(), &d.n_total, &d.n_groups, d.grid.data(),
                 d.bandwidths.data(), &d.n_grid, &d.n_bandwidths, d.corrections.data(),
                 &d.n_columns, mask.data(), stat2.data(), s.l2_bandwidths.data(), &nl2,
                 &s.effect_bandwidth, &s.floor, &s.components, r.variances.data(),
                 r.lines.data(), r.pair_wald.data(), r.global_wald.data(), r.pair_l2.data(),
                 r.effect.data());
            for (size_t e = 0; e < stat.size(); e++)
                EXPECT_SAME_BITS(stat[e], stat2[e]) << "stat[" << e << "], case " << seed;
            for (const auto &pair : {std::make_pair(&keyed.variances, &r.variances),
                                     std::make_pair(&keyed.lines, &r.lines),
                                     std::make_pair(&keyed.pair_wald, &r.pair_wald),
                                     std::make_pair(&keyed.global_wald, &r.global_wald),
                                     std::make_pair(&keyed.pair_l2, &r.pair_l2),
                                     std::make_pair(&keyed.effect, &r.effect)})
                for (size_t e = 0; e < pair.first->size(); e++)
                    EXPECT_SAME_BITS((*pair.first)[e], (*pair.second)[e]) << "case " << seed;
        }
    }
}

// Components not asked for are not written; a unit out of range makes every
// asked output NaN; no observations, groups or columns write nothing.
TEST_F(GlobalStatTest, OutputsWrittenOnlyAsAsked)
{
    GlobalCase s = random_global_case(7);
    for (int components : {0, 1, 2, 4, 8, 5, 10}) {
        s.components = components;
        const GlobalRun r = run_global(global_stat, s);
        auto written = [&](const std::vector<double> &v, bool asked, const char *what) {
            for (size_t e = 0; e + 1 < v.size(); e++)
                EXPECT_EQ(v[e] != sentinel, asked) << what << "[" << e << "], components " << components;
        };
        written(r.variances, true, "variances");
        written(r.pair_wald, components & 1, "pair_wald");
        written(r.effect, components & 8, "effect");
        written(r.pair_l2, components & 4, "pair_l2");
        for (double v : r.global_wald)
            EXPECT_EQ(v != sentinel, (components & 2) != 0) << "components " << components;
        for (size_t e = 0; e < r.lines.size(); e++)
            EXPECT_EQ(r.lines[e] != sentinel, (components & 3) != 0) << "components " << components;
    }
    s.components = 15;
    BootstrapCase b;
    b.n_units = 3;
    for (int j = 0; j < s.n_total; j++) {
        b.centre.push_back(0.1 * j);
        b.scale.push_back(1.0);
        b.unit.push_back(1 + j % 3);
    }
    for (int c = 0; c < 2 * s.n_columns; c++)
        b.keys.push_back(12345.0 + c);
    b.unit[s.n_total / 2] = 4;
    const GlobalRun bad = run_global(global_stat, s, true, &b);
    for (const std::vector<double> *v :
         {&bad.variances, &bad.lines, &bad.global_wald})
        for (double value : *v)
            EXPECT_NAN(value);
    for (size_t e = 0; e + 1 < bad.pair_l2.size(); e++)
        EXPECT_NAN(bad.pair_l2[e]);
    for (int counts = 0; counts < 3; counts++) {
        GlobalCase z = s;
        (counts == 0 ? z.n_total : counts == 1 ? z.n_groups : z.n_columns) = 0;
        const GlobalRun r = run_global(global_stat, z);
        for (double v : r.variances)
            EXPECT_SAME_BITS(sentinel, v);
    }
}

}  // namespace
