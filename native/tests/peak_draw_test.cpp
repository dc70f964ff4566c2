// peak_draw: the plain and corrected pairwise maxima of one draw, by bits.
#include "bits.h"
#include "libraries.h"

#include <climits>
#include <limits>
#include <vector>

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

struct Maxima {
    double plain, corrected;
};

// Calls peak_draw with outputs that held other values before the call.
Maxima reduce(const PeakDraw &pd, const double *draws, const int *n_groups, const int *n_points,
              const double *corrections, double plain_before = 5.0,
              double corrected_before = -7.0)
{
    Maxima m = {plain_before, corrected_before};
    pd.peak_draw(draws, n_groups, n_points, corrections, &m.plain, &m.corrected);
    return m;
}

TEST(PeakDraw, WorkedExamples)
{
    PeakDraw pd;
    ASSERT_NE(pd.peak_draw, nullptr);
    struct Case {
        int n_groups, n_points;
        std::vector<double> draws, corrections;
        double plain, corrected;
    };
    const Case cases[] = {
        // Differences 3, 2, 1.5; corrected 2.5, 1, -2.5.
        {2, 3, {1, 5, 2, 4, 3, 0.5}, {0.5, 1, 4}, 3.0, 2.5},
        // Three pairs; the largest corrected value is not at the largest
        // plain difference.
        {3, 3, {0, 1, 3, -1, 2, 2, 0.5, 0.5, 0.5}, {1, 1, 1}, 2.5, 1.5},
        // A corrected difference below the start value.
        {2, 1, {1, 3}, {5}, 2.0, 0.0},
        // A negative correction lifts the corrected maximum above the plain.
        {2, 1, {2, 0}, {-1}, 2.0, 3.0},
        // Identical groups: 0 is not greater than the start value.
        {2, 2, {0, 1, 0, 1}, {-1, -2}, 0.0, 2.0},
        {3, 1, {7, 7, 7}, {0}, 0.0, 0.0},
        // A NaN draw is skipped by both maxima, a NaN correction by the
        // corrected one only.
        {2, 2, {nan, 3, 1, 1}, {0, 0}, 2.0, 2.0},
        {2, 2, {1, 3, 0.5, 1}, {nan, 0}, 2.0, 2.0},
        // The same with the NaN after the maxima were reached.
        {2, 2, {3, nan, 1, 1}, {0, 0}, 2.0, 2.0},
        {2, 2, {3, 1, 1, 0.5}, {0, nan}, 2.0, 2.0},
        // Infinite differences; inf - inf is NaN and skipped.
        {2, 2, {inf, 1, 0, 1}, {0, 0}, inf, inf},
        {2, 2, {-inf, 1, 0, 1}, {0, 0}, inf, inf},
        {2, 2, {inf, 1, inf, 1}, {0, 0}, 0.0, 0.0},
        {2, 1, {inf, 0}, {inf}, inf, 0.0},
        {2, 1, {1, 0}, {-inf}, 1.0, inf},
    };
    for (const Case &c : cases) {
        const Maxima m = reduce(pd, c.draws.data(), &c.n_groups, &c.n_points,
                                c.corrections.data());
        EXPECT_SAME_BITS(c.plain, m.plain) << c.n_groups << " groups, draws[0] " << c.draws[0];
        EXPECT_SAME_BITS(c.corrected, m.corrected)
            << c.n_groups << " groups, draws[0] " << c.draws[0];
    }
}

// Both outputs are +0.0 after every call without a greater value, whatever
// they held: -0.0, a NaN, a large value.
TEST(PeakDraw, OutputsStartAtPositiveZero)
{
    PeakDraw pd;
    const int groups = 2, points = 2;
    const double draws[] = {0.0, -0.0, -0.0, 0.0}, corrections[] = {0.0, 0.0};
    for (double before : {-0.0, nan, 1e300, -inf}) {
        const Maxima m = reduce(pd, draws, &groups, &points, corrections, before, before);
        EXPECT_SAME_BITS(0.0, m.plain) << "before " << before;
        EXPECT_SAME_BITS(0.0, m.corrected) << "before " << before;
    }
}

// Group g at position k is element g * n_points + k, and every pair of
// groups takes part: the largest difference lies only in the last pair at
// the last position, the largest corrected one in the first pair at the
// first position.
TEST(PeakDraw, EveryPairAndPosition)
{
    PeakDraw pd;
    const int groups = 4, points = 3;
    const double draws[] = {0, 0, 0, 0.25, 0, 0, 0, 0, -1, 0, 0, 2};
    const double corrections[] = {0, 0, 2.9};
    const Maxima m = reduce(pd, draws, &groups, &points, corrections);
    EXPECT_SAME_BITS(3.0, m.plain);
    EXPECT_SAME_BITS(0.25, m.corrected);
}

// Nothing is read that no pair or position needs: with fewer than two groups
// neither n_points nor the vectors, with no position neither vector.
TEST(PeakDraw, ReadsNothingWithoutPairsOrPositions)
{
    PeakDraw pd;
    for (int groups : {1, 0, -1, INT_MIN}) {
        const Maxima m = reduce(pd, nullptr, &groups, nullptr, nullptr);
        EXPECT_SAME_BITS(0.0, m.plain) << groups << " groups";
        EXPECT_SAME_BITS(0.0, m.corrected) << groups << " groups";
    }
    const int two = 2;
    for (int points : {0, -1, INT_MIN}) {
        const Maxima m = reduce(pd, nullptr, &two, &points, nullptr);
        EXPECT_SAME_BITS(0.0, m.plain) << points << " points";
        EXPECT_SAME_BITS(0.0, m.corrected) << points << " points";
    }
}

}  // namespace
