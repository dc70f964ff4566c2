// The wild bootstrap's multipliers (multipliers.h).

#include "multipliers.h"

#include "../common/arithmetic.h"
#include "../common/lanes.h"

namespace {

// SplitMix64: the state advances by the golden gamma, each output is the
// state's finalising mix.
const key64 golden_gamma = 0x9E3779B97F4A7C15ULL;

inline key64 mix(key64 z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The top 52 bits of z as a uniform in (0, 1): (i + 1/2) 2^-52, exact.
inline double unit_interval(key64 z)
{
    return ((double)(long long)(z >> 12) + 0.5) * 0x1.0p-52;
}

const double ln2_hi = 6.93147180369123816490e-01, /* 0x3fe62e42 fee00000 */
    ln2_lo = 1.90821492927058770002e-10,           /* 0x3dea39ef 35793c76 */
    Lg1 = 6.666666666666735130e-01,                /* 0x3FE55555 55555593 */
    Lg2 = 3.999999999940941908e-01,                /* 0x3FD99999 9997FA04 */
    Lg3 = 2.857142874366239149e-01,                /* 0x3FD24924 94229359 */
    Lg4 = 2.222219843214978396e-01,                /* 0x3FCC71C5 1D8E78AF */
    Lg5 = 1.818357216161805012e-01,                /* 0x3FC74664 96CB03DE */
    Lg6 = 1.531383769920937332e-01,                /* 0x3FC39A09 D078C69F */
    Lg7 = 1.479819860511658591e-01;                /* 0x3FC2F112 DF3E5244 */

typedef unsigned long long upair __attribute__((vector_size(16)));

// The exponent k (a two's complement word) as a double, lane by lane.
inline double exponent_value(key64 k)
{
    return (double)(long long)k;
}

inline dpair exponent_value(upair k)
{
    const dpair r = {(double)(long long)k[0], (double)(long long)k[1]};
    return r;
}

// x = 2^k (1 + f) with 1 + f in [sqrt(2)/2, sqrt(2)); log(1 + f) =
// f - f^2/2 + s (f^2/2 + R(s^2)), s = f / (2 + f), R a minimax polynomial
// of 2 atanh(s) / s - 1 - ... ; k ln 2 in two parts. For one double (V
// double, U key64) or two lanes (dpair, upair), each lane the same steps.
template <class V, class U> inline __attribute__((always_inline)) V log_of(V x)
{
    U i;
    __builtin_memcpy(&i, &x, sizeof i);
    // the high word, moved so that k counts from sqrt(2)/2
    U hx = (i >> 32) + (0x3ff00000 - 0x3fe6a09e);
    const U k = (hx >> 20) - 0x3ff;
    hx = (hx & 0x000fffff) + 0x3fe6a09e;
    i = hx << 32 | (i & 0xffffffffULL);
    V m;
    __builtin_memcpy(&m, &i, sizeof m);
    const V f = m - 1.0;
    const V hfsq = 0.5 * f * f;
    const V s = f / (2.0 + f);
    const V z = s * s;
    const V w = z * z;
    const V t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const V t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    const V r = t2 + t1;
    const V dk = exponent_value(k);
    return s * (hfsq + r) + dk * ln2_lo - hfsq + f + dk * ln2_hi;
}

}  // namespace

double log_normal(double x)
{
    return log_of<double, key64>(x);
}

namespace {

inline dpair root_pair(dpair v)
{
#if defined(__x86_64__) || defined(__amd64__)
    return __builtin_ia32_sqrtpd(v);
#else
    const dpair r = {root(v[0]), root(v[1])};
    return r;
#endif
}

}  // namespace

// Units are taken CHUNK at a time: first each unit's product of uniforms
// and sign (integer steps, one unit after the other), then the logarithms
// and roots two at a time, whose divisions and roots dominate.
void draw_multipliers(key64 key, int n, double *w)
{
    enum { CHUNK = 64 };
    double product[CHUNK];
    unsigned long long sign[CHUNK];
    key64 state = key;
    for (int j0 = 0; j0 < n; j0 += CHUNK) {
        const int m = n - j0 < CHUNK ? n - j0 : CHUNK;
        for (int j = 0; j < m; j++) {
            const key64 z1 = mix(state += golden_gamma);
            const key64 z2 = mix(state += golden_gamma);
            const key64 z3 = mix(state += golden_gamma);
            product[j] = unit_interval(z1) * unit_interval(z2) * unit_interval(z3);
            sign[j] = (z1 >> 11 & 1) << 63;
        }
        int j = 0;
        for (; j + 2 <= m; j += 2) {
            dpair p;
            __builtin_memcpy(&p, product + j, sizeof p);
            const dpair v = root_pair(log_of<dpair, upair>(p) * (-1.0 / 3.0));
            upair bits, flip;
            __builtin_memcpy(&bits, &v, sizeof bits);
            __builtin_memcpy(&flip, sign + j, sizeof flip);
            bits ^= flip;  // the sign bit: -v where flipped
            __builtin_memcpy(w + j0 + j, &bits, sizeof bits);
        }
        for (; j < m; j++) {
            const double v = root(log_of<double, key64>(product[j]) * (-1.0 / 3.0));
            w[j0 + j] = sign[j] ? -v : v;
        }
    }
}

void draw_normals(key64 key, long long n, double *z)
{
    key64 state = key;
    long long j = 0;
    while (j < n) {
        const double v1 = 2.0 * unit_interval(mix(state += golden_gamma)) - 1.0;
        const double v2 = 2.0 * unit_interval(mix(state += golden_gamma)) - 1.0;
        const double s = v1 * v1 + v2 * v2;
        if (!(s < 1.0))
            continue;
        const double r = root(-2.0 * log_of<double, key64>(s) / s);
        z[j++] = v1 * r;
        if (j < n)
            z[j++] = v2 * r;
    }
}

bool read_key(const double *keys, long long c, key64 *key)
{
    const double hi = keys[2 * c], lo = keys[2 * c + 1];
    const double top = 4294967296.0;
    if (!(hi >= 0.0 && hi < top && lo >= 0.0 && lo < top))  // false for NaN
        return false;
    const key64 h = (key64)hi, l = (key64)lo;
    if ((double)h != hi || (double)l != lo)
        return false;
    *key = h << 32 | l;
    return true;
}

bool units_in_range(const int *unit, int nt, int n_units)
{
    bool valid = n_units > 0;
    for (int j = 0; j < nt && valid; j++)
        valid = unit[j] >= 1 && unit[j] <= n_units;
    return valid;
}

void fill_responses(const double *centre, const double *scale, const int *unit, int n_units,
                    const double *keys, int nt, long long c0, int columns, double *w, double *y)
{
    for (int c = 0; c < columns; c++) {
        double *yc = y + (long long)c * nt;
        key64 key;
        if (!read_key(keys, c0 + c, &key)) {
            for (int j = 0; j < nt; j++)
                yc[j] = __builtin_nan("");
            continue;
        }
        draw_multipliers(key, n_units, w);
        for (int j = 0; j < nt; j++)
            yc[j] = centre[j] + scale[j] * w[unit[j] - 1];
    }
}
