# The statistic and its calibration, on checked data: the design mapped onto
# [0, 1] (x01), the groups as a factor without empty levels. Chooses the
# grid, the bandwidths and each pair's positions, computes the pairs'
# statistics and calibrates them, by the wild bootstrap (the default) or by
# the limiting Gaussian field.

# Resamples of the bootstrap and draws of the Gaussian field by default.
default_n_sim <- c(bootstrap = 500L, gaussian = 1000L)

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
                               format(range[1L]), format(range[2L]), index_list(outside)), call)
      (sort(unique(grid)) - range[1L]) / width
    }
    if (is.null(bandwidths)) {
      if (!is.null(corrections))
        refuse("corrections", "needs `bandwidths`: give the bandwidths they belong to", call)
      bw01 <- NULL  # each pair's own, below
    } else {
      if (!is.numeric(bandwidths))
        refuse("bandwidths", sprintf("must be a numeric vector, not %s", describe(bandwidths)), call)
      sc <- check_scales(bandwidths / width, corrections, call, arg = "bandwidths")
      bw01 <- sc$bandwidths
      corrections <- sc$corrections
    }
  }

  # Every computation runs on the observations in their canonical order, and
  # on responses scaled by a power of two to a largest |y| in [1, 2): the
  # result does not depend on the order of the rows, squares neither
  # overflow nor underflow, and a rescaled response gives the same bits.
  user <- list(y = y, x = x, x01 = x01, group = group, subject = subject)
  top <- max(abs(y))
  scale <- if (top > 0) 2^floor(log2(top)) else 1
  if (top > 0 && top / scale >= 2) scale <- 2 * scale
  if (top > 0 && top / scale < 1) scale <- scale / 2
  o <- canonical_order(y / scale, x, group, subject)
  y <- y[o]
  x <- x[o]
  x01 <- x01[o]
  group <- group[o]
  if (!is.null(subject)) subject <- subject[o]
  ys <- y / scale

  pairs <- pair_index(length(sizes))
  pair_names <- paste(levels(group)[pairs[, "j"]], "vs", levels(group)[pairs[, "k"]])
  use <- NULL
  if (is.null(null) && is.null(bandwidths)) {
    per_pair <- pair_bandwidths(x01, group, width)
    bw01 <- per_pair$bandwidths
    use <- per_pair$use
    corrections <- default_corrections(bw01)
  }
  positions <- comparison_mask(x01, group, grid01, bw01, use, subject)
  dimnames(positions) <- list(NULL, NULL, pair_names)
  # positions as a (grid point, bandwidth) x pair matrix, for sums over either
  by_pair <- matrix(positions, ncol = nrow(pairs))
  if (!any(positions) && given[["bandwidths"]]) {
    enough <- sprintf("%d distinct design points and %d observations of each", min_distinct, min_count)
    refuse("bandwidths", sprintf("are all too small for this design: no pair of groups has a position whose window holds enough data of both groups (%s, every design point with another within the bandwidth). Give larger bandwidths", enough), call)
  }
  warn_design(x01, group, by_pair, pair_names,
              matrix(attr(positions, "groups"), ncol = length(sizes)), use, grid01, bw01)
  attr(positions, "groups") <- NULL

  engine <- statistic_engine(x01, group, grid01, bw01, corrections, positions,
                             floor = variance_floor(ys))
  # the data's statistic with its per-position values, kept for the methods;
  # with the bootstrap computed while the workers of a future plan compute
  # the resamples (it does not enter them), else before them
  observed <- NULL
  observe <- function() {
    observed <<- engine(matrix(ys), with_positions = TRUE)
    # NaN marks a pair without positions; at compared positions every
    # estimate is defined, so a NaN there is a fault.
    if (any(is.na(observed$stat) & colSums(by_pair) > 0))
      stop("the statistic of a pair compared at some positions is not a number", call. = FALSE)
  }

  if (!any(positions)) {
    # nothing to calibrate: every pair is reported as not comparable
    observe()
    null <- list(max_corrected = numeric(0), n_sim = 0L,
                 seed = if (is.null(seed)) NA_integer_ else seed)
  } else if (calibration == "bootstrap") {
    if (!is.null(subject)) warn_few_subjects(subject, group)
    null <- bootstrap_maxima(ys, x01, group, n_sim, seed, run, progress, resamples_of(engine),
                             subject, meanwhile = observe)
  } else {
    observe()
    if (is.null(null))
      null <- simulate_maxima(grid01, bw01, corrections, length(sizes), n_sim, seed, run, progress)
  }
  statistic <- observed$stat
  maxima <- null$max_corrected
  maxima <- if (length(maxima)) check_maxima(maxima, calibration) else maxima
  critical <- if (length(maxima)) critical_value(maxima, alpha) else NA_real_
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
  data <- c(user, list(scale = scale, variances = engine_variances(engine)))
  structure(list(pairs = table, statistic = stat, critical_value = critical, alpha = alpha,
                 calibration = calibration, n_sim = length(maxima), seed = null$seed,
                 grid = range[1L] + grid01 * width, bandwidths = bw01 * width,
                 corrections = corrections, positions = positions,
                 per_position = list(fit = observed$fit * scale, normalised = observed$normalised,
                                     std_error = observed$std_error * scale),
                 valid = matrix(rowSums(by_pair) > 0, length(grid01), length(bw01)),
                 range = range, sizes = sizes,
                 null = null, data = data,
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
  labels <- paste(levels(group)[pairs[, "j"]], "vs", levels(group)[pairs[, "k"]])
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
    warning(sprintf("default bandwidths raised where a gap in a group's design leaves its residual variance undefined at smaller ones: %s",
                    paste(notes, collapse = "; ")), call. = FALSE)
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
    warning(sprintf("compared at a single bandwidth, wide enough for a small group's windows to hold about ten of its points, so at one scale only: %s",
                    paste(notes, collapse = "; ")), call. = FALSE)
  list(bandwidths = bw, use = use)
}

# Warnings about designs the test can say little about: groups with few
# distinct design points, pairs whose designs barely overlap, pairs that
# cannot be compared anywhere, each with its reason. by_pair: the positions,
# one column per pair; `alone`: each group's own positions (grid point,
# bandwidth) x group; `use`: each pair's bandwidths (NULL: all).
warn_design <- function(x01, group, by_pair, pair_names, alone, use, grid01, bw01) {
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
    warning(sprintf("few distinct design points in group %s (%s): windows that hold fewer than 3 of them are left out",
                    capped(few), capped(distinct[few])),
            call. = FALSE)
  n_grid <- nrow(by_pair) / if (is.null(use)) 1 else nrow(use)
  compared <- colSums(by_pair)
  # each group's positions at the pair's own bandwidths, and the grid points
  # where it has some (where the pair's designs overlap: a pair is compared
  # at fewer bandwidths than either group alone wherever the windows of one
  # group are sparse, which says nothing about the overlap)
  own <- function(g, p) {
    a <- alone[, g]
    if (!is.null(use)) a <- a & rep(use[, p], each = n_grid)
    a
  }
  covered <- function(a) sum(rowSums(matrix(a, n_grid)) > 0)
  reasons <- character()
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
        if (all(counts > 0))
          if (max(span[1L, ]) < min(span[2L, ])) "no window holds enough data of both" else
            "their designs do not overlap"
        else sprintf("group %s has no window with enough data of its own", name[which(counts == 0)[1L]])
      }
      reasons <- c(reasons, sprintf("%s (%s)", pair_names[p], why))
    } else {
      share <- covered(by_pair[, p]) / min(covered(own(two[1L], p)), covered(own(two[2L], p)))
      if (share < 0.5) thin <- c(thin, sprintf("%s (%.0f%%)", pair_names[p], 100 * share))
    }
  }
  if (length(reasons))
    warning(sprintf("no position where both groups have data, so not comparable: %s",
                    capped(reasons, "; ")), call. = FALSE)
  if (length(thin))
    warning(sprintf("the designs barely overlap (compared at under half the grid points where the group with the narrower design has data): %s",
                    capped(thin, "; ")), call. = FALSE)
}
