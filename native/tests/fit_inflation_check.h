// The check of fit_inflation against its plain rule (fit_inflation_rule.h)
// on the random designs of the resample_stat check, shared by the
// GoogleTest program and the cross-platform runner: every cell bit for bit,
// nothing written outside the output, and the same bits in every
// floating-point mode of the caller, whose mode is restored.
#ifndef TESTS_FIT_INFLATION_CHECK_H
#define TESTS_FIT_INFLATION_CHECK_H

#include "fit_inflation_rule.h"
#include "resample_check.h"

struct InflationRoutines {
    DensityFn *dens;
    ScalingFn *ker_scaling;
    FitInflationFn *fit_inflation;
};

// fit_inflation on the case's design, grid and bandwidths, its output framed
// by guard cells; mode: the caller's floating-point mode during the call.
inline std::vector<double> run_inflation(CheckLog &log, const InflationRoutines &f,
                                         const ResampleCase &s, const FloatMode *mode = nullptr)
{
    const long long cells = (long long)s.n_groups * s.n_grid * s.n_bandwidths;
    std::vector<double> out = guarded_buffer(cells > 0 ? cells : 0);
    in_float_mode(log, mode, "fit_inflation", [&] {
        f.fit_inflation(s.x.data(), s.sizes.data(), &s.n_total, &s.n_groups, s.grid.data(),
                        s.bandwidths.data(), &s.n_grid, &s.n_bandwidths,
                        out.data() + resample_guard_cells);
    });
    return unguard(log, out, "inflation");
}

// Every cell against the plain rule; now and then with a design point that
// is not finite in one group, whose cells are then all +Inf.
inline void check_fit_inflation(CheckLog &log, const InflationRoutines &f, ResampleCase s,
                                std::uint64_t seed, bool float_modes_too)
{
    if (seed % 5 == 0 && s.n_total > 0)
        s.x[(size_t)(seed / 5) % s.x.size()] = seed % 10 == 0 ? __builtin_nan("") : -HUGE_VAL;
    const std::vector<double> got = run_inflation(log, f, s);
    const std::vector<GroupSpan> spans = group_spans(s);
    for (int g = 0; g < s.n_groups; g++) {
        const double *x = s.x.data() + spans[g].offset;
        for (int i = 0; i < s.n_bandwidths; i++)
            for (int m = 0; m < s.n_grid; m++) {
                const double expected = plain_inflation(x, spans[g].size, s.grid[m],
                                                        s.bandwidths[i], f.dens, f.ker_scaling);
                char what[100];
                std::snprintf(what, sizeof what, "case %llu, fit_inflation, group %d, h %d, t %d",
                              (unsigned long long)seed, g, i, m);
                compare_bits(log, what, expected,
                             got[m + (long long)s.n_grid * (i + (long long)s.n_bandwidths * g)]);
            }
    }
    if (!float_modes_too)
        return;
    for (const FloatMode &mode : float_modes) {
        if (mode.traps)
            continue;
        const std::vector<double> in_mode = run_inflation(log, f, s, &mode);
        for (size_t e = 0; e < got.size(); e++)
            compare_bits(log, std::string("fit_inflation in mode ") + mode.name, got[e],
                         in_mode[e]);
    }
}

#endif
