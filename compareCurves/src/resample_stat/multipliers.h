// The wild bootstrap's multipliers, drawn here from a key per resample.
//
// Multiplier j of the resample with key k is sign * sqrt(-log(u1 u2 u3) / 3):
// a gamma variate of shape 3 and rate 3 (a third of a sum of three standard
// exponentials) under its root, times a random sign, so symmetric with
// variance 1 and a square of variance 1/3. The uniforms are the outputs
// 3j + 1, 3j + 2 and 3j + 3 of the SplitMix64 sequence started at k, each
// output's top 52 bits as (i + 1/2) 2^-52 (never 0 or 1); the sign is bit 11
// of the first one, which the uniform does not use. Integer arithmetic and
// a logarithm of + - x / alone, so the same bits on every platform.
#ifndef MULTIPLIERS_H
#define MULTIPLIERS_H

typedef unsigned long long key64;

// Natural logarithm of a positive, normal, finite x (what the multipliers
// take: a product of three uniforms, at least 2^-159), within one unit in
// the last place. Other arguments are not handled.
double log_normal(double x);

// Multipliers 0 .. n - 1 of the resample with key `key`, into w.
void draw_multipliers(key64 key, int n, double *w);

// Standard normals 0 .. n - 1 of the key `key`, into z, by Marsaglia's
// polar method: pairs of uniforms v = 2u - 1 in (-1, 1), u the outputs of
// the SplitMix64 sequence started at the key as above (two per attempt, so
// exact, and never 0), s = v1^2 + v2^2; a pair with s < 1 gives the normals
// v1 r and v2 r, r = sqrt(-2 log(s) / s), and a pair with s >= 1 is passed
// over. The logarithm is log_normal's, so + - x / and the square root alone.
// Normal j does not depend on n.
void draw_normals(key64 key, long long n, double *z);

// Whether every observation's unit lies in 1 .. n_units (none without units).
bool units_in_range(const int *unit, int nt, int n_units);
// Resample c's key from keys[2c] (the high 32 bits) and keys[2c + 1]: false
// unless both are whole numbers in [0, 2^32).
bool read_key(const double *keys, long long c, key64 *key);

// The responses of resamples [c0, c0 + columns), centre + scale * multiplier
// of the observation's unit (unit[j] in 1 .. n_units), into y (n_total rows
// each), NaN for a resample whose key is out of range; w holds n_units.
// Every routine that draws the wild bootstrap's resamples draws them here.
void fill_responses(const double *centre, const double *scale, const int *unit, int n_units,
                    const double *keys, int nt, long long c0, int columns, double *w, double *y);

#endif
