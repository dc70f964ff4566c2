// cov_val and cov_matrix: the covariance of the limiting field, by bits.
#include "bits.h"
#include "libraries.h"
#include "reference.h"

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

constexpr auto K = reference_kernel;

// Visits the nodes (float)i / 250 - 1 strictly between the bounds, in
// increasing index.
template <class Visit> void for_admitted(double lower, double upper, Visit visit)
{
    for (int i = 0; i < 500; i++) {
        const double u = (double)((float)i / 250.0f) - 1.0;
        if (u > lower && u < upper)
            visit(u);
    }
}

// One pair's bounds, moments and squared norm, each sum from +0.0 in node
// order and divided by 250 when finished.
struct PairSums {
    double lower, upper, s1, s2, norm;
};

PairSums pair_by_steps(double t, double h)
{
    PairSums p = {(-t) / h, (1.0 - t) / h, 0.0, 0.0, 0.0};
    double a1 = 0, a2 = 0, e = 0;
    for_admitted(p.lower, p.upper, [&](double u) {
        a1 += K(u) * u;
        a2 += (K(u) * u) * u;
    });
    p.s1 = a1 / 250.0;
    p.s2 = a2 / 250.0;
    for_admitted(p.lower, p.upper, [&](double u) {
        const double w = p.s2 - u * p.s1;
        e += ((K(u) * K(u)) * w) * w;
    });
    p.norm = e / 250.0;
    return p;
}

// cov_val written out step by step: the square root of the product of the
// two norms, the cross factor formed from v over the first pair's nodes.
double covariance_by_steps(double t1, double t2, double h1, double h2)
{
    const PairSums p1 = pair_by_steps(t1, h1), p2 = pair_by_steps(t2, h2);
    const double q = std::sqrt(p2.norm * p1.norm);
    double g = 0;
    for_admitted(p1.lower, p1.upper, [&](double u) {
        const double a = (p1.s2 - p1.s1 * u) * K(u);
        const double v = (u * h1 + t1) - t2;
        g += a * (K(v / h2) * (p2.s2 - (v * p2.s1) / h2));
    });
    return (std::sqrt(h1 / h2) * (g / 250.0)) / (q + q);
}

// Pairs of every kind, each against the sums written out above, and what
// each shows: a pair with itself gives about 0.5 (not 1), exchanging the
// pairs changes the last bits (the sum runs over the first pair's nodes),
// supports that do not overlap give +0.0.
TEST(Covariance, WorkedExamples)
{
    GaussField gf;
    ASSERT_NE(gf.cov_val, nullptr);
    struct Case {
        double point1, point2, h1, h2;
    };
    auto cov = [&](const Case &c) { return gf.cov_val(c.point1, c.point2, c.h1, c.h2); };
    auto name = [](const Case &c) {
        return "cov_val(" + std::to_string(c.point1) + ", " + std::to_string(c.point2) + ", " +
               std::to_string(c.h1) + ", " + std::to_string(c.h2) + ")";
    };
    // A pair with itself, also at the ends (where u = 0 is not admitted for
    // (0, 0.1) nor for (1, 0.1)) and outside [0, 1] within one bandwidth.
    const Case itself[] = {{0.5, 0.5, 0.1, 0.1},   {0.5, 0.5, 0.2, 0.2},  {0.3, 0.3, 0.1, 0.1},
                           {0.0, 0.0, 0.1, 0.1},   {1.0, 1.0, 0.1, 0.1},  {-0.05, -0.05, 0.1, 0.1},
                           {1.05, 1.05, 0.1, 0.1}};
    for (const Case &c : itself) {
        EXPECT_SAME_BITS(covariance_by_steps(c.point1, c.point2, c.h1, c.h2), cov(c)) << name(c);
        EXPECT_NEAR(0.5, cov(c), 1e-15) << name(c);
    }
    // Near the ends, neighbouring pairs, and each pair also exchanged.
    const Case pairs[] = {{0.0, 0.05, 0.1, 0.1}, {1.0, 0.95, 0.1, 0.1}, {0.0, 0.0, 0.1, 0.2},
                          {0.5, 0.55, 0.1, 0.1}, {0.5, 0.5, 0.1, 0.2},  {0.55, 0.5, 0.1, 0.2}};
    for (const Case &c : pairs) {
        const Case exchanged = {c.point2, c.point1, c.h2, c.h1};
        EXPECT_SAME_BITS(covariance_by_steps(c.point1, c.point2, c.h1, c.h2), cov(c)) << name(c);
        EXPECT_SAME_BITS(covariance_by_steps(c.point2, c.point1, c.h2, c.h1), cov(exchanged))
            << name(exchanged);
        EXPECT_GT(cov(c), 0.2) << name(c);
    }
    EXPECT_NE(bits_of(cov({0.5, 0.5, 0.1, 0.2})), bits_of(cov({0.5, 0.5, 0.2, 0.1})));
    // The two ends of [0, 1] with windows as wide as the interval: negative.
    const Case ends = {0.0, 1.0, 1.0, 1.0};
    EXPECT_SAME_BITS(covariance_by_steps(0.0, 1.0, 1.0, 1.0), cov(ends));
    EXPECT_LT(cov(ends), -0.1);
    // Supports that do not overlap; h1 = 0 inside (0, 1), where every node is
    // admitted and sqrt(h1 / h2) = 0.
    const Case zero[] = {{0.5, 0.7, 0.1, 0.1}, {0.2, 0.8, 0.1, 0.1}, {0.5, 0.5, 0.0, 0.1}};
    for (const Case &c : zero)
        EXPECT_SAME_BITS(0.0, cov(c)) << name(c);
}

