// resample_stat on many response vectors of one design against as many
// separate multiscale_stat calls, the libraries loaded by file name.
// Workloads:
//   Resample/3x500/...     3 groups x 500, 1000 columns
//   Resample/2x50000/...   2 groups x 50,000, 200 columns
// with the grid (m + 0.5) / 50, m < 50, and 8 bandwidths in geometric steps
// from 0.01 to 0.25 with corrections sqrt(2 log(1 / (2 h))), and
//   Resample/2x50000_one_column/...  2 groups x 50,000, one column, the 8
//              bandwidths from 1e-4 to 0.25: the observed data set of a
//              calibration at large n
// Per workload:
//   separate   one multiscale_stat call per column (the 2 x 50,000 one on a
//              single column: the cost of one call)
//   own_variances    one resample_stat call, each column's own variances
//                    (3 x 500 only)
//   given_variances  one resample_stat call, column 0's variances given
//                    (not for the one column)
// Before timing, the statistics are checked against those of multiscale_stat:
// every column's with their own variances (counter identical), column 0's
// with its variances given (column0_identical); 1 when all bits agree.
//
// The cost per resample, a block of the package's 100 resamples in one call
// (PerResample/GxN/...), at 3 x 500, 2 x 5000 and 2 x 50,000, the grid and
// bandwidths as above:
//   exact     each column's own variances with the bits of sigma
//             (variance_mode 0: weight rows at the design points; at
//             2 x 50,000 a block of 8 columns, as the rows cost n^2)
//   running   each column's own variances by running window sums
//             (variance_mode 2)
//   given     column 0's variances for every column (variance_mode 1)
//   running_4_columns  running, on a block of 4 columns: what a call costs
//             beside its columns (the design's sorting, weight rows at the
//             grid points and plan of the running sums) shows against
//             running
// Counters: per_resample (the time of one column), and for running the largest relative difference
// of column 0's variances from those of exact (running_rel_error).
#include "../tests/libraries.h"
#include "../tests/multiscale_sample.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct ResampleStat {
    LoadedLibrary lib{RESAMPLE_STAT_LIB};
    ResampleStatFn *resample_stat = lib.routine<ResampleStatFn>("resample_stat");
};

const CurveContrast &curve_contrast()
{
    static const CurveContrast cc;
    return cc;
}

const ResampleStat &resample()
{
    static const ResampleStat rs;
    return rs;
}

// The design and the columns: a common smooth curve plus noise, one noise
// draw per column, as resampled data sets are.
struct Workload {
    GroupedSample s;
    std::vector<double> y;
    int columns, pairs;
    std::vector<int> mask;
};

std::shared_ptr<Workload> workload(int groups, int n, int columns, double lowest)
{
    auto w = std::make_shared<Workload>();
    std::mt19937_64 rng(20261222u + n);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.3);
    std::vector<Group> g(groups);
    for (int k = 0; k < groups; k++)
        for (int r = 0; r < n; r++)
            g[k].x.push_back(uniform(rng));
    for (int k = 0; k < groups; k++)
        g[k].y.assign(n, 0.0);
    std::vector<double> grid, h, c;
    for (int m = 0; m < 50; m++)
        grid.push_back((m + 0.5) / 50.0);
    for (int i = 0; i < 8; i++) {
        h.push_back(lowest * std::pow(0.25 / lowest, i / 7.0));
        c.push_back(std::sqrt(2.0 * std::log(1.0 / (2.0 * h.back()))));
    }
    w->s = grouped(g, grid, h, c);
    w->columns = columns;
    w->pairs = groups * (groups - 1) / 2;
    w->y.resize((size_t)w->s.n_total * columns);
    for (int col = 0; col < columns; col++)
        for (int r = 0; r < w->s.n_total; r++)
            w->y[(size_t)col * w->s.n_total + r] = std::sin(6.0 * w->s.x[r]) + noise(rng);
    w->mask.assign((size_t)w->pairs * 50 * 8, 1);
    return w;
}

void resample_call(const Workload &w, int mode, std::vector<double> &variances,
                   std::vector<double> &stat)
{
    const int no = 0;
    resample().resample_stat(w.y.data(), w.s.x.data(), w.s.sizes.data(), &w.s.n_total,
                             &w.s.n_groups, w.s.grid.data(), w.s.bandwidths.data(), &w.s.n_grid,
                             &w.s.n_bandwidths, w.s.corrections.data(), &w.columns,
                             w.mask.data(), &mode, variances.data(), stat.data(), &no, nullptr,
                             nullptr, nullptr);
}

void separate_call(const Workload &w, int col, std::vector<double> &matrix)
{
    curve_contrast().multiscale_stat(w.y.data() + (size_t)col * w.s.n_total, w.s.x.data(),
                                     w.s.sizes.data(), &w.s.n_total, &w.s.n_groups,
                                     w.s.grid.data(), w.s.bandwidths.data(), &w.s.n_grid,
                                     &w.s.n_bandwidths, w.s.corrections.data(), matrix.data());
}

