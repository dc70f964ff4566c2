// Linked into a variant of a library for the contract test: a square root
// taken from the C library (compiled with -fno-builtin, so it stays a call,
// as in code built with errno handling on), which the contract must refuse.
extern "C" double sqrt(double);

double c_library_sqrt(double v)
{
    return sqrt(v);
}
