# The package's libraries, in one place: for each, its sources (relative to
# compareCurves/src/), the routines it exports (exactly these) and the C library
# routines it may import (no others). Read by the CMake build
# (CMakeLists.txt), included by Makevars.common and read by
# tools/library-contract.sh, which gives the lists to the checks of
# libraries built otherwise. Plain `NAME = value` lines only, so that make,
# CMake and the shell all read them alike; a value continues on the next
# line after a trailing backslash.
#
# Every .cpp file in a library's folder is one of its sources here (the CMake
# build refuses a folder that holds another), the first NAME/NAME.cpp, with
# the exported routines; resample_stat/shared_estimators.cpp compiles
# curve_contrast's estimators into resample_stat by #include. NAME/NAME.h
# declares exactly the routines of NAME_EXPORTS (the CMake build refuses a
# header that differs) and is included by the sources that define them;
# awert and epanc, which two libraries export each, are defined once, in
# common/awert_routine.inc and common/epanc_routine.inc.

LIBRARIES = curve_contrast gauss_field peak_draw resample_stat

curve_contrast_SOURCES = curve_contrast/curve_contrast.cpp curve_contrast/estimators.cpp \
  curve_contrast/group_tables.cpp curve_contrast/stat_scratch.cpp \
  curve_contrast/window_fit.cpp curve_contrast/window_index.cpp
curve_contrast_EXPORTS = awert dens epanc ker_scaling m_ll multiscale_stat sigma
curve_contrast_IMPORTS = malloc free memset

gauss_field_SOURCES = gauss_field/gauss_field.cpp gauss_field/covariance.cpp \
  gauss_field/field_matrix.cpp gauss_field/cross_sum.cpp
gauss_field_EXPORTS = cov_matrix cov_val epanc
gauss_field_IMPORTS =

peak_draw_SOURCES = peak_draw/peak_draw.cpp
peak_draw_EXPORTS = awert peak_draw
peak_draw_IMPORTS =

# The package's own library for the statistics of many response vectors on
# one design (resampling) and the variance inflation of the groups' fits
# (where pairs are compared); built and checked under the same rules.
resample_stat_SOURCES = resample_stat/resample_stat.cpp resample_stat/column_sums.cpp \
  resample_stat/design_rows.cpp resample_stat/scratch.cpp \
  resample_stat/shared_estimators.cpp resample_stat/fit_inflation.cpp \
  resample_stat/window_moments.cpp resample_stat/multipliers.cpp \
  resample_stat/global_stat.cpp resample_stat/grid_moments.cpp \
  resample_stat/symmetric_eigen.cpp resample_stat/subject_noise.cpp \
  resample_stat/field_factor.cpp resample_stat/pilot_fit.cpp
resample_stat_EXPORTS = bootstrap_global bootstrap_stat fit_inflation global_stat resample_stat \
  subject_noise field_factor field_draws pilot_fit field_normals
resample_stat_IMPORTS = malloc free memset

# The entry routines whose conformance cases the package ships for
# check_bits() (inst/conformance/cases.txt: an evenly spaced subset of
# native/tests/conformance/cases.txt, made by tools/conformance-subset.sh).
CHECK_BITS_ROUTINES = multiscale_stat cov_matrix peak_draw resample_stat fit_inflation \
  bootstrap_stat global_stat bootstrap_global subject_noise field_factor field_draws \
  pilot_fit field_normals
