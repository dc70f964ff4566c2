# The statistic and its calibration, on checked data: the design mapped onto
# [0, 1] (x01), the groups as a factor without empty levels. Chooses the
# grid, the bandwidths and each pair's positions, computes the pairs'
# statistics and calibrates them, by the wild bootstrap (the default) or by
# the limiting Gaussian field.

# Resamples of the bootstrap and draws of the Gaussian field by default.
default_n_sim <- c(bootstrap = 500L, gaussian = 1000L)

# Above this many observations per group the resamples keep the residual
# variances of the data instead of estimating them again: that estimate is
# then precise to a fraction of a percent, and re-estimating it is the one
# part of the statistic whose cost grows with the square of the group size.
refit_limit <- 5000L

test_core <- function(y, x, x01, group, sizes, range, width, grid, bandwidths, corrections, alpha,
                      calibration, n_sim, seed, null, run, progress, labels, call, given,
                      subject = NULL) {
  calibration <- check_calibration(calibration, null, given, call)
  if (!is.null(subject) && calibration == "gaussian")
    refuse("subject", "goes with the bootstrap calibration: the Gaussian field assumes independent observations, so repeated measures of a subject are calibrated by resampling whole subjects (calibration = \"bootstrap\")", call)

  if (!is.null(null)) {
    if (!inherits(null, "multiscale_null"))
      refuse("null", sprintf("must be the result of simulate_null() or the `null` element of a test with calibration \"gaussian\", not %s",
                             describe(null)), call)
    clash <- given[c("grid", "bandwidths", "corrections", "n_sim", "seed")]
    if (any(clash))
      refuse(names(which(clash))[1L], "comes from `null`: give either `null` or this argument", call)
    if (null$n_groups != length(sizes))
      refuse("null", sprintf("was simulated for %.0f groups, but `group` has %.0f",
                             null$n_groups, length(sizes)), call)
    grid01 <- null$grid
    bw01 <- null$bandwidths
    corrections <- null$corrections
  } else {
    n_sim <- if (is.null(n_sim)) default_n_sim[[calibration]] else check_count(n_sim, "n_sim", 1, call)
    seed <- check_seed(seed, call)
    grid01 <- if (is.null(grid)) default_grid() else {
      check_finite(grid, "grid", call)
      outside <- which(grid < range[1L] | grid > range[2L])
      if (length(outside))
        refuse("grid", sprintf("lies outside the range (%s, %s) of the design at position %s",
                               format(range[1L]), format(range[2L]), positions(outside)), call)
      (sort(unique(grid)) - range[1L]) / width
    }
    if (is.null(bandwidths)) {
      if (!is.null(corrections))
        refuse("corrections", "needs `bandwidths`: give the bandwidths they belong to", call)
      bw01 <- data_bandwidths(x01, group, width, call)
      corrections <- default_corrections(bw01)
    } else {
      if (!is.numeric(bandwidths))
        refuse("bandwidths", sprintf("must be a numeric vector, not %s", describe(bandwidths)), call)
      sc <- check_scales(bandwidths / width, corrections, call, arg = "bandwidths")
      bw01 <- sc$bandwidths
      corrections <- sc$corrections
    }
  }

  positions <- positions_compared(x01, group, grid01, bw01, subject)
  pairs <- pair_index(length(sizes))
  pair_names <- paste(levels(group)[pairs[, "j"]], "vs", levels(group)[pairs[, "k"]])
  dimnames(positions) <- list(NULL, NULL, pair_names)
  if (!any(positions)) {
    enough <- sprintf("%d distinct design points and %d observations of each%s", min_distinct, min_count,
                      if (is.null(subject)) "" else sprintf(", from %d subjects", min_subjects))
    if (given[["bandwidths"]])
      refuse("bandwidths", sprintf("are all too small for this design: no pair of groups has a position whose window holds enough data of both groups (%s, every design point with another within the bandwidth). Give larger bandwidths", enough), call)
    refuse("x", sprintf("leaves no position where two groups both have data (%s in a window): the groups' designs do not overlap", enough), call)
  }
  # positions as a (grid point, bandwidth) x pair matrix, for sums over either
  by_pair <- matrix(positions, ncol = nrow(pairs))
  warn_design(x01, group, by_pair, pair_names)

  engine <- statistic_engine(x01, group, grid01, bw01, corrections, positions,
                             refit = max(sizes) <= refit_limit)
  statistic <- engine(matrix(y))[, 1L]
  # NaN marks a pair without positions; at compared positions every estimate
  # is defined, so a NaN there is a fault.
  if (any(is.na(statistic) & colSums(by_pair) > 0))
    stop("the statistic of a pair compared at some positions is not a number", call. = FALSE)

  if (calibration == "bootstrap") {
    null <- bootstrap_maxima(y, x01, group, n_sim, seed, run, progress, engine, subject)
  } else if (is.null(null)) {
    null <- simulate_maxima(grid01, bw01, corrections, length(sizes), n_sim, seed, run, progress)
  }
  maxima <- null$max_corrected
  maxima[is.na(maxima)] <- -Inf
  critical <- critical_value(maxima, alpha)
  p_value <- vapply(statistic, function(s)
    if (is.na(s)) NA_real_ else (1 + sum(maxima >= s)) / (length(maxima) + 1), 0)
  comparable <- !is.na(statistic)
  table <- data.frame(group1 = levels(group)[pairs[, "j"]], group2 = levels(group)[pairs[, "k"]],
                      statistic = statistic, p_value = p_value,
                      differ = comparable & statistic > critical,
                      positions = as.integer(colSums(by_pair)), comparable = comparable,
                      stringsAsFactors = FALSE)
  stat <- matrix(0, length(sizes), length(sizes), dimnames = list(levels(group), levels(group)))
  stat[cbind(pairs[, "k"], pairs[, "j"])] <- statistic

  null$grid <- grid01
  null$bandwidths <- bw01
  null$corrections <- corrections
  structure(list(pairs = table, statistic = stat, critical_value = critical, alpha = alpha,
                 calibration = calibration, n_sim = length(maxima), seed = null$seed,
                 grid = range[1L] + grid01 * width, bandwidths = bw01 * width,
                 corrections = corrections, positions = positions,
                 valid = matrix(rowSums(by_pair) > 0, length(grid01), length(bw01)),
                 range = range, sizes = sizes,
                 null = null, data = list(y = y, x = x, x01 = x01, group = group, subject = subject),
                 subjects = if (!is.null(subject))
                   vapply(split(subject, group), function(s) length(unique(s)), 0L),
                 labels = labels, call = call),
            class = "multiscale_test")
}

