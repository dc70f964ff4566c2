// The differential check of resample_stat against multiscale_stat, shared by
// the GoogleTest program and the cross-platform runner: random grouped
// designs, and the expected statistics composed from multiscale_stat calls.
// Standard C++ only, and no transcendental function in the case data, so
// that every platform checks the same cases.
#ifndef TESTS_RESAMPLE_CHECK_H
#define TESTS_RESAMPLE_CHECK_H

#include "bit_pattern.h"
#include "float_modes.h"
#include "routines.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

struct ResampleRoutines {
    MultiscaleStatFn *multiscale_stat;
    LocalLinearFn *m_ll;
    ResampleStatFn *resample_stat;
};

// One grouped design with n_columns response vectors (column-major).
struct ResampleCase {
    std::vector<double> x, y, grid, bandwidths, corrections;
    std::vector<int> sizes;
    int n_total = 0, n_groups = 0, n_grid = 0, n_bandwidths = 0, n_columns = 0, n_pairs = 0;

    const double *column(int c) const { return y.data() + (long long)c * n_total; }
    long long mask_cells() const { return (long long)n_pairs * n_grid * n_bandwidths; }
};

// Where each group lies, as multiscale_stat reads the layout: a negative
// size takes nothing, and a group is cut at n_total.
struct GroupSpan {
    int offset, size;
};

inline std::vector<GroupSpan> group_spans(const ResampleCase &s)
{
    std::vector<GroupSpan> spans;
    for (int g = 0, o = 0; g < s.n_groups; g++) {
        const int room = s.n_total - o, size = s.sizes[g];
        const int n = size <= 0 || room <= 0 ? 0 : size < room ? size : room;
        spans.push_back({o, n});
        o += n;
    }
    return spans;
}

class CaseRandom {
public:
    explicit CaseRandom(std::uint64_t seed) : engine_(seed) {}
    double uniform() { return (double)(engine_() >> 11) * 0x1.0p-53; }
    int below(int n) { return (int)(engine_() % (std::uint64_t)n); }
    // Mean 0, variance 1/4: a sum of three uniforms, centred.
    double noise() { return uniform() + uniform() + uniform() - 1.5; }

private:
    std::mt19937_64 engine_;
};

