// The differential checks of resample_stat's routines for every platform
// that runs programs (Linux, Windows under wine, aarch64 under qemu): loads
// curve_contrast and resample_stat by file name from one folder, looks the
// routines up by name and checks random cases of resample_stat
// (../resample_check.h) against multiscale_stat on that platform, with the
// running sums of variance_mode 2 against sigma's to their tolerance and
// against the fingerprint of their bits recorded on Linux x86-64, then of
// fit_inflation (../fit_inflation_check.h) against its plain rule over dens
// and ker_scaling, then of bootstrap_stat (../bootstrap_check.h): its
// resamples against the multipliers computed with this platform's C
// library, its statistics against resample_stat's on them. The last three
// lines are "resample_stat: N cases passed, M failed",
// "fit_inflation: N cases passed, M failed" and
// "bootstrap_stat: N cases passed, M failed";
// the exit status is 0 only with no failure.
//
//   resample_check LIBDIR [CASES]
#include "../bootstrap_check.h"
#include "../fit_inflation_check.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <windows.h>
static const char *const library_suffix = ".dll";
static void *open_library(const std::string &path)
{
    return reinterpret_cast<void *>(LoadLibraryA(path.c_str()));
}
static void *find_routine(void *handle, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
#else
#include <dlfcn.h>
static const char *const library_suffix = ".so";
static void *open_library(const std::string &path)
{
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}
static void *find_routine(void *handle, const char *name)
{
    return dlsym(handle, name);
}
#endif

static void *routine(const std::string &dir, const char *library, const char *name)
{
    const std::string path = dir + "/" + library + library_suffix;
    void *handle = open_library(path);
    void *fn = handle ? find_routine(handle, name) : nullptr;
    if (!fn)
        std::fprintf(stderr, "cannot find %s in %s\n", name, path.c_str());
    return fn;
}

// Runs check(log, seed) for the seeds 1 .. cases, prints the mismatches of
// each failing case and the line "NAME: N cases passed, M failed", and
// returns M.
template <class Check> static int run_cases(const char *name, int cases, Check check)
{
    int passed = 0, failed = 0;
    for (int seed = 1; seed <= cases; seed++) {
        CheckLog log;
        check(log, seed);
        if (log.failures) {
            failed++;
            std::printf("case %d: %d mismatches\n%s", seed, log.failures, log.text.c_str());
        } else {
            passed++;
        }
    }
    std::printf("%s: %d cases passed, %d failed\n", name, passed, failed);
    return failed;
}

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s LIBDIR [CASES]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const int cases = argc == 3 ? std::atoi(argv[2]) : 60;
    ResampleRoutines f;
    f.multiscale_stat = reinterpret_cast<MultiscaleStatFn *>(
        routine(dir, "curve_contrast", "multiscale_stat"));
    f.m_ll = reinterpret_cast<LocalLinearFn *>(routine(dir, "curve_contrast", "m_ll"));
    f.resample_stat =
        reinterpret_cast<ResampleStatFn *>(routine(dir, "resample_stat", "resample_stat"));
    InflationRoutines fi;
    fi.dens = reinterpret_cast<DensityFn *>(routine(dir, "curve_contrast", "dens"));
    fi.ker_scaling = reinterpret_cast<ScalingFn *>(routine(dir, "curve_contrast", "ker_scaling"));
    fi.fit_inflation =
        reinterpret_cast<FitInflationFn *>(routine(dir, "resample_stat", "fit_inflation"));
    BootstrapRoutines fb;
    fb.resample_stat = f.resample_stat;
    fb.bootstrap_stat =
        reinterpret_cast<BootstrapStatFn *>(routine(dir, "resample_stat", "bootstrap_stat"));
    if (!f.multiscale_stat || !f.m_ll || !f.resample_stat || !fi.dens || !fi.ker_scaling ||
        !fi.fit_inflation || !fb.bootstrap_stat)
        return 2;

    const int failed = run_cases("resample_stat", cases, [&](CheckLog &log, int seed) {
        const ResampleCase s = random_case(seed);
        const ResampleRun own = check_all_positions(log, f, s, seed);
        check_given_variances(log, f, s, seed, own);
        const ResampleCase few = random_case(seed + 1000, 4);
        check_masked(log, f, few, seed + 1000, 2);
        if (seed % 4 == 0)
            check_positions(log, f, random_case(seed + 2000, 3), seed + 2000);
        if (seed % 6 == 0)
            check_float_modes(log, f, random_case(seed + 3000, 34), seed + 3000);
        check_running_variances(log, f, running_case(seed + 5000), seed + 5000, 4);
        if (seed % 3 == 0)
            check_running_variances(log, f, random_case(seed + 6000, 8), seed + 6000, 4);
    });
    CheckLog fingerprint;
    check_running_fingerprint(fingerprint, f);
    std::printf("%s", fingerprint.failures ? fingerprint.text.c_str()
                                           : "running sums: the recorded fingerprint\n");
    const int inflation_failed = run_cases("fit_inflation", cases, [&](CheckLog &log, int seed) {
        check_fit_inflation(log, fi, random_case(seed, 1), seed, seed % 6 == 0);
    });
    // The C library's logarithm is not correctly rounded on every platform,
    // so the multipliers are held to the reference within 2 ulp only.
    const int bootstrap_failed = run_cases("bootstrap_stat", cases, [&](CheckLog &log, int seed) {
        check_bootstrap(log, fb, random_bootstrap_case(seed), seed, false);
        if (seed % 3 == 0)
            check_columns_alone(log, fb, random_bootstrap_case(seed + 500), seed + 500);
        if (seed % 10 == 0)
            check_bootstrap_float_modes(log, fb, random_bootstrap_case(seed + 900, 20),
                                        seed + 900);
    });
    return failed || inflation_failed || bootstrap_failed || fingerprint.failures ? 1 : 0;
}
