// The subject correction of the wild bootstrap's noise: each subject's
// residuals times (I - sym(H))^(-1/2), H the block of the pilot fit's hat
// matrix between the subject's own observations, by the package's own
// eigen decomposition (symmetric_eigen.h) and products summed in a fixed
// order, so the same bits on every platform whatever linear algebra the
// host has.

#include "../common/arithmetic.h"
#include "../common/export.h"
#include "../common/float_mode.h"
#include "../common/heap.h"
#include "hat_weight.h"
#include "resample_stat.h"
#include "symmetric_eigen.h"

namespace {

// The largest block decomposed by Jacobi rotations.
const int jacobi_largest = 8;

// The per-observation window sums of the pilot fit that its hat matrix's
// rows come from (local_fit in the package's R code).
struct pilot_rows {
    const double *x, *s1, *s2, *den, *count;
    const int *fallback;
    double h;
};

// Block of m observations starting at observation `first`: A = I - (H +
// H')/2 into a, H[i, j] = hat_weight(x_j - x_i, ...) from row i's window
// sums (hat_weight.h); its decomposition; and the noise V diag(1 / sqrt(max(lambda, floor))) V' e
// into out; hat, v (m x m), w and lambda (m) are working space. A block
// whose A has an element that is not finite gives NaN.
void correct_block(int m, const pilot_rows &p, long long first, const double *e, double floor,
                   double *hat, double *a, double *v, double *w, double *lambda, double *out)
{
    const double *x = p.x + first;
    const double h2 = p.h * p.h;
    for (int i = 0; i < m; i++) {
        const long long r = first + i;
        for (int j = 0; j < m; j++) {
            hat[i + (long long)j * m] = hat_weight(x[j] - x[i], p.h, h2, p.s1[r], p.s2[r],
                                                   p.den[r], p.fallback[r] != 0, p.count[r]);
        }
    }
    for (int j = 0; j < m; j++)
        for (int i = 0; i < m; i++) {
            const double s = (hat[i + (long long)j * m] + hat[j + (long long)i * m]) / 2.0;
            a[i + (long long)j * m] = (i == j ? 1.0 : 0.0) - s;
        }
    // Jacobi rotations for small blocks (eigenvector k in column k of v,
    // eigenvalue a[k, k]), Householder and QL beyond (eigenvector k in row
    // k of a, eigenvalue lambda[k]), which is faster from about ten rows on
    const bool small = m <= jacobi_largest;
    const bool done =
        small ? jacobi_eigen(m, a, v) >= 0 : householder_eigen(m, a, lambda, v, w) >= 0;
    if (!done) {
        for (int i = 0; i < m; i++)
            out[i] = __builtin_nan("");
        return;
    }
    const double *vectors = small ? v : a;
    // w_k = (v_k' e) / sqrt(max(lambda_k, floor)), summed over i ascending
    for (int k = 0; k < m; k++) {
        const double *vk = vectors + (long long)k * m;
        double sum = 0.0;
        for (int i = 0; i < m; i++)
            sum += vk[i] * e[i];
        const double value = small ? a[k + (long long)k * m] : lambda[k];
        w[k] = sum / root(value > floor ? value : floor);
    }
    // out_i = sum over k ascending of v_ik w_k
    for (int i = 0; i < m; i++)
        out[i] = 0.0;
    for (int k = 0; k < m; k++) {
        const double *vk = vectors + (long long)k * m;
        const double wk = w[k];
        for (int i = 0; i < m; i++)
            out[i] += vk[i] * wk;
    }
}

}  // namespace

// n_blocks subjects' blocks one after the other: block b has m_b =
// block_sizes[b] observations (a size below 0 counts as 0), each after those
// of the blocks before it in x, s1, s2, den, fallback, count and residuals:
// the design point, the pilot fit's window sums s1 = sum k d and s2 =
// sum k d^2 and den = s0 s2 - s1^2 at that point (kernel k = h^2 - d^2,
// bandwidth h), whether the fit there fell back to the window's mean
// (nonzero) and the window's count, and the residual e. noise receives, for
// each block, V diag(1 / sqrt(max(lambda, floor))) V' e, lambda and V the
// eigenvalues and vectors of I - (H + H')/2, H the block of the pilot's hat
// matrix between the block's observations (cyclic Jacobi,
// symmetric_eigen.h; Householder reduction and QL iterations for blocks of
// more than 8). A block whose matrix holds an element that is not
// finite gives NaN noise; a failed allocation sets all noise to NaN.
// n_blocks <= 0 writes nothing. The arithmetic runs in the default
// floating-point mode whatever the caller's.
EXPORTED void subject_noise(const int *n_blocks, const int *block_sizes, const double *x,
                            const double *s1, const double *s2, const double *den,
                            const int *fallback, const double *count, const double *h,
                            const double *residuals, const double *floor, double *noise)
{
    const float_mode mode = float_mode_enter();
    const int nb = *n_blocks;
    long long largest = 0, total = 0;
    for (int b = 0; b < nb; b++) {
        const long long m = block_sizes[b] > 0 ? block_sizes[b] : 0;
        largest = m > largest ? m : largest;
        total += m;
    }
    double *work = nullptr;
    if (largest > 0) {
        work = take_doubles(3 * largest * largest + 2 * largest);
        if (!work) {
            for (long long i = 0; i < total; i++)
                noise[i] = __builtin_nan("");
            float_mode_leave(mode);
            return;
        }
    }
    const pilot_rows p = {x, s1, s2, den, count, fallback, *h};
    const double f = *floor;
    long long first = 0;
    for (int b = 0; b < nb; b++) {
        const int m = block_sizes[b] > 0 ? block_sizes[b] : 0;
        if (m == 0)
            continue;
        const long long mm = (long long)m * m;
        correct_block(m, p, first, residuals + first, f, work, work + mm, work + 2 * mm,
                      work + 3 * mm, work + 3 * mm + m, noise + first);
        first += m;
    }
    free(work);
    float_mode_leave(mode);
}
