// Fuzz harness of resample_stat's field_normals on arbitrary keys and
// counts, each input in a heap block of exactly its length. A key that is
// not two whole numbers in [0, 2^32) gives NaN throughout; a valid one gives
// finite normals below 13 in size (the polar method's largest is
// sqrt(-2 log 2^-104) < 12.1), and its first normals are those of a call
// for fewer. Nothing may be written outside an output or to an input.
#include "fuzz_input.h"
#include "routines.h"

extern "C" {
FieldNormalsFn field_normals;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const int n = in.count_or_extreme(-2, 500);
    const int fewer = in.count(0, 40);
    InputBlock<double> keys(2);
    const bool whole = in.count(0, 3) != 0;
    for (size_t k = 0; k < 2; k++)
        keys.set(k, whole ? (double)((std::uint32_t)in.byte() << 24 | (std::uint32_t)in.byte() << 16 |
                                         (std::uint32_t)in.byte() << 8 | in.byte()) : in.value());
    if (n > 500)
        return 0;  // a large count costs time alone; any n <= 0 must write nothing
    const size_t m = n > 0 ? n : 0;
    CountBlock nb(n);
    GuardedOutput z(m);
    field_normals(keys.data(), nb.data(), z.data());
    keys.check_unchanged("keys");
    nb.check_unchanged("n");
    z.check_guards("normals");
    const double hi = keys.data()[0], lo = keys.data()[1];
    const bool valid = hi >= 0 && hi < 4294967296.0 && lo >= 0 && lo < 4294967296.0 &&
                       hi == (double)(std::uint64_t)hi && lo == (double)(std::uint64_t)lo;
    for (size_t j = 0; j < m; j++) {
        if (!valid) {
            if (z[j] == z[j])
                fuzz_fail("an invalid key gives a normal that is not NaN");
        } else if (!(z[j] > -13.0 && z[j] < 13.0)) {
            fuzz_fail("a normal not finite or beyond 13");
        }
    }
    if (valid && fewer > 0 && (size_t)fewer <= m) {
        CountBlock fb(fewer);
        GuardedOutput w(fewer);
        field_normals(keys.data(), fb.data(), w.data());
        w.check_guards("normals");
        for (int j = 0; j < fewer; j++)
            check_bits("normals", j, z[j], w[j]);
    }
    return 0;
}