// Group counts 2 to 6 and sizes 0 to 300, tiny ones and empty ones among
// them; designs uniform, tied (a few distinct values), reaching past [0, 1],
// or covering only part of it (windows without data, so NaN fits); bandwidths
// from 0.004 to 0.8, now and then zero or negative; up to 40 columns, so that
// blocks of every width and more than one block occur; now and then a
// response that is not finite.
inline ResampleCase random_case(std::uint64_t seed, int max_columns = 40)
{
    CaseRandom r(seed);
    ResampleCase s;
    s.n_groups = 2 + r.below(5);
    for (int g = 0; g < s.n_groups; g++) {
        const int kind = r.below(12);
        const double u = r.uniform();
        const int n = kind == 0 ? 0 : kind <= 2 ? 1 + r.below(4) : 5 + (int)(u * u * 295.0);
        const int design = r.below(5);
        const bool sorted = r.below(4) == 0;
        const double low = r.uniform() * 0.6;
        double ties[8];
        const int distinct = 1 + r.below(8);
        for (int v = 0; v < distinct; v++)
            ties[v] = r.below(17) / 16.0;
        const size_t first = s.x.size();
        for (int i = 0; i < n; i++)
            s.x.push_back(design == 1   ? ties[r.below(distinct)]
                          : design == 2 ? r.uniform() * 1.16 - 0.08
                          : design == 3 ? low + 0.3 * r.uniform()
                                        : r.uniform());
        if (sorted)
            std::sort(s.x.begin() + first, s.x.end());
        s.sizes.push_back(n);
        s.n_total += n;
    }
    // Now and then the layouts that multiscale_stat defines beyond the usual
    // one: a negative size (an empty group that keeps the later ones in
    // place), n_total below the sum (the groups cut there) or above it.
    const int layout = r.below(10);
    if (layout == 0) {
        const int g = r.below(s.n_groups);
        int o = 0;
        for (int k = 0; k < g; k++)
            o += s.sizes[k];
        s.x.erase(s.x.begin() + o, s.x.begin() + o + s.sizes[g]);
        s.n_total -= s.sizes[g];
        s.sizes[g] = -1 - r.below(3);
    } else if (layout == 1 && s.n_total > 0) {
        s.n_total -= 1 + r.below(s.n_total < 20 ? s.n_total : 20);
        s.x.resize(s.n_total);
    } else if (layout == 2) {
        for (int extra = 1 + r.below(3); extra > 0; extra--, s.n_total++)
            s.x.push_back(r.uniform());
    }
    s.n_grid = 1 + r.below(12);
    for (int m = 0; m < s.n_grid; m++) {
        const int kind = r.below(10);
        s.grid.push_back(kind == 0 ? 0.0 : kind == 1 ? 1.0 : r.uniform());
    }
    s.n_bandwidths = 1 + r.below(4);
    // A zero or negative bandwidth takes the plain estimators; a denormal one
    // makes the distances overflow, so that the window route gives way too.
    const double odd_bandwidths[] = {0.0, -0.1, 1e-310, 4e-320};
    const bool odd_bandwidth = r.below(10) == 0;
    for (int i = 0; i < s.n_bandwidths; i++) {
        // 0.004 times up to 163, in steps of about a fifth.
        double h = 0.004;
        for (int step = r.below(25); step > 0; step--)
            h *= 1.2365;  // 1.2365^24 is about 163
        h *= 1.0 + 0.2 * r.uniform();
        s.bandwidths.push_back(h);
        s.corrections.push_back(3.0 * r.uniform());
    }
    if (odd_bandwidth)
        s.bandwidths[r.below(s.n_bandwidths)] = odd_bandwidths[r.below(4)];
    s.n_pairs = s.n_groups * (s.n_groups - 1) / 2;

    s.n_columns = 1 + r.below(max_columns);
    s.y.resize((size_t)s.n_total * s.n_columns);
    for (int c = 0; c < s.n_columns; c++) {
        double slope = r.noise() * 2.0, level = r.noise();
        for (int i = 0, g = 0, left = s.sizes.empty() ? 0 : s.sizes[0]; i < s.n_total; i++) {
            while (left <= 0 && g + 1 < s.n_groups) {
                left = s.sizes[++g];
                slope = r.noise() * 2.0;
                level = r.noise();
            }
            left--;
            const double xi = s.x[i];
            s.y[(size_t)c * s.n_total + i] = level + slope * xi * (1.0 - xi) + r.noise();
        }
    }
    if (s.n_total > 0 && r.below(8) == 0) {
        const int c = r.below(s.n_columns), i = r.below(s.n_total);
        const double odd[] = {__builtin_nan(""), __builtin_inf(), -__builtin_inf()};
        s.y[(size_t)c * s.n_total + i] = odd[r.below(3)];
    }
    return s;
}

// A random position mask: each pair and bandwidth marks its grid points with
// its own density, now and then none.
inline std::vector<int> random_mask(const ResampleCase &s, std::uint64_t seed)
{
    CaseRandom r(seed);
    std::vector<int> mask(s.mask_cells(), 0);
    for (int i = 0; i < s.n_bandwidths; i++) {
        for (int p = 0; p < s.n_pairs; p++) {
            const double density = r.below(4) == 0 ? 0.0 : r.uniform();
            for (int m = 0; m < s.n_grid; m++)
                mask[p + (long long)s.n_pairs * (m + (long long)s.n_grid * i)] =
                    r.uniform() < density ? 1 + r.below(3) : 0;
        }
    }
    return mask;
}

// Reports mismatches: counts them and keeps the first few descriptions.
struct CheckLog {
    int failures = 0;
    std::string text;
    void fail(const std::string &what)
    {
        if (failures++ < 8)
            text += what + "\n";
    }
};

