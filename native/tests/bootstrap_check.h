// The check of bootstrap_stat, shared by the GoogleTest program and the
// cross-platform runner: random grouped designs (resample_check.h) with a
// centre, a scale and a unit for every observation (one unit per row, or
// subjects: units shared by several rows, in runs or scattered, and units
// that no row takes) and two key words per resample, some of them invalid.
//
// The multipliers are computed here again, independently of the library:
// SplitMix64 outputs 3j + 1 .. 3j + 3 from the key, each output's top 52
// bits as (i + 1/2) 2^-52, the sign from bit 11 of the first one, and
// sqrt(-log(u1 u2 u3) / 3) with the C library's logarithm. The library's
// logarithm is its own, so its multipliers may differ from these in the last
// places; what it writes is read back from a call with centre 0 and scale 1,
// whose responses are the multipliers themselves.
#ifndef TESTS_BOOTSTRAP_CHECK_H
#define TESTS_BOOTSTRAP_CHECK_H

#include "resample_check.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

struct BootstrapRoutines {
    ResampleStatFn *resample_stat;
    BootstrapStatFn *bootstrap_stat;
};

// ---- the multipliers, computed independently --------------------------------

// Output n (from 1) of the SplitMix64 sequence started at key.
inline std::uint64_t splitmix_output(std::uint64_t key, std::uint64_t n)
{
    std::uint64_t z = key + n * 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

inline double top_52_bits_uniform(std::uint64_t z)
{
    return ((double)(z >> 12) + 0.5) / 4503599627370496.0;  // 2^52
}

// u1 u2 u3 of multiplier j, multiplied left to right.
inline double multiplier_product(std::uint64_t key, int j)
{
    const std::uint64_t n = 3 * (std::uint64_t)j;
    return top_52_bits_uniform(splitmix_output(key, n + 1)) *
           top_52_bits_uniform(splitmix_output(key, n + 2)) *
           top_52_bits_uniform(splitmix_output(key, n + 3));
}

inline bool multiplier_negative(std::uint64_t key, int j)
{
    return (splitmix_output(key, 3 * (std::uint64_t)j + 1) >> 11) & 1;
}

inline double reference_multiplier(std::uint64_t key, int j)
{
    const double v = std::sqrt(-std::log(multiplier_product(key, j)) / 3.0);
    return multiplier_negative(key, j) ? -v : v;
}

// The key of resample c from its two words, or false when they do not make
// one: both must be whole numbers from 0 to 2^32 - 1 (-0 counts as 0).
inline bool reference_key(const std::vector<double> &keys, int c, std::uint64_t *key)
{
    const double hi = keys[2 * (size_t)c], lo = keys[2 * (size_t)c + 1];
    for (double v : {hi, lo})
        if (!(v >= 0.0 && v <= 4294967295.0 && std::floor(v) == v))
            return false;
    *key = (std::uint64_t)hi * 4294967296ULL + (std::uint64_t)lo;
    return true;
}

// Distance in units in the last place of two finite doubles of one sign.
inline std::uint64_t ulps_apart(double a, double b)
{
    const std::uint64_t x = bits_of(a), y = bits_of(b);
    if ((x >> 63) != (y >> 63))
        return a == b ? 0 : ~0ULL;
    return x > y ? x - y : y - x;
}

// ---- cases -------------------------------------------------------------------

struct BootstrapCase {
    ResampleCase s;  // x, sizes, grid, bandwidths, corrections, counts (y unused)
    std::vector<double> centre, scale, keys;
    std::vector<int> unit, mask;  // mask empty: every position marked
    int n_units = 0;
};

// Invalid key words: negative, 2^32 and above, fractions, not finite.
const double invalid_key_words[] = {-1.0, 4294967296.0, 0.5, 1e300, -4294967296.0,
                                    4294967295.5, __builtin_nan(""), __builtin_inf(),
                                    -__builtin_inf()};

inline double key_word(CaseRandom &r)
{
    return std::floor(r.uniform() * 4294967296.0);
}

inline BootstrapCase random_bootstrap_case(std::uint64_t seed, int max_columns = 40)
{
    BootstrapCase b;
    b.s = random_case(seed, max_columns);
    CaseRandom r(seed ^ 0xb0075ULL);
    const int nt = b.s.n_total;
    const int kind = r.below(4);
    b.unit.resize(nt > 0 ? nt : 0);
    if (kind == 0 || nt <= 0) {
        for (int j = 0; j < nt; j++)
            b.unit[j] = j + 1;
        b.n_units = nt > 0 ? nt : 1;
    } else if (kind == 1) {
        // subjects measured in runs of consecutive rows
        int u = 0;
        for (int j = 0; j < nt; u++)
            for (int run = 1 + r.below(6); run > 0 && j < nt; run--)
                b.unit[j++] = u + 1;
        b.n_units = u;
    } else {
        // subjects scattered over the rows (and groups), some units unused
        b.n_units = 1 + r.below(nt / 2 + 1);
        for (int j = 0; j < nt; j++)
            b.unit[j] = 1 + r.below(b.n_units);
        if (kind == 3)
            b.n_units += 1 + r.below(5);
    }
    for (int j = 0; j < nt; j++) {
        const int odd = r.below(40);
        b.centre.push_back(odd == 0 ? __builtin_nan("") : b.s.x[j] * (1.0 - b.s.x[j]) + r.noise());
        b.scale.push_back(odd == 1 ? 0.0 : odd == 2 ? -r.uniform() : 0.1 + 2.0 * r.uniform());
    }
    for (int c = 0; c < b.s.n_columns; c++) {
        b.keys.push_back(key_word(r));
        b.keys.push_back(key_word(r));
        const int odd = r.below(12);
        if (odd == 0)
            b.keys[2 * c + r.below(2)] = invalid_key_words[r.below(9)];
        else if (odd == 1)
            b.keys[2 * c + r.below(2)] = -0.0;  // a valid word: zero
    }
    if (r.below(3) != 0)
        b.mask = random_mask(b.s, seed ^ 0x3a5cULL);
    return b;
}

// ---- calls -------------------------------------------------------------------

struct BootstrapRun {
    std::vector<double> stat, responses;
};

// Calls bootstrap_stat on the case (centre and scale replaced by 0 and 1
// when `multipliers`), with its outputs framed by guard cells; without
// want_responses the responses are one guarded cell, which must stay so.
inline BootstrapRun run_bootstrap(CheckLog &log, const BootstrapRoutines &f,
                                  const BootstrapCase &b, bool want_responses,
                                  bool multipliers = false, const FloatMode *mode = nullptr)
{
    const ResampleCase &s = b.s;
    std::vector<int> all;
    if (b.mask.empty())
        all.assign(s.mask_cells() > 0 ? s.mask_cells() : 1, 1);
    const std::vector<int> &m = b.mask.empty() ? all : b.mask;
    std::vector<double> centre = b.centre, scale = b.scale;
    if (multipliers) {
        centre.assign(centre.size(), 0.0);
        scale.assign(scale.size(), 1.0);
    }
    const long long rows = s.n_total > 0 ? s.n_total : 0, columns = s.n_columns > 0 ? s.n_columns : 0;
    std::vector<double> stat = guarded_buffer((long long)s.n_pairs * columns);
    std::vector<double> responses = guarded_buffer(want_responses ? rows * columns : 0);
    const int want = want_responses ? 1 : 0;
    in_float_mode(log, mode, "bootstrap_stat", [&] {
        f.bootstrap_stat(centre.data(), scale.data(), b.unit.data(), &b.n_units, b.keys.data(),
                         s.x.data(), s.sizes.data(), &s.n_total, &s.n_groups, s.grid.data(),
                         s.bandwidths.data(), &s.n_grid, &s.n_bandwidths, s.corrections.data(),
                         &s.n_columns, m.data(), stat.data() + resample_guard_cells, &want,
                         responses.data() + resample_guard_cells);
    });
    BootstrapRun run;
    run.stat = unguard(log, stat, "bootstrap_stat: stat");
    run.responses = unguard(log, responses, "bootstrap_stat: responses");
    return run;
}

inline std::string at(std::uint64_t seed, const char *what, int c, int e)
{
    return "case " + std::to_string(seed) + ", " + what + ", column " + std::to_string(c) +
           ", element " + std::to_string(e);
}

// The library's multipliers of column c, read from the responses of a call
// with centre 0 and scale 1 (NaN for a unit that no row takes); rows that
// share a unit must share its multiplier.
inline std::vector<double> library_multipliers(CheckLog &log, const BootstrapCase &b,
                                               const BootstrapRun &unit_run, int c,
                                               std::uint64_t seed)
{
    std::vector<double> w(b.n_units, __builtin_nan(""));
    std::vector<bool> seen(b.n_units, false);
    for (int j = 0; j < b.s.n_total; j++) {
        const double v = unit_run.responses[(size_t)c * b.s.n_total + j];
        const int u = b.unit[j] - 1;
        if (seen[u] && bits_of(w[u]) != bits_of(v))
            log.fail(at(seed, "rows of one unit with different multipliers", c, j));
        w[u] = v;
        seen[u] = true;
    }
    return w;
}

// (a) Responses and statistics of random cases: the responses are
// centre + scale * w[unit - 1], w the library's multipliers, which are the
// reference's within 2 ulp (NaN for a column whose key is invalid);
// the statistics are resample_stat's (variance_mode 2) on those responses
// bit for bit, and the same without want_responses, which writes no
// response. With `exact_log`, each multiplier is also one that the C
// library's logarithm or one of its neighbours gives, which is the
// library's logarithm within one ulp of the C library's (for platforms
// whose C library rounds its logarithm correctly).
inline void check_bootstrap(CheckLog &log, const BootstrapRoutines &f, const BootstrapCase &b,
                            std::uint64_t seed, bool exact_log)
{
    const ResampleCase &s = b.s;
    const BootstrapRun run = run_bootstrap(log, f, b, true);
    if (s.n_total <= 0) {
        // no observation: nothing written
        for (double v : run.stat)
            if (bits_of(v) != resample_guard)
                log.fail(at(seed, "stat written without observations", 0, 0));
        return;
    }
    const BootstrapRun unit_run = run_bootstrap(log, f, b, true, true);
    for (int c = 0; c < s.n_columns; c++) {
        std::uint64_t key;
        const bool valid = reference_key(b.keys, c, &key);
        const std::vector<double> w = library_multipliers(log, b, unit_run, c, seed);
        for (int j = 0; j < s.n_total; j++) {
            const double got = run.responses[(size_t)c * s.n_total + j];
            if (!valid) {
                if (bits_of(got) != bits_of(__builtin_nan("")) ||
                    bits_of(unit_run.responses[(size_t)c * s.n_total + j]) !=
                        bits_of(__builtin_nan("")))
                    log.fail(at(seed, "invalid key, response not NaN", c, j) + ": " + show(got));
                continue;
            }
            const double expected = b.centre[j] + b.scale[j] * w[b.unit[j] - 1];
            if (!(bits_of(expected) == bits_of(got) || (expected != expected && got != got)))
                log.fail(at(seed, "response", c, j) + ": " + show(got) + ", expected " +
                         show(expected));
        }
        if (!valid)
            continue;
        for (int u = 0; u < b.n_units; u++) {
            if (w[u] != w[u])
                continue;  // no row of this unit
            const double ref = reference_multiplier(key, u);
            if (ulps_apart(ref, w[u]) > 2)
                log.fail(at(seed, "multiplier", c, u) + ": " + show(w[u]) + ", reference " +
                         show(ref));
            if (exact_log) {
                const double p = multiplier_product(key, u), l = std::log(p);
                bool found = false;
                for (double candidate : {std::nextafter(l, 0.0), l, std::nextafter(l, -__builtin_inf())}) {
                    const double v = std::sqrt(candidate * (-1.0 / 3.0));
                    found |= bits_of(multiplier_negative(key, u) ? -v : v) == bits_of(w[u]);
                }
                if (!found)
                    log.fail(at(seed, "multiplier from no logarithm within 1 ulp", c, u) +
                             ": " + show(w[u]) + " of the product " + show(p));
            }
        }
    }
    // resample_stat on the responses
    ResampleCase on = s;
    on.y = run.responses;
    ResampleRoutines rf = {nullptr, nullptr, f.resample_stat};
    const ResampleRun expected = run_resample(log, rf, on, b.mask, 2, {}, false);
    for (size_t e = 0; e < run.stat.size(); e++)
        compare_bits(log, at(seed, "stat against resample_stat", (int)(e / (s.n_pairs ? s.n_pairs : 1)), (int)e),
                     expected.stat[e], run.stat[e]);
    const BootstrapRun quiet = run_bootstrap(log, f, b, false);
    for (size_t e = 0; e < run.stat.size(); e++)
        compare_bits(log, at(seed, "stat without responses", 0, (int)e), run.stat[e],
                     quiet.stat[e]);
}

// (b) Each resample depends on its own key alone: a column's statistics
// among all are those of a call on its key alone.
inline void check_columns_alone(CheckLog &log, const BootstrapRoutines &f, const BootstrapCase &b,
                                std::uint64_t seed)
{
    const BootstrapRun all = run_bootstrap(log, f, b, false);
    const int picks[3] = {0, b.s.n_columns / 2, b.s.n_columns - 1};
    for (int c : picks) {
        BootstrapCase one = b;
        one.s.n_columns = 1;
        one.keys.assign(b.keys.begin() + 2 * c, b.keys.begin() + 2 * c + 2);
        const BootstrapRun alone = run_bootstrap(log, f, one, false);
        for (int p = 0; p < b.s.n_pairs; p++)
            compare_bits(log, at(seed, "column alone", c, p), all.stat[p + (size_t)b.s.n_pairs * c],
                         alone.stat[p]);
    }
}

// (c) The caller's floating-point mode changes nothing, and is restored.
inline void check_bootstrap_float_modes(CheckLog &log, const BootstrapRoutines &f,
                                        const BootstrapCase &b, std::uint64_t seed)
{
    const BootstrapRun expected = run_bootstrap(log, f, b, true);
    for (const FloatMode &mode : float_modes) {
        if (mode.traps)
            continue;
        const BootstrapRun got = run_bootstrap(log, f, b, true, false, &mode);
        for (size_t e = 0; e < expected.stat.size(); e++)
            compare_bits(log, at(seed, mode.name, 0, (int)e), expected.stat[e], got.stat[e]);
        for (size_t e = 0; e < expected.responses.size(); e++)
            compare_bits(log, at(seed, mode.name, 0, (int)e), expected.responses[e],
                         got.responses[e]);
    }
}

#endif
