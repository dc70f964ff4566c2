// Loads curve_contrast as the host does and evaluates the local linear
// estimate on a small example: the straight line y = 1 + 2x is reproduced,
// up to rounding, also where the window is one-sided. Exits with 1 if the
// library cannot be loaded or a fit strays from the line.
#include "curve_contrast/curve_contrast.h"

#include <dlfcn.h>
#include <cmath>
#include <cstdio>
#include <initializer_list>

int main()
{
    void *lib = dlopen(CURVE_CONTRAST_LIB, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "cannot load %s: %s\n", CURVE_CONTRAST_LIB, dlerror());
        return 1;
    }
    // The routine by its name, its type from the library's header.
    auto local_linear = reinterpret_cast<decltype(&m_ll)>(dlsym(lib, "m_ll"));
    if (!local_linear) {
        std::fprintf(stderr, "m_ll not exported\n");
        return 1;
    }
    const double x[] = {0.0, 0.25, 0.5, 0.75};
    const double y[] = {1.0, 1.5, 2.0, 2.5};
    std::printf("data: y = 1 + 2x at x = 0, 0.25, 0.5, 0.75; bandwidth 0.5\n");
    int status = 0;
    for (double t : {0.0, 0.375, 0.6}) {
        const double fit = local_linear(y, x, 4, t, 0.5), line = 1.0 + 2.0 * t;
        std::printf("m_ll(%.3f) = %.17g\n", t, fit);
        if (!(std::fabs(fit - line) <= 1e-12)) {
            std::fprintf(stderr, "m_ll(%.3f) is not on the line (%.17g)\n", t, line);
            status = 1;
        }
    }
    dlclose(lib);
    return status;
}
