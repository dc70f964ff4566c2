# Library calls cut to a bounded length. R notices an interrupt (Esc,
# Ctrl-C) only between compiled calls, so the engine cuts the data's call
# and each call of resamples into calls of a few bandwidths and columns
# whose estimated time is at most call_budget() seconds. A column's statistic
# at one bandwidth does not depend on the other bandwidths or columns of its
# call, and the maxima over bandwidths are combined by the library's rule,
# so the cut changes no bit. Every piece sorts the design, copies it and
# draws the multipliers again, and the library plans the design's part
# again for every batch of 32 or more columns, so cutting costs time: 1.5 s
# keeps whole batches in one call up to about 2 x 300,000 (no cost), and
# takes four pieces of two bandwidths at 2 x 10^6. So a test on one process
# runs the resamples' calls whole in a forked child where the plan would cut
# them, this process answering the interrupts (in_child of workers.R); the
# cut then serves the data's call, forked workers, clusters and future
# plans, and systems that do not fork.

# The longest a call should take, in seconds: options(compareCurves.call_seconds),
# 1.5 by default. A longer one makes large tests faster and slower to stop
# (10: calls of 32 columns at all bandwidths at 2 x 10^6, about 5 s each).
call_budget <- function() {
  b <- getOption("compareCurves.call_seconds", 1.5)
  if (!is.numeric(b) || length(b) != 1L || is.na(b) || b <= 0)
    refuse("options(compareCurves.call_seconds)",
           sprintf("must be a positive number of seconds, not %s", describe(b)), NULL)
  as.double(b)
}

# Estimated seconds of one call on n observations and `n_bw` bandwidths (one
# core): what it builds from the design (the sort and copies, and per
# bandwidth the plan of the running sums and the grid points' rows, again
# for every batch of columns), and what each column adds (the multipliers
# and transposition, and per bandwidth the running sums and fits).
# Fitted to calls at 2 x 316,228 of 1, 2, 4 and 8 bandwidths and 1 and 32
# columns on the machine of docs/performance-r.md (8 bandwidths: 0.60 s
# and 2.22 s); at 2 x 10^6 they overestimate by about a half.
design_seconds <- function(n, n_bw) n * (1.4e-7 + n_bw * 9e-8)
column_seconds <- function(n, n_bw) n * (1.8e-8 + n_bw * 8e-9)
# the library's batch: 2^24 responses, in whole blocks of 32 columns (with
# AVX; 16 without), at least one block
batch_columns <- function(n) 32 * max(1, floor(2^24 / n) %/% 32)
call_seconds <- function(n, n_bw, columns)
  n * 1.4e-7 + ceiling(columns / batch_columns(n)) * (design_seconds(n, n_bw) - n * 1.4e-7) +
    columns * column_seconds(n, n_bw)

# The most columns a call on n observations and n_bw bandwidths takes
# within the budget (0 where even one exceeds it): as many whole batches as
# fit, else as many columns of one batch.
most_columns <- function(n, n_bw, budget) {
  sort <- n * 1.4e-7
  per_batch <- design_seconds(n, n_bw) - sort
  column <- column_seconds(n, n_bw)
  batch <- batch_columns(n)
  k <- max(0, floor((budget - sort) / (per_batch + batch * column)))
  if (k >= 1) return(k * batch)   # a part of a batch would plan the design again for few columns
  max(0, min(batch, floor((budget - sort - per_batch) / column)))
}

