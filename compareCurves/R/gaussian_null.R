# The distribution of the multiscale statistic when all curves are equal,
# simulated from the limiting Gaussian field (engine: the Gaussian
# calibration of the core, core.R, and simulate_null, null_front_end.R). It
# depends on the grid, the bandwidths, their corrections and the number of
# groups, not on the data, so one simulation serves any number of tests with
# the same set-up.

# Draws are simulated in blocks of this many; block b always uses the b-th
# random-number stream of the seed, whichever worker runs it, so the draws do
# not depend on how many workers share the blocks.
draws_per_block <- 100L

# The work of simulate_null on checked arguments. The factor of the field is
# kept for the session under its grid and bandwidths (see null_cache.R), so a
# new seed on a known grid costs the draws alone. With `reuse` (the test's
# own null) and a seed, the null is kept too, under its whole set-up, and a
# repeated set-up costs a look-up; simulate_null, asked for a simulation,
# always draws.
simulate_maxima <- function(grid, bandwidths, corrections, n_groups, n_sim, seed, run, progress,
                            reuse = TRUE) {
  key <- if (reuse && !is.null(seed)) cache_key(grid, bandwidths, corrections, n_groups, n_sim, seed)
  cached <- cache_get("null", key)
  if (!is.null(cached)) return(cached)

  n_grid <- length(grid)
  root <- field_factor(grid, bandwidths)
  if (is.null(seed)) seed <- sample.int(.Machine$integer.max, 1L)
  n_blocks <- (n_sim + draws_per_block - 1L) %/% draws_per_block
  streams <- block_streams(seed, n_blocks)
  maxima <- run_blocks(n_blocks, run, progress, null_block,
                       streams = streams, root = root$factor,
                       corrections = as.double(rep(corrections, each = n_grid)),
                       n_groups = n_groups, n_sim = n_sim)
  check_draw_blocks(maxima, n_sim)
  maxima <- do.call(cbind, maxima)

  null <- structure(list(grid = grid, bandwidths = bandwidths, corrections = corrections,
                         n_groups = n_groups, n_sim = n_sim, seed = seed,
                         max_corrected = maxima[2L, ], max_plain = maxima[1L, ],
                         eigen = root$summary),
                    class = "multiscale_null")
  if (reuse) cache_put("null", cache_key(grid, bandwidths, corrections, n_groups, n_sim, seed), null)
  null
}

# Every block of draws is a 2 x count matrix of numbers, count the block's
# share of n_sim; otherwise an error says how many draws are missing.
check_draw_blocks <- function(blocks, n_sim) {
  starts <- (seq_along(blocks) - 1L) * draws_per_block
  counts <- pmin(draws_per_block, n_sim - starts)
  good <- vapply(seq_along(blocks), function(b) {
    m <- blocks[[b]]
    is.matrix(m) && is.double(m) && nrow(m) == 2L && ncol(m) == counts[b] && !anyNA(m)
  }, logical(1))
  if (!all(good))
    stop(sprintf("%.0f of the %.0f simulated draws are missing (block%s %s gave no valid result)",
                 sum(counts[!good]), n_sim, if (sum(!good) > 1L) "s" else "",
                 paste(which(!good), collapse = ", ")), call. = FALSE)
}

# The factor of the field's covariance over the positions (grid running
# fastest within each bandwidth), kept for the session by grid and bandwidths.
field_factor <- function(grid, bandwidths) {
  key <- cache_key(grid, bandwidths)
  root <- cache_get("factor", key)
  if (!is.null(root)) return(root)
  covariance <- cov_matrix(rep(grid, length(bandwidths)), rep(bandwidths, each = length(grid)),
                           complete = TRUE)
  if (any(!is.finite(covariance)))
    stop("the covariance of the limiting field is not finite at some positions: ",
         "grid points must lie in [0, 1] and bandwidths be positive", call. = FALSE)
  root <- field_root(covariance)
  cache_put("factor", key, root)
  root
}

# The share of the spectrum the factor keeps: the leading eigenvalues up to
# this share of the sum of the positive ones. The tail beyond it shifts the
# simulated quantiles by far less than their Monte Carlo error (measured in
# validation/speed/truncation_study.R) and narrows the factor, which makes
# the product with the normals and the normals themselves cheaper.
field_share <- 1 - 1e-6

# A matrix F with F F' close to the covariance with its negative eigenvalues
# set to zero. The covariance comes from a numerical integration: it is
# symmetric but may be singular or slightly indefinite, so a Cholesky
# factorisation could fail. The symmetric eigen decomposition always exists;
# clipping the negative eigenvalues gives the nearest positive semi-definite
# matrix (in the Frobenius norm). Of the positive eigenvalues the leading ones
# up to field_share of their sum are kept, and none below the rounding level
# of the largest. The decomposition is the package's own (eigen_factor in
# linear_algebra.R), so the factor has the same bits under any LAPACK.
field_root <- function(covariance, share = field_share) {
  e <- eigen_factor(covariance, share)
  values <- e$values
  tolerance <- max(values) * nrow(covariance) * .Machine$double.eps
  positive <- values[values > tolerance]
  keep <- seq_len(e$rank)
  list(factor = e$factor,
       summary = list(positions = nrow(covariance), rank = e$rank, positive = length(positive),
                      kept_share = sum(values[keep]) / sum(positive),
                      n_negative = sum(values < 0), smallest = min(values),
                      largest = max(values),
                      clipped_share = sum(-values[values < 0]) / sum(abs(values))))
}

# One block of draws, reduced by peak_draw: a 2 x draws matrix of the plain
# and corrected maxima. peak_draw sees a draw only through the differences
# between its groups, and the differences of G independent fields with the
# field's covariance C have the same joint law as those of G - 1 independent
# ones combined by orthonormal contrasts (columns orthogonal to the vector of
# ones): both stacks are Gaussian with covariance (I - 11'/G) (x) C. So each
# draw takes G - 1 fields, not G, which saves a G-th of the normals and of
# the product with the factor.
# Everything but the routine's calls is done once per block: one product
# for all the block's fields, one for their contrasts (peak_draws,
# peak_draw.R, then calls the routine once per draw).
null_block <- function(block, streams, root, corrections, n_groups, n_sim) {
  restore <- save_rng()
  on.exit(restore())
  first <- (block - 1L) * draws_per_block
  count <- min(draws_per_block, n_sim - first)
  n_points <- nrow(root)
  # column d + count (j - 1) of the normals is field j of draw d, drawn by
  # the library from the block's key (two words of its stream); the values'
  # rows are (position, draw), by the package's own product
  normals <- field_normals(block_keys(streams[[block]], 1L), ncol(root) * count * (n_groups - 1L))
  values <- field_values(root, normals, count, group_contrasts(n_groups))
  peak_draws(values, n_groups, n_points, count, corrections)
}

# G x (G - 1) orthonormal contrasts: the Helmert contrasts scaled to unit
# length, orthogonal to the vector of ones and to each other.
group_contrasts <- function(n_groups) {
  h <- stats::contr.helmert(n_groups)
  h / rep(sqrt(colSums(h^2)), each = n_groups)
}
