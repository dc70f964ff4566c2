# Matrix of pairwise multiscale statistics, through the entry routine
# multiscale_stat of the library curve_contrast.
multiscale_stat <- function(y, x, group, grid, bandwidths, corrections) {
  call <- sys.call()
  check_numeric(y, "y", call)
  check_numeric(x, "x", call)
  check_same_length(x, "x", length(y), "y", call)
  n <- length(y)

  # A grouping vector has one element per observation; group sizes fewer.
  if (is.null(group) || !is.atomic(group))
    refuse("group", sprintf("must be a grouping vector or a vector of group sizes, not %s",
                            describe(group)), call)
  if (length(group) == n) {
    levels_of <- if (is.factor(group)) group else factor(as.vector(group))
    missing <- which(is.na(levels_of))
    if (length(missing))
      refuse("group", sprintf("holds NA (missing group) at position %s", positions(missing)), call)
    codes <- as.integer(levels_of)
    order_of <- order(codes)  # stable: observations keep their order within a group
    y <- y[order_of]
    x <- x[order_of]
    sizes <- tabulate(codes, nbins = nlevels(levels_of))
    labels <- levels(levels_of)
  } else if (length(group) < n) {
    sizes <- check_sizes(group, n, "group", call)
    labels <- names(group)
  } else {
    refuse("group", sprintf("has %.0f elements, more than the %.0f observations of `y`: a grouping vector has one element per observation, a vector of group sizes fewer",
                            length(group), n), call)
  }
  n_groups <- length(sizes)
  check_product(n_groups, n_groups, "n_groups^2", "group", call)

  check_numeric(grid, "grid", call)
  check_product(n_groups, length(grid), "n_groups * n_grid", "grid", call)
  check_numeric(bandwidths, "bandwidths", call)
  check_numeric(corrections, "corrections", call)
  check_same_length(corrections, "corrections", length(bandwidths), "bandwidths", call)

  routine <- entry_routine("multiscale_stat")
  out <- .C(routine,
            y = as.double(y), x = as.double(x), group_sizes = as.integer(sizes),
            n_total = as.integer(n), n_groups = as.integer(n_groups),
            grid = as.double(grid), bandwidths = as.double(bandwidths),
            n_grid = as.integer(length(grid)),
            n_bandwidths = as.integer(length(bandwidths)),
            corrections = as.double(corrections),
            stat_matrix = double(n_groups * n_groups),
            NAOK = TRUE)
  stat <- matrix(out$stat_matrix, n_groups, n_groups,
                 dimnames = if (!is.null(labels)) list(labels, labels))

  # A completed call never leaves NaN on the diagonal; the library fills the
  # whole matrix with NaN when it cannot take its scratch memory.
  if (n_groups > 0L && is.nan(stat[1L, 1L])) {
    doubles <- 2 * n + 2 * n_groups + 2 * as.double(n_groups) * length(grid) + length(grid)
    stop(errorCondition(sprintf("cannot allocate the scratch memory of multiscale_stat: %.0f doubles (%.1f MB)",
                                doubles, doubles * 8 / 2^20),
                        class = "compareCurves_allocation_error", call = call))
  }
  stat
}
