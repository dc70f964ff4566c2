// curve_contrast, gauss_field and peak_draw, loaded as the host loads them:
// by file name, each routine looked up by its plain name (resample_stat's
// tests load it the same way, with LoadedLibrary).
#ifndef TESTS_LIBRARIES_H
#define TESTS_LIBRARIES_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "routines.h"

class LoadedLibrary {
public:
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
    LoadedLibrary(const LoadedLibrary &) = delete;
    LoadedLibrary &operator=(const LoadedLibrary &) = delete;

    template <class Fn> Fn *routine(const char *name) const
    {
        void *sym = handle_ ? dlsym(handle_, name) : nullptr;
        if (!sym)
            ADD_FAILURE() << "routine '" << name << "' not found";
        return reinterpret_cast<Fn *>(sym);
    }

private:
    void *handle_;
};

// Each loads the deliverable's build, or another build of it given by path.
struct CurveContrast {
    explicit CurveContrast(const char *path = CURVE_CONTRAST_LIB) : lib(path) {}
    LoadedLibrary lib;
    KernelFn *epanc = lib.routine<KernelFn>("epanc");
    KernelFn *awert = lib.routine<KernelFn>("awert");
    LocalLinearFn *m_ll = lib.routine<LocalLinearFn>("m_ll");
    DensityFn *dens = lib.routine<DensityFn>("dens");
    VarianceFn *sigma = lib.routine<VarianceFn>("sigma");
    ScalingFn *ker_scaling = lib.routine<ScalingFn>("ker_scaling");
    MultiscaleStatFn *multiscale_stat = lib.routine<MultiscaleStatFn>("multiscale_stat");
};

struct GaussField {
    explicit GaussField(const char *path = GAUSS_FIELD_LIB) : lib(path) {}
    LoadedLibrary lib;
    KernelFn *epanc = lib.routine<KernelFn>("epanc");
    CovValFn *cov_val = lib.routine<CovValFn>("cov_val");
    CovMatrixFn *cov_matrix = lib.routine<CovMatrixFn>("cov_matrix");
};

struct PeakDraw {
    explicit PeakDraw(const char *path = PEAK_DRAW_LIB) : lib(path) {}
    LoadedLibrary lib;
    KernelFn *awert = lib.routine<KernelFn>("awert");
    PeakDrawFn *peak_draw = lib.routine<PeakDrawFn>("peak_draw");
};

#endif
