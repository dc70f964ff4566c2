// multiscale_stat, cov_matrix and peak_draw of the loaded libraries, each
// beside the plain algorithm it must match (tests/reference.h), so that one
// run gives both times. Workloads:
//   MultiscaleStat/W1           3 groups x 500, design uniform on [0, 1], unsorted
//   MultiscaleStat/W2           4 groups x 5000, unsorted
//   MultiscaleStat/W2sorted     the same with each group's design sorted
//   MultiscaleStat/n:N          2 groups x N (how cost grows with group size)
//   MultiscaleStat/hmin:H       2 groups x 2000, bandwidths from H to 0.25
//   CovMatrix/N:400, N:1000     (grid x bandwidth) pairs, 50 x 8 and 100 x 10
//   PeakDraw/5x1000             5 groups x 1000 positions
// with the grid (m + 0.5) / 100, m < 100, and 10 bandwidths in geometric steps
// from 0.02 (or H) to 0.25 with corrections sqrt(2 log(1 / (2 h))).
// Counter heap_bytes: the most bytes the library held on the heap at once
// during one call.
#include "../tests/heap/failing_heap.h"
#include "../tests/libraries.h"
#include "../tests/multiscale_sample.h"
#include "../tests/reference.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<double> geometric_bandwidths(double smallest, double largest, int count)
{
    std::vector<double> h(count);
    for (int k = 0; k < count; k++)
        h[k] = smallest * std::pow(largest / smallest, count > 1 ? (double)k / (count - 1) : 0.0);
    return h;
}

std::vector<double> corrections_of(const std::vector<double> &bandwidths)
{
    std::vector<double> c;
    for (double h : bandwidths)
        c.push_back(std::sqrt(2.0 * std::log(1.0 / (2.0 * h))));
    return c;
}

// Groups of n observations with design points uniform on [0, 1] and a smooth
// curve of its own per group plus noise.
GroupedSample sample(int groups, int n, bool sorted, double smallest_bandwidth)
{
    std::mt19937_64 rng(20240607u + n);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.3);
    std::vector<Group> g(groups);
    for (int k = 0; k < groups; k++) {
        for (int r = 0; r < n; r++)
            g[k].x.push_back(uniform(rng));
        if (sorted)
            std::sort(g[k].x.begin(), g[k].x.end());
        for (double x : g[k].x)
            g[k].y.push_back(std::sin(6.0 * x) * (1.0 + 0.1 * k) + noise(rng));
    }
    std::vector<double> grid;
    for (int m = 0; m < 100; m++)
        grid.push_back((m + 0.5) / 100.0);
    const std::vector<double> h = geometric_bandwidths(smallest_bandwidth, 0.25, 10);
    return grouped(g, grid, h, corrections_of(h));
}

const CurveContrast &curve_contrast()
{
    static const CurveContrast cc;
    return cc;
}

const GaussField &gauss_field()
{
    static const GaussField gf;
    return gf;
}

const PeakDraw &peak_draw_library()
{
    static const PeakDraw pd;
    return pd;
}

// Runs call once with the heap metered and reports the peak as heap_bytes.
void meter_heap(benchmark::State &state, const std::function<void()> &call)
{
    heap_arm(0, 0);
    call();
    const heap_log log = heap_disarm();
    state.counters["heap_bytes"] = (double)log.peak_bytes;
}

void timed(benchmark::State &state, const std::function<void()> &call, bool meter)
{
    if (meter)
        meter_heap(state, call);
    for (auto _ : state)
        call();
}