// Many pairs near and away from the ends, with bandwidths from narrow to
// wider than the interval: the last bits follow the order of every step.
TEST(Covariance, MatchesThePassesTermByTerm)
{
    GaussField gf;
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> point(-0.15, 1.15), width(0.005, 1.4);
    for (int trial = 0; trial < 400; trial++) {
        const double t1 = point(random), t2 = point(random), h1 = width(random),
                     h2 = trial % 4 == 0 ? h1 : width(random);
        EXPECT_SAME_BITS(covariance_by_steps(t1, t2, h1, h2), gf.cov_val(t1, t2, h1, h2))
            << "cov_val(" << t1 << ", " << t2 << ", " << h1 << ", " << h2 << ")";
    }
}

// No node admitted for a pair, a negative h1 / h2, a zero h2 or a non-finite
// argument: NaN.
TEST(Covariance, InvalidPairsGiveNaN)
{
    GaussField gf;
    const double calls[][4] = {
        {1.5, 1.5, 0.1, 0.1},  {0.5, 1.5, 0.1, 0.1}, {1.5, 0.5, 0.1, 0.1},
        {0.5, 0.5, -0.1, 0.1}, {0.5, 0.5, 0.1, -0.1}, {0.5, 0.5, 0.1, 0.0},
        {0.5, 0.5, 0.0, 0.0},  {0.0, 0.0, 0.0, 0.0},  {1.0, 0.5, 0.0, 0.1},
        {nan, 0.5, 0.1, 0.1},  {0.5, nan, 0.1, 0.1},  {0.5, 0.5, nan, 0.1},
        {0.5, 0.5, 0.1, nan},  {inf, 0.5, 0.1, 0.1},  {0.5, -inf, 0.1, 0.1},
        {0.5, 0.5, inf, 0.1},  {0.5, 0.5, 0.1, inf},
    };
    for (const auto &a : calls)
        EXPECT_NAN(gf.cov_val(a[0], a[1], a[2], a[3]))
            << "cov_val(" << a[0] << ", " << a[1] << ", " << a[2] << ", " << a[3] << ")";
}

