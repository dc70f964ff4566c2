// Conformance runner: loads the four libraries (curve_contrast, gauss_field,
// peak_draw, resample_stat) by file name from one folder, as the host does, looks every
// routine up by name, runs each case of a case file and compares the results
// with the recorded bits.
//
//   conformance LIBDIR CASES           check; the last line is "N passed, M failed"
//   conformance --all-modes LIBDIR CASES
//                                      check every case in the default floating-point
//                                      mode and in each other mode of float_modes.h
//                                      (flush to zero, other rounding, ...), set
//                                      around each call; the routine must give the
//                                      recorded bits and return with the caller's mode
//   conformance --each-mode-differs LIBDIR CASES
//                                      the opposite, for a build without the mode
//                                      switch: succeeds only if the default mode
//                                      passes and every other mode fails some case
//   conformance --record LIBDIR CASES  print CASES with the results of this build
//
// CASES may be "-" for standard input. The line format is described in the
// README next to this file. A case of a routine that two libraries export
// (epanc, awert) runs against both. Besides the results, every input vector
// must come back unchanged. The exit status is 0 only with no failure.
//
// One source with no dependency beyond the C++ standard library and the
// platform's loader, so that it builds for every target the libraries do.
#include "../bit_pattern.h"
#include "../float_modes.h"
#include "../routines.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
static const char *const library_suffix = ".dll";
#else
#include <dlfcn.h>
static const char *const library_suffix = ".so";
#endif

