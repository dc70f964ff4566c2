// The estimators, the window search and the window route of the group tables
// of curve_contrast, compiled into this library from the same sources, so
// that every value it forms (kernel masses, scalings, densities, the plain
// fits and variances of its fallback, the residual variances of one column
// by the window route) comes from the code that multiscale_stat runs.
// Hidden here as there.
#include "../curve_contrast/estimators.cpp"
#include "../curve_contrast/window_index.cpp"
#include "../curve_contrast/group_tables.cpp"
#include "../curve_contrast/window_fit.cpp"
