// Reentrancy: every entry routine called from several threads at once, on
// shared read-only inputs and separate outputs, gives in every thread the bits
// of a single-threaded call. Run under ThreadSanitizer as well, which reports
// any shared state the routines might write.
#include "bits.h"
#include "libraries.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

const int n_threads = 8;
const int calls_per_thread = 3;

// One call of an entry routine writing into `out`, which arrives filled with a
// pattern of its own (cells a routine leaves alone must keep it).
using Call = std::function<void(std::vector<double> &out)>;

struct Job {
    const char *name;
    Call call;
    size_t out_size;
};

std::vector<double> prefilled(size_t size)
{
    std::vector<double> out(size);
    for (size_t i = 0; i < size; i++)
        out[i] = from_bits(0x7ff4000000000000ull | i);  // a distinct NaN payload each
    return out;
}

// Runs every job once alone, then n_threads threads that start together and
// each make calls_per_thread calls, thread t taking job (t + call) % jobs.
// Every output must equal the lone call's bits.
void check_concurrent(const std::vector<Job> &jobs)
{
    std::vector<std::vector<double>> expected;
    for (const Job &job : jobs) {
        std::vector<double> out = prefilled(job.out_size);
        job.call(out);
        expected.push_back(out);
    }

    // results[t][c]: the output of thread t's call c.
    std::vector<std::vector<std::vector<double>>> results(
        n_threads, std::vector<std::vector<double>>(calls_per_thread));
    std::atomic<int> waiting{n_threads};
    std::vector<std::thread> threads;
    for (int t = 0; t < n_threads; t++) {
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            for (int c = 0; c < calls_per_thread; c++) {
                const Job &job = jobs[(t + c) % jobs.size()];
                std::vector<double> out = prefilled(job.out_size);
                job.call(out);
                results[t][c] = std::move(out);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    for (int t = 0; t < n_threads; t++) {
        for (int c = 0; c < calls_per_thread; c++) {
            const size_t j = (t + c) % jobs.size();
            const std::vector<double> &got = results[t][c];
            ASSERT_EQ(expected[j].size(), got.size());
            int differing = 0;
            for (size_t e = 0; e < got.size(); e++)
                if (bits_of(expected[j][e]) != bits_of(got[e]) && differing++ < 3)
                    ADD_FAILURE() << jobs[j].name << ", thread " << t << ", call " << c
                                  << ", element " << e << ": " << describe(got[e])
                                  << ", alone " << describe(expected[j][e]);
            EXPECT_EQ(0, differing) << jobs[j].name << ", thread " << t << ", call " << c;
        }
    }
}

// Inputs of a realistic size, each call long enough that the threads overlap.
// Vectors filled by push_back are shrunk to fit, so that their storage is
// exactly their length and the address sanitizer reports a read beyond it.

struct MultiscaleInput {
    std::vector<double> y, x, grid, bandwidths, corrections;
    std::vector<int> sizes;
    int n_total = 0;
};

MultiscaleInput multiscale_input()
{
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0), noise(-1.0, 1.0);
    MultiscaleInput in;
    in.sizes = {150, 120, 0, 135, 140};  // the empty group gives NaN pairs
    for (int g = 0; g < (int)in.sizes.size(); g++) {
        for (int r = 0; r < in.sizes[g]; r++) {
            const double x = unit(rng);
            in.x.push_back(x);
            in.y.push_back(x * x * (g % 2 ? 1.0 : 1.2) + 0.3 * noise(rng));
        }
        in.n_total += in.sizes[g];
    }
    for (int m = 0; m < 25; m++)
        in.grid.push_back(m / 24.0);
    in.bandwidths = {0.05, 0.1, 0.2, 0.4};
    in.corrections = {1.9, 1.4, 0.9, 0.3};
    in.y.shrink_to_fit();
    in.x.shrink_to_fit();
    in.grid.shrink_to_fit();
    return in;
}

Job multiscale_job(const CurveContrast &cc, const MultiscaleInput &in)
{
    const int n_groups = (int)in.sizes.size();
    return {"multiscale_stat",
            [&cc, &in, n_groups](std::vector<double> &out) {
                const int n_grid = (int)in.grid.size(), n_bw = (int)in.bandwidths.size();
                cc.multiscale_stat(in.y.data(), in.x.data(), in.sizes.data(), &in.n_total,
                                   &n_groups, in.grid.data(), in.bandwidths.data(), &n_grid,
                                   &n_bw, in.corrections.data(), out.data());
            },
            (size_t)n_groups * n_groups};
}

struct CovInput {
    std::vector<double> points, widths;
};

CovInput cov_input()
{
    CovInput in;
    for (int k = 0; k < 30; k++) {
        in.points.push_back((k % 10) / 9.0);
        in.widths.push_back(0.05 * (1 + k / 10));
    }
    in.points.shrink_to_fit();
    in.widths.shrink_to_fit();
    return in;
}

Job cov_job(const GaussField &gf, const CovInput &in)
{
    const int n = (int)in.points.size();
    return {"cov_matrix",
            [&gf, &in, n](std::vector<double> &out) {
                gf.cov_matrix(in.points.data(), in.widths.data(), &n, out.data());
            },
            (size_t)n * n};
}

struct DrawInput {
    std::vector<double> draws, corrections;
    int n_groups = 8, n_points = 2000;
};

DrawInput draw_input()
{
    std::mt19937_64 rng(12);
    std::normal_distribution<double> normal;
    DrawInput in;
    for (int i = 0; i < in.n_groups * in.n_points; i++)
        in.draws.push_back(normal(rng));
    in.draws[17] = std::numeric_limits<double>::quiet_NaN();
    in.draws[3 * in.n_points + 5] = std::numeric_limits<double>::infinity();
    for (int k = 0; k < in.n_points; k++)
        in.corrections.push_back(0.5 + (k % 7) * 0.25);
    in.draws.shrink_to_fit();
    in.corrections.shrink_to_fit();
    return in;
}

Job draw_job(const PeakDraw &pd, const DrawInput &in)
{
    return {"peak_draw",
            [&pd, &in](std::vector<double> &out) {
                pd.peak_draw(in.draws.data(), &in.n_groups, &in.n_points,
                             in.corrections.data(), &out[0], &out[1]);
            },
            2};
}

TEST(Concurrency, MultiscaleStat)
{
    CurveContrast cc;
    ASSERT_NE(cc.multiscale_stat, nullptr);
    const MultiscaleInput in = multiscale_input();
    check_concurrent({multiscale_job(cc, in)});
}

TEST(Concurrency, CovMatrix)
{
    GaussField gf;
    ASSERT_NE(gf.cov_matrix, nullptr);
    const CovInput in = cov_input();
    check_concurrent({cov_job(gf, in)});
}

TEST(Concurrency, PeakDraw)
{
    PeakDraw pd;
    ASSERT_NE(pd.peak_draw, nullptr);
    const DrawInput in = draw_input();
    check_concurrent({draw_job(pd, in)});
}

// curve_contrast, gauss_field and peak_draw at once, each thread moving from
// one routine to the next.
TEST(Concurrency, AllRoutinesTogether)
{
    CurveContrast cc;
    GaussField gf;
    PeakDraw pd;
    ASSERT_NE(cc.multiscale_stat, nullptr);
    ASSERT_NE(gf.cov_matrix, nullptr);
    ASSERT_NE(pd.peak_draw, nullptr);
    const MultiscaleInput ms = multiscale_input();
    const CovInput cov = cov_input();
    const DrawInput draw = draw_input();
    check_concurrent({multiscale_job(cc, ms), cov_job(gf, cov), draw_job(pd, draw)});
}

}  // namespace