inline std::string show(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g [0x%016llx]", v, (unsigned long long)bits_of(v));
    return text;
}

inline void compare_bits(CheckLog &log, const std::string &what, double expected, double actual)
{
    if (bits_of(expected) != bits_of(actual))
        log.fail(what + ": " + show(actual) + ", expected " + show(expected));
}

// Outputs of one resample_stat call, each framed by guard cells.
struct ResampleRun {
    std::vector<double> stat, variances, fits, normalised, std_error;
};

const std::uint64_t resample_guard = 0x7ff4dead0000beefULL;
const int resample_guard_cells = 4;

inline std::vector<double> guarded_buffer(long long n, const std::vector<double> *fill = nullptr)
{
    std::vector<double> b((size_t)n + 2 * resample_guard_cells, from_bits(resample_guard));
    if (fill)
        for (long long e = 0; e < n; e++)
            b[resample_guard_cells + e] = (*fill)[e];
    return b;
}

inline std::vector<double> unguard(CheckLog &log, const std::vector<double> &b, const char *what)
{
    const long long n = (long long)b.size() - 2 * resample_guard_cells;
    for (long long e = 0; e < (long long)b.size(); e++)
        if ((e < resample_guard_cells || e >= resample_guard_cells + n) &&
            bits_of(b[e]) != resample_guard)
            log.fail(std::string(what) + ": written outside its bounds");
    return std::vector<double>(b.begin() + resample_guard_cells, b.end() - resample_guard_cells);
}

// Runs call() with the caller's floating-point mode set to `mode` (null: the
// default one, left alone), and checks that the routine restored it.
template <class Call>
inline void in_float_mode(CheckLog &log, const FloatMode *mode, const char *routine, Call call)
{
    if (mode)
        write_float_control(mode->control);
    call();
    if (mode) {
        const unsigned long long after = read_float_control();
        write_float_control(default_float_control);
        if (after != mode->control)
            log.fail(std::string(routine) + ": the caller's floating-point mode " + mode->name +
                     " was not restored");
    }
}

// Calls resample_stat on the case (mask empty: every position marked). With
// variance_mode 1 the variances are read from `given` (0: own, 2: own by
// running sums). mode: the caller's
// floating-point mode during the call (null: the default).
inline ResampleRun run_resample(CheckLog &log, const ResampleRoutines &f, const ResampleCase &s,
                                const std::vector<int> &mask, int variance_mode,
                                const std::vector<double> &given, bool positions,
                                const FloatMode *mode = nullptr)
{
    std::vector<int> all;
    if (mask.empty())
        all.assign(s.mask_cells() > 0 ? s.mask_cells() : 1, 1);
    const std::vector<int> &m = mask.empty() ? all : mask;
    const long long cells = (long long)s.n_grid * s.n_bandwidths;
    const long long nv = (long long)s.n_groups * s.n_bandwidths;
    std::vector<double> stat = guarded_buffer((long long)s.n_pairs * s.n_columns);
    std::vector<double> variances = guarded_buffer(nv, variance_mode == 1 ? &given : nullptr);
    // Without positions the three outputs are one guarded cell each: any write shows.
    std::vector<double> fits = guarded_buffer(positions ? s.n_groups * cells : 0);
    std::vector<double> normalised = guarded_buffer(positions ? s.n_pairs * cells : 0);
    std::vector<double> std_error = guarded_buffer(positions ? s.n_pairs * cells : 0);
    const int want = positions ? 1 : 0;
    in_float_mode(log, mode, "resample_stat", [&] {
        f.resample_stat(s.y.data(), s.x.data(), s.sizes.data(), &s.n_total, &s.n_groups,
                        s.grid.data(), s.bandwidths.data(), &s.n_grid, &s.n_bandwidths,
                        s.corrections.data(), &s.n_columns, m.data(), &variance_mode,
                        variances.data() + resample_guard_cells,
                        stat.data() + resample_guard_cells, &want,
                        fits.data() + resample_guard_cells,
                        normalised.data() + resample_guard_cells,
                        std_error.data() + resample_guard_cells);
    });
    ResampleRun run;
    run.stat = unguard(log, stat, "stat");
    run.variances = unguard(log, variances, "variances");
    run.fits = unguard(log, fits, "fits");
    run.normalised = unguard(log, normalised, "normalised");
    run.std_error = unguard(log, std_error, "std_error");
    if (variance_mode == 1)
        for (long long e = 0; e < nv; e++)
            compare_bits(log, "given variances changed", given[e], run.variances[e]);
    return run;
}