# How to cut a call on n observations, n_bw bandwidths and n_columns
# columns: list(bandwidths = a list of consecutive index vectors, columns =
# columns per call). Where a call of one batch of the library's fits the
# budget at some bandwidths, the cut with the most bandwidths a call whose
# calls hold whole batches; else, among the cuts whose calls stay within the budget, the
# one with the least estimated time per column (where none does, the one of
# the shortest calls): bandwidths are cut only
# where a call of all of them could take few columns, since every piece
# sorts the design again and draws the multipliers again.
call_plan <- function(n, n_bw, n_columns, budget = call_budget()) {
  # whole batches at as many bandwidths as the budget allows: the library
  # plans the design's part once per batch, cut or not
  batch <- min(n_columns, batch_columns(n))
  for (per_bw in rev(seq_len(n_bw))) {
    per <- ceiling(n_bw / ceiling(n_bw / per_bw))
    if (call_seconds(n, per, batch) <= budget) {
      columns <- min(n_columns, max(batch, most_columns(n, per, budget)))
      return(list(bandwidths = unname(split(seq_len(n_bw), (seq_len(n_bw) - 1L) %/% per)),
                  columns = as.integer(columns)))
    }
  }
  # else fewer columns a call
  best <- NULL
  for (per_bw in rev(seq_len(n_bw))) {
    pieces <- ceiling(n_bw / per_bw)
    per <- ceiling(n_bw / pieces)
    columns <- min(n_columns, max(1, most_columns(n, per, budget)))
    long <- call_seconds(n, per, columns)
    cost <- pieces * long / columns
    # a cut whose calls exceed the budget only while none keeps to it, and
    # then the one of the shortest calls
    better <- if (is.null(best)) TRUE
              else if (long <= budget) best$long > budget || cost < 0.98 * best$cost
              else best$long > budget && long < best$long
    if (better) best <- list(per = per, columns = columns, cost = cost, long = long)
  }
  list(bandwidths = unname(split(seq_len(n_bw), (seq_len(n_bw) - 1L) %/% best$per)),
       columns = as.integer(best$columns))
}

# The maxima over bandwidths of the pieces' statistics (each n_pairs x
# columns), by the library's rule: the first piece where the pair has a
# compared position (`marked`, a logical n_pairs vector per piece)
# initialises, a later one replaces it only if strictly greater; a pair
# compared nowhere keeps NaN.
combine_maxima <- function(pieces, marked) {
  out <- pieces[[1L]]
  out[!marked[[1L]], ] <- NaN
  started <- marked[[1L]]
  for (i in seq_along(pieces)[-1L]) {
    s <- pieces[[i]]
    take <- marked[[i]] & (!started | s > out)
    take[is.na(take)] <- FALSE
    out[take] <- s[take]
    started <- started | marked[[i]]
  }
  out
}

# Which pairs a piece of bandwidths `bw` compares somewhere, from the mask
# (grid points x bandwidths x pairs).
marked_pairs <- function(mask, bw) apply(mask[, bw, , drop = FALSE], 3L, any)

# The pieces of one call, each over the bandwidths `bandwidths[[i]]`, as the
# whole call would give them: the statistics (stat, a vector or an n_pairs x
# columns matrix) combined over the pieces, and the variances and the
# per-position arrays (grid points x bandwidths x groups or pairs), when
# present, put together by bandwidth.
join_pieces <- function(pieces, bandwidths, mask) {
  out <- pieces[[1L]]
  if (length(pieces) == 1L) return(out)
  n_bw <- dim(mask)[2L]
  stat <- combine_maxima(lapply(pieces, function(p) as.matrix(p$stat)),
                         lapply(bandwidths, marked_pairs, mask = mask))
  out$stat <- if (is.matrix(out$stat)) stat else stat[, 1L]
  for (part in intersect(c("variances", "fit", "normalised", "std_error"), names(out))) {
    d <- dim(out[[part]])
    d[2L] <- n_bw
    whole <- array(NA_real_, d)
    for (i in seq_along(pieces))
      if (length(d) == 2L) whole[, bandwidths[[i]]] <- pieces[[i]][[part]]
      else whole[, bandwidths[[i]], ] <- pieces[[i]][[part]]
    out[[part]] <- whole
  }
  out
}

# The resamples' statistics (n_pairs x resamples) of the keys, two per
# resample, in calls of `plan` (call_plan): `args` holds the checked
# arguments of each piece of bandwidths (bootstrap_arguments).
cut_bootstrap <- function(args, plan, keys, mask) {
  count <- length(keys) %/% 2L
  by <- min(plan$columns, count)
  starts <- seq(1L, count, by = by)
  marked <- lapply(plan$bandwidths, marked_pairs, mask = mask)
  chunks <- lapply(starts, function(c0) {
    cols <- c0:min(count, c0 + by - 1L)
    k <- keys[c(rbind(2L * cols - 1L, 2L * cols))]
    combine_maxima(lapply(args, function(a) call_bootstrap(a, k)$stat), marked)
  })
  do.call(cbind, chunks)
}
