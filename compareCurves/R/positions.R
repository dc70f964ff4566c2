# Per-position values of a test: each group's fit, each pair's signed
# normalised difference and its standard error at every (grid point,
# bandwidth), for position_stats, regions, confint and plot. Everything goes
# through pair_positions(), the one place that knows how they are computed.

# The grid and bandwidths on [0, 1] exactly as the test used them.
unit_scales <- function(test) list(grid = test$null$grid, bandwidths = test$null$bandwidths)

# Where each pair is compared: logical n_grid x n_bw x n_pairs.
compared_positions <- function(test) test$positions

pair_labels <- function(test) paste(test$pairs$group1, "vs", test$pairs$group2)

# list(fit = n_grid x n_bw x n_groups, normalised, std_error = n_grid x n_bw x
# n_pairs, positions), NA where a pair is not compared. The normalised
# difference is positive where group1's curve lies above group2's.
#
# One call of the library resample_stat (position_values): each group's
# residual variance once per bandwidth, every position's values at once, with
# the bits of the test's own statistic. The work does not split over workers;
# `workers` is taken so that callers need not know.
pair_positions <- function(test, workers = 1L) {
  d <- test$data
  sc <- unit_scales(test)
  by_group <- order(as.integer(d$group))  # stable: the order multiscale_stat uses
  sizes <- tabulate(d$group, nlevels(d$group))
  positions <- compared_positions(test)
  v <- position_values(matrix(as.double(d$y[by_group])), d$x01[by_group], sizes, sc$grid,
                       sc$bandwidths, test$corrections, mask = unname(positions))
  v$normalised[!positions] <- NA
  v$std_error[!positions] <- NA
  list(fit = v$fit, normalised = v$normalised, std_error = v$std_error, positions = positions)
}

# Pairs chosen by the user: "A vs B" names, or row numbers of test$pairs.
# NULL chooses all. Returns row numbers.
choose_pairs <- function(test, pairs, call, arg = "pairs") {
  if (is.null(pairs)) return(seq_len(nrow(test$pairs)))
  label <- pair_labels(test)
  chosen <- if (is.character(pairs)) {
    flipped <- paste(test$pairs$group2, "vs", test$pairs$group1)
    ifelse(is.na(match(pairs, label)), match(pairs, flipped), match(pairs, label))
  } else if (is.numeric(pairs) && all(is.finite(pairs)) && all(pairs == floor(pairs))) {
    replace(pairs, pairs < 1 | pairs > nrow(test$pairs), NA)
  } else NA
  if (!length(chosen) || anyNA(chosen))
    refuse(arg, sprintf("must name pairs of this test as \"A vs B\" (here %s) or give their row numbers in `pairs`, 1 to %d",
                        paste0("\"", utils::head(label, 3L), "\"", collapse = ", "), nrow(test$pairs)),
           call)
  unique(chosen)
}

# One of the test's bandwidths, given on the design's scale; NULL picks the
# middle one. Returns its index.
choose_bandwidth <- function(test, bandwidth, call) {
  bw <- test$bandwidths
  if (is.null(bandwidth)) return(ceiling(length(bw) / 2))
  if (!is.numeric(bandwidth) || length(bandwidth) != 1L || !is.finite(bandwidth))
    refuse("bandwidth", "must be a single number, one of the test's bandwidths", call)
  i <- which(abs(bw - bandwidth) <= 1e-8 * max(bw))
  if (!length(i))
    refuse("bandwidth", sprintf("must be one of the test's bandwidths (%s)",
                                paste(format(bw, digits = 4), collapse = ", ")), call)
  i[1L]
}

check_test_object <- function(object, arg, call)
  if (!inherits(object, "multiscale_test"))
    refuse(arg, sprintf("must be the result of multiscale_test(), not %s", describe(object)), call)

check_workers <- function(workers, call) check_count(workers, "workers", 1, call)

# |T| of every pair at every position where it is compared (NA elsewhere):
# grid points x bandwidths x pairs. Less the bandwidth's correction, its
# largest value is the pair's statistic.
position_stats <- function(object, workers = 1L) {
  call <- sys.call()
  check_test_object(object, "object", call)
  workers <- check_workers(workers, call)
  v <- pair_positions(object, workers)
  stats <- abs(v$normalised)
  dimnames(stats) <- list(grid = format(object$grid), bandwidth = format(object$bandwidths),
                          pair = pair_labels(object))
  stats
}
