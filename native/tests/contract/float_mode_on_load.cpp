// float_mode_on_load LIBRARY...
// Loads each library as R does (dlopen with RTLD_NOW, LoadLibrary on
// Windows) and fails unless the process's floating-point control (x86-64
// MXCSR, arm64 FPCR) is the same after the load as before it: start-up code
// in a library (the C runtime's crtfastmath.o, which a link with -ffast-math
// adds) would otherwise change the arithmetic of the whole host process.
#include "../float_modes.h"

#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

bool load(const char *path)
{
#if defined(_WIN32)
    return LoadLibraryA(path) != nullptr;
#else
    return dlopen(path, RTLD_NOW | RTLD_LOCAL) != nullptr;
#endif
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: float_mode_on_load LIBRARY...\n");
        return 2;
    }
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        const unsigned long long before = read_float_control();
        if (!load(argv[i])) {
            std::printf("FAIL: cannot load %s\n", argv[i]);
            ++failed;
            continue;
        }
        const unsigned long long after = read_float_control();
        if (after != before) {
            std::printf("FAIL: loading %s changes the floating-point control from %#llx to %#llx\n",
                        argv[i], before, after);
            write_float_control(before);
            ++failed;
        } else {
            std::printf("ok: loading %s leaves the floating-point control at %#llx\n", argv[i],
                        before);
        }
    }
    return failed ? 1 : 0;
}
