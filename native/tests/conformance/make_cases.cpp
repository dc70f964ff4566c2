// Writes the inputs of the conformance cases, one per line, without results:
// `conformance --record` runs them on a build and appends the result bits.
// The inputs come from a fixed-seed generator and fixed tables of special
// values, so the output is the same on every run and every machine.
//
// Every exported routine gets random values and the values at which its
// tests switch: ±0, NaN of both signs (quiet and signalling, with payloads),
// ±∞, one ulp either side of the kernel's support and of the end-block
// tests, points outside [0, 1], empty and one-element groups, zero,
// negative and tiny bandwidths, unsorted designs with ties.
#include "../bit_pattern.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using Doubles = std::vector<double>;
using Ints = std::vector<int>;

// splitmix64: small, fixed, the same everywhere.
std::uint64_t state = 0x5eed2024c0ffee11ull;
std::uint64_t next_bits()
{
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
// Uniform in [lo, hi) from 53 random bits.
double uniform(double lo, double hi)
{
    return lo + (hi - lo) * ((double)(next_bits() >> 11) * 0x1p-53);
}
int below(int n) { return (int)(next_bits() % (std::uint64_t)n); }
bool chance(int percent) { return below(100) < percent; }

double up(double v) { return std::nextafter(v, std::numeric_limits<double>::infinity()); }
double down(double v) { return std::nextafter(v, -std::numeric_limits<double>::infinity()); }

const double inf = std::numeric_limits<double>::infinity();
const double qnan = from_bits(0x7ff8000000000000ull);
const double neg_qnan = from_bits(0xfff8000000000000ull);

// NaNs of both signs, quiet and signalling, with and without payload.
const Doubles nans = {qnan, neg_qnan, from_bits(0x7ff8000000000123ull),
                      from_bits(0xfff80000deadbeefull), from_bits(0x7ff0000000000001ull),
                      from_bits(0xfff4000000000000ull)};

// Values at which numbers change behaviour anywhere.
Doubles specials()
{
    Doubles v = {0.0, -0.0, inf, -inf, 1.0, -1.0, up(1.0), down(1.0), up(-1.0), down(-1.0),
                 0.5, -0.5, 2.0, 1e-300, -1e-300, 5e-324, -5e-324, 2.2250738585072014e-308,
                 1.7976931348623157e308, -1.7976931348623157e308, 0.25, 0.75, 0.1, 0.3};
    v.insert(v.end(), nans.begin(), nans.end());
    return v;
}

// Random doubles of every kind: in a range, any bit pattern, or special.
double any_double()
{
    switch (below(4)) {
    case 0:
        return from_bits(next_bits());
    case 1: {
        const Doubles s = specials();
        return s[below((int)s.size())];
    }
    default:
        return uniform(-3.0, 3.0);
    }
}

// Bandwidths: mostly usable, sometimes zero, negative, tiny, huge or NaN.
double bandwidth()
{
    if (chance(85))
        return uniform(0.02, 1.2);
    const Doubles odd = {0.0, -0.0, -0.1, -0.5, 1e-10, 5e-324, 1e-300, 1e300,
                         inf, -inf, qnan, neg_qnan, 0.5, 1.0, up(0.5), down(0.5)};
    return odd[below((int)odd.size())];
}

// An evaluation point: mostly in [0, 1], sometimes at, near or past its ends.
double point()
{
    if (chance(75))
        return uniform(0.0, 1.0);
    const Doubles odd = {0.0, -0.0, 1.0, up(0.0), down(1.0), up(1.0), -0.05, 1.05,
                         -0.3, 1.5, -2.0, 0.5, inf, -inf, qnan, neg_qnan};
    return odd[below((int)odd.size())];
}

// One ulp either side of v, and v itself.
void around(double v, Doubles &out)
{
    out.push_back(down(v));
    out.push_back(v);
    out.push_back(up(v));
}

// A design of n points: unsorted, with ties on a coarse lattice, some points
// outside [0, 1], and now and then a NaN or infinite one.
Doubles design(int n)
{
    Doubles x(n);
    const bool lattice = chance(30), outside = chance(20), broken = chance(5);
    for (double &v : x)
        v = lattice ? below(9) / 8.0 : uniform(0.0, 1.0);
    if (outside && n > 0)
        x[below(n)] = uniform(-0.3, 1.3);
    if (broken && n > 0) {
        const Doubles bad = {qnan, neg_qnan, inf, -inf};
        x[below(n)] = bad[below(4)];
    }
    return x;
}

// Responses for a design: a smooth curve plus noise, or a straight line, and
// now and then a NaN or infinite one.
Doubles responses(const Doubles &x)
{
    Doubles y(x.size());
    const bool line = chance(15), broken = chance(5);
    const double a = uniform(-2.0, 2.0), b = uniform(-3.0, 3.0);
    for (std::size_t i = 0; i < x.size(); i++)
        y[i] = line ? a + b * x[i] : a + b * x[i] * x[i] + uniform(-0.5, 0.5);
    if (broken && !y.empty()) {
        const Doubles bad = {qnan, neg_qnan, inf, -inf};
        y[below((int)y.size())] = bad[below(4)];
    }
    return y;
}

int group_size(int max)
{
    if (chance(8))
        return below(2);  // empty and one-element groups
    return 2 + below(max - 1);
}

// ---- writing ---------------------------------------------------------------

std::string vec(const Doubles &v)
{
    std::string s = "d:";
    char text[20];
    for (std::size_t k = 0; k < v.size(); k++) {
        std::snprintf(text, sizeof text, "%s%016llx", k ? "," : "",
                      (unsigned long long)bits_of(v[k]));
        s += text;
    }
    return s;
}
std::string vec(const Ints &v)
{
    std::string s = "i:";
    for (std::size_t k = 0; k < v.size(); k++)
        s += (k ? "," : "") + std::to_string(v[k]);
    return s;
}
std::string one(double v) { return vec(Doubles{v}); }
std::string one(int v) { return vec(Ints{v}); }

template <class... Args> void emit(const char *routine, const Args &...args)
{
    std::string line = routine;
    for (const std::string &a : {args...})
        line += " " + a;
    std::printf("%s\n", line.c_str());
}

// ---- the routines ----------------------------------------------------------

void kernel_cases(const char *routine)
{
    Doubles u = specials();
    for (double edge : {-1.0, 0.0, 1.0})
        around(edge, u);
    for (int k = 0; k < 1500; k++)
        u.push_back(k % 2 ? uniform(-1.5, 1.5) : any_double());
    for (double v : u)
        emit(routine, one(v));
}

void absolute_value_cases()
{
    Doubles v = specials();
    for (int k = 0; k < 1500; k++)
        v.push_back(k % 3 ? any_double() : from_bits(next_bits()));
    for (double a : v)
        emit("awert", one(a));
}

// Each random draw in its own statement: the order in which a call's
// arguments are evaluated is not fixed, and the stream must be.
std::pair<double, double> random_pair()
{
    const double t = point();
    return {t, bandwidth()};
}
std::pair<double, double> wide_pair()
{
    const double t = uniform(-0.5, 1.5);
    return {t, uniform(0.01, 1.5)};
}

// (point, bandwidth) pairs at the end-block tests: t one ulp either side of
// h (left block) and of 1 - h (right block), the ends themselves, and random
// and odd pairs.
std::vector<std::pair<double, double>> point_bandwidth_pairs(int random)
{
    std::vector<std::pair<double, double>> pairs;
    for (double h : {0.1, 0.2, 0.25, 0.3, 0.5, 0.7, 1.0, 1.5}) {
        Doubles t;
        around(h, t);
        around(1.0 - h, t);
        for (double e : {0.0, -0.0, 1.0, 0.5, -h, 1.0 + h, -0.5 * h, 1.0 + 0.5 * h})
            t.push_back(e);
        for (double v : t)
            pairs.push_back({v, h});
    }
    for (double t : {0.0, 0.5, 1.0, 0.3})
        for (double h : {0.0, -0.0, -0.2, 1e-10, 5e-324, 1e300, inf, -inf, qnan, neg_qnan})
            pairs.push_back({t, h});
    for (double t : {inf, -inf, qnan, neg_qnan})
        pairs.push_back({t, 0.2});
    for (int k = 0; k < random; k++)
        pairs.push_back(k % 4 ? random_pair() : wide_pair());
    return pairs;
}

void scaling_cases()
{
    for (auto p : point_bandwidth_pairs(1500))
        emit("ker_scaling", one(p.first), one(p.second));
}

void local_linear_cases()
{
    // Windows that end one ulp before, at and after a design point.
    for (int k = 0; k < 300; k++) {
        const int n = 2 + below(6);
        const Doubles x = design(n), y = responses(x);
        const double h = uniform(0.05, 0.5);
        Doubles t;
        around(x[0] + h, t);
        around(x[0] - h, t);
        emit("m_ll", vec(y), vec(x), one(n), one(t[below(6)]), one(h));
    }
    for (int k = 0; k < 1700; k++) {
        int n = group_size(12);
        Doubles x = design(n), y = responses(x);
        if (chance(3))
            n = -below(3);  // counts below one visit nothing
        const double t = point(), h = bandwidth();
        emit("m_ll", vec(y), vec(x), one(n), one(t), one(h));
    }
}

void density_cases()
{
    for (auto p : point_bandwidth_pairs(300)) {
        const int n = group_size(8);
        emit("dens", vec(design(n)), one(n), one(p.first), one(p.second));
    }
    for (int k = 0; k < 1200; k++) {
        int n = group_size(12);
        const Doubles x = design(n);
        if (chance(3))
            n = -below(3);
        const double t = point(), h = bandwidth();
        emit("dens", vec(x), one(n), one(t), one(h));
    }
}

void variance_cases()
{
    for (int k = 0; k < 1500; k++) {
        int n = group_size(14);
        const Doubles x = design(n), y = responses(x);
        if (chance(3))
            n = -below(3);
        const double h = chance(50) ? uniform(0.2, 1.0) : bandwidth();
        emit("sigma", vec(y), vec(x), one(n), one(h));
    }
}

// The grid points, bandwidths and corrections of a case of the statistics,
// their counts now and then zero or below.
struct Positions {
    int n_grid, n_bw;
    Doubles grid, bws, corrections;
};

Positions positions()
{
    Positions p;
    p.n_grid = chance(5) ? -below(2) : 1 + below(5);
    p.n_bw = chance(5) ? -below(2) : 1 + below(3);
    for (int m = 0; m < (p.n_grid > 0 ? p.n_grid : 0); m++)
        p.grid.push_back(chance(80) ? uniform(0.0, 1.0) : point());
    for (int i = 0; i < (p.n_bw > 0 ? p.n_bw : 0); i++) {
        p.bws.push_back(chance(90) ? uniform(0.25, 0.7) : bandwidth());
        p.corrections.push_back(chance(90) ? uniform(0.0, 2.0) : any_double());
    }
    return p;
}

void multiscale_cases()
{
    for (int k = 0; k < 400; k++) {
        int n_groups = 2 + below(3);
        if (chance(10))
            n_groups = chance(30) ? -1 : below(2);
        Ints sizes;
        Doubles x, y;
        for (int g = 0; g < (n_groups > 0 ? n_groups : 0); g++) {
            const int n = chance(5) ? below(2) : 4 + below(6);
            const Doubles gx = design(n), gy = responses(gx);
            sizes.push_back(n);
            x.insert(x.end(), gx.begin(), gx.end());
            y.insert(y.end(), gy.begin(), gy.end());
        }
        const int n_total = (int)x.size();
        const Positions q = positions();
        const int n_grid = q.n_grid, n_bw = q.n_bw;
        const Doubles &grid = q.grid, &bws = q.bws, &corrections = q.corrections;
        // Output square with something in it, so that clearing shows.
        const int cells = n_groups > 0 ? n_groups * n_groups : 0;
        Doubles out(cells ? cells : 1, -7.5);
        emit("multiscale_stat", vec(y), vec(x), vec(sizes), one(n_total), one(n_groups),
             vec(grid), vec(bws), one(n_grid), one(n_bw), vec(corrections), vec(out));
    }
}

void covariance_cases()
{
    const auto q = point_bandwidth_pairs(0);
    for (auto p : point_bandwidth_pairs(1200)) {
        auto other = chance(50) ? random_pair() : q[below((int)q.size())];
        if (chance(20))
            other = p;
        if (chance(50))
            emit("cov_val", one(p.first), one(other.first), one(p.second), one(other.second));
        else
            emit("cov_val", one(other.first), one(p.first), one(other.second), one(p.second));
    }
    // Nodes on the admission bounds: points whose bound -t/h or (1-t)/h is
    // close to a node at h = 0.2, one ulp either side.
    for (int i = 0; i < 500; i += 7) {
        const double u = (double)((float)i / 250.0f) - 1.0;
        Doubles t;
        around(-u * 0.2, t);
        around(1.0 - u * 0.2, t);
        for (double v : t) {
            const double t2 = uniform(0.0, 1.0), h2 = uniform(0.05, 0.5);
            emit("cov_val", one(v), one(t2), one(0.2), one(h2));
        }
    }
}

void covariance_matrix_cases()
{
    for (int k = 0; k < 300; k++) {
        const int n = chance(10) ? 1 - below(3) : 2 + below(6);
        Doubles points, widths;
        for (int p = 0; p < (n > 0 ? n : 0); p++) {
            points.push_back(chance(90) ? uniform(0.0, 1.0) : point());
            widths.push_back(chance(90) ? uniform(0.05, 0.5) : bandwidth());
        }
        // Every element distinct, so that an element written by mistake shows.
        Doubles out;
        for (int e = 0; e < (n > 0 ? n * n : 1); e++)
            out.push_back(1000.0 + e);
        emit("cov_matrix", vec(points), vec(widths), one(n), vec(out));
    }
}

void peak_cases()
{
    for (int k = 0; k < 1500; k++) {
        const int n_groups = chance(10) ? 1 - below(3) : 2 + below(4);
        const int n_points = chance(10) ? -below(2) : 1 + below(6);
        Doubles draws, corrections;
        const bool coarse = chance(30);  // ties between groups
        for (int e = 0; e < (n_groups > 0 && n_points > 0 ? n_groups * n_points : 0); e++)
            draws.push_back(chance(95) ? (coarse ? below(5) * 0.5 : uniform(-3.0, 3.0))
                                       : any_double());
        for (int e = 0; e < (n_points > 0 ? n_points : 0); e++)
            corrections.push_back(chance(90) ? uniform(-1.0, 2.0) : any_double());
        emit("peak_draw", vec(draws), one(n_groups), one(n_points), vec(corrections), one(5.0),
             one(-7.0));
    }
}

// A grouped design for the package's library: sizes (now and then an empty,
// one-element or negative group, which is empty and moves nothing), the
// design points one group after another, and n_total, now and then short of
// the sizes' sum so that the last groups are cut.
struct GroupedDesign {
    Ints sizes;
    Doubles x;
    int n_total = 0;
};
GroupedDesign grouped_design(int n_groups, int max_size)
{
    GroupedDesign d;
    for (int g = 0; g < (n_groups > 0 ? n_groups : 0); g++) {
        if (chance(3)) {
            d.sizes.push_back(-1 - below(2));  // an empty group
            continue;
        }
        const int n = chance(6) ? below(2) : 4 + below(max_size - 3);
        const Doubles gx = design(n);
        d.x.insert(d.x.end(), gx.begin(), gx.end());
        d.sizes.push_back(n);
    }
    d.n_total = (int)d.x.size();
    if (d.n_total > 0 && chance(8))
        d.n_total -= 1 + below(d.n_total);
    return d;
}

// Sentinels in an output vector, every element distinct, so that an element
// written by mistake (or left unwritten) shows; at least one element.
Doubles sentinels(long long n, double base)
{
    Doubles out;
    for (long long e = 0; e < (n > 0 ? n : 1); e++)
        out.push_back(base + (double)e);
    return out;
}

// resample_stat: several response vectors on one grouped design, the
// position mask mostly full and sometimes sparse or empty for a pair, each
// column's own variances or given ones (zero, negative and NaN among them),
// with and without the values at the positions; up to 7 columns, so that both
// routes of the residual variances (column by column, and the weight rows
// shared by a batch) are taken.
void resample_cases()
{
    for (int k = 0; k < 300; k++) {
        int n_groups = 2 + below(3);
        if (chance(8))
            n_groups = chance(30) ? -1 : below(2);
        const GroupedDesign d = grouped_design(n_groups, 9);
        const int n_columns = chance(5) ? -below(2) : chance(25) ? 5 + below(3) : 1 + below(4);
        const long long stride = d.n_total > 0 ? d.n_total : 0;
        Doubles y;
        for (int c = 0; c < (n_columns > 0 ? n_columns : 0); c++) {
            Doubles xs(d.x.begin(), d.x.begin() + stride);
            const Doubles column = responses(xs);
            y.insert(y.end(), column.begin(), column.end());
        }
        const Positions q = positions();
        const int n_grid = q.n_grid, n_bw = q.n_bw;
        const Doubles &grid = q.grid, &bws = q.bws, &corrections = q.corrections;
        const long long groups = n_groups > 0 ? n_groups : 0;
        const long long pairs = groups * (groups - 1) / 2;
        const long long cells = (long long)(n_grid > 0 ? n_grid : 0) * (n_bw > 0 ? n_bw : 0);
        // Marks: nonzero marks a position (any nonzero value).
        const int sparse = below(3);
        Ints mask;
        for (long long e = 0; e < (pairs * cells > 0 ? pairs * cells : 1); e++)
            mask.push_back(sparse == 0 ? 1 : chance(sparse == 1 ? 70 : 25) ? (chance(90) ? 1 : -3) : 0);
        const int variance_mode = chance(30) ? (chance(90) ? 1 : 7) : 0;
        Doubles variances;
        for (long long e = 0; e < (groups * n_bw > 0 ? groups * n_bw : 1); e++) {
            if (variance_mode == 0)
                variances.push_back(-7.5 - (double)e);
            else
                variances.push_back(chance(90) ? uniform(0.01, 2.0) : any_double());
        }
        const int positions = chance(35) ? (chance(90) ? 1 : 2) : 0;
        const long long columns = n_columns > 0 ? n_columns : 0;
        emit("resample_stat", vec(y), vec(d.x), vec(d.sizes), one(d.n_total), one(n_groups),
             vec(grid), vec(bws), one(n_grid), one(n_bw), vec(corrections), one(n_columns),
             vec(mask), one(variance_mode), vec(variances), vec(sentinels(pairs * columns, -7.5)),
             one(positions), vec(sentinels(positions ? groups * cells : 0, 1000.0)),
             vec(sentinels(positions ? pairs * cells : 0, 2000.0)),
             vec(sentinels(positions ? pairs * cells : 0, 3000.0)));
    }
}

// fit_inflation: grouped designs (ties, unsorted, points outside [0, 1],
// NaN and infinite ones) at grid points and bandwidths of every kind.
void inflation_cases()
{
    for (int k = 0; k < 300; k++) {
        int n_groups = 1 + below(4);
        if (chance(8))
            n_groups = -below(2);
        const GroupedDesign d = grouped_design(n_groups, 12);
        const int n_grid = chance(5) ? -below(2) : 1 + below(6);
        const int n_bw = chance(5) ? -below(2) : 1 + below(3);
        Doubles grid, bws;
        for (int m = 0; m < (n_grid > 0 ? n_grid : 0); m++)
            grid.push_back(point());
        for (int i = 0; i < (n_bw > 0 ? n_bw : 0); i++)
            bws.push_back(chance(70) ? uniform(0.05, 0.6) : bandwidth());
        const long long cells = (long long)(n_grid > 0 ? n_grid : 0) * (n_bw > 0 ? n_bw : 0);
        emit("fit_inflation", vec(d.x), vec(d.sizes), one(d.n_total), one(n_groups), vec(grid),
             vec(bws), one(n_grid), one(n_bw),
             vec(sentinels(cells * (n_groups > 0 ? n_groups : 0), 1000.0)));
    }
}


// bootstrap_stat: grouped designs as for resample_stat, a centre and a scale
// for every observation (zero, negative and NaN among them), units one per
// observation or shared by several (subjects), now and then one out of range
// or no unit at all; two key words per resample, now and then an invalid one
// (negative, 2^32, a fraction, not finite) or -0; up to 7 resamples, with and
// without the resamples written out.
void bootstrap_cases()
{
    const Doubles odd_words = {-1.0, 4294967296.0, 0.5, 4294967295.5, -0.0, qnan, inf, -inf};
    for (int k = 0; k < 300; k++) {
        int n_groups = 2 + below(3);
        if (chance(6))
            n_groups = chance(30) ? -1 : below(2);
        const GroupedDesign d = grouped_design(n_groups, 9);
        const int n_total = chance(3) ? -below(2) : d.n_total;
        const long long rows = n_total > 0 ? n_total : 0;
        const int n_columns = chance(4) ? -below(2) : chance(25) ? 5 + below(3) : 1 + below(4);
        const long long columns = n_columns > 0 ? n_columns : 0;
        Doubles xs(d.x.begin(), d.x.begin() + rows);
        const Doubles centre = responses(xs);
        Doubles scale;
        for (long long j = 0; j < rows; j++)
            scale.push_back(chance(95) ? uniform(0.05, 2.0) : any_double());
        Ints unit;
        int n_units;
        if (chance(50)) {
            for (long long j = 0; j < rows; j++)
                unit.push_back((int)j + 1);
            n_units = (int)rows;
        } else {
            n_units = 1 + below(rows > 2 ? (int)rows / 2 : 1);
            for (long long j = 0; j < rows; j++)
                unit.push_back(1 + below(n_units));
            if (chance(20))
                n_units += 1 + below(3);  // units that no observation takes
        }
        if (rows > 0 && chance(4))
            unit[below((int)rows)] = chance(50) ? 0 : n_units + 1;
        if (chance(3))
            n_units = -below(2);
        if (unit.empty())
            unit.push_back(1);
        Doubles keys;
        for (long long c = 0; c < (columns > 0 ? columns : 1); c++) {
            keys.push_back((double)(next_bits() >> 32));
            keys.push_back((double)(next_bits() >> 32));
            if (chance(10))
                keys[2 * c + below(2)] = odd_words[below((int)odd_words.size())];
        }
        const Positions q = positions();
        const int n_grid = q.n_grid, n_bw = q.n_bw;
        const Doubles &grid = q.grid, &bws = q.bws, &corrections = q.corrections;
        const long long groups = n_groups > 0 ? n_groups : 0;
        const long long pairs = groups * (groups - 1) / 2;
        const long long cells = (long long)(n_grid > 0 ? n_grid : 0) * (n_bw > 0 ? n_bw : 0);
        const int sparse = below(3);
        Ints mask;
        for (long long e = 0; e < (pairs * cells > 0 ? pairs * cells : 1); e++)
            mask.push_back(sparse == 0 ? 1 : chance(sparse == 1 ? 70 : 25) ? 1 : 0);
        const int want = chance(50) ? (chance(90) ? 1 : -2) : 0;
        emit("bootstrap_stat", vec(centre.empty() ? Doubles{0.0} : centre),
             vec(scale.empty() ? Doubles{1.0} : scale), vec(unit), one(n_units), vec(keys),
             vec(d.x), vec(d.sizes), one(n_total), one(n_groups), vec(grid), vec(bws),
             one(n_grid), one(n_bw), vec(corrections), one(n_columns), vec(mask),
             vec(sentinels(pairs * columns, -7.5)), one(want),
             vec(sentinels(want ? rows * columns : 0, 1000.0)));
    }
}

// The resamples' arguments shared by bootstrap_stat's and the global
// components' cases: a centre and a scale for every observation (zero,
// negative and NaN among them), units one per observation or shared by
// several, now and then one out of range or no unit at all; two key words
// per resample, now and then an invalid one or -0.
struct Resamples {
    Doubles centre, scale, keys;
    Ints unit;
    int n_units = 0;
};
Resamples resample_inputs(const Doubles &xs, long long columns)
{
    const Doubles odd_words = {-1.0, 4294967296.0, 0.5, 4294967295.5, -0.0, qnan, inf, -inf};
    const long long rows = (long long)xs.size();
    Resamples r;
    r.centre = responses(xs);
    for (long long j = 0; j < rows; j++)
        r.scale.push_back(chance(95) ? uniform(0.05, 2.0) : any_double());
    if (chance(50)) {
        for (long long j = 0; j < rows; j++)
            r.unit.push_back((int)j + 1);
        r.n_units = (int)rows;
    } else {
        r.n_units = 1 + below(rows > 2 ? (int)rows / 2 : 1);
        for (long long j = 0; j < rows; j++)
            r.unit.push_back(1 + below(r.n_units));
    }
    if (rows > 0 && chance(4))
        r.unit[below((int)rows)] = chance(50) ? 0 : r.n_units + 1;
    if (chance(3))
        r.n_units = -below(2);
    if (r.unit.empty())
        r.unit.push_back(1);
    if (r.centre.empty())
        r.centre.push_back(0.0);
    if (r.scale.empty())
        r.scale.push_back(1.0);
    for (long long c = 0; c < (columns > 0 ? columns : 1); c++) {
        r.keys.push_back((double)(next_bits() >> 32));
        r.keys.push_back((double)(next_bits() >> 32));
        if (chance(10))
            r.keys[2 * c + below(2)] = odd_words[below((int)odd_words.size())];
    }
    return r;
}

// The global components' options: the L2 bandwidths (none to three, wide
// ones mostly, and the odd ones of bandwidth()), the average differences'
// bandwidth (now and then one of the L2 ones), the floor, and which
// components (mostly all).
struct GlobalOptions {
    Doubles l2;
    int n_l2;
    double effect, floor;
    int components;
};
GlobalOptions global_options()
{
    GlobalOptions o;
    o.n_l2 = chance(5) ? -below(2) : below(4);
    for (int i = 0; i < (o.n_l2 > 0 ? o.n_l2 : 0); i++)
        o.l2.push_back(chance(80) ? uniform(0.2, 1.2) : bandwidth());
    o.effect = !o.l2.empty() && chance(40) ? o.l2[below((int)o.l2.size())]
               : chance(85)               ? uniform(0.2, 1.0)
                                          : bandwidth();
    o.floor = chance(60) ? 0.0 : chance(80) ? uniform(0.0, 0.5) : any_double();
    o.components = chance(50) ? 15 : chance(90) ? below(16) : 16 + below(100);
    if (o.l2.empty())
        o.l2.push_back(0.5);  // never read
    return o;
}

// The global components' outputs, with sentinels: as many cells as the call
// writes (one when it writes none of a component); with components bit 16
// the given noise levels in front.
struct GlobalOutputs {
    Doubles variances, lines, pair_wald, global_wald, pair_l2, effect;
};
GlobalOutputs global_outputs(int n_groups, int n_columns, int n_total, const GlobalOptions &o)
{
    const bool writes = n_groups > 0 && n_columns > 0 && n_total > 0;
    const long long groups = writes ? n_groups : 0, columns = writes ? n_columns : 0;
    const long long pairs = groups * (groups - 1) / 2;
    const int c = o.components;
    const long long n_l2 = (c & 4) && o.n_l2 > 0 ? o.n_l2 : 0;
    GlobalOutputs out;
    out.variances = sentinels(groups * columns, -7.5);
    // given noise levels in the first column's cells, a zero among them
    // (fixed values: no draw, so that the later cases keep their inputs)
    if (c & 16)
        for (long long g = 0; g < groups; g++)
            out.variances[g] = g == 2 ? 0.0 : 0.05 + 0.125 * (double)g;
    out.lines = sentinels((c & 3) ? 2 * groups * columns : 0, 1000.0);
    out.pair_wald = sentinels((c & 1) ? pairs * columns : 0, 2000.0);
    out.global_wald = sentinels((c & 2) ? columns : 0, 3000.0);
    out.pair_l2 = sentinels(pairs * n_l2 * columns, 4000.0);
    out.effect = sentinels((c & 8) ? pairs * columns : 0, 5000.0);
    return out;
}

// global_stat: grouped designs as for resample_stat (empty, negative, cut and
// one-element groups, ties, points outside [0, 1], NaN ones), grids with
// points of every kind, up to 11 columns (a block of eight and a part),
// given or drawn from keys.
void global_cases()
{
    for (int k = 0; k < 300; k++) {
        int n_groups = 2 + below(3);
        if (chance(6))
            n_groups = chance(30) ? -1 : below(2);
        const GroupedDesign d = grouped_design(n_groups, 12);
        const int n_total = chance(3) ? -below(2) : d.n_total;
        const long long rows = n_total > 0 ? n_total : 0;
        const int n_columns = chance(4) ? -below(2) : chance(25) ? 7 + below(5) : 1 + below(4);
        const long long columns = n_columns > 0 ? n_columns : 0;
        const int from_keys = chance(50) ? (chance(90) ? 1 : -3) : 0;
        Doubles xs(d.x.begin(), d.x.begin() + rows);
        Doubles y;
        for (long long c = 0; c < (from_keys ? 0 : columns); c++) {
            const Doubles column = responses(xs);
            y.insert(y.end(), column.begin(), column.end());
        }
        if (y.empty())
            y.push_back(0.0);
        Resamples r;
        if (from_keys) {
            r = resample_inputs(xs, columns);
        } else {
            r.centre = r.scale = r.keys = {0.0};
            r.unit = {1};
            r.n_units = 1;
        }
        const int n_grid = chance(5) ? -below(2) : 1 + below(12);
        Doubles grid;
        for (int m = 0; m < (n_grid > 0 ? n_grid : 0); m++)
            grid.push_back(chance(85) ? uniform(0.0, 1.0) : point());
        if (grid.empty())
            grid.push_back(0.5);
        const GlobalOptions o = global_options();
        const GlobalOutputs out = global_outputs(n_groups, n_columns, n_total, o);
        emit("global_stat", vec(y), one(from_keys), vec(r.centre), vec(r.scale), vec(r.unit),
             one(r.n_units), vec(r.keys), vec(d.x), vec(d.sizes), one(n_total), one(n_groups),
             vec(grid), one(n_grid), vec(o.l2), one(o.n_l2), vec(Doubles{o.effect}),
             vec(Doubles{o.floor}), one(o.components), one(n_columns), vec(out.variances),
             vec(out.lines), vec(out.pair_wald), vec(out.global_wald), vec(out.pair_l2),
             vec(out.effect));
    }
}

// bootstrap_global: bootstrap_stat's cases and the global components'
// options together.
void bootstrap_global_cases()
{
    for (int k = 0; k < 150; k++) {
        int n_groups = 2 + below(3);
        if (chance(6))
            n_groups = chance(30) ? -1 : below(2);
        const GroupedDesign d = grouped_design(n_groups, 9);
        const int n_total = chance(3) ? -below(2) : d.n_total;
        const long long rows = n_total > 0 ? n_total : 0;
        const int n_columns = chance(4) ? -below(2) : chance(25) ? 7 + below(5) : 1 + below(4);
        const long long columns = n_columns > 0 ? n_columns : 0;
        Doubles xs(d.x.begin(), d.x.begin() + rows);
        const Resamples r = resample_inputs(xs, columns);
        const Positions q = positions();
        const long long groups = n_groups > 0 ? n_groups : 0;
        const long long pairs = groups * (groups - 1) / 2;
        const long long cells = (long long)(q.n_grid > 0 ? q.n_grid : 0) * (q.n_bw > 0 ? q.n_bw : 0);
        Ints mask;
        for (long long e = 0; e < (pairs * cells > 0 ? pairs * cells : 1); e++)
            mask.push_back(chance(80) ? 1 : 0);
        const GlobalOptions o = global_options();
        const GlobalOutputs out = global_outputs(n_groups, n_columns, n_total, o);
        emit("bootstrap_global", vec(r.centre), vec(r.scale), vec(r.unit), one(r.n_units),
             vec(r.keys), vec(d.x), vec(d.sizes), one(n_total), one(n_groups), vec(q.grid),
             vec(q.bws), one(q.n_grid), one(q.n_bw), vec(q.corrections), one(n_columns),
             vec(mask), vec(sentinels(pairs * columns, -7.5)), vec(o.l2), one(o.n_l2),
             vec(Doubles{o.effect}), vec(Doubles{o.floor}), one(o.components),
             vec(out.variances), vec(out.lines), vec(out.pair_wald), vec(out.global_wald),
             vec(out.pair_l2), vec(out.effect));
    }
}

// subject_noise: up to four blocks of up to eight observations, now and then
// 9 to 20 (decomposed the other way), now and then an empty block, a
// negative size or none at all, tied and unsorted design
// points, the pilot's window sums as a local fit at bandwidth h has them
// (now and then one not finite, a zero denominator or a fallback row),
// residuals of every kind, bandwidths and floors at, below and above the
// test's.
void subject_noise_cases()
{
    const Doubles floors = {0.05, 0.05, 0.05, 0.0, -1.0, 1.0, 1e-300, qnan};
    const Doubles widths = {0.1, 0.1, 0.3, 0.02, 0.0, -0.1, inf, qnan};
    for (int k = 0; k < 200; k++) {
        const int n_blocks = chance(5) ? -below(2) : 1 + below(4);
        const double h = widths[below((int)widths.size())];
        Ints sizes, fallback;
        Doubles x, s1, s2, den, count, e;
        for (int b = 0; b < (n_blocks > 0 ? n_blocks : 0); b++) {
            const int m = chance(8)    ? (chance(50) ? 0 : -1 - below(2))
                          : chance(15) ? 9 + below(12)  // beyond the rotations' blocks
                                       : 1 + below(8);
            sizes.push_back(m);
            for (int i = 0; i < m; i++) {
                x.push_back(chance(15) && !x.empty() ? x.back() : uniform(0.0, 1.0));
                // a window of about 20 points: s1 small, s2 and den positive
                const double w0 = uniform(5.0, 40.0) * 1e-3, w2 = uniform(1.0, 8.0) * 1e-5;
                const double w1 = uniform(-1.0, 1.0) * 1e-5;
                s1.push_back(w1);
                s2.push_back(chance(97) ? w2 : any_double());
                den.push_back(chance(97) ? w0 * w2 - w1 * w1 : (chance(50) ? 0.0 : any_double()));
                fallback.push_back(chance(8) ? 1 : 0);
                count.push_back((double)(1 + below(30)));
                e.push_back(chance(95) ? uniform(-3.0, 3.0) : any_double());
            }
        }
        if (sizes.empty())
            sizes.push_back(0);
        const long long total = (long long)e.size();
        if (x.empty()) {  // one element each, as .C passes empty vectors
            x = s1 = s2 = den = count = e = Doubles{0.0};
            fallback = Ints{0};
        }
        emit("subject_noise", one(n_blocks), vec(sizes), vec(x), vec(s1), vec(s2), vec(den),
             vec(fallback), vec(count), one(h), vec(e),
             one(floors[below((int)floors.size())]), vec(sentinels(total, 1000.0)));
    }
}

// field_factor: symmetric matrices B B' of up to twelve rows, of full or
// lower rank, with small symmetric perturbations that make some slightly
// indefinite, now and then with equal eigenvalues (a multiple of the
// identity), an element that is not finite or no rows; shares of every
// kind.
void field_factor_cases()
{
    const Doubles shares = {1 - 1e-6, 1 - 1e-6, 1.0, 0.9, 0.5, 0.0, 2.0, qnan};
    for (int k = 0; k < 150; k++) {
        const int n = chance(5) ? -below(2) : 1 + below(12);
        const int m = n > 0 ? n : 0;
        const int inner = 1 + below(m > 0 ? m : 1);
        Doubles b((size_t)(m * inner)), c((size_t)(m * m));
        for (double &v : b)
            v = uniform(-1.0, 1.0);
        const bool identity = chance(8);
        const double wobble = chance(40) ? 1e-3 : 0.0;
        for (int i = 0; i < m; i++)
            for (int j = 0; j <= i; j++) {
                double sum = 0.0;
                for (int l = 0; l < inner; l++)
                    sum += b[i + l * m] * b[j + l * m];
                if (identity)
                    sum = i == j ? 0.5 : 0.0;
                sum += wobble * uniform(-1.0, 1.0);
                c[i + j * m] = sum;
                c[j + i * m] = sum;
            }
        if (m > 0 && chance(5))
            c[below(m * m)] = any_double();
        emit("field_factor", vec(c), one(n), one(shares[below((int)shares.size())]),
             vec(sentinels((long long)m * m, 1000.0)), vec(Ints{-7}),
             vec(sentinels(m, 2000.0)));
    }
}

// field_draws: factors of up to nine rows and six columns, normals, and
// contrasts for up to five groups (now and then no rows, columns, draws or
// fewer than two groups), values of every kind among them.
void field_draws_cases()
{
    for (int k = 0; k < 150; k++) {
        const int n_points = chance(5) ? -below(2) : 1 + below(9);
        const int rank = chance(5) ? -below(2) : 1 + below(6);
        const int n_draws = chance(5) ? -below(2) : 1 + below(4);
        const int n_groups = chance(5) ? below(2) : 2 + below(4);
        const long long np = n_points > 0 ? n_points : 0, nr = rank > 0 ? rank : 0,
                        nd = n_draws > 0 ? n_draws : 0, ng = n_groups > 0 ? n_groups : 0;
        const long long fields = ng > 1 ? ng - 1 : 0;
        Doubles f, z, c;
        for (long long i = 0; i < np * nr; i++)
            f.push_back(chance(97) ? uniform(-1.0, 1.0) : any_double());
        for (long long i = 0; i < nr * nd * fields; i++)
            z.push_back(chance(97) ? uniform(-3.0, 3.0) : any_double());
        for (long long i = 0; i < ng * fields; i++)
            c.push_back(uniform(-1.0, 1.0));
        emit("field_draws", vec(f.empty() ? Doubles{0.0} : f), one(n_points), one(rank),
             vec(z.empty() ? Doubles{0.0} : z), one(n_draws), one(n_groups),
             vec(c.empty() ? Doubles{0.0} : c),
             vec(sentinels(ng > 1 ? np * nd * ng : 0, 1000.0)));
    }
}

// pilot_fit: samples of up to 40 points, now and then 60 to 400 (so that
// the running sums restart by the count of updates as well as by the
// shift), or none; designs uniform, tied on a lattice, with a gap wider
// than the bandwidth or in a cluster far narrower than it, sorted, and now
// and then unsorted or with a value that is not finite; bandwidths at,
// below and above the bootstrap's and out of range.
void pilot_fit_cases()
{
    const Doubles widths = {0.1, 0.1, 0.1, 0.02, 0.3, 2.0, 0x1.0p-70, 0.0, -0.1, inf, qnan};
    for (int k = 0; k < 200; k++) {
        const int n = chance(5) ? -below(2) : chance(15) ? 60 + below(341) : 1 + below(40);
        const int m = n > 0 ? n : 0, kind = below(4);
        Doubles x, y;
        for (int i = 0; i < m; i++) {
            double v = uniform(0.0, 1.0);
            if (kind == 1)
                v = below(13) / 12.0;
            else if (kind == 2)
                v = v < 0.5 ? 0.3 * v : 0.4 + v;
            else if (kind == 3)
                v = 0.5 + 1e-7 * v;
            x.push_back(v);
        }
        std::sort(x.begin(), x.end());
        for (int i = 0; i < m; i++)
            y.push_back(chance(90) ? uniform(-3.0, 3.0) : (double)below(3));
        if (m > 1 && chance(5))
            std::swap(x[0], x[m - 1]);
        if (m > 0 && chance(4))
            (chance(50) ? x : y)[below(m)] = any_double();
        if (m == 0)
            x = y = Doubles{0.0};
        const long long cells = m > 0 ? m : 1;
        emit("pilot_fit", one(n), vec(x), vec(y), one(widths[below((int)widths.size())]),
             vec(sentinels(cells, 1000.0)), vec(sentinels(cells, 2000.0)),
             vec(sentinels(cells, 3000.0)), vec(sentinels(cells, 4000.0)),
             vec(sentinels(cells, 5000.0)), vec(sentinels(cells, 6000.0)),
             vec(sentinels(cells, 7000.0)), vec(Ints((size_t)cells, -7)));
    }
}

// field_normals: up to 60 normals (now and then 200 to 2000, or none) from
// keys of every kind: whole numbers in [0, 2^32), 0 and 2^32 - 1, and now
// and then one out of range, not whole, -0 or NaN.
void field_normals_cases()
{
    const Doubles odd = {4294967296.0, -1.0, 0.5, -0.0, qnan, inf, 0.0, 4294967295.0};
    for (int k = 0; k < 150; k++) {
        const int n = chance(5) ? -below(2) : chance(10) ? 200 + below(1801) : 1 + below(60);
        Doubles keys = {(double)(next_bits() >> 32), (double)(next_bits() >> 32)};
        if (chance(10))
            keys[below(2)] = odd[below((int)odd.size())];
        emit("field_normals", vec(keys), one(n), vec(sentinels(n > 0 ? n : 1, 1000.0)));
    }
}

}  // namespace

int main()
{
    std::printf("# conformance cases: routine arguments -> results (see README.md)\n");
    kernel_cases("epanc");
    absolute_value_cases();
    local_linear_cases();
    density_cases();
    variance_cases();
    scaling_cases();
    multiscale_cases();
    covariance_cases();
    covariance_matrix_cases();
    peak_cases();
    // resample_stat's cases after those of the other three libraries, which
    // were recorded first, so that those keep their inputs.
    resample_cases();
    inflation_cases();
    bootstrap_cases();
    // The global components, after all of those.
    global_cases();
    bootstrap_global_cases();
    // The linear algebra, after all of those.
    subject_noise_cases();
    field_factor_cases();
    field_draws_cases();
    // The pilot fit, after all of those.
    pilot_fit_cases();
    // The field's normals, after all of those.
    field_normals_cases();
    return 0;
}