// multiscale_stat on column c with the grid and bandwidths given; the
// statistic of pair (j, k).
inline std::vector<double> multiscale_on(const ResampleRoutines &f, const ResampleCase &s, int c,
                                         const std::vector<double> &grid,
                                         const std::vector<double> &bandwidths,
                                         const std::vector<double> &corrections)
{
    std::vector<double> out((size_t)s.n_groups * s.n_groups);
    const int n_grid = (int)grid.size(), nb = (int)bandwidths.size();
    f.multiscale_stat(s.column(c), s.x.data(), s.sizes.data(), &s.n_total, &s.n_groups,
                      grid.data(), bandwidths.data(), &n_grid, &nb, corrections.data(),
                      out.data());
    return out;
}

inline std::string where(std::uint64_t seed, const char *check, int c, int p)
{
    char text[120];
    std::snprintf(text, sizeof text, "case %llu, %s, column %d, pair %d",
                  (unsigned long long)seed, check, c, p);
    return text;
}

// (a) every position marked, own variances: each column's statistics are
// multiscale_stat's on that column.
inline ResampleRun check_all_positions(CheckLog &log, const ResampleRoutines &f,
                                       const ResampleCase &s, std::uint64_t seed)
{
    ResampleRun run = run_resample(log, f, s, {}, 0, {}, false);
    for (int c = 0; c < s.n_columns; c++) {
        const std::vector<double> expected =
            multiscale_on(f, s, c, s.grid, s.bandwidths, s.corrections);
        int p = 0;
        for (int j = 0; j < s.n_groups - 1; j++)
            for (int k = j + 1; k < s.n_groups; k++, p++)
                compare_bits(log, where(seed, "all positions", c, p),
                             expected[k + j * s.n_groups], run.stat[p + s.n_pairs * c]);
    }
    return run;
}

// (b) a random mask: per pair and bandwidth, multiscale_stat on the marked
// grid points alone, combined over the bandwidths by the running maximum in
// which the first bandwidth with a marked point initialises.
inline void check_masked(CheckLog &log, const ResampleRoutines &f, const ResampleCase &s,
                         std::uint64_t seed, int max_columns)
{
    const std::vector<int> mask = random_mask(s, seed ^ 0x5eedULL);
    const ResampleRun run = run_resample(log, f, s, mask, 0, {}, false);
    const int columns = s.n_columns < max_columns ? s.n_columns : max_columns;
    for (int c = 0; c < columns; c++) {
        std::vector<double> expected(s.n_pairs, __builtin_nan(""));
        std::vector<bool> started(s.n_pairs, false);
        for (int i = 0; i < s.n_bandwidths; i++) {
            // One call per pattern of marked points; pairs sharing it share the call.
            for (int p = 0; p < s.n_pairs; p++) {
                std::vector<double> grid;
                for (int m = 0; m < s.n_grid; m++)
                    if (mask[p + (long long)s.n_pairs * (m + (long long)s.n_grid * i)])
                        grid.push_back(s.grid[m]);
                if (grid.empty())
                    continue;
                const std::vector<double> out = multiscale_on(
                    f, s, c, grid, {s.bandwidths[i]}, {s.corrections[i]});
                int q = 0, j = 0, k = 1;
                for (int a = 0; a < s.n_groups - 1; a++)
                    for (int b = a + 1; b < s.n_groups; b++, q++)
                        if (q == p) {
                            j = a;
                            k = b;
                        }
                const double value = out[k + j * s.n_groups];
                if (!started[p] || value > expected[p])
                    expected[p] = value;
                started[p] = true;
            }
        }
        for (int p = 0; p < s.n_pairs; p++)
            compare_bits(log, where(seed, "mask", c, p), expected[p],
                         run.stat[p + s.n_pairs * c]);
    }
}