namespace {

// ---- loading -------------------------------------------------------------

struct Library {
    const char *name;
    void *handle = nullptr;
};

void *open_library(const std::string &path)
{
#if defined(_WIN32)
    return reinterpret_cast<void *>(LoadLibraryA(path.c_str()));
#else
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

void *find_routine(void *handle, const char *name)
{
#if defined(_WIN32)
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

// ---- vectors and the line format ----------------------------------------

// One argument or result: doubles kept as bit patterns, or 32-bit ints.
struct Vec {
    char type = 'd';  // 'd' or 'i'
    std::vector<std::uint64_t> d;
    std::vector<std::int32_t> i;

    std::size_t size() const { return type == 'd' ? d.size() : i.size(); }
    double *doubles() { return reinterpret_cast<double *>(d.data()); }
    int *ints() { return reinterpret_cast<int *>(i.data()); }
    double scalar() const { return from_bits(d[0]); }
    bool operator==(const Vec &o) const { return type == o.type && d == o.d && i == o.i; }
};

Vec one_double(double v)
{
    Vec r;
    r.d.push_back(bits_of(v));
    return r;
}

bool parse_vec(const std::string &token, Vec &out)
{
    if (token.size() < 2 || token[1] != ':' || (token[0] != 'd' && token[0] != 'i'))
        return false;
    out = Vec();
    out.type = token[0];
    const char *p = token.c_str() + 2;
    while (*p) {
        char *end;
        if (out.type == 'd') {
            if (std::strspn(p, "0123456789abcdefABCDEF") != 16)
                return false;
            out.d.push_back(std::strtoull(p, &end, 16));
        } else {
            long long v = std::strtoll(p, &end, 10);
            if (end == p || v < INT32_MIN || v > INT32_MAX)
                return false;
            out.i.push_back(static_cast<std::int32_t>(v));
        }
        p = end;
        if (*p == ',' && p[1])
            p++;
        else if (*p)
            return false;
    }
    return true;
}

std::string format_vec(const Vec &v)
{
    std::string s(1, v.type);
    s += ':';
    for (std::size_t k = 0; k < v.size(); k++) {
        if (k)
            s += ',';
        if (v.type == 'd')
            for (int shift = 60; shift >= 0; shift -= 4)
                s += "0123456789abcdef"[(v.d[k] >> shift) & 15];
        else
            s += std::to_string(v.i[k]);
    }
    return s;
}

std::vector<std::string> split(const std::string &line)
{
    std::vector<std::string> tokens;
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t end = line.find(' ', start);
        if (end == std::string::npos)
            end = line.size();
        if (end > start)
            tokens.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return tokens;
}

// ---- the routines --------------------------------------------------------

// How a routine is called: its argument types ('d'/'i' a vector behind a
// pointer, 'D'/'I' one number by value), which arguments are outputs, a
// length check that keeps a malformed case from reading past a vector, and
// the call itself, which returns the results (by-value routines) or leaves
// them in the output arguments.
struct Routine {
    const char *name;
    const char *types;
    std::vector<int> outputs;
    // Whether a NaN result carries fixed bits. Where a NaN arises in the
    // arithmetic (0/0, a square root of a negative number) or passes through
    // several operations, its sign and payload are the processor's business
    // and only its NaN-ness is compared.
    bool nan_bits_fixed;
    bool (*lengths_ok)(std::vector<Vec> &a);
    void (*call)(void *fn, std::vector<Vec> &a, std::vector<Vec> &results);
};

int n_of(std::vector<Vec> &a, int k) { return a[k].ints()[0]; }
bool holds(const Vec &v, long long n) { return n <= 0 || (long long)v.size() >= n; }
bool any_lengths(std::vector<Vec> &) { return true; }
// The observations that the groups of a grouped layout take (group_layout.h:
// a negative size is an empty group, and the groups end at n_total); the
// sizes must hold n_groups counts.
long long observations(const Vec &sizes, long long n_groups, long long n_total)
{
    long long taken = 0;
    for (long long g = 0; g < n_groups; g++) {
        const long long n = sizes.i[g];
        if (n > 0)
            taken += n;
    }
    return taken < n_total ? taken : (n_total > 0 ? n_total : 0);
}

const Routine routines[] = {
    {"epanc", "D", {}, true, any_lengths,
     [](void *fn, std::vector<Vec> &a, std::vector<Vec> &r) {
         r.push_back(one_double(reinterpret_cast<KernelFn *>(fn)(a[0].scalar())));
     }},
    {"awert", "D", {}, true, any_lengths,
     [](void *fn, std::vector<Vec> &a, std::vector<Vec> &r) {
         r.push_back(one_double(reinterpret_cast<KernelFn *>(fn)(a[0].scalar())));
     }},
    {"m_ll", "ddIDD", {}, false,
     [](std::vector<Vec> &a) { return holds(a[0], n_of(a, 2)) && holds(a[1], n_of(a, 2)); },
     [](void *fn, std::vector<Vec> &a, std::vector<Vec> &r) {
         r.push_back(one_double(reinterpret_cast<LocalLinearFn *>(fn)(
             a[0].doubles(), a[1].doubles(), n_of(a, 2), a[3].scalar(), a[4].scalar())));
     }},
    {"dens", "dIDD", {}, false, [](std::vector<Vec> &a) { return holds(a[0], n_of(a, 1)); },
     [](void *fn, std::vector<Vec> &a, std::vector<Vec> &r) {
         r.push_back(one_double(reinterpret_cast<DensityFn *>(fn)(
             a[0].doubles(), n_of(a, 1), a[2].scalar(), a[3].scalar())));
     }},
    {"sigma", "ddID", {}, false,
     [](std::vector<Vec> &a) { return holds(a[0], n_of(a, 2)) && holds(a[1], n_of(a, 2)); },
     [](void *fn, std::vector<Vec> &a, std::vector<Vec> &r) {
         r.push_back(one_double(reinterpret_cast<VarianceFn *>(fn)(
             a[0].doubles(), a[1].doubles(), n_of(a, 2), a[3].scalar())));
     }},
    {"ker_scaling", "DD", {}, false, any_lengths,
     [](void *fn, std::vector<Vec> &a, std::vector<Vec> &r) {
         r.push_back(one_double(
             reinterpret_cast<ScalingFn *>(fn)(a[0].scalar(), a[1].scalar())));
     }},
    {"multiscale_stat", "ddiiiddiidd", {10}, false,
     [](std::vector<Vec> &a) {
         for (int k : {3, 4, 7, 8})
             if (a[k].size() != 1)
                 return false;
         const int nt = n_of(a, 3), ng = n_of(a, 4), np = n_of(a, 7), nb = n_of(a, 8);
         if (ng <= 0)
             return true;
         long long sum = 0;
         if (!holds(a[2], ng))
             return false;
         for (int g = 0; g < ng; g++) {
             const int n = a[2].ints()[g];
             if (n < 0 || n > nt)
                 return false;
             sum += n;
         }
         return holds(a[0], sum) && holds(a[1], sum) && holds(a[5], np) && holds(a[6], nb) &&
                holds(a[9], nb) && holds(a[10], (long long)ng * ng);
     },
     [](void *fn, std::vector<Vec> &a, std::vector<Vec> &) {
         reinterpret_cast<MultiscaleStatFn *>(fn)(
             a[0].doubles(), a[1].doubles(), a[2].ints(), a[3].ints(), a[4].ints(),
             a[5].doubles(), a[6].doubles(), a[7].ints(), a[8].ints(), a[9].doubles(),
             a[10].doubles());
     }},
    {"cov_val", "DDDD", {}, false, any_lengths,
     [](void *fn, std::vector<Vec> &a, std::vector<Vec> &r) {
         r.push_back(one_double(reinterpret_cast<CovValFn *>(fn)(
             a[0].scalar(), a[1].scalar(), a[2].scalar(), a[3].scalar())));
     }},
    {"cov_matrix", "ddid", {3}, false,
     [](std::vector<Vec> &a) {
         if (a[2].size() != 1)
             return false;
         const long long n = n_of(a, 2);
         return holds(a[0], n) && holds(a[1], n) && holds(a[3], n * n);
     },
     [](void *fn, std::vector<Vec> &a, std::vector<Vec> &) {
         reinterpret_cast<CovMatrixFn *>(fn)(a[0].doubles(), a[1].doubles(), a[2].ints(),
                                             a[3].doubles());
     }},
    {"peak_draw", "diiddd", {4, 5}, true,
     [](std::vector<Vec> &a) {
         if (a[1].size() != 1 || a[2].size() != 1 || a[4].size() != 1 || a[5].size() != 1)
             return false;
         const long long ng = n_of(a, 1), np = n_of(a, 2);
         return ng < 2 || np < 1 || (holds(a[0], ng * np) && holds(a[3], np));
     },
     [](void *fn, std::vector<Vec> &a, std::vector<Vec> &) {
         reinterpret_cast<PeakDrawFn *>(fn)(a[0].doubles(), a[1].ints(), a[2].ints(),
                                            a[3].doubles(), a[4].doubles(), a[5].doubles());
     }},
    {"resample_stat", "ddiiiddiidiiiddiddd", {13, 14, 16, 17, 18}, false,
     [](std::vector<Vec> &a) {
         for (int k : {3, 4, 7, 8, 10, 12, 15})
             if (a[k].size() != 1)
                 return false;
         const long long nt = n_of(a, 3), ng = n_of(a, 4), n_grid = n_of(a, 7),
                         nb = n_of(a, 8), columns = n_of(a, 10);
         if (ng <= 0 || columns <= 0)
             return true;
         const long long pairs = ng * (ng - 1) / 2, cells = (n_grid > 0 ? n_grid : 0) *
                                                             (nb > 0 ? nb : 0);
         return holds(a[2], ng) && holds(a[1], observations(a[2], ng, nt)) &&
                holds(a[0], (nt > 0 ? nt : 0) * columns) && holds(a[5], n_grid) &&
                holds(a[6], nb) && holds(a[9], nb) && holds(a[11], pairs * cells) &&
                holds(a[13], ng * nb) && holds(a[14], pairs * columns) &&
                (n_of(a, 15) == 0 || (holds(a[16], ng * cells) && holds(a[17], pairs * cells) &&
                                      holds(a[18], pairs * cells)));
     },
     [](void *fn, std::vector<Vec> &a, std::vector<Vec> &) {
         reinterpret_cast<ResampleStatFn *>(fn)(
             a[0].doubles(), a[1].doubles(), a[2].ints(), a[3].ints(), a[4].ints(),
             a[5].doubles(), a[6].doubles(), a[7].ints(), a[8].ints(), a[9].doubles(),
             a[10].ints(), a[11].ints(), a[12].ints(), a[13].doubles(), a[14].doubles(),
             a[15].ints(), a[16].doubles(), a[17].doubles(), a[18].doubles());
     }},
    {"bootstrap_stat", "ddiiddiiiddiidiidid", {16, 18}, false,
     [](std::vector<Vec> &a) {
         for (int k : {3, 7, 8, 11, 12, 14, 17})
             if (a[k].size() != 1)
                 return false;
         const long long nt = n_of(a, 7), ng = n_of(a, 8), n_grid = n_of(a, 11),
                         nb = n_of(a, 12), columns = n_of(a, 14);
         if (nt <= 0 || ng <= 0 || columns <= 0)
             return true;
         const long long pairs = ng * (ng - 1) / 2, cells = (n_grid > 0 ? n_grid : 0) *
                                                             (nb > 0 ? nb : 0);
         return holds(a[0], nt) && holds(a[1], nt) && holds(a[2], nt) &&
                holds(a[4], 2 * columns) && holds(a[6], ng) &&
                holds(a[5], observations(a[6], ng, nt)) && holds(a[9], n_grid) &&
                holds(a[10], nb) && holds(a[13], nb) && holds(a[15], pairs * cells) &&
                holds(a[16], pairs * columns) &&
                (n_of(a, 17) == 0 || holds(a[18], nt * columns));
     },
     [](void *fn, std::vector<Vec> &a, std::vector<Vec> &) {
         reinterpret_cast<BootstrapStatFn *>(fn)(
             a[0].doubles(), a[1].doubles(), a[2].ints(), a[3].ints(), a[4].doubles(),
             a[5].doubles(), a[6].ints(), a[7].ints(), a[8].ints(), a[9].doubles(),
             a[10].doubles(), a[11].ints(), a[12].ints(), a[13].doubles(), a[14].ints(),
             a[15].ints(), a[16].doubles(), a[17].ints(), a[18].doubles());
     }},
    {"global_stat", "diddiiddiiidididdiidddddd", {19, 20, 21, 22, 23, 24}, false,
     [](std::vector<Vec> &a) {
         for (int k : {1, 5, 9, 10, 12, 14, 15, 16, 17, 18})
             if (a[k].size() != 1)
                 return false;
         const long long nt = n_of(a, 9), ng = n_of(a, 10), n_grid = n_of(a, 12),
                         n_l2 = n_of(a, 14), c = n_of(a, 17), columns = n_of(a, 18);
         if (nt <= 0 || ng <= 0 || columns <= 0)
             return true;
         const long long pairs = ng * (ng - 1) / 2, l2 = (c & 4) && n_l2 > 0 ? n_l2 : 0;
         const bool keyed = n_of(a, 1) != 0;
         return (keyed ? holds(a[2], nt) && holds(a[3], nt) && holds(a[4], nt) &&
                             holds(a[6], 2 * columns)
                       : holds(a[0], nt * columns)) &&
                holds(a[8], ng) && holds(a[7], observations(a[8], ng, nt)) &&
                holds(a[11], n_grid) && holds(a[13], l2) && holds(a[19], ng * columns) &&
                ((c & 3) == 0 || holds(a[20], 2 * ng * columns)) &&
                ((c & 1) == 0 || holds(a[21], pairs * columns)) &&
                ((c & 2) == 0 || holds(a[22], columns)) && holds(a[23], pairs * l2 * columns) &&
                ((c & 8) == 0 || holds(a[24], pairs * columns));
     },
     [](void *fn, std::vector<Vec> &a, std::vector<Vec> &) {
         reinterpret_cast<GlobalStatFn *>(fn)(
             a[0].doubles(), a[1].ints(), a[2].doubles(), a[3].doubles(), a[4].ints(),
             a[5].ints(), a[6].doubles(), a[7].doubles(), a[8].ints(), a[9].ints(), a[10].ints(),
             a[11].doubles(), a[12].ints(), a[13].doubles(), a[14].ints(), a[15].doubles(),
             a[16].doubles(), a[17].ints(), a[18].ints(), a[19].doubles(), a[20].doubles(),
             a[21].doubles(), a[22].doubles(), a[23].doubles(), a[24].doubles());
     }},
    {"bootstrap_global", "ddiiddiiiddiidiiddiddidddddd", {16, 22, 23, 24, 25, 26, 27}, false,
     [](std::vector<Vec> &a) {
         for (int k : {3, 7, 8, 11, 12, 14, 18, 19, 20, 21})
             if (a[k].size() != 1)
                 return false;
         const long long nt = n_of(a, 7), ng = n_of(a, 8), n_grid = n_of(a, 11),
                         nb = n_of(a, 12), columns = n_of(a, 14), n_l2 = n_of(a, 18),
                         c = n_of(a, 21);
         if (nt <= 0 || ng <= 0 || columns <= 0)
             return true;
         const long long pairs = ng * (ng - 1) / 2, cells = (n_grid > 0 ? n_grid : 0) *
                                                             (nb > 0 ? nb : 0);
         const long long l2 = (c & 4) && n_l2 > 0 ? n_l2 : 0;
         return holds(a[0], nt) && holds(a[1], nt) && holds(a[2], nt) &&
                holds(a[4], 2 * columns) && holds(a[6], ng) &&
                holds(a[5], observations(a[6], ng, nt)) && holds(a[9], n_grid) &&
                holds(a[10], nb) && holds(a[13], nb) && holds(a[15], pairs * cells) &&
                holds(a[16], pairs * columns) && holds(a[17], l2) && holds(a[22], ng * columns) &&
                ((c & 3) == 0 || holds(a[23], 2 * ng * columns)) &&
                ((c & 1) == 0 || holds(a[24], pairs * columns)) &&
                ((c & 2) == 0 || holds(a[25], columns)) && holds(a[26], pairs * l2 * columns) &&
                ((c & 8) == 0 || holds(a[27], pairs * columns));
     },
     [](void *fn, std::vector<Vec> &a, std::vector<Vec> &) {
         reinterpret_cast<BootstrapGlobalFn *>(fn)(
             a[0].doubles(), a[1].doubles(), a[2].ints(), a[3].ints(), a[4].doubles(),
             a[5].doubles(), a[6].ints(), a[7].ints(), a[8].ints(), a[9].doubles(),
             a[10].doubles(), a[11].ints(), a[12].ints(), a[13].doubles(), a[14].ints(),
             a[15].ints(), a[16].doubles(), a[17].doubles(), a[18].ints(), a[19].doubles(),
             a[20].doubles(), a[21].ints(), a[22].doubles(), a[23].doubles(), a[24].doubles(),
             a[25].doubles(), a[26].doubles(), a[27].doubles());
     }},
    {"fit_inflation", "diiiddiid", {8}, false,
     [](std::vector<Vec> &a) {
         for (int k : {2, 3, 6, 7})
             if (a[k].size() != 1)
                 return false;
         const long long nt = n_of(a, 2), ng = n_of(a, 3), n_grid = n_of(a, 6), nb = n_of(a, 7);
         if (ng <= 0 || n_grid <= 0 || nb <= 0)
             return true;
         return holds(a[1], ng) && holds(a[0], observations(a[1], ng, nt)) &&
                holds(a[4], n_grid) && holds(a[5], nb) && holds(a[8], n_grid * nb * ng);
     },
     [](void *fn, std::vector<Vec> &a, std::vector<Vec> &) {
         reinterpret_cast<FitInflationFn *>(fn)(a[0].doubles(), a[1].ints(), a[2].ints(),
                                                a[3].ints(), a[4].doubles(), a[5].doubles(),
                                                a[6].ints(), a[7].ints(), a[8].doubles());
     }},
    {"subject_noise", "iidddd" "idddd" "d", {11}, false,
     [](std::vector<Vec> &a) {
         if (a[0].size() != 1 || a[8].size() != 1 || a[10].size() != 1)
             return false;
         const int nb = n_of(a, 0);
         if (nb <= 0)
             return true;
         if (!holds(a[1], nb))
             return false;
         long long total = 0;
         for (int b = 0; b < nb; b++)
             total += a[1].ints()[b] > 0 ? a[1].ints()[b] : 0;
         for (int k : {2, 3, 4, 5, 6, 7, 9, 11})
             if (!holds(a[k], total))
                 return false;
         return true;
     },
     [](void *fn, std::vector<Vec> &a, std::vector<Vec> &) {
         reinterpret_cast<SubjectNoiseFn *>(fn)(
             a[0].ints(), a[1].ints(), a[2].doubles(), a[3].doubles(), a[4].doubles(),
             a[5].doubles(), a[6].ints(), a[7].doubles(), a[8].doubles(), a[9].doubles(),
             a[10].doubles(), a[11].doubles());
     }},
    {"field_factor", "didd" "id", {3, 4, 5}, false,
     [](std::vector<Vec> &a) {
         if (a[1].size() != 1 || a[2].size() != 1 || a[4].size() != 1)
             return false;
         const long long n = n_of(a, 1);
         return n <= 0 || (holds(a[0], n * n) && holds(a[3], n * n) && holds(a[5], n));
     },
     [](void *fn, std::vector<Vec> &a, std::vector<Vec> &) {
         reinterpret_cast<FieldFactorFn *>(fn)(a[0].doubles(), a[1].ints(), a[2].doubles(),
                                               a[3].doubles(), a[4].ints(), a[5].doubles());
     }},
    {"field_draws", "diid" "iidd", {7}, false,
     [](std::vector<Vec> &a) {
         for (int k : {1, 2, 4, 5})
             if (a[k].size() != 1)
                 return false;
         const long long np = n_of(a, 1), nr = n_of(a, 2), nd = n_of(a, 4), ng = n_of(a, 5);
         if (np <= 0 || nr <= 0 || nd <= 0 || ng < 2)
             return true;
         return holds(a[0], np * nr) && holds(a[3], nr * nd * (ng - 1)) &&
                holds(a[6], ng * (ng - 1)) && holds(a[7], np * nd * ng);
     },
     [](void *fn, std::vector<Vec> &a, std::vector<Vec> &) {
         reinterpret_cast<FieldDrawsFn *>(fn)(a[0].doubles(), a[1].ints(), a[2].ints(),
                                              a[3].doubles(), a[4].ints(), a[5].ints(),
                                              a[6].doubles(), a[7].doubles());
     }},
    {"pilot_fit", "iddd" "dddddddi", {4, 5, 6, 7, 8, 9, 10, 11}, false,
     [](std::vector<Vec> &a) {
         if (a[0].size() != 1 || a[3].size() != 1)
             return false;
         const long long n = n_of(a, 0);
         if (n <= 0)
             return true;
         for (int k : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11})
             if (!holds(a[k], n))
                 return false;
         return true;
     },
     [](void *fn, std::vector<Vec> &a, std::vector<Vec> &) {
         reinterpret_cast<PilotFitFn *>(fn)(a[0].ints(), a[1].doubles(), a[2].doubles(),
                                            a[3].doubles(), a[4].doubles(), a[5].doubles(),
                                            a[6].doubles(), a[7].doubles(), a[8].doubles(),
                                            a[9].doubles(), a[10].doubles(), a[11].ints());
     }},
    {"field_normals", "did", {2}, false,
     [](std::vector<Vec> &a) {
         if (a[1].size() != 1)
             return false;
         const long long n = n_of(a, 1);
         return n <= 0 || (holds(a[0], 2) && holds(a[2], n));
     },
     [](void *fn, std::vector<Vec> &a, std::vector<Vec> &) {
         reinterpret_cast<FieldNormalsFn *>(fn)(a[0].doubles(), a[1].ints(), a[2].doubles());
     }},
};

struct Export {
    const char *library;
    const char *routine;
};

const Export exports[] = {
    {"curve_contrast", "awert"},   {"curve_contrast", "dens"},
    {"curve_contrast", "epanc"},   {"curve_contrast", "ker_scaling"},
    {"curve_contrast", "m_ll"},    {"curve_contrast", "multiscale_stat"},
    {"curve_contrast", "sigma"},   {"gauss_field", "cov_matrix"},
    {"gauss_field", "cov_val"},    {"gauss_field", "epanc"},
    {"peak_draw", "awert"},        {"peak_draw", "peak_draw"},
    {"resample_stat", "bootstrap_global"}, {"resample_stat", "bootstrap_stat"},
    {"resample_stat", "fit_inflation"}, {"resample_stat", "global_stat"},
    {"resample_stat", "resample_stat"}, {"resample_stat", "subject_noise"},
    {"resample_stat", "field_factor"},  {"resample_stat", "field_draws"},
    {"resample_stat", "pilot_fit"},     {"resample_stat", "field_normals"},
};

const Routine *routine_named(const std::string &name)
{
    for (const Routine &r : routines)
        if (name == r.name)
            return &r;
    return nullptr;
}

// ---- one case ------------------------------------------------------------

struct Case {
    const Routine *routine = nullptr;
    std::vector<Vec> args, expected;
};

// Parses "routine arg... -> out..."; the part from "->" on may be missing
// when recording. Returns an empty string or what is wrong with the line.
std::string parse_case(const std::string &line, bool need_results, Case &c)
{
    std::vector<std::string> tokens = split(line);
    c = Case();
    c.routine = routine_named(tokens[0]);
    if (!c.routine)
        return "unknown routine '" + tokens[0] + "'";
    std::size_t k = 1;
    for (; k < tokens.size() && tokens[k] != "->"; k++) {
        c.args.emplace_back();
        if (!parse_vec(tokens[k], c.args.back()))
            return "bad argument '" + tokens[k] + "'";
    }
    const char *types = c.routine->types;
    if (c.args.size() != std::strlen(types))
        return "wrong number of arguments";
    for (std::size_t a = 0; a < c.args.size(); a++) {
        const char t = types[a];
        if (c.args[a].type != (t == 'D' || t == 'd' ? 'd' : 'i'))
            return "argument " + std::to_string(a + 1) + " has the wrong type";
        if ((t == 'D' || t == 'I') && c.args[a].size() != 1)
            return "argument " + std::to_string(a + 1) + " must hold one number";
    }
    if (!c.routine->lengths_ok(c.args))
        return "vectors shorter than the counts";
    if (k == tokens.size()) {
        if (need_results)
            return "no results";
        return "";
    }
    for (k++; k < tokens.size(); k++) {
        c.expected.emplace_back();
        if (!parse_vec(tokens[k], c.expected.back()))
            return "bad result '" + tokens[k] + "'";
    }
    const std::size_t n_results = c.routine->outputs.empty() ? 1 : c.routine->outputs.size();
    if (need_results && c.expected.size() != n_results)
        return "wrong number of results";
    return "";
}

// Runs a case on a copy of its arguments, with the floating-point control
// register set to `control` for the call, and returns the results in the
// format of the case file; sets changed_input to the first input argument
// the call modified (0 if none), and mode_kept to whether the call returned
// with the control register as it was set.
std::vector<Vec> run_case(const Case &c, void *fn, unsigned long long control,
                          int &changed_input, bool &mode_kept)
{
    std::vector<Vec> args = c.args, results;
    if (control == default_float_control) {
        c.routine->call(fn, args, results);
        mode_kept = read_float_control() == control;
    } else {
        write_float_control(control);
        c.routine->call(fn, args, results);
        mode_kept = read_float_control() == control;
        write_float_control(default_float_control);
    }
    changed_input = 0;
    const std::vector<int> &outs = c.routine->outputs;
    for (std::size_t a = 0; a < args.size(); a++) {
        bool is_output = false;
        for (int o : outs)
            is_output |= (o == (int)a);
        if (is_output)
            results.push_back(args[a]);
        else if (!changed_input && !(args[a] == c.args[a]))
            changed_input = (int)a + 1;
    }
    return results;
}

bool is_nan_bits(std::uint64_t b)
{
    return (b & 0x7ff0000000000000ull) == 0x7ff0000000000000ull && (b & 0x000fffffffffffffull);
}

bool same_result(const Vec &expected, const Vec &actual, bool nan_bits_fixed)
{
    if (expected.type != actual.type || expected.size() != actual.size())
        return false;
    if (expected.type == 'i')
        return expected.i == actual.i;
    for (std::size_t k = 0; k < expected.d.size(); k++) {
        const std::uint64_t e = expected.d[k], a = actual.d[k];
        if (e == a)
            continue;
        if (!nan_bits_fixed && is_nan_bits(e) && is_nan_bits(a))
            continue;
        return false;
    }
    return true;
}

std::string shorten(const std::string &s)
{
    return s.size() <= 200 ? s : s.substr(0, 200) + "...";
}

bool read_line(std::FILE *in, std::string &line)
{
    line.clear();
    int ch;
    while ((ch = std::fgetc(in)) != EOF && ch != '\n')
        if (ch != '\r')
            line += static_cast<char>(ch);
    return ch != EOF || !line.empty();
}

}  // namespace

int main(int argc, char **argv)
{
    const char *option = argc == 4 ? argv[1] : "";
    const bool record = std::strcmp(option, "--record") == 0;
    const bool differs = std::strcmp(option, "--each-mode-differs") == 0;
    const bool all_modes = differs || std::strcmp(option, "--all-modes") == 0;
    if (argc != 3 && !record && !all_modes) {
        std::fprintf(stderr, "usage: %s [--record | --all-modes | --each-mode-differs] LIBDIR CASES\n",
                     argv[0]);
        return 2;
    }
    if (read_float_control() != default_float_control) {
        std::fprintf(stderr, "the runner does not start in the default floating-point mode\n");
        return 2;
    }
    // The modes each case runs in: the default first, then every other mode
    // that this processor keeps when it is set.
    struct Mode {
        const char *name;
        unsigned long long control;
        long failed;
    };
    std::vector<Mode> modes = {{"default", default_float_control, 0}};
    // A build without the switch would stop at its first NaN in a mode that
    // traps, so --each-mode-differs leaves those out.
    if (all_modes)
        for (const FloatMode &m : float_modes) {
            if (differs && m.traps)
                continue;
            write_float_control(m.control);
            const bool kept = read_float_control() == m.control;
            write_float_control(default_float_control);
            if (kept)
                modes.push_back({m.name, m.control, 0});
            else
                std::printf("mode %s: not supported by this processor, skipped\n", m.name);
        }
    if (all_modes && modes.size() < 2) {
        std::fprintf(stderr, "no floating-point mode other than the default can be set\n");
        return 2;
    }
    const std::string dir = argv[argc - 2];
    const char *cases_path = argv[argc - 1];

    Library libraries[] = {{"curve_contrast"}, {"gauss_field"}, {"peak_draw"}, {"resample_stat"}};
    for (Library &lib : libraries) {
        const std::string path = dir + "/" + lib.name + library_suffix;
        lib.handle = open_library(path);
        if (!lib.handle) {
            std::fprintf(stderr, "cannot load %s\n", path.c_str());
            return 2;
        }
    }
    // Every routine of the contract, found by name in each library exporting it.
    struct Target {
        const char *library, *routine;
        void *fn;
    };
    std::vector<Target> targets;
    for (const Export &e : exports)
        for (Library &lib : libraries)
            if (std::strcmp(lib.name, e.library) == 0) {
                void *fn = find_routine(lib.handle, e.routine);
                if (!fn) {
                    std::fprintf(stderr, "%s does not export %s\n", e.library, e.routine);
                    return 2;
                }
                targets.push_back({e.library, e.routine, fn});
            }

    std::FILE *in = std::strcmp(cases_path, "-") == 0 ? stdin : std::fopen(cases_path, "rb");
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", cases_path);
        return 2;
    }

