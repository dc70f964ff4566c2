# The default bandwidths of a test, chosen per pair of groups (core: the
# set-up of a test's positions, core.R).

# The largest default bandwidth and the number of default bandwidths.
default_largest <- 0.25
default_number <- 8L

# The default bandwidths of each pair: default_bandwidths() of the smaller of
# its two groups, whose smallest bandwidth comes from a fixed ladder (so that
# the set-up repeats across data sets of a kind), raised where either
# group's design needs it: at every bandwidth each distinct design point
# needs another one within the bandwidth, or the group's residual variance
# is undefined. A small or sparse group so limits its own pairs only; a
# group smaller than 20 gives its pairs a single bandwidth of five
# observations' spacing, wide enough for windows that hold about ten of its
# points. A group with fewer than min_count observations or min_distinct
# design points can be compared nowhere, and its pairs get no bandwidth.
# Returns the union of the pairs' bandwidths and, as an n_bw x n_pairs
# logical matrix, which of them each pair uses. Warns when it raises a
# pair's bandwidths or collapses them to one, naming the pairs and the
# group that caused it.
pair_bandwidths <- function(x01, group, width) {
  sizes <- tabulate(group, nlevels(group))
  names(sizes) <- levels(group)
  by_group <- split(x01, group)
  distinct <- vapply(by_group, function(v) length(unique(v)), 0L)
  gap <- vapply(by_group, neighbour_gap, 0)
  usable <- sizes >= min_count & distinct >= min_distinct
  pairs <- pair_index(nlevels(group))
  sets <- vector("list", nrow(pairs))
  cause <- rep(NA_character_, nrow(pairs))   # who collapsed or raised the pair's set
  raised <- rep(FALSE, nrow(pairs))
  for (p in seq_len(nrow(pairs))) {
    two <- pairs[p, ]
    if (!all(usable[two])) next
    n_min <- min(sizes[two])
    planned <- 5 / n_min
    needed <- 1.05 * max(gap[two])
    smallest <- bandwidth_ladder(max(min(default_largest, planned), needed), default_largest)
    sets[[p]] <- if (smallest >= default_largest) max(smallest, planned) else
      default_bandwidths(n_min, number = default_number, largest = default_largest,
                         smallest = smallest)
    # A raise by less than half goes unmentioned: large groups of random
    # design points always have some gap a little wider than the plan.
    if (needed > 1.5 * min(default_largest, planned) && needed >= planned) {
      raised[p] <- TRUE
      wide <- two[1.05 * gap[two] > 1.5 * min(default_largest, planned)]
      cause[p] <- paste(names(gap)[wide], collapse = "\r")
    } else if (length(sets[[p]]) == 1L) {
      cause[p] <- names(sizes)[two][which.min(sizes[two])]
    }
  }
  bw <- sort(unique(unlist(sets)))
  if (!length(bw)) bw <- default_largest     # no pair has any: all not comparable
  use <- vapply(sets, function(b) bw %in% b, logical(length(bw)))
  use <- matrix(use, length(bw), nrow(pairs))
  labels <- pair_label(levels(group)[pairs[, "j"]], levels(group)[pairs[, "k"]])
  h <- function(v) format(v * width, digits = 3)
  listed <- function(at) if (length(at) == nrow(pairs) && nrow(pairs) > 1L) "all pairs"
                         else capped(labels[at])
  and <- function(v) if (length(v) < 3L) paste(v, collapse = " and ")
                     else paste0(paste(v[-length(v)], collapse = ", "), " and ", v[length(v)])
  single <- lengths(sets) == 1L
  gaps <- function(g) {
    v <- h(gap[g])
    if (length(unique(v)) == 1L)
      sprintf("%s of %s in group%s %s", if (length(g) > 1L) "gaps" else "a gap", v[1L],
              if (length(g) > 1L) "s" else "", and(g))
    else sprintf("gaps of %s in groups %s", and(v), and(g))
  }
  # pairs raised alike (the same single bandwidth, or the same start) in one note
  start <- vapply(sets, function(b) if (length(b)) b[1L] else NA_real_, 0)
  notes <- character()
  for (b in unique(start[raised])) {
    at <- which(raised & start == b)
    g <- unique(unlist(strsplit(cause[at], "\r", fixed = TRUE)))
    g <- levels(group)[levels(group) %in% g]
    notes <- c(notes, sprintf("%s %s (%s)", listed(at),
                              if (all(single[at])) sprintf("to a single bandwidth, %s", h(b))
                              else sprintf("to start at %s", h(b)), gaps(g)))
  }
  if (length(notes))
    note(sprintf("default bandwidths raised where a gap in a group's design leaves its residual variance undefined at smaller ones: %s",
                 paste(notes, collapse = "; ")))
  small <- single & !raised & !is.na(cause)
  notes <- character()
  for (b in unique(unlist(sets[small]))) {
    at <- which(small & vapply(sets, function(s) length(s) == 1L && s == b, NA))
    g <- unique(cause[at])
    notes <- c(notes, sprintf("%s at %s (group%s %s: %s observations)", listed(at), h(b),
                              if (length(g) > 1L) "s" else "", and(g),
                              and(unique(sizes[g]))))
  }
  if (length(notes))
    note(sprintf("compared at a single bandwidth, wide enough for a small group's windows to hold about ten of its points, so at one scale only: %s",
                 paste(notes, collapse = "; ")))
  list(bandwidths = bw, use = use)
}
