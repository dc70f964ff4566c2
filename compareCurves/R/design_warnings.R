# Notes about the data of a test that it accepts but can say little about
# (core: given once the set-up has found each pair's positions), and the
# one warning, when no pair can be compared anywhere.

# Warnings about designs the test can say little about: groups with few
# distinct design points, pairs whose designs barely overlap, pairs that
# cannot be compared anywhere, each with its reason. by_pair: the positions,
# one column per pair; `alone`: each group's own positions (grid point,
# bandwidth) x group; `use`: each pair's bandwidths (NULL: all); `enough`:
# each group's positions whether or not its fit there is steady;
# `whole_ok`: the pairs the whole-curve look compares (NULL with the local
# look alone), which that look decides where no window compares them.
warn_design <- function(x01, group, by_pair, pair_names, alone, use, grid01, bw01,
                        enough = alone, whole_ok = NULL) {
  sizes <- tabulate(group, nlevels(group))
  distinct <- vapply(split(x01, group), function(x) length(unique(x)), 0L)
  pairs <- pair_index(nlevels(group))
  # groups with few distinct design points that leave windows of their
  # pairs' bandwidths, inside the group's design, with too few of them
  thin_windows <- function(g) {
    u <- sort(unique(x01[as.integer(group) == g]))
    mine <- pairs[, "j"] == g | pairs[, "k"] == g
    h <- if (is.null(use)) bw01 else bw01[rowSums(use[, mine, drop = FALSE]) > 0]
    t <- grid01[grid01 >= u[1L] & grid01 <= u[length(u)]]
    length(h) && length(t) &&
      any(in_window(u, rep(t, length(h)), rep(h, each = length(t))) < min_distinct)
  }
  few <- names(distinct)[distinct < 12L & vapply(seq_along(distinct), thin_windows, NA)]
  if (length(few))
    note(sprintf("few distinct design points in group %s (%s): windows that hold fewer than 3 of them are left out",
                 capped(few), capped(distinct[few])))
  n_grid <- nrow(by_pair) / if (is.null(use)) 1 else nrow(use)
  compared <- colSums(by_pair)
  # each group's positions at the pair's own bandwidths, and the grid points
  # where it has some (where the pair's designs overlap: a pair is compared
  # at fewer bandwidths than either group alone wherever the windows of one
  # group are sparse, which says nothing about the overlap)
  own <- function(g, p, positions = alone) {
    a <- positions[, g]
    if (!is.null(use)) a <- a & rep(use[, p], each = n_grid)
    a
  }
  covered <- function(a) sum(rowSums(matrix(a, n_grid)) > 0)
  reasons <- character()
  by_whole <- character()
  thin <- character()
  for (p in seq_len(nrow(pairs))) {
    two <- pairs[p, ]
    name <- levels(group)[two]
    if (compared[p] == 0) {
      why <- if (any(sizes[two] < min_count)) {
        g <- which.min(sizes[two])
        sprintf("group %s has %d observations, a window needs %d", name[g], sizes[two][g], min_count)
      } else if (any(distinct[two] < min_distinct)) {
        g <- which.min(distinct[two])
        sprintf("group %s has %d distinct design points, a window needs %d", name[g],
                distinct[two][g], min_distinct)
      } else {
        counts <- c(sum(own(two[1L], p)), sum(own(two[2L], p)))
        span <- vapply(split(x01, group)[two], range, c(0, 0))
        # windows where both have enough data, but a group's fit is unsteady
        both <- own(two[1L], p, enough) & own(two[2L], p, enough)
        unsteady <- c(sum(both & !own(two[1L], p)), sum(both & !own(two[2L], p)))
        if (all(counts > 0))
          if (max(span[1L, ]) >= min(span[2L, ])) "their designs do not overlap"
          else if (any(both))
            sprintf("%d positions where both have enough data in the window, but the local fits are unsteady there (%s): a fit's variance exceeds %g times what the statistic assumes, from gaps in its group's design",
                    sum(both), paste(sprintf("group %s at %d", name[unsteady > 0], unsteady[unsteady > 0]),
                                     collapse = ", "), max_inflation)
          else "no window holds enough data of both"
        else sprintf("group %s has no window with enough data of its own", name[which(counts == 0)[1L]])
      }
      if (isTRUE(whole_ok[p])) by_whole <- c(by_whole, sprintf("%s (%s)", pair_names[p], why))
      else reasons <- c(reasons, sprintf("%s (%s)", pair_names[p], why))
    } else {
      share <- covered(by_pair[, p]) / min(covered(own(two[1L], p)), covered(own(two[2L], p)))
      if (share < 0.5) thin <- c(thin, sprintf("%s (%.0f%%)", pair_names[p], 100 * share))
    }
  }
  # a warning when nothing can be tested, which the user must change (the
  # data, the grouping or the bandwidths); a note when the table shows
  # some pairs as not comparable, or decided by the whole curve alone
  if (length(by_whole))
    note(sprintf("no local window where both groups have enough data, so the whole-curve look alone decides: %s",
                 capped(by_whole, "; ")))
  if (length(reasons)) {
    text <- sprintf("no position where both groups have data, so not comparable%s: %s",
                    if (is.null(whole_ok)) "" else " by either look", capped(reasons, "; "))
    if (length(reasons) == nrow(pairs)) warning(text, call. = FALSE) else note(text)
  }
  if (length(thin))
    note(sprintf("the designs barely overlap (compared at under half the grid points where the group with the narrower design has data): %s",
                 capped(thin, "; ")))
}

# On groups of few subjects, once the call is accepted: a note with what is
# known of the calibration there (docs/calibration.md, "Few subjects and
# small groups"), and a warning when the permutation cannot find anything
# at alpha. The permutation's p-values are no smaller than the share of
# relabellings that give the data's own statistic: at least the groups'
# permutations among groups of equal size, over all relabellings.
warn_few_subjects <- function(subject, group, calibration = "bootstrap", alpha = 0.05) {
  per_group <- tapply(subject, group, function(s) length(unique(s)))
  thin <- names(per_group)[per_group < 6L]
  if (calibration == "permutation") {
    n <- as.vector(per_group)
    relabellings <- exp(lgamma(sum(n) + 1) - sum(lgamma(n + 1)))
    smallest <- prod(factorial(table(n))) / relabellings
    if (smallest > alpha)
      warning(sprintf("too few subjects for a permutation to find a difference at alpha = %g (%s subjects per group): its smallest p-value is about %.2g",
                      alpha, capped(n), smallest), call. = FALSE)
    else if (length(thin))
      note(sprintf("few subjects in group %s (%s): calibrated by permuting the groups' labels among the subjects, which holds the level where subjects are exchangeable between the groups (assigned to them at random, with like designs)",
                   capped(thin), capped(per_group[thin])))
  } else if (length(thin))
    note(sprintf("few subjects in group %s (%s): resampling whole subjects has little to draw from, and its level is unreliable (0.00 to 0.09 at alpha = 0.05 measured with 4 to 6 subjects per group); calibration = \"permutation\" holds it where subjects are exchangeable between the groups",
                 capped(thin), capped(per_group[thin])))
}
