// The estimators and the window search of curve_contrast, compiled into this
// library from the same sources, so that every value it forms (kernel masses,
// scalings, densities, the plain fits and variances of its fallback) comes
// from the code that multiscale_stat runs. Hidden here as there.
#include "../curve_contrast/estimators.cpp"
#include "../curve_contrast/window_index.cpp"
