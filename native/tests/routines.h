// The types of the exported routines, as the host looks them up by name:
// taken from the libraries' headers, so that a routine whose signature
// changes there changes here, and a test that calls it the old way fails to
// compile.
#ifndef TESTS_ROUTINES_H
#define TESTS_ROUTINES_H

#include "../../compareCurves/src/curve_contrast/curve_contrast.h"
#include "../../compareCurves/src/gauss_field/gauss_field.h"
#include "../../compareCurves/src/peak_draw/peak_draw.h"
#include "../../compareCurves/src/resample_stat/resample_stat.h"

#include <type_traits>

using KernelFn = decltype(epanc);
using LocalLinearFn = decltype(m_ll);
using DensityFn = decltype(dens);
using VarianceFn = decltype(sigma);
using ScalingFn = decltype(ker_scaling);
using MultiscaleStatFn = decltype(multiscale_stat);
using CovValFn = decltype(cov_val);
using CovMatrixFn = decltype(cov_matrix);
using PeakDrawFn = decltype(peak_draw);
using ResampleStatFn = decltype(resample_stat);
using BootstrapStatFn = decltype(bootstrap_stat);
using FitInflationFn = decltype(fit_inflation);
using GlobalStatFn = decltype(global_stat);
using BootstrapGlobalFn = decltype(bootstrap_global);
using SubjectNoiseFn = decltype(subject_noise);
using FieldFactorFn = decltype(field_factor);
using FieldDrawsFn = decltype(field_draws);
using PilotFitFn = decltype(pilot_fit);
using FieldNormalsFn = decltype(field_normals);

// awert is looked up with the kernel's type.
static_assert(std::is_same<decltype(awert), KernelFn>::value, "awert and epanc differ in type");

#endif
