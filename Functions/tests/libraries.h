// The three deliverables, loaded as the host loads them: by file name, each
// routine looked up by its plain name.
#ifndef TESTS_LIBRARIES_H
#define TESTS_LIBRARIES_H

#include <dlfcn.h>
#include <gtest/gtest.h>

// Owns one dlopen handle and hands out typed pointers into it; a failed load or lookup is recorded
// as a non-fatal test failure and yields null, so a test must check a pointer before calling it.
class LoadedLibrary {
public:
    // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
    // keeps same-named exports such as epanc from serving libraries loaded later.
    explicit LoadedLibrary(const char *path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        if (!handle_)
            ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
    }
    ~LoadedLibrary()
    {
        if (handle_)
            dlclose(handle_);
    }
    // A copy would close the same handle twice.
    LoadedLibrary(const LoadedLibrary &) = delete;
    LoadedLibrary &operator=(const LoadedLibrary &) = delete;

    template <class Fn> Fn *routine(const char *name) const
    {
        // Without the handle test, a null handle could mean RTLD_DEFAULT and search the whole
        // program.
        void *sym = handle_ ? dlsym(handle_, name) : nullptr;
        if (!sym)
            ADD_FAILURE() << "routine '" << name << "' not found";
        return reinterpret_cast<Fn *>(sym);
    }

private:
    void *handle_;
};

using KernelFn = double(double);
using LocalLinearFn = double(const double *y, const double *x, int n, double point, double h);
using DensityFn = double(const double *x, int n, double point, double h);
using VarianceFn = double(const double *y, const double *x, int n, double h);
using ScalingFn = double(double point, double h);
using MultiscaleStatFn = void(const double *y, const double *x, const int *group_sizes,
                              const int *n_total, const int *n_groups, const double *grid,
                              const double *bandwidths, const int *n_grid,
                              const int *n_bandwidths, const double *corrections,
                              double *stat_matrix);
using CovValFn = double(double point1, double point2, double h1, double h2);
using CovMatrixFn = void(const double *points, const double *widths, const int *n_pairs,
                         double *cov_out);
using PeakDrawFn = void(const double *draws, const int *n_groups, const int *n_points,
                        const double *corrections, double *max_plain, double *max_corrected);

struct CurveContrast {
    LoadedLibrary lib{CURVE_CONTRAST_LIB};
    KernelFn *epanc = lib.routine<KernelFn>("epanc");
    KernelFn *awert = lib.routine<KernelFn>("awert");
    LocalLinearFn *m_ll = lib.routine<LocalLinearFn>("m_ll");
    DensityFn *dens = lib.routine<DensityFn>("dens");
    VarianceFn *sigma = lib.routine<VarianceFn>("sigma");
    ScalingFn *ker_scaling = lib.routine<ScalingFn>("ker_scaling");
    MultiscaleStatFn *multiscale_stat = lib.routine<MultiscaleStatFn>("multiscale_stat");
};

struct GaussField {
    LoadedLibrary lib{GAUSS_FIELD_LIB};
    KernelFn *epanc = lib.routine<KernelFn>("epanc");
    CovValFn *cov_val = lib.routine<CovValFn>("cov_val");
    CovMatrixFn *cov_matrix = lib.routine<CovMatrixFn>("cov_matrix");
};

struct PeakDraw {
    LoadedLibrary lib{PEAK_DRAW_LIB};
    KernelFn *awert = lib.routine<KernelFn>("awert");
    PeakDrawFn *peak_draw = lib.routine<PeakDrawFn>("peak_draw");
};

#endif
