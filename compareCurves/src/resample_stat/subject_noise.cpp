// The subject correction of the wild bootstrap's noise: each subject's
// residuals times (I - sym(H))^(-1/2), H the block of the pilot fit's hat
// matrix between the subject's own observations, by the package's own
// eigen decomposition (symmetric_eigen.h) and products summed in a fixed
// order, so the same bits on every platform whatever linear algebra the
// host has.

#include <stdlib.h>

#include "../common/arithmetic.h"
#include "../common/export.h"
#include "../common/float_mode.h"
#include "symmetric_eigen.h"

namespace {

// Block of m: A = I - (H + H')/2 into a, its decomposition, and the noise
// V diag(1 / sqrt(max(lambda, floor))) V' e into out; w holds m. A block
// with an element of H that is not finite gives NaN.
void correct_block(int m, const double *h, const double *e, double floor, double *a, double *v,
                   double *w, double *out)
{
    for (int j = 0; j < m; j++)
        for (int i = 0; i < m; i++) {
            const double s = (h[i + (long long)j * m] + h[j + (long long)i * m]) / 2.0;
            a[i + (long long)j * m] = (i == j ? 1.0 : 0.0) - s;
        }
    if (jacobi_eigen(m, a, v) < 0) {
        for (int i = 0; i < m; i++)
            out[i] = __builtin_nan("");
        return;
    }
    // w_k = (v_k' e) / sqrt(max(lambda_k, floor)), summed over i ascending
    for (int k = 0; k < m; k++) {
        const double *vk = v + (long long)k * m;
        double sum = 0.0;
        for (int i = 0; i < m; i++)
            sum += vk[i] * e[i];
        const double lambda = a[k + (long long)k * m];
        w[k] = sum / root(lambda > floor ? lambda : floor);
    }
    // out_i = sum over k ascending of v_ik w_k
    for (int i = 0; i < m; i++)
        out[i] = 0.0;
    for (int k = 0; k < m; k++) {
        const double *vk = v + (long long)k * m;
        const double wk = w[k];
        for (int i = 0; i < m; i++)
            out[i] += vk[i] * wk;
    }
}

}  // namespace

// n_blocks subjects' blocks one after the other: block b has m_b =
// block_sizes[b] observations (a size below 0 counts as 0), its m_b x m_b
// hat block (column-major) in hat_blocks and its m_b residuals e in
// residuals, each after those of the blocks before it; noise receives
// V diag(1 / sqrt(max(lambda, floor))) V' e for each block, lambda and V the
// eigenvalues and vectors of I - (H + H')/2 (cyclic Jacobi, symmetric_eigen.h).
// A block whose hat block holds an element that is not finite gives NaN
// noise; a failed allocation sets all noise to NaN. n_blocks <= 0 writes
// nothing. The arithmetic runs in the default floating-point mode whatever
// the caller's.
EXPORTED void subject_noise(const int *n_blocks, const int *block_sizes, const double *hat_blocks,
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
        work = (double *)malloc(sizeof(double) * (size_t)(2 * largest * largest + largest));
        if (!work) {
            for (long long i = 0; i < total; i++)
                noise[i] = __builtin_nan("");
            float_mode_leave(mode);
            return;
        }
    }
    const double f = *floor;
    const double *h = hat_blocks, *e = residuals;
    double *out = noise;
    for (int b = 0; b < nb; b++) {
        const int m = block_sizes[b] > 0 ? block_sizes[b] : 0;
        if (m == 0)
            continue;
        correct_block(m, h, e, f, work, work + (long long)m * m, work + 2LL * m * m, out);
        h += (long long)m * m;
        e += m;
        out += m;
    }
    free(work);
    float_mode_leave(mode);
}