// Admission is L < u < U, strict, against the computed bounds. With h = 1
// the bounds L = -t and U = 1 - t are exact for the points used here, so the
// result changes exactly where a bound passes the node: at L = u_k (or
// U = u_k) node k is excluded, at the next double beyond it admitted. That
// pins each node to the bits listed (the quotient i / 250 formed in single
// precision). The lower nodes are probed through L, the upper through U, so
// that many nodes stay admitted on both sides of the edge.
TEST(Covariance, NodeValuesAtTheAdmissionEdge)
{
    GaussField gf;
    const struct {
        int index;
        double u;
    } nodes[] = {
        {1, -0.9959999998100102},   {2, -0.9919999996200204},   {3, -0.9879999998956919},
        {5, -0.9800000004470348},   {125, -0.5},                {249, -0.0040000081062316895},
        {250, 0.0},                 {251, 0.003999948501586914}, {498, 0.9919999837875366},
        {499, 0.9960000514984131},
    };
    for (const auto &n : nodes) {
        double excluded, admitted;
        if (n.index <= 251) {
            excluded = -n.u;  // L = u_k
            admitted = std::nextafter(-n.u, inf);
        } else {
            excluded = 1.0 - n.u;  // U = u_k
            admitted = 1.0 - std::nextafter(n.u, inf);
        }
        const double without = gf.cov_val(excluded, 0.5, 1.0, 1.0);
        const double with = gf.cov_val(admitted, 0.5, 1.0, 1.0);
        EXPECT_TRUE(std::isfinite(without) && std::isfinite(with)) << "node " << n.index;
        EXPECT_NE(bits_of(without), bits_of(with)) << "node " << n.index;
    }
}

// The second factor K(z) (s2' - (v s1') / h2) is formed at every admitted
// node of the first pair, also where K(z) is zero: with a subnormal h2 the
// quotient overflows at the nodes far from the second point, and 0 * -inf
// makes the sum NaN.
TEST(Covariance, CrossFactorFormedWhereTheKernelIsZero)
{
    GaussField gf;
    EXPECT_NAN(gf.cov_val(0.5, 0.5, 0.1, 1e-320));
}

class CovMatrix : public ::testing::Test {
protected:
    GaussField gf;
    const double sentinel = from_bits(0x7ff4dead0000beefull);  // a NaN with a payload

    std::vector<double> call(const std::vector<double> &points, const std::vector<double> &widths,
                             int n_pairs, size_t cells)
    {
        std::vector<double> out(cells, sentinel);
        gf.cov_matrix(points.data(), widths.data(), &n_pairs, out.data());
        return out;
    }
};

// Element r + c N below the diagonal holds cov_val with the column's pair
// first; nothing else is written. The pairs differ in bandwidth, so that an
// exchanged pair shows in the bits.
TEST_F(CovMatrix, LowerTriangleColumnPairFirst)
{
    const std::vector<double> points = {0.02, 0.1, 0.15, 0.2, 0.08};
    const std::vector<double> widths = {0.1, 0.2, 0.15, 0.3, 0.25};
    const int n = 5;
    const std::vector<double> out = call(points, widths, n, n * n);
    std::vector<int> written;
    for (int c = 0; c < n; c++)
        for (int r = 0; r < n; r++) {
            const int index = r + c * n;
            if (r <= c) {
                EXPECT_SAME_BITS(sentinel, out[index]) << "index " << index;
                continue;
            }
            written.push_back(index);
            const double expected = gf.cov_val(points[c], points[r], widths[c], widths[r]);
            EXPECT_SAME_BITS(expected, out[index]) << "row " << r << ", column " << c;
            EXPECT_NE(bits_of(gf.cov_val(points[r], points[c], widths[r], widths[c])),
                      bits_of(expected))
                << "row " << r << ", column " << c;
        }
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 7, 8, 9, 13, 14, 19}), written);
}

TEST_F(CovMatrix, FewerThanTwoPairsWriteNothing)
{
    for (int n : {1, 0, -1, -7, INT_MIN}) {
        const std::vector<double> out = call({0.5, 0.55}, {0.1, 0.1}, n, 4);
        for (size_t i = 0; i < out.size(); i++)
            EXPECT_SAME_BITS(sentinel, out[i]) << "n_pairs " << n << ", index " << i;
    }
}

}  // namespace
