# Where the curves differ, as data: runs of grid points at which a pair is
# declared different, and simultaneous confidence bands for the difference
# of two groups' curves at the test's level.

# The local windows' critical value as the test decides with it: the
# multiscale maximum's own, or with the whole-curve look its critical value
# within the combination (a position is significant where the multiscale
# component alone would make its pair differ).
local_critical <- function(test)
  if (is.null(test$whole)) test$critical_value else test$whole$local_critical

# Significant positions of pair p: |normalised| - c > critical value.
significant <- function(v, test, critical = local_critical(test)) {
  excess <- sweep(abs(v$normalised), 2L, test$corrections) > critical
  excess & !is.na(excess)
}

# Maximal runs of TRUE in a logical vector: a two-column matrix of first and
# last index.
runs <- function(keep) {
  r <- rle(keep)
  end <- cumsum(r$lengths)
  start <- end - r$lengths + 1L
  cbind(start = start[r$values], end = end[r$values])
}

regions <- function(object, pairs = NULL, combine = FALSE) {
  call <- sys.call()
  check_test_object(object, "object", call)
  chosen <- choose_pairs(object, pairs, call)
  check_flag(combine, "combine", call)
  v <- pair_positions(object)
  sig <- significant(v, object)
  rows <- list()
  for (p in chosen) {
    g1 <- object$pairs$group1[p]
    g2 <- object$pairs$group2[p]
    t_p <- matrix(v$normalised[, , p], length(object$grid))
    s_p <- matrix(sig[, , p], length(object$grid))
    for (sign in c(1, -1)) {
      hit <- s_p & sign * t_p > 0
      by <- if (combine) list(apply(hit, 1L, any)) else lapply(seq_len(ncol(hit)), function(i) hit[, i])
      for (b in seq_along(by)) {
        for (r in seq_len(nrow(ru <- runs(by[[b]])))) {
          m <- ru[r, "start"]:ru[r, "end"]
          cells <- if (combine) hit[m, , drop = FALSE] else
            replace(matrix(FALSE, length(m), ncol(hit)), cbind(seq_along(m), b), TRUE)
          values <- matrix(t_p[m, , drop = FALSE], length(m))
          values[!cells] <- NA
          at <- which.max(abs(values))
          bw_used <- object$bandwidths[unique(col(values)[cells])]
          rows[[length(rows) + 1L]] <- data.frame(
            group1 = g1, group2 = g2, from = object$grid[m[1L]], to = object$grid[m[length(m)]],
            higher = if (sign > 0) g1 else g2, normalised = values[at],
            bandwidth = object$bandwidths[col(values)[at]],
            smallest = min(bw_used), largest = max(bw_used), points = length(m),
            look = "local", stringsAsFactors = FALSE)
        }
      }
    }
    if (!is.null(object$whole) && object$pairs$look[p] %in% c("whole curve", "both"))
      rows[[length(rows) + 1L]] <- whole_region(object, p)
  }
  out <- if (length(rows)) do.call(rbind, rows) else
    data.frame(group1 = character(), group2 = character(), from = double(), to = double(),
               higher = character(), normalised = double(), bandwidth = double(),
               smallest = double(), largest = double(), points = integer(), look = character(),
               stringsAsFactors = FALSE)
  if (!combine) out$smallest <- out$largest <- NULL
  out <- out[order(match(paste(out$group1, out$group2), paste(object$pairs$group1, object$pairs$group2)),
                   out$look == "whole curve", if (combine) out$from else out$bandwidth, out$from),
             , drop = FALSE]
  rownames(out) <- NULL
  design_table(object, out, c("from", "to"), intersect(c("bandwidth", "smallest", "largest"), names(out)),
               "multiscale_regions",
               sprintf("none: %s at level %g", if (length(chosen) == 1L) "the pair does not differ anywhere"
                       else "no pair differs anywhere", object$alpha))
}