check_calibration <- function(calibration, null, given, call) {
  choices <- c("bootstrap", "gaussian")
  if (identical(calibration, choices)) return(if (is.null(null)) "bootstrap" else "gaussian")
  if (!is.character(calibration) || length(calibration) != 1L || !calibration %in% choices)
    refuse("calibration", "must be \"bootstrap\" (the default) or \"gaussian\"", call)
  if (calibration == "bootstrap" && !is.null(null))
    refuse("null", "is a simulated Gaussian null: it goes with calibration = \"gaussian\"", call)
  calibration
}

# The largest default bandwidth and the number of default bandwidths.
default_largest <- 0.25
default_number <- 8L

# The default bandwidths: default_bandwidths() of the smallest group, whose
# smallest bandwidth comes from a fixed ladder (so that the set-up repeats
# across data sets of a kind), raised where a group's design needs it: at
# every bandwidth each distinct design point needs another one within the
# bandwidth, or the group's residual variance is undefined. Warns when it
# raises the bandwidths or collapses them to one.
data_bandwidths <- function(x01, group, width, call) {
  sizes <- tabulate(group, nlevels(group))
  n_min <- min(sizes)
  # every group has two distinct design points (check_test_data)
  need <- vapply(split(x01, group), neighbour_gap, 0)
  planned <- min(default_largest, 5 / n_min)
  needed <- 1.05 * max(need)
  if (needed >= 0.5)
    refuse("x", sprintf("is too sparse in group %s: a design point lies more than half the design range from any other (%s on the scale of x). Give `bandwidths` of your own, or merge sparse groups",
                        paste(names(need)[1.05 * need >= 0.5], collapse = ", "),
                        format(max(need) * width, digits = 3)), call)
  smallest <- bandwidth_ladder(max(planned, needed), default_largest)
  bw <- if (smallest >= default_largest) smallest else
    default_bandwidths(n_min, number = default_number, largest = default_largest,
                       smallest = smallest)
  # A raise by less than half goes unmentioned: large groups of random
  # design points always have some gap a little wider than the plan.
  if (needed > 1.5 * planned) {
    raisers <- names(need)[1.05 * need > 1.5 * planned]
    warning(sprintf("the default bandwidths were raised to start at %s (planned: %s) because the design of group %s has a gap of %s: at smaller bandwidths its residual variance is undefined",
                    format(bw[1L] * width, digits = 3), format(planned * width, digits = 3),
                    paste(raisers, collapse = ", "), format(max(need[raisers]) * width, digits = 3)),
            call. = FALSE)
  }
  if (length(bw) == 1L)
    warning(sprintf("the default bandwidths collapsed to a single one, %s, because the smallest group (%s, %d observations) is small: the test then looks at one scale only",
                    format(bw * width, digits = 3), names(need)[which.min(sizes)], n_min),
            call. = FALSE)
  bw
}

# Warnings about designs the test can say little about: groups with few
# distinct design points, pairs whose designs barely overlap, pairs that
# cannot be compared anywhere. by_pair: the positions, one column per pair.
warn_design <- function(x01, group, by_pair, pair_names) {
  distinct <- vapply(split(x01, group), function(x) length(unique(x)), 0L)
  few <- names(distinct)[distinct < 12L]
  if (length(few))
    warning(sprintf("few distinct design points in group %s (%s): small bandwidths hold too few of them and are left out where they do",
                    paste(few, collapse = ", "), paste(distinct[few], collapse = ", ")),
            call. = FALSE)
  share <- colMeans(by_pair)
  none <- pair_names[share == 0]
  if (length(none))
    warning(sprintf("no position where both groups have data, so not comparable: %s",
                    paste(none, collapse = "; ")), call. = FALSE)
  thin <- pair_names[share > 0 & share < 0.5]
  if (length(thin))
    warning(sprintf("the designs barely overlap (compared at under half the positions): %s",
                    paste(sprintf("%s (%.0f%%)", thin, 100 * share[share > 0 & share < 0.5]),
                          collapse = "; ")), call. = FALSE)
}