    long passed = 0, failed = 0, line_number = 0;
    const long max_reports = 200;
    std::string line;
    Case c;
    while (read_line(in, line)) {
        line_number++;
        if (line.empty() || line[0] == '#') {
            if (record)
                std::printf("%s\n", line.c_str());
            continue;
        }
        const std::string problem = parse_case(line, !record, c);
        if (!problem.empty()) {
            std::fprintf(record ? stderr : stdout, "line %ld: malformed case: %s\n", line_number,
                         problem.c_str());
            if (record)
                return 2;
            failed++;
            continue;
        }
        for (const Target &t : targets) {
            if (std::strcmp(t.routine, c.routine->name) != 0)
                continue;
            if (record) {
                int changed_input;
                bool mode_kept;
                const std::vector<Vec> results =
                    run_case(c, t.fn, default_float_control, changed_input, mode_kept);
                std::string out = split(line)[0];
                for (const Vec &a : c.args)
                    out += " " + format_vec(a);
                out += " ->";
                for (const Vec &r : results)
                    out += " " + format_vec(r);
                std::printf("%s\n", out.c_str());
                break;  // recorded from the first library that exports the routine
            }
            for (Mode &mode : modes) {
                int changed_input;
                bool mode_kept;
                const std::vector<Vec> results =
                    run_case(c, t.fn, mode.control, changed_input, mode_kept);
                bool ok = changed_input == 0 && mode_kept;
                for (std::size_t k = 0; ok && k < results.size(); k++)
                    ok = same_result(c.expected[k], results[k], c.routine->nan_bits_fixed);
                if (ok) {
                    passed++;
                    continue;
                }
                mode.failed++;
                if (++failed > max_reports || differs)
                    continue;
                std::printf("line %ld: %s in %s", line_number, c.routine->name, t.library);
                if (all_modes)
                    std::printf(", mode %s", mode.name);
                std::printf(":");
                if (changed_input)
                    std::printf(" modified input argument %d", changed_input);
                if (!mode_kept)
                    std::printf(" returned with another floating-point mode");
                std::printf("\n");
                for (std::size_t k = 0; k < results.size(); k++)
                    if (!same_result(c.expected[k], results[k], c.routine->nan_bits_fixed))
                        std::printf("  result %d: expected %s\n            got      %s\n",
                                    (int)k + 1, shorten(format_vec(c.expected[k])).c_str(),
                                    shorten(format_vec(results[k])).c_str());
            }
        }
    }
    if (in != stdin)
        std::fclose(in);
    if (record)
        return 0;
    if (differs) {
        // Every mode but the default must have changed some result.
        bool each = modes[0].failed == 0 && passed > 0;
        for (const Mode &mode : modes) {
            std::printf("mode %s: %ld failed\n", mode.name, mode.failed);
            each = each && (mode.control == default_float_control || mode.failed > 0);
        }
        std::printf(each ? "every mode but the default changes results\n"
                         : "FAIL: some mode changes no result, or the default mode fails\n");
        return each ? 0 : 1;
    }
    if (failed > max_reports)
        std::printf("(%ld more failures not shown)\n", failed - max_reports);
    if (all_modes)
        for (const Mode &mode : modes)
            std::printf("mode %s: %ld failed\n", mode.name, mode.failed);
    std::printf("%ld passed, %ld failed\n", passed, failed);
    return failed == 0 && passed > 0 ? 0 : 1;
}
