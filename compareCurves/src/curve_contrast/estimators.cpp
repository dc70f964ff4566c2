// The estimators of one group's sample, shared by the exported building blocks
// and the multiscale statistic. Hidden inside the library, so calls between
// them bind directly and cannot be interposed by the host's symbols.
//
// Every sum starts at +0.0 and takes its terms in index order; every chain of
// divisions runs in the order written. Those orders, and the counts that pass
// through single precision, fix each result to the last bit on every platform.

#include "estimators.h"

#include "../common/arithmetic.h"
#include "../common/kernel.h"

// Local linear estimate at `point` with bandwidth h. The weights are
// K(u_i) (s2 - u_i s1) with u_i = (point - x_i) / h and s1, s2 the kernel
// moments normalised by the count and then by h; the result is
// sum(y_i w_i) / sum(w_i), unguarded: no usable window gives NaN or inf.
// Every observation takes part in both passes, so a NaN or infinite value
// anywhere in the group makes the result NaN.
double local_linear(const double *y, const double *x, int n, double point, double h)
{
    double t1 = 0.0, t2 = 0.0;
    for (int i = 0; i < n; i++) {
        double u = (point - x[i]) / h;
        local_linear_moments(kernel_epanc(u), u, &t1, &t2);  // (k u) u, not k (u u)
    }
    double nf = count_as_double(n);
    double s1 = local_linear_moment(t1, nf, h);
    double s2 = local_linear_moment(t2, nf, h);

    double den = 0.0, num = 0.0;
    for (int i = 0; i < n; i++) {
        double u = (point - x[i]) / h;
        double w = local_linear_weight(kernel_epanc(u), u, s1, s2);
        den += w;
        num += y[i] * w;
    }
    return num / den;
}

// The Riemann sums over a block of the kernel's support take this many nodes.
enum { BLOCK_NODES = 200 };

// The value at (t, h) of a quantity that is `interior` where the window
// (t - h, t + h) lies inside [0, 1], and block(delta, first) over the part
// of the support inside where an end cuts it: the block [lower, 1] with
// lower = -t / h at the left end, [-1, upper] with upper = (1 - t) / h at
// the right. The tests are strict, made on the computed quotients and false
// for NaN; when both ends apply the right block's value is the result.
template <class Block> static double cut_by_ends(double t, double h, double interior, Block block)
{
    double value = interior;
    const double lower = (-t) / h;
    if (lower > -kernel_support)
        value = block((t / h + kernel_support) / BLOCK_NODES, lower);
    const double upper = (1.0 - t) / h;
    if (upper < kernel_support)
        value = block((upper + kernel_support) / BLOCK_NODES, -kernel_support);
    return value;
}

// Left-point Riemann sum of K(v) dv over the nodes v_i = i * delta + first.
// Subtracting 1 and adding -1 round identically, so one routine serves both
// ends of the design interval.
static double kernel_block_mass(double delta, double first)
{
    double c = 0.0;
    for (int i = 0; i < BLOCK_NODES; i++) {
        double v = (double)i * delta + first;
        c += kernel_epanc(v) * delta;
    }
    return c;
}

// Mass of K over the part of the window (t - h, t + h) inside [0, 1]:
// exactly 1 in the interior; near an end, a Riemann sum over the block of
// the support inside [0, 1] (cut_by_ends).
double kernel_mass(double t, double h)
{
    return cut_by_ends(t, h, 1.0, kernel_block_mass);
}

// Boundary-corrected kernel density estimate of the design at `point`:
// ((sum K(u_i) / n) / h) / c, with c the kernel mass inside [0, 1].
double design_density(const double *x, int n, double point, double h)
{
    double c = kernel_mass(point, h);
    double s = 0.0;
    for (int i = 0; i < n; i++)
        s += kernel_epanc((point - x[i]) / h);
    return density_from_sum(s, n, h, c);
}

// Residual variance: the mean of (y_i - m_ll(x_i))^2 over the observations
// whose design point lies in [0, 1]. Each fit uses the whole group, points
// outside [0, 1] and the observation itself included; the divisor is the
// number of residuals, without a degrees-of-freedom correction.
double residual_variance(const double *y, const double *x, int n, double h)
{
    double q = 0.0;
    int count = 0;
    for (int i = 0; i < n; i++) {
        if (x[i] >= 0.0 && x[i] <= 1.0) {  // false for NaN
            double r = y[i] - local_linear(y, x, n, x[i], h);
            q += r * r;
            count++;
        }
    }
    return q / count_as_double(count);
}

// Squared L2 norm of the local linear equivalent kernel over the nodes
// u_i = i * delta + first, with moments taken over the same nodes.
static double kernel_block_norm(double delta, double first)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < BLOCK_NODES; i++) {
        double u = (double)i * delta + first;
        double k = kernel_epanc(u);
        s0 += delta * k;
        s1 += (k * u) * delta;
        s2 += (u * (k * u)) * delta;
    }
    double integral = 0.0;
    for (int i = 0; i < BLOCK_NODES; i++) {
        double u = (double)i * delta + first;
        double k = kernel_epanc(u);
        double w = s2 - u * s1;
        integral += (((k * k) * w) * w) * delta;
    }
    double d = s0 * s2 - s1 * s1;
    return (integral / d) / d;
}

// Variance factor S(t, h) of a local linear estimate: the integral of K^2 over
// [-1, 1] in the interior (0.6, as a 200-node sum), the norm of the
// boundary-adapted kernel where the window is cut by an end of [0, 1]
// (cut_by_ends; t = 0.9, h = 0.1 gives (1 - t) / h = 0.9999999999999998 and
// takes the right block).
double kernel_scaling(double point, double h)
{
    return boundary_scaling(point, h, interior_scaling());
}

// The 200-node sum of K^2 over [-1, 1]: the same value at every point and
// bandwidth, so a caller that needs it many times may compute it once.
double interior_scaling()
{
    constexpr double delta = 2.0 * kernel_support / BLOCK_NODES;  // 0.01
    double value = 0.0;
    for (int i = 0; i < BLOCK_NODES; i++) {
        double k = kernel_epanc((double)i * delta - kernel_support);
        value += (k * k) * delta;
    }
    return value;
}

// The scaling at (point, h) given the interior value: the boundary blocks
// replace it where the window is cut by an end of [0, 1].
double boundary_scaling(double point, double h, double interior)
{
    return cut_by_ends(point, h, interior, kernel_block_norm);
}