// (c) variances given: column c's own variances (mode 0 on column c alone)
// given for all columns reproduce column c's statistics of mode 0.
inline void check_given_variances(CheckLog &log, const ResampleRoutines &f, const ResampleCase &s,
                                  std::uint64_t seed, const ResampleRun &own)
{
    const int picks[2] = {0, s.n_columns - 1};
    for (int c : picks) {
        ResampleCase one = s;
        one.n_columns = 1;
        one.y.assign(s.column(c), s.column(c) + s.n_total);
        const ResampleRun single = run_resample(log, f, one, {}, 0, {}, false);
        const ResampleRun given = run_resample(log, f, s, {}, 1, single.variances, false);
        for (int p = 0; p < s.n_pairs; p++) {
            compare_bits(log, where(seed, "variances given", c, p), own.stat[p + s.n_pairs * c],
                         given.stat[p + s.n_pairs * c]);
            compare_bits(log, where(seed, "single column", c, p), own.stat[p + s.n_pairs * c],
                         single.stat[p]);
        }
    }
}

// (d) positions of column 0: the fits are m_ll's; |normalised| - c is the
// statistic multiscale_stat gives at that one grid point and bandwidth.
inline void check_positions(CheckLog &log, const ResampleRoutines &f, const ResampleCase &s,
                            std::uint64_t seed)
{
    const ResampleRun run =
        run_resample(log, f, s, random_mask(s, seed ^ 0xd00dULL), 0, {}, true);
    for (int i = 0; i < s.n_bandwidths; i++) {
        for (int m = 0; m < s.n_grid; m++) {
            const long long cell = m + (long long)s.n_grid * i;
            const std::vector<GroupSpan> spans = group_spans(s);
            for (int g = 0; g < s.n_groups; g++) {
                const GroupSpan &span = spans[g];
                const double expected = f.m_ll(s.y.data() + span.offset, s.x.data() + span.offset,
                                               span.size, s.grid[m], s.bandwidths[i]);
                compare_bits(log, where(seed, "fit", 0, g), expected,
                             run.fits[g + s.n_groups * cell]);
            }
            const std::vector<double> out =
                multiscale_on(f, s, 0, {s.grid[m]}, {s.bandwidths[i]}, {s.corrections[i]});
            int p = 0;
            for (int j = 0; j < s.n_groups - 1; j++) {
                for (int k = j + 1; k < s.n_groups; k++, p++) {
                    const double v = run.normalised[p + s.n_pairs * cell];
                    compare_bits(log, where(seed, "normalised", 0, p), out[k + j * s.n_groups],
                                 (v < 0.0 ? -v : v) - s.corrections[i]);
                }
            }
        }
    }
}

// (e) the caller's floating-point mode changes nothing: in every mode that
// does not trap, the outputs are those of the default mode, and the mode is
// the caller's again on return; with the variances by sigma's route and by
// running sums.
inline void check_float_modes(CheckLog &log, const ResampleRoutines &f, const ResampleCase &s,
                              std::uint64_t seed)
{
    const std::vector<int> mask = random_mask(s, seed ^ 0xf10a7ULL);
    for (int variance_mode : {0, 2}) {
        const ResampleRun expected = run_resample(log, f, s, mask, variance_mode, {}, true);
        for (const FloatMode &mode : float_modes) {
            if (mode.traps)
                continue;
            const ResampleRun got = run_resample(log, f, s, mask, variance_mode, {}, true, &mode);
            const std::vector<double> *pairs[][2] = {{&expected.stat, &got.stat},
                                                     {&expected.variances, &got.variances},
                                                     {&expected.fits, &got.fits},
                                                     {&expected.normalised, &got.normalised},
                                                     {&expected.std_error, &got.std_error}};
            const std::string what =
                std::string(mode.name) + (variance_mode == 2 ? ", running sums" : "");
            for (auto &p : pairs)
                for (size_t e = 0; e < p[0]->size(); e++)
                    compare_bits(log, where(seed, what.c_str(), 0, (int)e), (*p[0])[e],
                                 (*p[1])[e]);
        }
    }
}

