// The symmetric eigen decomposition, by cyclic Jacobi rotations for small
// matrices and by Householder reduction and QL iterations for large ones, with a fixed order of operations, so the same bits on every
// platform (symmetric_eigen.cpp).
#ifndef SYMMETRIC_EIGEN_H
#define SYMMETRIC_EIGEN_H

// The most sweeps a decomposition takes; a finite symmetric matrix needs
// far fewer (convergence is quadratic once the off-diagonal part is small).
enum { jacobi_max_sweeps = 60 };

// Decomposes the symmetric m x m matrix a (column-major, both triangles,
// overwritten): on return its diagonal holds the eigenvalues (in no
// particular order) and v (m x m, column-major) the eigenvectors, column k
// for eigenvalue a[k, k]. Sweeps visit the pairs (p, q), p < q, row after
// row (p ascending, then q); a pair is rotated unless its off-diagonal
// element is zero or at most 2^-54 (|a_pp| + |a_qq|). The decomposition
// ends after the first sweep that rotates no pair, or after
// jacobi_max_sweeps. Returns the number of sweeps, or -1 when an element of
// a is not finite (then a and v are undefined).
int jacobi_eigen(int m, double *a, double *v);

// The most QL iterations per eigenvalue.
enum { ql_max_iterations = 60 };

// Decomposes the symmetric n x n matrix a (both triangles, overwritten) by
// Householder reduction to tridiagonal form and implicit QL iterations
// with Wilkinson's shift, for matrices too large for Jacobi rotations:
// d (n) receives the eigenvalues (in no particular order) and the rows of
// a the eigenvectors (row k, contiguous, for d[k]); e and w (n each) are
// working space.
// An off-diagonal element counts as zero once adding it to the sum of the
// magnitudes of its two diagonal neighbours leaves that sum unchanged.
// Returns 0, or -1 when an element of a is not finite or an eigenvalue
// takes more than ql_max_iterations (then a and d are undefined).
int householder_eigen(int n, double *a, double *d, double *e, double *w);

#endif