# The region of a pair that the whole-curve look declares different: its
# common range, the group higher on average (the sign of its effect), the
# effect bandwidth, the grid points in the range.
whole_region <- function(object, p) {
  range <- object$whole$common[p, ]
  effect <- object$pairs$effect[p]
  bw <- object$whole$effect_bandwidth
  data.frame(group1 = object$pairs$group1[p], group2 = object$pairs$group2[p],
             from = range[["from"]], to = range[["to"]],
             higher = if (effect > 0) object$pairs$group1[p] else object$pairs$group2[p],
             normalised = NA_real_, bandwidth = bw, smallest = bw, largest = bw,
             points = sum(object$grid >= range[["from"]] & object$grid <= range[["to"]]),
             look = "whole curve", stringsAsFactors = FALSE)
}

confint.multiscale_test <- function(object, parm = NULL, level = 1 - object$alpha, bandwidth = NULL, ...) {
  call <- sys.call()
  call[[1L]] <- as.name("confint")
  check_test_object(object, "object", call)
  if (...length()) {
    extra <- names(list(...))[1L]
    refuse(if (is.null(extra) || !nzchar(extra)) "..." else extra,
           "is not an argument of confint for a multiscale test", call)
  }
  chosen <- choose_pairs(object, parm, call, arg = "parm")
  if (!is.numeric(level) || length(level) != 1L || !is.finite(level) || level <= 0 || level >= 1)
    refuse("level", "must be a single number strictly between 0 and 1", call)
  which_bw <- if (is.null(bandwidth)) seq_along(object$bandwidths) else
    vapply(bandwidth, function(b) choose_bandwidth(object, b, call), 1)
  # At the test's own level the critical value is the test's, so the band
  # excludes 0 exactly where the test declares the pair different.
  critical <- if (isTRUE(all.equal(level, 1 - object$alpha))) local_critical(object) else
    critical_value(object$null$max_corrected, 1 - level)
  out <- band_table(object, pair_positions(object), chosen, which_bw, critical)
  rownames(out) <- NULL
  out <- design_table(object, out, "x", "bandwidth", "multiscale_bands",
                      "none: no position compared for these pairs and bandwidths")
  attr(out, "level") <- level
  attr(out, "critical_value") <- critical
  out
}

# The bands of the chosen pairs (rows of object$pairs) at the chosen
# bandwidths (indices), from per-position values v.
band_table <- function(object, v, chosen, which_bw, critical) {
  groups <- levels(object$data$group)
  sig <- significant(v, object, critical)
  rows <- list()
  for (p in chosen) {
    j <- match(object$pairs$group1[p], groups)
    k <- match(object$pairs$group2[p], groups)
    for (i in which_bw) {
      m <- which(v$positions[, i, p])
      if (!length(m)) next
      difference <- v$fit[m, i, j] - v$fit[m, i, k]
      se <- v$std_error[m, i, p]
      # The band on the scale of T, [T - c - q, T + c + q], times the
      # standard error. Its inner end is formed as (|T| - c) - q, which is
      # positive exactly when |T| - c > q, the test's own rule: so the band
      # excludes 0 exactly where the test declares the pair different, to
      # the last bit, and not merely up to rounding.
      t <- v$normalised[m, i, p]
      inner <- (abs(t) - object$corrections[i]) - critical
      outer <- abs(t) + object$corrections[i] + critical
      up <- t >= 0
      rows[[length(rows) + 1L]] <- data.frame(
        group1 = groups[j], group2 = groups[k], bandwidth = object$bandwidths[i],
        x = object$grid[m], difference = difference, std_error = se,
        lower = ifelse(up, inner, -outer) * se, upper = ifelse(up, outer, -inner) * se,
        differ = sig[m, i, p],
        stringsAsFactors = FALSE)
    }
  }
  out <- do.call(rbind, rows)
  if (is.null(out))
    out <- data.frame(group1 = character(), group2 = character(), bandwidth = double(), x = double(),
                      difference = double(), std_error = double(), lower = double(), upper = double(),
                      differ = logical())
  out
}