// (f) the residual variances by running sums (variance_mode 2). Each column's
// variances, from a call on that column alone, agree with sigma's (those of
// variance_mode 0) to within running_tolerance times v + max y^2 over the
// group, the scale at which the two orders of summation round (both NaN, or
// both the same infinity, otherwise); and a column's statistics among all
// columns are those its variances give (variance_mode 1), bit for bit, so
// that the column's place in the batch changes nothing. (The largest error
// seen over the cases of the tests was below 1e-15 of the scale.)
const double running_tolerance = 1e-11;

inline double group_scale(const ResampleCase &s, int c, const GroupSpan &g)
{
    double largest = 0.0;
    for (int i = 0; i < g.size; i++) {
        const double v = s.column(c)[g.offset + i];
        largest = v * v > largest ? v * v : largest;
    }
    return largest;
}

// Designs that strain the running sums, one group each of 2 to 6: clustered
// at a tiny scale (spread 1e-7 with bandwidths near it), spaced one step
// apart (windows of a few points), tied to a few distinct values, spread far
// beyond [0, 1] (up to 1e6 away), or uniform; responses with a large offset
// or a tiny scale now and then; bandwidths from tiny to wide.
inline ResampleCase running_case(std::uint64_t seed, int max_columns = 12)
{
    CaseRandom r(seed);
    ResampleCase s;
    s.n_groups = 2 + r.below(5);
    double spread = 1.0;
    for (int g = 0; g < s.n_groups; g++) {
        const int n = 2 + r.below(r.below(3) == 0 ? 40 : 400);
        const int design = r.below(5);
        const double step = 1.0 / (2 + r.below(500)), centre = r.uniform();
        for (int i = 0; i < n; i++) {
            double x = r.uniform();
            if (design == 0)
                x = centre + 1e-7 * (r.uniform() - 0.5);
            else if (design == 1)
                x = step * (double)r.below((int)(1.0 / step) + 1);
            else if (design == 2)
                x = r.below(4) / 3.0;
            else if (design == 3 && r.below(5) == 0)
                x = (r.uniform() - 0.5) * 2e6;
            s.x.push_back(x);
        }
        if (design == 0)
            spread = 1e-7;
        s.sizes.push_back(n);
        s.n_total += n;
    }
    s.n_grid = 1 + r.below(6);
    for (int m = 0; m < s.n_grid; m++)
        s.grid.push_back(r.uniform());
    s.n_bandwidths = 1 + r.below(4);
    for (int i = 0; i < s.n_bandwidths; i++) {
        double h = r.below(3) == 0 ? spread * (0.05 + r.uniform() * 3.0) : 0.002;
        for (int k = r.below(20); k > 0; k--)
            h *= 1.35;
        s.bandwidths.push_back(h);
        s.corrections.push_back(r.uniform());
    }
    s.n_pairs = s.n_groups * (s.n_groups - 1) / 2;
    s.n_columns = 1 + r.below(max_columns);
    const int kind = r.below(4);
    const double level = kind == 0 ? 1e4 : 0.0, size = kind == 1 ? 1e-8 : kind == 2 ? 1e8 : 1.0;
    for (int c = 0; c < s.n_columns; c++)
        for (int i = 0; i < s.n_total; i++)
            s.y.push_back(level + size * (s.x[i] * (1.0 - s.x[i]) * (c % 3) + r.noise()));
    return s;
}

