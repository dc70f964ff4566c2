# Per-position values of a test: each group's fit, each pair's signed
# normalised difference and its standard error at every (grid point,
# bandwidth), for position_stats, regions, confint and plot. The test keeps
# them (`per_position`): the library computes them in the same call as the
# data's statistic, with its bits, so the methods read them instead of
# computing them again. Everything goes through pair_positions().

# The grid and bandwidths on [0, 1] exactly as the test used them.
unit_scales <- function(test) list(grid = test$null$grid, bandwidths = test$null$bandwidths)

# Where each pair is compared: logical n_grid x n_bw x n_pairs.
mask_of_test <- function(test) test$positions

pair_labels <- function(test) pair_label(test$pairs$group1, test$pairs$group2)

# list(fit = n_grid x n_bw x n_groups, normalised, std_error = n_grid x n_bw x
# n_pairs, positions), NA where a pair is not compared. The normalised
# difference is positive where group1's curve lies above group2's.
pair_positions <- function(test) {
  v <- test$per_position
  positions <- mask_of_test(test)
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
    flipped <- pair_label(test$pairs$group2, test$pairs$group1)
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

# One of the test's bandwidths, given on the design's scale as printed: the
# bandwidth nearest to the number given, when the number is that bandwidth
# rounded to the digits it shows (3.2 for 3.2004, 0.05 for 0.0497); NULL picks
# the middle one. Returns its index.
choose_bandwidth <- function(test, bandwidth, call) {
  bw <- test$bandwidths
  if (is.null(bandwidth)) return(ceiling(length(bw) / 2))
  # a duration, for a design of dates, date-times or durations, in the
  # design's unit
  if (inherits(bandwidth, "difftime") && !is.null(test$x_kind))
    bandwidth <- as.numeric(bandwidth, units = test$x_kind[["unit"]])
  if (!is.numeric(bandwidth) || length(bandwidth) != 1L || !is.finite(bandwidth))
    refuse("bandwidth", sprintf("must be a single %s, one of the test's bandwidths (%s)",
                                if (is.null(test$x_kind)) "number" else "duration (as.difftime)",
                                paste(format_bandwidths(test, bw), collapse = ", ")), call)
  listed <- paste(format_bandwidths(test, bw), collapse = ", ")
  exact <- which(abs(bw - bandwidth) <= 1e-8 * max(bw))
  if (length(exact)) return(exact[1L])
  within <- which(abs(bw - bandwidth) <= printed_rounding(bandwidth))
  if (length(within) > 1L)
    refuse("bandwidth", sprintf("(%s) could be any of %s as printed: give more digits (the test's bandwidths: %s)",
                                format(bandwidth), paste(format(bw[within], digits = 6), collapse = " and "),
                                listed), call)
  if (!length(within))
    refuse("bandwidth", sprintf("must be one of the test's bandwidths (%s)", listed), call)
  within
}

# Half a unit in the last significant digit of v as R prints it at full
# precision (0.05 for 3.2, 0.0005 for 3.216), the rounding of a printed
# number.
printed_rounding <- function(v) {
  if (v == 0) return(0)
  digits <- which(signif(v, 1:15) == v)
  digits <- if (length(digits)) digits[1L] else 15L
  0.5 * 10^(floor(log10(abs(v))) - digits + 1)
}

# Names for numbers, as print shows each one alone (no padding, no common
# number of decimals), with more digits only where seven would not tell two
# apart.
value_names <- function(v) {
  for (d in 7:15) {
    out <- as.character(signif(v, d))
    if (!anyDuplicated(out)) break
  }
  out
}

# The grid's names: as each number prints alone, or for a design of dates,
# date-times or durations in that kind, where that tells them apart.
position_names <- function(test) {
  if (!is.null(test$x_kind)) {
    named <- format_locations(test, test$grid, 7L)
    if (!anyDuplicated(named)) return(named)
  }
  value_names(test$grid)
}

check_test_object <- function(object, arg, call) {
  if (!inherits(object, "multiscale_test"))
    refuse(arg, sprintf("must be the result of multiscale_test(), not %s", describe(object)), call)
  if (is.null(object$per_position))
    refuse(arg, "lacks the per-position values that tests keep since this version: run it again with update()",
           call)
}

# |T| of every pair at every position where it is compared (NA elsewhere):
# grid points x bandwidths x pairs. Less the bandwidth's correction, its
# largest value is the pair's statistic.
position_stats <- function(object) {
  call <- sys.call()
  check_test_object(object, "object", call)
  stats <- abs(pair_positions(object)$normalised)
  dimnames(stats) <- list(grid = position_names(object), bandwidth = value_names(object$bandwidths),
                          pair = pair_labels(object))
  stats
}
