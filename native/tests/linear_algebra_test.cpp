// The package's own linear algebra in resample_stat: subject_noise (cyclic
// Jacobi) and field_factor (Householder reduction and QL iterations)
// against a plain reference decomposition written here (classical Jacobi,
// the largest off-diagonal element first, angles from the C library), to
// rounding; field_draws against the plain loops, bit for bit; and all three
// the same bits in the library as built (four lanes where the processor
// has them) and in its two-lane build.
#include "libraries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Matrix = std::vector<double>;  // column-major, n x n

struct Decomposition {
    std::vector<double> values;  // decreasing
    Matrix vectors;              // column k for values[k]
};

// Classical Jacobi: rotate the largest off-diagonal element away until all
// are below 1e-15 times the matrix's norm.
Decomposition reference_eigen(Matrix a, int n)
{
    Matrix v(n * n, 0.0);
    for (int i = 0; i < n; i++)
        v[i + i * n] = 1.0;
    double norm = 0.0;
    for (double x : a)
        norm = std::max(norm, std::fabs(x));
    for (int iteration = 0; iteration < 100 * n * n; iteration++) {
        int p = 0, q = 1;
        double largest = -1.0;
        for (int j = 0; j < n; j++)
            for (int i = 0; i < j; i++)
                if (std::fabs(a[i + j * n]) > largest) {
                    largest = std::fabs(a[i + j * n]);
                    p = i;
                    q = j;
                }
        if (n < 2 || largest <= 1e-15 * norm)
            break;
        const double angle = 0.5 * std::atan2(2.0 * a[p + q * n], a[q + q * n] - a[p + p * n]);
        const double c = std::cos(angle), s = std::sin(angle);
        for (int k = 0; k < n; k++) {  // columns p and q
            const double x = a[k + p * n], y = a[k + q * n];
            a[k + p * n] = c * x - s * y;
            a[k + q * n] = s * x + c * y;
        }
        for (int k = 0; k < n; k++) {  // rows p and q
            const double x = a[p + k * n], y = a[q + k * n];
            a[p + k * n] = c * x - s * y;
            a[q + k * n] = s * x + c * y;
        }
        for (int k = 0; k < n; k++) {
            const double x = v[k + p * n], y = v[k + q * n];
            v[k + p * n] = c * x - s * y;
            v[k + q * n] = s * x + c * y;
        }
    }
    std::vector<int> order(n);
    for (int i = 0; i < n; i++)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int i, int j) { return a[i + i * n] > a[j + j * n]; });
    Decomposition d{std::vector<double>(n), Matrix(n * n)};
    for (int k = 0; k < n; k++) {
        d.values[k] = a[order[k] + order[k] * n];
        for (int i = 0; i < n; i++)
            d.vectors[i + k * n] = v[i + order[k] * n];
    }
    return d;
}

std::uint64_t bits_of(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (bits_of(a[i]) != bits_of(b[i]))
            return false;
    return true;
}

// A block's pilot rows as a local fit's: the design points (some tied),
// the window sums s1, s2 and den of about 20 points each, now and then a
// fallback row.
struct PilotRows {
    std::vector<double> x, s1, s2, den, count;
    std::vector<int> fallback;
};

void add_rows(std::mt19937_64 &rng, int m, PilotRows &p)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < m; i++) {
        p.x.push_back(i > 0 && rng() % 6 == 0 ? p.x.back() : u(rng));
        const double w0 = (5.0 + 35.0 * u(rng)) * 1e-3, w2 = (1.0 + 7.0 * u(rng)) * 1e-5;
        const double w1 = (2.0 * u(rng) - 1.0) * 1e-5;
        p.s1.push_back(w1);
        p.s2.push_back(w2);
        p.den.push_back(w0 * w2 - w1 * w1);
        p.count.push_back(1.0 + (double)(rng() % 30));
        p.fallback.push_back(rng() % 10 == 0 ? 1 : 0);
    }
}