// The largest error seen, in units of the scale, goes to *worst when given.
inline void check_running_variances(CheckLog &log, const ResampleRoutines &f,
                                    const ResampleCase &s, std::uint64_t seed,
                                    int max_columns, double *worst = nullptr)
{
    const ResampleRun all = run_resample(log, f, s, {}, 2, {}, false);
    const std::vector<GroupSpan> spans = group_spans(s);
    const int columns = s.n_columns < max_columns ? s.n_columns : max_columns;
    for (int c = 0; c < columns; c++) {
        ResampleCase one = s;
        one.n_columns = 1;
        one.y.assign(s.column(c), s.column(c) + s.n_total);
        const ResampleRun exact = run_resample(log, f, one, {}, 0, {}, false);
        const ResampleRun running = run_resample(log, f, one, {}, 2, {}, false);
        for (int i = 0; i < s.n_bandwidths; i++) {
            for (int g = 0; g < s.n_groups; g++) {
                const long long e = g + (long long)s.n_groups * i;
                const double v0 = exact.variances[e], v2 = running.variances[e];
                const double scale = (v0 < 0.0 ? -v0 : v0) + group_scale(s, c, spans[g]);
                const double error = v2 - v0 < 0.0 ? v0 - v2 : v2 - v0;
                const bool same = v0 == v2 || (v0 != v0 && v2 != v2);
                if (!same && !(error <= running_tolerance * scale)) {
                    char text[160];
                    std::snprintf(text, sizeof text,
                                  "case %llu, running variance, column %d, group %d, bandwidth "
                                  "%d: %.17g, sigma %.17g",
                                  (unsigned long long)seed, c, g, i, v2, v0);
                    log.fail(text);
                }
                if (worst && !same && error / scale > *worst)
                    *worst = error / scale;
            }
        }
        const ResampleRun given = run_resample(log, f, s, {}, 1, running.variances, false);
        for (int p = 0; p < s.n_pairs; p++)
            compare_bits(log, where(seed, "running variances among all columns", c, p),
                         given.stat[p + s.n_pairs * c], all.stat[p + s.n_pairs * c]);
        if (c == 0)
            for (size_t e = 0; e < running.variances.size(); e++)
                compare_bits(log, where(seed, "running variances of column 0", 0, (int)e),
                             running.variances[e], all.variances[e]);
    }
}

// (g) the same bits on every platform and at every lane width: a
// fingerprint of the statistics and column 0's variances of variance_mode 2
// (FNV-1a over their bits, every NaN taken as one pattern, since the sign of
// a NaN that the machine makes differs between x86-64 and arm64) on fixed
// cases, against the value recorded on Linux x86-64. The running sums are
// + - * / in a fixed order, so any platform, compiler or lane width that
// gives other bits fails here.
const std::uint64_t running_fingerprint_recorded = 0x4fdb866ec16fd7d5ULL;

inline std::uint64_t running_fingerprint(CheckLog &log, const ResampleRoutines &f)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    auto add = [&](double v) {
        const std::uint64_t b = v != v ? 0x7ff8000000000000ULL : bits_of(v);
        for (int k = 0; k < 8; k++) {
            hash ^= (b >> (8 * k)) & 0xffu;
            hash *= 0x100000001b3ULL;
        }
    };
    for (int seed = 1; seed <= 40; seed++) {
        const ResampleCase s = seed % 2 ? running_case(7000 + seed) : random_case(8000 + seed, 20);
        const ResampleRun run = run_resample(log, f, s, {}, 2, {}, false);
        for (double v : run.stat)
            add(v);
        for (double v : run.variances)
            add(v);
    }
    return hash;
}

inline void check_running_fingerprint(CheckLog &log, const ResampleRoutines &f)
{
    const std::uint64_t got = running_fingerprint(log, f);
    if (got != running_fingerprint_recorded) {
        char text[120];
        std::snprintf(text, sizeof text, "running sums: fingerprint %016llx, recorded %016llx",
                      (unsigned long long)got, (unsigned long long)running_fingerprint_recorded);
        log.fail(text);
    }
}

#endif
