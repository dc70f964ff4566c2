// The routines the peak_draw library exports, as a host declares them;
// each is described at its definition (peak_draw.cpp). The library's
// own sources include this header, so a definition that drifts from it does
// not compile, and the native tests and fuzzers take the routines' types
// from it. C or C++.
#ifndef PEAK_DRAW_H
#define PEAK_DRAW_H

#ifdef __cplusplus
extern "C" {
#endif

// |v| by the libraries' rule: a value below zero is negated, so -0.0 and
// NaN come back as they are (common/awert_routine.inc).
double awert(double v);
// The largest absolute pairwise difference of one simulated draw, plain and
// after a correction per position.
void peak_draw(const double *draws, const int *n_groups, const int *n_points,
               const double *corrections, double *max_plain, double *max_corrected);

#ifdef __cplusplus
}
#endif

#endif
