# Calibration by permutation of the groups' labels: among the subjects for
# repeated measures with few subjects per group, among the observations at
# the same design point for small groups that share their design points.
# With 4 to 6 subjects in a group, resampling whole subjects estimates the
# spread of a group's curve from those few subjects' residual curves, and
# the critical value varies with that estimate; with groups of 7
# observations the resamples' statistics vary less than the data's. The
# bootstrap's level was 0.07 to 0.09 on some such designs and under 0.02 on
# others (docs/calibration.md). Permuting the labels needs no such estimate:
# where the units are exchangeable between the groups (subjects assigned to
# the groups at random, with like designs; observations at one design point
# with noise of one law in every group), every relabelling is as likely as
# the data's under equal curves, and the level is exact.
#
# Each relabelling keeps every subject's observations together and the
# groups' numbers of units (at each design point, without subjects), and its
# statistic is computed exactly as the data's would be with those labels:
# its own canonical order, default bandwidths (when the call gave none) and
# positions. Relabellings are drawn with replacement from the seed's first
# L'Ecuyer-CMRG stream over units numbered by their own data, so the result
# depends on the data and the seed alone (not on labels or the order of the
# rows); a relabelling drawn again is computed once. A relabelling under
# which no pair is comparable has maximum -Inf (it exceeds no statistic).

# With `subject` and the default calibration, groups of at most this many
# subjects are calibrated by permutation.
permutation_subjects <- 6L
# Without `subject`, groups of fewer than this many observations (those that
# get a single bandwidth, pair_bandwidths) whose design points are all
# shared with another group.
permutation_rows <- 20L

# The calibration a call gets by default, without `null` (x: the design on
# any scale, group a factor).
default_calibration <- function(x01, group, subject) {
  if (!is.null(subject)) {
    per_group <- tapply(subject, group, function(s) length(unique(s)))
    return(if (min(per_group) <= permutation_subjects) "permutation" else "bootstrap")
  }
  small <- max(tabulate(group, nlevels(group))) < permutation_rows
  if (small && all(shared_points(x01, group))) "permutation" else "bootstrap"
}

# For each observation: does another group have an observation at its
# design point?
shared_points <- function(x01, group) {
  at <- match(x01, unique(x01))
  groups_at <- vapply(split(as.integer(group), at), function(g) length(unique(g)), 0L)
  unname(groups_at[at] > 1L)
}
# The pairs' statistics under one grouping of the data (ys, x and x01 as
# test_core has them, subject a vector of labels): NA for a pair without
# positions. `per_pair`: the default bandwidths, chosen for the grouping
# (bw01 and corrections are then ignored).
grouping_statistics <- function(ys, x, x01, group, subject, grid01, bw01, corrections, width,
                                per_pair, floor, whole = NULL) {
  o <- canonical_order(ys, x, group, subject)
  ys <- ys[o]
  x01 <- x01[o]
  group <- group[o]
  subject <- subject[o]
  use <- NULL
  if (per_pair) {
    chosen <- suppressWarnings(pair_bandwidths(x01, group, width))
    bw01 <- chosen$bandwidths
    use <- chosen$use
    corrections <- default_corrections(bw01)
  }
  positions <- comparison_mask(x01, group, grid01, bw01, use, subject)
  attr(positions, "groups") <- NULL
  n_pairs <- nlevels(group) * (nlevels(group) - 1L) / 2
  stat <- rep(NA_real_, n_pairs)
  if (any(positions)) {
    engine <- statistic_engine(x01, group, grid01, bw01, corrections, positions, floor = floor)
    stat <- as.vector(engine_statistic(engine, matrix(ys)))
  }
  if (is.null(whole)) return(stat)
  # the whole-curve look's components under this grouping, computed as the
  # data's are (engine_global, whole_curve_data), on the grouped design of
  # the canonical order: of the residuals from the common curve
  # (whole$residual_y, in the order of ys), which no grouping changes
  sizes <- tabulate(as.integer(group), nlevels(group))
  of <- function(y, components)
    global_statistics(x01, sizes, grid01, y = matrix(y), l2_bw01 = whole$l2_bw01,
                      effect_bw01 = whole$effect_bw01, components = components, floor = floor)
  global <- residual_components(of, whole$residual_y[o], ys, whole)
  ok <- whole_comparable(x01, group, global$effect[, 1L])
  column <- whole_summary(matrix(stat, ncol = 1L), global, whole, ok)
  # a relabelling under which no pair has a component is a draw all the
  # same: its maximum exceeds no statistic
  maxima <- rownames(column) != "effect"
  column[maxima & is.na(column[, 1L]), 1L] <- -Inf
  column
}

# The family-wise maxima of n_sim relabellings, as bootstrap_maxima gives
# its resamples'.
permutation_maxima <- function(ys, x, x01, group, subject, grid01, bw01, corrections, width,
                               per_pair, n_sim, seed, whole = NULL) {
  if (is.null(seed)) seed <- sample.int(.Machine$integer.max, 1L)
  restore <- save_rng()
  on.exit(restore())
  assign(".Random.seed", block_streams(seed, 1L)[[1L]], envir = globalenv())
  # the units (subjects, or observations) numbered by keys of their own data
  # (unit_ranks), so that the relabellings drawn depend on no label or row
  # order; without subjects, the observations at each design point form a
  # stratum
  unit <- unit_ranks(x, ys, group, subject)$unit
  first <- match(seq_len(max(unit)), unit)
  label <- as.integer(group)[first]
  stratum <- if (!is.null(subject)) list(seq_len(max(unit))) else {
    s <- unname(split(seq_len(max(unit)), match(x01[first], sort(unique(x01)))))
    s[lengths(s) > 1L]
  }
  floor <- variance_floor(ys)
  seen <- new.env(hash = TRUE, parent = emptyenv())
  draws <- vector("list", n_sim)
  for (b in seq_len(n_sim)) {
    drawn <- label
    for (s in stratum) drawn[s] <- label[s][sample.int(length(s))]
    key <- paste(drawn, collapse = ",")
    m <- seen[[key]]
    if (is.null(m)) {
      g <- factor(levels(group)[drawn[unit]], levels = levels(group))
      s <- grouping_statistics(ys, x, x01, g, subject, grid01, bw01, corrections, width,
                               per_pair, floor, whole)
      m <- if (!is.null(whole)) s else if (all(is.na(s))) -Inf else max(s, na.rm = TRUE)
      assign(key, m, envir = seen)
    }
    draws[[b]] <- m
  }
  if (!is.null(whole)) {
    # with the whole-curve look, each relabelling's summary as the
    # bootstrap's resamples give theirs (whole_summary)
    summary <- do.call(cbind, draws)
    return(list(max_corrected = summary["multiscale", ], summary = summary, n_sim = n_sim,
                seed = seed))
  }
  list(max_corrected = unlist(draws), n_sim = n_sim, seed = seed)
}