// The block's hat matrix from its rows, written out plainly.
Matrix hat_of(const PilotRows &p, size_t first, int m, double h)
{
    Matrix hat(m * m);
    for (int i = 0; i < m; i++)
        for (int j = 0; j < m; j++) {
            const size_t r = first + i;
            const double d = p.x[first + j] - p.x[r];
            hat[i + j * m] = p.fallback[r] ? (std::fabs(d) < h ? 1.0 : 0.0) / p.count[r]
                                           : std::max(0.0, h * h - d * d) *
                                                 (p.s2[r] - d * p.s1[r]) / p.den[r];
        }
    return hat;
}

// A covariance of rank below n, perturbed by small symmetric errors, so
// slightly indefinite, as the field's numerical integration gives.
Matrix indefinite_covariance(std::mt19937_64 &rng, int n, int inner)
{
    std::normal_distribution<double> z(0.0, 1.0);
    Matrix b(n * inner), c(n * n);
    for (double &x : b)
        x = z(rng) / std::sqrt((double)inner);
    for (int j = 0; j < n; j++)
        for (int i = 0; i <= j; i++) {
            double s = 0.0;
            for (int l = 0; l < inner; l++)
                s += b[i + l * n] * b[j + l * n];
            s += 1e-4 * z(rng);
            c[i + j * n] = c[j + i * n] = s;
        }
    return c;
}

struct Build {
    const char *name, *path;
};

void PrintTo(const Build &b, std::ostream *os)
{
    *os << b.name;
}

class LinearAlgebraTest : public ::testing::TestWithParam<Build> {
protected:
    LoadedLibrary lib{GetParam().path};
    SubjectNoiseFn *subject_noise = lib.routine<SubjectNoiseFn>("subject_noise");
    FieldFactorFn *field_factor = lib.routine<FieldFactorFn>("field_factor");
    FieldDrawsFn *field_draws = lib.routine<FieldDrawsFn>("field_draws");
    LoadedLibrary other{GetParam().path == std::string(RESAMPLE_STAT_LIB)
                            ? RESAMPLE_STAT_TWO_LANES_LIB
                            : RESAMPLE_STAT_LIB};
    SubjectNoiseFn *other_noise = other.routine<SubjectNoiseFn>("subject_noise");
    FieldFactorFn *other_factor = other.routine<FieldFactorFn>("field_factor");
    FieldDrawsFn *other_draws = other.routine<FieldDrawsFn>("field_draws");
};

// Blocks of 1 to 72 observations in one call: each block's noise within
// 1e-12 of V diag(1 / sqrt(max(lambda, 0.05))) V' e from the reference, and
// the same bits in the other build.
TEST_P(LinearAlgebraTest, SubjectNoiseMatchesTheReference)
{
    std::mt19937_64 rng(35);
    std::normal_distribution<double> z(0.0, 1.0);
    for (int call = 0; call < 20; call++) {
        std::vector<int> sizes;
        PilotRows p;
        std::vector<double> e;
        const int n_blocks = 1 + (int)(rng() % 8);
        const double h = call % 2 ? 0.1 : 0.3;
        for (int b = 0; b < n_blocks; b++) {
            // Jacobi rotations up to 8, Householder and QL beyond
            const int m = call % 4 == 3 ? 1 + (int)(rng() % 8) : 1 + (int)(rng() % 72);
            sizes.push_back(m);
            add_rows(rng, m, p);
            for (int i = 0; i < m; i++)
                e.push_back(z(rng));
        }
        std::vector<double> noise(e.size(), -1.0), again(e.size(), -2.0);
        const double floor = 0.05;
        subject_noise(&n_blocks, sizes.data(), p.x.data(), p.s1.data(), p.s2.data(),
                      p.den.data(), p.fallback.data(), p.count.data(), &h, e.data(), &floor,
                      noise.data());
        other_noise(&n_blocks, sizes.data(), p.x.data(), p.s1.data(), p.s2.data(), p.den.data(),
                    p.fallback.data(), p.count.data(), &h, e.data(), &floor, again.data());
        EXPECT_TRUE(same_bits(noise, again)) << "call " << call;
        size_t at = 0;
        for (int b = 0; b < n_blocks; b++) {
            const int m = sizes[b];
            const Matrix hat = hat_of(p, at, m, h);
            Matrix a(m * m);
            double size = 0.0;
            for (int j = 0; j < m; j++)
                for (int i = 0; i < m; i++) {
                    a[i + j * m] = (i == j ? 1.0 : 0.0) - (hat[i + j * m] + hat[j + i * m]) / 2.0;
                    size = std::max(size, std::fabs(a[i + j * m]));
                }
            const Decomposition d = reference_eigen(a, m);
            for (int i = 0; i < m; i++) {
                double want = 0.0;
                for (int k = 0; k < m; k++) {
                    double proj = 0.0;
                    for (int l = 0; l < m; l++)
                        proj += d.vectors[l + k * m] * e[at + l];
                    want += d.vectors[i + k * m] * proj / std::sqrt(std::max(d.values[k], floor));
                }
                EXPECT_NEAR(noise[at + i], want, 1e-12 * size * (1.0 + std::fabs(want)))
                    << "call " << call << " block " << b << " row " << i;
            }
            at += m;
        }
    }
}

