# The front end of simulate_null: its arguments checked (with the checks of
# multiscale_test's options, arguments.R) and handed to the Gaussian null's
# simulation (gaussian_null.R); and the null's print method.

# The defaults of n_sim (the core's number of draws of the Gaussian null),
# seed, workers, cluster and progress are set below from where they are
# written, as multiscale_test's are.
simulate_null <- function(grid = default_grid(), bandwidths, corrections = default_corrections(bandwidths),
                          n_groups, n_sim, seed, workers, cluster, progress) {
  call <- sys.call()
  grid <- check_option("grid", grid, call)
  outside <- which(grid < 0 | grid > 1)
  if (length(outside))
    refuse("grid", sprintf("lies outside [0, 1] at position %s", index_list(outside)), call)
  grid <- sort(unique(grid))
  if (missing(bandwidths))
    refuse("bandwidths", "is missing: give the bandwidths on [0, 1], e.g. default_bandwidths(n_obs)", call)
  bandwidths <- check_option("bandwidths", bandwidths, call, default = FALSE)
  if (is.null(corrections)) corrections <- default_corrections(bandwidths)
  corrections <- check_option("corrections", corrections, call)
  check_same_length(corrections, "corrections", length(bandwidths), "bandwidths", call)
  o <- order(bandwidths)
  bandwidths <- bandwidths[o]
  corrections <- corrections[o]
  if (missing(n_groups)) refuse("n_groups", "is missing", call)
  n_groups <- check_count(n_groups, "n_groups", 2, call)
  check_product(n_groups, length(grid) * length(bandwidths), "n_groups * positions",
                "n_groups", call)
  n_sim <- check_option("n_sim", n_sim, call)
  seed <- check_option("seed", seed, call)
  # a cluster, when given, sets the workers
  run <- if (is.null(cluster)) block_runner(check_option("workers", workers, call), NULL)
         else block_runner(1L, check_option("cluster", cluster, call))
  check_option("progress", progress, call)
  simulate_maxima(grid, bandwidths, corrections, n_groups, n_sim, seed, run, progress,
                  reuse = FALSE)
}
formals(simulate_null) <- c(formals(simulate_null)[c("grid", "bandwidths", "corrections", "n_groups")],
                            list(n_sim = default_n_sim[["gaussian"]]),
                            test_option_defaults[c("seed", "workers", "cluster", "progress")])

print.multiscale_null <- function(x, digits = 4L, ...) {
  cat(sprintf("Simulated null distribution of the multiscale statistic: %d groups, %d draws (seed %d)\n",
              x$n_groups, x$n_sim, x$seed))
  cat(sprintf("Grid on [0, 1]: %s; bandwidths on [0, 1]: %s\n", describe_points(x$grid, digits),
              describe_points(x$bandwidths, digits, geometric = TRUE)))
  q <- stats::quantile(x$max_corrected, c(0.9, 0.95, 0.99))
  cat(sprintf("Corrected maxima: %s\n",
              paste(sprintf("%s quantile %s", names(q), format(q, digits = digits)), collapse = ", ")))
  invisible(x)
}
