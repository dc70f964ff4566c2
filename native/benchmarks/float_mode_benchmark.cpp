// What the floating-point mode switch costs per call of the smallest routine,
// epanc of curve_contrast: the deliverable beside the same library built
// without the switch (NO_FLOAT_MODE), each with the caller in the default
// mode (the switch only reads the control register) and in flush-to-zero
// (the switch writes it on entry and back on return). Each iteration calls
// epanc through a pointer looked up by name, as the host does, on 1024
// points spread over [-1.2, 1.2].
#include "../tests/float_modes.h"
#include "../tests/libraries.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const int kPoints = 1024;

void calls(benchmark::State &state, const char *library, const FloatMode *mode)
{
    LoadedLibrary lib(library);
    KernelFn *epanc = lib.routine<KernelFn>("epanc");
    if (!epanc) {
        state.SkipWithError("epanc not found");
        return;
    }
    std::vector<double> u(kPoints);
    for (int k = 0; k < kPoints; k++)
        u[k] = -1.2 + 2.4 * k / (kPoints - 1);
    if (mode)
        write_float_control(mode->control);
    for (auto _ : state)
        for (int k = 0; k < kPoints; k++)
            benchmark::DoNotOptimize(epanc(u[k]));
    write_float_control(default_float_control);
    state.SetItemsProcessed(state.iterations() * kPoints);
}

}  // namespace

int main(int argc, char **argv)
{
    const FloatMode *ftz = float_mode_named("flush_to_zero");
    benchmark::RegisterBenchmark("Epanc/default_mode/switch", calls, CURVE_CONTRAST_LIB, nullptr);
    benchmark::RegisterBenchmark("Epanc/default_mode/no_switch", calls, UNGUARDED_CURVE_CONTRAST_LIB,
                                 nullptr);
    benchmark::RegisterBenchmark("Epanc/flush_to_zero/switch", calls, CURVE_CONTRAST_LIB, ftz);
    benchmark::RegisterBenchmark("Epanc/flush_to_zero/no_switch", calls,
                                 UNGUARDED_CURVE_CONTRAST_LIB, ftz);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
