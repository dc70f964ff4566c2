# Matrix of pairwise multiscale statistics, through the entry routine
# multiscale_stat of the library curve_contrast.
multiscale_stat <- function(y, x, group = NULL, grid, bandwidths, corrections, sizes = NULL) {
  call <- sys.call()
  check_numeric(y, "y", call)
  check_numeric(x, "x", call)
  check_same_length(x, "x", length(y), "y", call)
  n <- length(y)
  for (arg in c("grid", "bandwidths", "corrections"))
    if (eval(call("missing", as.name(arg))))
      refuse(arg, "is missing: give it (see ?multiscale_stat)", call)

  # Either a grouping vector, one element per observation, or the group sizes
  # of observations already ordered group after group.
  if (is.null(group) && is.null(sizes))
    refuse("group", "is missing: give a grouping vector as `group`, or the group sizes of data ordered group after group as `sizes`",
           call)
  if (!is.null(group) && !is.null(sizes))
    refuse("sizes", "cannot be given together with `group`: give either a grouping vector or the group sizes",
           call)
  if (!is.null(group)) {
    if (!is.atomic(group) || length(group) != n)
      refuse("group", sprintf("must be a grouping vector with one element per observation (%.0f), not %s of length %.0f; give group sizes as `sizes`",
                              n, describe(group), length(group)), call)
    levels_of <- if (is.factor(group)) group else factor(as.vector(group))
    missing <- which(is.na(levels_of))
    if (length(missing))
      refuse("group", sprintf("holds NA (missing group) at position %s", index_list(missing)), call)
    codes <- as.integer(levels_of)
    order_of <- order(codes)  # stable: observations keep their order within a group
    y <- y[order_of]
    x <- x[order_of]
    sizes <- tabulate(codes, nbins = nlevels(levels_of))
    labels <- levels(levels_of)
  } else {
    labels <- names(sizes)
    sizes <- check_sizes(sizes, n, "sizes", call)
  }
  n_groups <- length(sizes)
  check_product(n_groups, n_groups, "n_groups^2", if (is.null(group)) "sizes" else "group", call)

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
  # whole matrix with NaN when it cannot take its scratch memory. How much it
  # asked for depends on the library's code path, so the message does not
  # guess a size.
  if (n_groups > 0L && is.nan(stat[1L, 1L]))
    stop(errorCondition("cannot allocate the scratch memory of multiscale_stat: free memory, or use fewer grid points or groups per call",
                        class = "compareCurves_allocation_error", call = call))
  stat
}