void register_multiscale(const std::string &name, const GroupedSample &s, bool plain_too)
{
    auto shared = std::make_shared<GroupedSample>(s);
    auto out = std::make_shared<std::vector<double>>(square_cells(s));
    benchmark::RegisterBenchmark(("MultiscaleStat/" + name + "/fast").c_str(),
                                 [shared, out](benchmark::State &state) {
        const GroupedSample &w = *shared;
        timed(state, [&] {
            curve_contrast().multiscale_stat(w.y.data(), w.x.data(), w.sizes.data(), &w.n_total,
                                             &w.n_groups, w.grid.data(), w.bandwidths.data(),
                                             &w.n_grid, &w.n_bandwidths, w.corrections.data(),
                                             out->data());
        }, true);
        // The scratch bound the plain algorithm takes: 2 n_total + 2 n_groups
        // + 2 n_groups n_grid + n_grid doubles.
        state.counters["plain_bound_bytes"] =
            8.0 * (2.0 * w.n_total + 2.0 * w.n_groups + 2.0 * w.n_groups * w.n_grid + w.n_grid);
    })->Unit(benchmark::kMillisecond);
    if (!plain_too)
        return;
    benchmark::RegisterBenchmark(("MultiscaleStat/" + name + "/plain").c_str(),
                                 [shared, out](benchmark::State &state) {
        const GroupedSample &w = *shared;
        const CurveContrast &cc = curve_contrast();
        const BuildingBlocks b = {cc.m_ll, cc.dens, cc.sigma, cc.ker_scaling};
        timed(state, [&] {
            reference_multiscale_stat(b, w.y.data(), w.x.data(), w.sizes.data(), w.n_total,
                                      w.n_groups, w.grid.data(), w.bandwidths.data(), w.n_grid,
                                      w.n_bandwidths, w.corrections.data(), out->data());
        }, false);
    })->Unit(benchmark::kMillisecond)->Iterations(1);
}

// (grid point, bandwidth) pairs, bandwidth after bandwidth.
void register_cov_matrix(int grid_points, int bandwidths)
{
    auto points = std::make_shared<std::vector<double>>();
    auto widths = std::make_shared<std::vector<double>>();
    for (double h : geometric_bandwidths(0.02, 0.25, bandwidths))
        for (int m = 0; m < grid_points; m++) {
            points->push_back((m + 0.5) / grid_points);
            widths->push_back(h);
        }
    const int n = (int)points->size();
    auto out = std::make_shared<std::vector<double>>((size_t)n * n);
    const std::string name = "CovMatrix/N:" + std::to_string(n);
    benchmark::RegisterBenchmark((name + "/fast").c_str(), [=](benchmark::State &state) {
        timed(state, [&] { gauss_field().cov_matrix(points->data(), widths->data(), &n, out->data()); },
              true);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/plain").c_str(), [=](benchmark::State &state) {
        timed(state, [&] {
            reference_cov_matrix(gauss_field().cov_val, points->data(), widths->data(), n,
                                 out->data());
        }, false);
    })->Unit(benchmark::kMillisecond);
}

void register_peak_draw(int groups, int positions)
{
    std::mt19937_64 rng(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    auto draws = std::make_shared<std::vector<double>>();
    for (int e = 0; e < groups * positions; e++)
        draws->push_back(normal(rng));
    const std::vector<double> h = geometric_bandwidths(0.02, 0.25, 10), c = corrections_of(h);
    auto corrections = std::make_shared<std::vector<double>>();
    for (int k = 0; k < positions; k++)
        corrections->push_back(c[k * 10 / positions]);
    const std::string name =
        "PeakDraw/" + std::to_string(groups) + "x" + std::to_string(positions);
    benchmark::RegisterBenchmark((name + "/fast").c_str(), [=](benchmark::State &state) {
        double plain = 0, corrected = 0;
        timed(state, [&] {
            peak_draw_library().peak_draw(draws->data(), &groups, &positions, corrections->data(),
                                          &plain, &corrected);
            benchmark::DoNotOptimize(plain);
        }, true);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((name + "/plain").c_str(), [=](benchmark::State &state) {
        double plain = 0, corrected = 0;
        timed(state, [&] {
            reference_peak_draw(draws->data(), groups, positions, corrections->data(), &plain,
                                &corrected);
            benchmark::DoNotOptimize(plain);
            benchmark::ClobberMemory();
        }, false);
    })->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char **argv)
{
    register_multiscale("W1", sample(3, 500, false, 0.02), true);
    register_multiscale("W2", sample(4, 5000, false, 0.02), true);
    register_multiscale("W2sorted", sample(4, 5000, true, 0.02), true);
    for (int n : {500, 1000, 2000, 5000, 10000, 20000, 50000})
        register_multiscale("n:" + std::to_string(n), sample(2, n, false, 0.02), n <= 5000);
    for (double h : {0.005, 0.01, 0.02, 0.05, 0.1}) {
        char name[32];
        std::snprintf(name, sizeof name, "hmin:%g", h);
        register_multiscale(name, sample(2, 2000, false, h), true);
    }
    register_cov_matrix(50, 8);
    register_cov_matrix(100, 10);
    register_peak_draw(5, 1000);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
