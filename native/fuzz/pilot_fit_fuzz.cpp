// Fuzz harness of resample_stat's pilot_fit on arbitrary counts, designs
// (sorted or as they come), responses and bandwidths, each input in a heap
// block of exactly its length. Refused input (x not ascending, a value not
// finite, h outside [2^-64, 2^64], a window without its own point) gives NaN
// throughout and no fallback; otherwise each window's count is the plain
// count of the points strictly inside it, a fallback row has the leverage
// 1 / count, and moderate input gives finite fits and leverages. Nothing may
// be written outside an output or to an input.
#include "fuzz_input.h"
#include "routines.h"

#include <algorithm>
#include <vector>

extern "C" {
PilotFitFn pilot_fit;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const int n = in.count(-1, 300);
    const bool sorted = in.count(0, 3) != 0;
    const size_t m = n > 0 ? n : 0;
    std::vector<double> xs(m), ys(m);
    for (double &v : xs)
        v = in.value();
    for (double &v : ys)
        v = in.value();
    const double h = in.value();
    if (sorted)
        std::sort(xs.begin(), xs.end(), [](double a, double b) { return a < b; });
    InputBlock<double> x(m), y(m), hb(1);
    InputBlock<int> nb(1);
    for (size_t i = 0; i < m; i++) {
        x.set(i, xs[i]);
        y.set(i, ys[i]);
    }
    hb.set(0, h);
    nb.set(0, n);
    GuardedOutput fit(m), leverage(m), s0(m), s1(m), s2(m), den(m), count(m);
    std::vector<int> fallback(m + 2, -3);
    pilot_fit(nb.data(), x.data(), y.data(), hb.data(), fit.data(), leverage.data(), s0.data(),
              s1.data(), s2.data(), den.data(), count.data(), fallback.data() + 1);
    x.check_unchanged("x");
    y.check_unchanged("y");
    hb.check_unchanged("h");
    nb.check_unchanged("n");
    for (const GuardedOutput *o : {&fit, &leverage, &s0, &s1, &s2, &den, &count})
        o->check_guards("output");
    if (fallback[0] != -3 || fallback[m + 1] != -3)
        fuzz_fail("a write outside fallback");
    if (m == 0)
        return 0;
    bool usable = h >= 0x1.0p-64 && h <= 0x1.0p64;
    bool moderate = h >= 1e-3 && h <= 10.0;
    for (size_t i = 0; i < m && usable; i++) {
        usable = xs[i] - xs[i] == 0.0 && ys[i] - ys[i] == 0.0 && (i == 0 || xs[i - 1] <= xs[i]) &&
                 xs[i] - h < xs[i] && xs[i] + h > xs[i];
        moderate = moderate && xs[i] > -1e6 && xs[i] < 1e6 && ys[i] > -1e6 && ys[i] < 1e6;
    }
    for (size_t i = 0; i < m; i++) {
        if (!usable) {
            for (const GuardedOutput *o : {&fit, &leverage, &s0, &s1, &s2, &den, &count})
                if ((*o)[i] == (*o)[i])
                    fuzz_fail("refused input gives a value that is not NaN");
            if (fallback[i + 1] != 0)
                fuzz_fail("refused input gives a fallback");
            continue;
        }
        int inside = 0;
        for (size_t j = 0; j < m; j++)
            inside += xs[j] > xs[i] - h && xs[j] < xs[i] + h;
        check_bits("count", i, (double)(float)inside, count[i]);
        if (fallback[i + 1] != 0 && fallback[i + 1] != 1)
            fuzz_fail("fallback neither 0 nor 1");
        if (fallback[i + 1] == 1)
            check_bits("leverage", i, 1.0 / count[i], leverage[i]);
        if (moderate && !(fit[i] - fit[i] == 0.0 && leverage[i] - leverage[i] == 0.0))
            fuzz_fail("moderate input gives a fit or leverage that is not finite");
    }
    return 0;
}