// A block whose fit follows one point (I - H has an eigenvalue of 0.01 on
// that axis) takes the floor there: e_i / sqrt(0.05) exactly on a diagonal
// block; a block with a NaN gives NaN and leaves the next block alone.
TEST_P(LinearAlgebraTest, SubjectNoiseFloorAndNaN)
{
    // points further apart than h: a diagonal hat matrix, H_ii = h^2 s2 / den
    // = 0.99, 0.5, 0.2 (to rounding)
    const int n_blocks = 2;
    const int sizes[] = {3, 2};
    const double h = 0.1;
    const double x[] = {0.0, 0.5, 1.0, 0.2, 0.25};
    const double s1[] = {0, 0, 0, 0, 0};
    const double s2[] = {99, 50, 20, std::nan(""), 1};
    const double den[] = {1, 1, 1, 1, 1};
    const int fallback[] = {0, 0, 0, 0, 0};
    const double count[] = {1, 1, 1, 1, 1};
    const double e[] = {1.0, 2.0, -3.0, 4.0, 5.0};
    const double floor = 0.05;
    double noise[5];
    subject_noise(&n_blocks, sizes, x, s1, s2, den, fallback, count, &h, e, &floor, noise);
    // H_11 = 0.99 (to rounding): 1 - H_11 below the floor
    EXPECT_EQ(noise[0], 1.0 / std::sqrt(0.05));
    EXPECT_NEAR(noise[1], 2.0 / std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(noise[2], -3.0 / std::sqrt(0.8), 1e-15);
    EXPECT_TRUE(std::isnan(noise[3]) && std::isnan(noise[4]));
}

// Indefinite covariances of 5 to 160 rows: the eigenvalues within 1e-12 of
// the reference's (relative to the largest), F F' within 1e-11 of the
// reference's clipped and truncated matrix, the rank the reference's rule
// gives, and the same bits in the other build.
TEST_P(LinearAlgebraTest, FieldFactorMatchesTheReference)
{
    std::mt19937_64 rng(3535);
    for (int n : {5, 17, 40, 81, 160}) {
        for (int inner : {n / 3 + 1, n}) {
            const Matrix c = indefinite_covariance(rng, n, inner);
            for (double share : {1.0 - 1e-6, 0.999, 1.0}) {
                Matrix f(n * n, -1.0), g(n * n, -2.0);
                std::vector<double> values(n), values2(n);
                int rank = -7, rank2 = -8;
                field_factor(c.data(), &n, &share, f.data(), &rank, values.data());
                other_factor(c.data(), &n, &share, g.data(), &rank2, values2.data());
                EXPECT_TRUE(same_bits(f, g) && same_bits(values, values2) && rank == rank2);
                const Decomposition d = reference_eigen(c, n);
                const double top = d.values[0];
                for (int k = 0; k < n; k++)
                    EXPECT_NEAR(values[k], d.values[k], 1e-12 * top) << n << " " << k;
                // the reference's rank by the same rule
                const double tolerance = top * n * std::ldexp(1.0, -52);
                double positive = 0.0;
                int n_positive = 0;
                while (n_positive < n && d.values[n_positive] > tolerance)
                    positive += d.values[n_positive++];
                int want = 0;
                double sum = 0.0;
                while (want < n_positive && sum < share * positive)
                    sum += d.values[want++];
                // a rank at a tie of the rule's sums may differ by one
                EXPECT_LE(std::abs(rank - want), share < 1.0 ? 1 : 0) << n << " " << share;
                for (int i = 0; i < n; i++)
                    for (int j = 0; j < n; j++) {
                        double got = 0.0, ref = 0.0;
                        for (int k = 0; k < rank; k++)
                            got += f[i + k * n] * f[j + k * n];
                        for (int k = 0; k < rank; k++)
                            ref += d.vectors[i + k * n] * d.vectors[j + k * n] * d.values[k];
                        ASSERT_NEAR(got, ref, 1e-11 * top) << n << " " << i << " " << j;
                    }
                for (int k = rank; k < n; k++)
                    for (int i = 0; i < n; i++)
                        ASSERT_EQ(f[i + k * n], 0.0);
            }
        }
    }
}

// field_draws against the plain loops of its definition, bit for bit, at
// sizes that leave every remainder of the lanes' rows and columns.
TEST_P(LinearAlgebraTest, FieldDrawsAreThePlainSums)
{
    std::mt19937_64 rng(7);
    std::normal_distribution<double> z(0.0, 1.0);
    for (int n_points : {1, 3, 8, 13, 64, 70, 131})
        for (int rank : {1, 5, 29})
            for (int n_groups : {2, 3, 6}) {
                const int n_draws = 1 + (int)(rng() % 7);
                const long long fields = (long long)n_draws * (n_groups - 1);
                std::vector<double> f(n_points * rank), normals(rank * fields),
                    contrasts(n_groups * (n_groups - 1));
                for (double &x : f)
                    x = z(rng);
                for (double &x : normals)
                    x = z(rng);
                for (double &x : contrasts)
                    x = z(rng);
                std::vector<double> values(n_points * n_draws * n_groups, -1.0),
                    again(values.size(), -2.0), want(values.size());
                field_draws(f.data(), &n_points, &rank, normals.data(), &n_draws, &n_groups,
                            contrasts.data(), values.data());
                other_draws(f.data(), &n_points, &rank, normals.data(), &n_draws, &n_groups,
                            contrasts.data(), again.data());
                const long long rows = (long long)n_points * n_draws;
                std::vector<double> field(rows * (n_groups - 1));
                for (long long c = 0; c < fields; c++)
                    for (int r = 0; r < n_points; r++) {
                        double s = 0.0;
                        for (int k = 0; k < rank; k++)
                            s += f[r + k * n_points] * normals[k + c * rank];
                        field[r + c * n_points] = s;
                    }
                for (int g = 0; g < n_groups; g++)
                    for (long long e = 0; e < rows; e++) {
                        double s = field[e] * contrasts[g];
                        for (int j = 1; j < n_groups - 1; j++)
                            s += field[e + j * rows] * contrasts[g + n_groups * j];
                        want[e + g * rows] = s;
                    }
                EXPECT_TRUE(same_bits(values, want))
                    << n_points << " x " << rank << ", " << n_groups << " groups";
                EXPECT_TRUE(same_bits(values, again));
            }
}

INSTANTIATE_TEST_SUITE_P(Builds, LinearAlgebraTest,
                         ::testing::Values(Build{"as_built", RESAMPLE_STAT_LIB},
                                           Build{"two_lanes", RESAMPLE_STAT_TWO_LANES_LIB}),
                         [](const ::testing::TestParamInfo<Build> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
