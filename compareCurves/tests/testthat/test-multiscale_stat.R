set.seed(20240611)
sizes <- c(5L, 6L, 7L)
x <- runif(sum(sizes))
y <- sin(3 * x) + rep(c(0, 0.3, -0.2), sizes) + rnorm(sum(sizes), sd = 0.1)
grid <- c(0.04, 0.3, 0.55, 0.93)          # both ends of [0, 1] and the middle
bandwidths <- c(0.35, 0.5, 0.7)
corrections <- c(0.4, -0.1, 0.25)

test_that("multiscale_stat gives the step-by-step statistic to the last bit", {
  expected <- ref_multiscale(y, x, sizes, grid, bandwidths, corrections)
  expect_true(all(is.finite(expected[lower.tri(expected)])))   # a case with statistics
  got <- by_sizes(y, x, sizes, grid, bandwidths, corrections)
  expect_same_bits(got, expected)
  # the shares are single-precision quotients: 5/18 and 7/18 are not exact
  expect_false(as_float(5 / 18) == 5 / 18)
})

test_that("a grouping vector reorders the observations group after group", {
  labels <- rep(c("b", "c", "a"), sizes)             # sorted: a, b, c
  shuffle <- with_seed(21, sample(length(y)))
  got <- multiscale_stat(y[shuffle], x[shuffle], labels[shuffle], grid, bandwidths, corrections)
  # stable: within a group the observations keep their order in the input,
  # which decides the order of the sums and so the last bits
  l <- labels[shuffle]
  abc <- shuffle[c(which(l == "a"), which(l == "b"), which(l == "c"))]
  expected <- ref_multiscale(y[abc], x[abc], c(7L, 5L, 6L), grid, bandwidths, corrections)
  expect_identical(dimnames(got), list(c("a", "b", "c"), c("a", "b", "c")))
  expect_same_bits(unname(got), expected)
  # a factor's levels give the order; integer codes sort numerically
  f <- factor(labels, levels = c("c", "a", "b"))
  by_factor <- multiscale_stat(y, x, f, grid, bandwidths, corrections)
  expect_identical(rownames(by_factor), c("c", "a", "b"))
  by_codes <- multiscale_stat(y, x, rep(c(10L, 2L, 7L), sizes), grid, bandwidths, corrections)
  expect_identical(rownames(by_codes), c("2", "7", "10"))
  expect_same_bits(by_codes, multiscale_stat(y, x, rep(c(3L, 1L, 2L), sizes), grid,
                                             bandwidths, corrections))
  # group sizes keep their names
  named <- by_sizes(y, x, c(p = 5, q = 6, r = 7), grid, bandwidths, corrections)
  expect_identical(colnames(named), c("p", "q", "r"))
  expect_same_bits(unname(named), unname(by_sizes(y, x, sizes, grid, bandwidths, corrections)))
})

test_that("a grouping vector is never read as group sizes, whatever its length", {
  # two observations of one group: one group, not two groups of one
  one <- multiscale_stat(c(1, 2), c(0.2, 0.8), c(1, 1), 0.5, 0.5, 0)
  expect_identical(dim(one), c(1L, 1L))
  two <- multiscale_stat(c(1, 2), c(0.2, 0.8), grid = 0.5, bandwidths = 0.5, corrections = 0,
                         sizes = c(1, 1))
  expect_identical(dim(two), c(2L, 2L))
  expect_error(multiscale_stat(y, x, c(5, 6, 7), grid, bandwidths, corrections),
               "`group` must be a grouping vector .* give group sizes as `sizes`",
               class = "compareCurves_input_error")
})

test_that("the matrix is filled below the diagonal only", {
  got <- by_sizes(y, x, sizes, grid, bandwidths, corrections)
  expect_same_bits(got[upper.tri(got, diag = TRUE)], rep(0, 6))
  # no bandwidth: every element 0; one group: the single element 0
  expect_same_bits(by_sizes(y, x, sizes, grid, double(), double()), rep(0, 9))
  expect_same_bits(by_sizes(y, x, 18, grid, bandwidths, corrections)[1, 1], 0)
  # no grid point: each pair's element NaN, the diagonal 0
  empty <- by_sizes(y, x, sizes, double(), bandwidths, corrections)
  expect_true(all(is.nan(empty[lower.tri(empty)])))
  expect_same_bits(empty[upper.tri(empty, diag = TRUE)], rep(0, 6))
  expect_identical(dim(by_sizes(double(), double(), integer(), grid, bandwidths, corrections)),
                   c(0L, 0L))
})

test_that("identical groups give the largest of the negated corrections", {
  twice <- by_sizes(c(y, y), c(x, x), c(18, 18), grid, bandwidths, corrections)
  expect_same_bits(twice[2, 1], 0.1)
})

test_that("an empty group (an unused level) makes its pairs NaN only", {
  f <- factor(rep(c("a", "c", "d"), sizes), levels = c("a", "b", "c", "d"))
  got <- multiscale_stat(y, x, f, grid, bandwidths, corrections)
  expect_true(all(is.nan(c(got["b", "a"], got["c", "b"], got["d", "b"]))))
  expect_same_bits(c(got["c", "a"], got["d", "a"], got["d", "c"]),
                   by_sizes(y, x, sizes, grid, bandwidths, corrections)[c(2, 3, 6)])
})

test_that("NaN and infinite data pass on as the library defines", {
  # a NaN response makes its group's estimates NaN, hence its pairs
  got <- by_sizes(replace(y, 1, NaN), x, sizes, grid, bandwidths, corrections)
  expect_true(is.nan(got[2, 1]) && is.nan(got[3, 1]) && !is.nan(got[3, 2]))
  # a negative first bandwidth: NaN pair maxima stored and never replaced
  neg <- by_sizes(y, x, sizes, grid, c(-0.3, 0.5), c(0, 0))
  expect_true(all(is.nan(neg[lower.tri(neg)])))
})

test_that("scratch memory the library cannot take becomes an R error", {
  skip_on_os("windows")
  skip_if(Sys.which("timeout") == "", "no timeout command")
  # 1000 groups at 2e6 grid points need two tables of 2e9 doubles each: more
  # than the 2 GB of address space this child R process may use.
  script <- tempfile(fileext = ".R")
  libs <- c(dirname(find.package("compareCurves")), .libPaths())
  writeLines(c(sprintf(".libPaths(%s)", paste(deparse(libs), collapse = "")),
               "library(compareCurves)",
               "r <- tryCatch(multiscale_stat(double(1000), double(1000), seq_len(1000),",
               "                              double(2e6), 0.3, 0),",
               "              compareCurves_allocation_error = conditionMessage)",
               "cat(r)"), script)
  # (one BLAS thread: a threaded OpenBLAS reserves address space for each
  # core when R starts, which on a machine with many cores alone exceeds it)
  command <- sprintf("ulimit -v 2000000 && OPENBLAS_NUM_THREADS=1 exec timeout 120 %s --vanilla --slave -f %s",
                     shQuote(file.path(R.home("bin"), "R")), shQuote(script))
  out <- suppressWarnings(system2("sh", c("-c", shQuote(command)), stdout = TRUE, stderr = TRUE))
  # the message names no size: what the library asks for depends on its code path
  expect_match(paste(out, collapse = "\n"),
               "^cannot allocate the scratch memory of multiscale_stat: free memory, or use fewer grid points or groups per call$")
})