// 1 when the statistics of the first `columns` columns are multiscale_stat's.
double identical(const Workload &w, const std::vector<double> &stat, int columns)
{
    std::vector<double> matrix((size_t)w.s.n_groups * w.s.n_groups);
    for (int col = 0; col < columns; col++) {
        separate_call(w, col, matrix);
        int p = 0;
        for (int j = 0; j < w.s.n_groups - 1; j++)
            for (int k = j + 1; k < w.s.n_groups; k++, p++)
                if (bits_of(matrix[k + j * w.s.n_groups]) != bits_of(stat[p + w.pairs * col]))
                    return 0.0;
    }
    return 1.0;
}

// separate_columns: how many columns the separate calls take; own: whether
// to time each column's own variances (too slow for the large workload,
// where the variances of column 0 are taken from a one-column call).
void register_workload(const std::string &name, int groups, int n, int columns,
                       int separate_columns, bool own, double lowest = 0.01)
{
    auto w = workload(groups, n, columns, lowest);
    auto variances = std::make_shared<std::vector<double>>((size_t)groups * 8);
    auto stat = std::make_shared<std::vector<double>>((size_t)w->pairs * columns);
    const std::string base = "Resample/" + name + "/";
    benchmark::RegisterBenchmark((base + "separate").c_str(), [=](benchmark::State &state) {
        std::vector<double> matrix((size_t)groups * groups);
        for (auto _ : state)
            for (int col = 0; col < separate_columns; col++)
                separate_call(*w, col, matrix);
        state.counters["columns"] = separate_columns;
    })->Unit(benchmark::kMillisecond)->Iterations(1);
    if (own)
        benchmark::RegisterBenchmark((base + "own_variances").c_str(),
                                     [=](benchmark::State &state) {
            resample_call(*w, 0, *variances, *stat);
            state.counters["identical"] = identical(*w, *stat, columns);
            for (auto _ : state)
                resample_call(*w, 0, *variances, *stat);
            state.counters["columns"] = columns;
        })->Unit(benchmark::kMillisecond)->Iterations(columns == 1 ? 1 : 3);
    if (columns == 1)
        return;
    benchmark::RegisterBenchmark((base + "given_variances").c_str(), [=](benchmark::State &state) {
        // Column 0's own variances, given for every column: column 0's
        // statistics are multiscale_stat's.
        Workload first = *w;
        first.columns = 1;
        first.y.resize(w->s.n_total);
        std::vector<double> one(w->pairs);
        resample_call(first, 0, *variances, one);
        resample_call(*w, 1, *variances, *stat);
        state.counters["column0_identical"] = identical(*w, *stat, 1);
        for (auto _ : state)
            resample_call(*w, 1, *variances, *stat);
        state.counters["columns"] = columns;
    })->Unit(benchmark::kMillisecond)->Iterations(3);
}

// The cost per resample of one call on a block of columns, by variance mode.
void register_per_resample(int groups, int n)
{
    const int block = 100;
    auto w = workload(groups, n, block, 0.01);
    auto exact_variances = std::make_shared<std::vector<double>>((size_t)groups * 8);
    const std::string base =
        "PerResample/" + std::to_string(groups) + "x" + std::to_string(n) + "/";
    const int exact_columns = n > 10000 ? 8 : block;
    const char *names[] = {"exact", "running", "given", "running_4_columns"};
    const int modes[] = {0, 2, 1, 2};
    for (int v = 0; v < 4; v++) {
        const int mode = modes[v], columns = mode == 0 ? exact_columns : v == 3 ? 4 : block;
        benchmark::RegisterBenchmark((base + names[v]).c_str(), [=](benchmark::State &state) {
            Workload part = *w;
            part.columns = columns;
            part.y.resize((size_t)w->s.n_total * columns);
            std::vector<double> variances((size_t)groups * 8), stat((size_t)w->pairs * columns);
            Workload first = part;
            first.columns = 1;
            first.y.resize(w->s.n_total);
            std::vector<double> one(w->pairs);
            resample_call(first, 0, *exact_variances, one);
            if (mode == 1)
                variances = *exact_variances;
            if (mode == 2) {
                resample_call(first, 2, variances, one);
                double worst = 0.0;
                for (size_t e = 0; e < variances.size(); e++)
                    worst = std::fmax(worst, std::fabs(variances[e] - (*exact_variances)[e]) /
                                                 (*exact_variances)[e]);
                state.counters["running_rel_error"] = worst;
            }
            for (auto _ : state)
                resample_call(part, mode, variances, stat);
            state.counters["per_resample"] = benchmark::Counter(
                columns, benchmark::Counter::kIsIterationInvariantRate |
                                   benchmark::Counter::kInvert);
        })->Unit(benchmark::kMillisecond)->Iterations(mode == 0 && n > 1000 ? 1 : 3);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    register_per_resample(3, 500);
    register_per_resample(2, 5000);
    register_per_resample(2, 50000);
    register_workload("3x500", 3, 500, 1000, 1000, true);
    register_workload("2x50000", 2, 50000, 200, 1, false);
    register_workload("2x50000_one_column", 2, 50000, 1, 1, true, 1e-4);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
