// Grouped samples for multiscale_stat, and calls of it on an output square
// framed by guard cells, so that a write outside the square shows.
#ifndef TESTS_MULTISCALE_SAMPLE_H
#define TESTS_MULTISCALE_SAMPLE_H

#include "bits.h"
#include "routines.h"

#include <cstdint>
#include <vector>

struct Group {
    std::vector<double> x, y;
};

// The eleven arguments, with the counts held apart from the vectors so that a
// case can pass counts that do not match them.
struct GroupedSample {
    std::vector<double> y, x, grid, bandwidths, corrections;
    std::vector<int> sizes;
    int n_total = 0, n_groups = 0, n_grid = 0, n_bandwidths = 0;
};

inline GroupedSample grouped(const std::vector<Group> &groups, std::vector<double> grid,
                             std::vector<double> bandwidths, std::vector<double> corrections)
{
    GroupedSample s;
    for (const Group &g : groups) {
        s.x.insert(s.x.end(), g.x.begin(), g.x.end());
        s.y.insert(s.y.end(), g.y.begin(), g.y.end());
        s.sizes.push_back((int)g.x.size());
    }
    s.grid = std::move(grid);
    s.bandwidths = std::move(bandwidths);
    s.corrections = std::move(corrections);
    s.n_total = (int)s.x.size();
    s.n_groups = (int)groups.size();
    s.n_grid = (int)s.grid.size();
    s.n_bandwidths = (int)s.bandwidths.size();
    return s;
}

// A signalling-NaN pattern that no arithmetic produces.
const std::uint64_t kGuardBits = 0x7ff4dead0000beefULL;
const int kGuardCells = 8;

inline int square_cells(const GroupedSample &s)
{
    return s.n_groups > 0 ? s.n_groups * s.n_groups : 0;
}

// Runs fn(output) on a buffer of the square plus guard cells on both sides,
// all set to the guard pattern; fails the test if a guard changed, and
// returns the square.
template <class Call> std::vector<double> guarded(int cells, Call fn, const char *what)
{
    std::vector<double> buffer(cells + 2 * kGuardCells, from_bits(kGuardBits));
    fn(buffer.data() + kGuardCells);
    for (int e = 0; e < (int)buffer.size(); e++)
        if (e < kGuardCells || e >= kGuardCells + cells)
            EXPECT_EQ(bits_of(buffer[e]), kGuardBits)
                << what << " wrote outside the " << cells << "-element square, at offset "
                << e - kGuardCells;
    return std::vector<double>(buffer.begin() + kGuardCells, buffer.end() - kGuardCells);
}

inline std::vector<double> run(MultiscaleStatFn *fn, const GroupedSample &s)
{
    return guarded(square_cells(s), [&](double *out) {
        fn(s.y.data(), s.x.data(), s.sizes.data(), &s.n_total, &s.n_groups, s.grid.data(),
           s.bandwidths.data(), &s.n_grid, &s.n_bandwidths, s.corrections.data(), out);
    }, "multiscale_stat");
}

#endif
