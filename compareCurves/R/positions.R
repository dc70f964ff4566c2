# Where each pair of groups is compared (engine: the set-up's positions,
# core.R). A pair is compared at a grid point
# and bandwidth only where both groups have data of their own: the window
# |t - x| < h holds at least `min_distinct` distinct design points and
# `min_count` observations of each group, the grid point lies within the
# group's design (extended by a quarter of the bandwidth), and at that
# bandwidth each group's residual variance is defined (every design point
# has another distinct one within the bandwidth), and the variance of each
# group's fit there is at most `max_inflation` times what the statistic's
# normalisation assumes (fit_inflation.R). So no group's curve is
# extrapolated beyond its data or from a bunch of points at one side of the
# window, and no window is fitted exactly through two points. With repeated
# measures the window must also hold observations of at least
# `min_subjects` subjects of each group: points of one or two subjects are
# those subjects' curves, not data of their group.

min_distinct <- 3L
min_count <- 5L
min_subjects <- 3L
# Chosen by measurement (docs/calibration.md): lower values cost positions
# on small groups, higher ones let a few unsteady windows set the critical
# value.
max_inflation <- 1.25

# Number of sorted values s in the open window (t - h, t + h), for every t
# (and its h).
in_window <- function(s, t, h)
  findInterval(t + h, s, left.open = TRUE) - findInterval(t - h, s)

# The largest distance from a distinct design point to its nearest other one
# (Inf with fewer than two): below it the group's residual variance is
# undefined, since that point's own fit has no other point in its window.
neighbour_gap <- function(x) sorted_gap(sort(unique(x)))

# The same for distinct values u in ascending order.
sorted_gap <- function(u) {
  if (length(u) < 2L) return(Inf)
  gaps <- diff(u)
  max(pmin(c(Inf, gaps), c(gaps, Inf)))
}

# For one group's design: an n_grid x n_bw logical matrix of the positions
# where the group has enough data.
group_positions <- function(x, grid01, bw01) {
  s <- sort(x)
  u <- unique(s)
  lonely <- sorted_gap(u)
  t <- rep(grid01, length(bw01))
  h <- rep(bw01, each = length(grid01))
  ok <- in_window(s, t, h) >= min_count & in_window(u, t, h) >= min_distinct &
    t >= u[1L] - h / 4 & t <= u[length(u)] + h / 4 & lonely / h < 1
  matrix(ok, length(grid01), length(bw01))
}

# For one group's subjects (a factor over the group's observations x): an
# n_grid x n_bw logical matrix of the positions whose window holds
# observations of at least min_subjects of them.
subject_positions <- function(x, subject, grid01, bw01) {
  t <- rep(grid01, length(bw01))
  h <- rep(bw01, each = length(grid01))
  count <- integer(length(t))
  for (xs in split(x, subject, drop = TRUE)) count <- count + (in_window(sort(xs), t, h) > 0L)
  matrix(count >= min_subjects, length(grid01), length(bw01))
}

# The pairs (j, k), j < k, in the order of the libraries: (1, 2), (1, 3),
# ..., (1, G), (2, 3), ...
pair_index <- function(n_groups) {
  p <- which(upper.tri(diag(n_groups)), arr.ind = TRUE)
  p <- p[order(p[, "row"], p[, "col"]), , drop = FALSE]
  cbind(j = p[, "row"], k = p[, "col"])
}

# The positions of every pair: a logical array n_grid x n_bw x n_pairs. `use`
# (n_bw x n_pairs logical, NULL for all) restricts each pair to its own
# bandwidths (pair_bandwidths.R); with `subject` (a factor over
# the sample), windows need several subjects of each group too. Each group's
# own positions come with it as the attribute "groups", n_grid x n_bw x
# n_groups, and those where it has enough data whether or not its fit there
# is steady as "enough".
comparison_mask <- function(x01, group, grid01, bw01, use = NULL, subject = NULL) {
  per_group <- lapply(split(x01, group), group_positions, grid01 = grid01, bw01 = bw01)
  if (!is.null(subject)) {
    by_subject <- mapply(subject_positions, split(x01, group), split(subject, group),
                         MoreArgs = list(grid01 = grid01, bw01 = bw01), SIMPLIFY = FALSE)
    per_group <- Map(`&`, per_group, by_subject)
  }
  enough <- per_group
  steady <- fit_inflation(x01, group, grid01, bw01) <= max_inflation
  for (g in seq_along(per_group)) per_group[[g]] <- per_group[[g]] & steady[, , g]
  pairs <- pair_index(nlevels(group))
  out <- array(FALSE, c(length(grid01), length(bw01), nrow(pairs)))
  for (p in seq_len(nrow(pairs))) {
    out[, , p] <- per_group[[pairs[p, "j"]]] & per_group[[pairs[p, "k"]]]
    if (!is.null(use)) out[, !use[, p], p] <- FALSE
  }
  attr(out, "groups") <- array(unlist(per_group), c(length(grid01), length(bw01), length(per_group)))
  attr(out, "enough") <- array(unlist(enough), c(length(grid01), length(bw01), length(enough)))
  out
}
