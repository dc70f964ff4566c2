# The whole-curve look beside the local windows (engine: the components of
# the default test and their combination, core.R). Each pair gets, beside
# its multiscale statistic, statistics of its two whole curves, all computed
# on the data and on the same bootstrap resamples (bootstrap_global, which
# draws them once); the pair's p-value is the smallest weighted p-value of
# its components, calibrated on those resamples against the maxima over all
# pairs, so that the family-wise error over pairs holds as the multiscale
# maximum alone holds it.

# The combination: each component and its weight, here and nowhere else.
#   multiscale  the pair's multiscale statistic (its largest corrected |T|)
#   line        the Wald statistic of the difference of the two groups'
#               straight-line fits (level and slope, 2 df)
#   l2_<h>      the studentised L2 distance of the two groups' local linear
#               fits at bandwidth h (on [0, 1]) over their common range
# Chosen by measurement on the power benchmark's alternatives, checked on
# data sets not used for the choice: the line buys shifts and slopes, the
# L2 distance at a narrow bandwidth spread and many-group differences, and
# the local windows keep enough of the level that a narrow bump loses less
# than 0.04.
whole_curve_rule <- c(multiscale = 0.55, line = 0.15, l2_0.1 = 0.3)

# The bootstrap's resamples take the data's noise levels (each group's mean
# squared pseudo-residual) in the line's and the L2 distance's
# denominators, so that each is one fixed function of the responses whose
# law the resamples give. Each resample's own levels came from noise made
# white by the multipliers, where the data's come from neighbours, which
# structure along x (a rough curve, serial correlation, heavy ties, groups
# the pooled fit does not follow) keeps small: the data's statistics were
# then far larger than the resamples' under equal curves (lines alone
# 0.145 at level 0.05 for an equal pair beside a differing group; real
# halves of a time series 0.29). The permutation's relabellings, exact for
# exchangeable labels, keep each relabelling's own levels, as the data's
# statistic has them.

# The bandwidth (on [0, 1]) of the fits whose average difference over the
# pair's common range is its effect size.
effect_bandwidth <- 0.5

# The library's share of the rule: the L2 bandwidths, the components it
# computes (always the average differences, for the effect sizes), the
# weights of the whole-curve components; whole_curve_data adds the data's
# noise levels (variances) for the resamples.
whole_curve_settings <- function(rule = whole_curve_rule) {
  whole <- setdiff(names(rule), "multiscale")
  l2 <- whole[startsWith(whole, "l2_")]
  list(rule = rule, whole = whole, l2_names = l2,
       l2_bw01 = as.numeric(sub("^l2_", "", l2)), effect_bw01 = effect_bandwidth,
       components = c(if ("line" %in% whole) "lines", if (length(l2)) "l2", "effect"))
}

# The global components as the permutation takes them (whole_curve_data,
# grouping_statistics): the lines and L2 distances of the residuals from the
# common curve, the average differences of the responses; `of(y,
# components)` gives global_statistics' list of the components named.
residual_components <- function(of, residuals, responses, settings) {
  out <- of(residuals, setdiff(settings$components, "effect"))
  out$effect <- of(responses, "effect")$effect
  out
}

# The pairs the whole-curve look can compare: both groups have at least
# min_distinct distinct design points and the pair a common range (a grid
# point where both groups' fits at the effect bandwidth are defined, so its
# average difference is a number).
whole_comparable <- function(x01, group, effect) {
  distinct <- vapply(split(x01, group), function(x) length(unique(x)), 0L)
  pairs <- pair_index(nlevels(group))
  distinct[pairs[, "j"]] >= min_distinct & distinct[pairs[, "k"]] >= min_distinct &
    !is.na(effect)
}

# The components of every pair for columns of responses: an array
# component x pair x column (names as in the rule), NaN where a pair is not
# compared by that look (`stat`: the multiscale statistics, n_pairs x
# columns; `global`: global_statistics' list; `ok`: whole_comparable).
pair_components <- function(stat, global, settings, ok) {
  n_pairs <- nrow(stat)
  out <- array(NaN, c(length(settings$rule), n_pairs, ncol(stat)),
               list(names(settings$rule), NULL, NULL))
  if ("multiscale" %in% names(settings$rule)) out["multiscale", , ] <- stat
  if ("line" %in% settings$whole) out["line", , ] <- global$pair_wald
  for (i in seq_along(settings$l2_names)) out[settings$l2_names[i], , ] <- global$pair_l2[, i, ]
  out[settings$whole, !ok, ] <- NaN
  out
}

# The largest value over pairs of each component, per column (-Inf where no
# pair has the component).
component_maxima <- function(values) {
  v <- values
  v[is.na(v)] <- -Inf
  apply(v, c(1L, 3L), max)
}

# The summary of draws under equal curves, one column per draw, from any
# calibration that gives each draw's per-pair multiscale statistics (`stat`,
# n_pairs x draws) and global components (`global`, global_statistics'
# list): each component's largest value over pairs (NA where no pair has
# it), then each pair's average difference (rows "effect"). The multiscale
# row is the maximum that the local look alone would give, to the bit.
# combine_components() and effect_intervals() take it.
whole_summary <- function(stat, global, settings, ok) {
  maxima <- component_maxima(pair_components(stat, global, settings, ok))
  maxima[maxima == -Inf] <- NA_real_
  effect <- global$effect
  effect[!ok, ] <- NaN
  rbind(maxima, matrix(effect, ncol = ncol(maxima), dimnames = list(rep("effect", nrow(effect)), NULL)))
}

# The bootstrap's blocks (bootstrap_block) with both looks: the summary of
# each block's resamples. Like resamples_of, it carries long_calls = TRUE
# when the engine cuts those calls, so that bootstrap_maxima may run them
# whole in a child process.
whole_resamples_of <- function(engine, settings, ok) {
  force(engine); force(settings); force(ok)
  structure(function(keys, setup) {
    out <- engine_resamples(engine, keys, setup, global = settings)
    list(summary = whole_summary(out$stat, out$global, settings, ok))
  }, long_calls = engine_cuts(engine))
}

# The resamples' statistics (n_pairs x resamples) and global components
# (global_statistics' list) of the keys, two per resample, in the cut calls
# of `plan` (call_split.R; `args`, each piece's bootstrap_arguments): the
# first piece of bandwidths through bootstrap_global, which gives the global
# components of the same resamples, the others through bootstrap_stat; the
# statistics combined over the pieces as cut_bootstrap combines them, the
# components of the chunks of columns put side by side.
cut_bootstrap_global <- function(args, plan, keys, mask, settings, floor) {
  count <- length(keys) %/% 2L
  by <- min(plan$columns, count)
  marked <- lapply(plan$bandwidths, marked_pairs, mask = mask)
  chunks <- lapply(seq(1L, count, by = by), function(c0) {
    cols <- c0:min(count, c0 + by - 1L)
    k <- keys[c(rbind(2L * cols - 1L, 2L * cols))]
    first <- bootstrap_global_statistics(args[[1L]], k, l2_bw01 = settings$l2_bw01,
                                         effect_bw01 = settings$effect_bw01,
                                         components = settings$components, floor = floor,
                                         variances = settings$variances)
    rest <- lapply(args[-1L], function(a) call_bootstrap(a, k)$stat)
    list(stat = combine_maxima(c(list(first$stat), rest), marked), global = first$global)
  })
  if (length(chunks) == 1L) return(chunks[[1L]])
  global <- chunks[[1L]]$global
  for (name in names(global)) {
    parts <- lapply(chunks, function(ch) ch$global[[name]])
    d <- dim(parts[[1L]])
    # columns last: the chunks' values one after another
    global[[name]] <- if (is.null(d)) unlist(parts) else
      array(unlist(parts), c(d[-length(d)], sum(vapply(parts, function(v) dim(v)[length(d)], 0L))))
  }
  list(stat = do.call(cbind, lapply(chunks, `[[`, "stat")), global = global)
}

# p-values of values v against resample maxima m: (1 + #{m >= v}) / (B + 1),
# NA where v is NA.
against <- function(v, m) {
  m <- m[!is.na(m)]
  vapply(v, function(s) if (is.na(s)) NA_real_ else (1 + sum(m >= s)) / (length(m) + 1), 0)
}

# The combined test of the pairs: `values`, the data's components
# (component x pair); `maxima`, the resamples' (component x resample, NA
# where no pair has it); `weights` by component. A component that no pair
# of the data has is left out (the resamples, on the same design, have it
# nowhere either). Returns, per pair, each component's family-wise p-value
# (p, component x pair), the combined value q = min_c p_c / w_c and the
# combined p-value (1 + #{resamples with q* <= q}) / (B + 1), where each
# resample's q* takes its components' p-values by rank among the other
# resamples; `fires` (component x pair): the components whose own weighted
# p-value is below the combined test's threshold, so that a pair differs at
# level alpha exactly when one of its components fires; `threshold`, that
# threshold on the scale of q.
combine_components <- function(values, maxima, weights, alpha) {
  used <- names(weights)[vapply(names(weights), function(c) any(!is.na(values[c, ])), NA)]
  B <- ncol(maxima)
  p <- matrix(NA_real_, length(weights), ncol(values), dimnames = list(names(weights), NULL))
  for (c in used) p[c, ] <- against(values[c, ], maxima[c, ])
  q <- rep(NA_real_, ncol(values))
  q_star <- rep(Inf, B)
  for (c in used) {
    m <- maxima[c, ]
    m[is.na(m)] <- -Inf
    # each resample against the other B - 1: those at least as large, less itself
    p_star <- (1 + B - rank(m, ties.method = "min")) / B
    q_star <- pmin(q_star, p_star / weights[[c]])
    q <- pmin(q, p[c, ] / weights[[c]], na.rm = TRUE)
  }
  P <- vapply(q, function(v) if (is.na(v)) NA_real_ else (1 + sum(q_star <= v)) / (B + 1), 0)
  # P <= alpha exactly when #{q* <= q} <= allowed - 1, that is q below the
  # allowed-th smallest q*
  allowed <- floor(alpha * (B + 1) + sqrt(.Machine$double.eps))
  threshold <- if (allowed < 1) -Inf else if (allowed > B) Inf else sort(q_star)[allowed]
  fires <- p / weights < threshold
  fires[is.na(fires)] <- FALSE
  list(p = p, q = q, p_value = P, fires = fires, threshold = threshold, used = used)
}

# The smallest multiscale statistic that fires within the combination: the
# local look's critical value there (statistic > it exactly when the
# multiscale component fires), so that regions and bands mark what the
# combined test declares. Inf when no statistic can fire.
combined_critical <- function(maxima, weight, threshold) {
  m <- sort(maxima[!is.na(maxima)])
  B <- length(m)
  # a statistic with k maxima at least as large has p-value (1 + k) / (B + 1)
  k <- 0:B
  fire <- ((1 + k) / (B + 1)) / weight < threshold
  if (!any(fire)) return(Inf)
  most <- max(k[fire])
  if (most >= B) -Inf else m[B - most]
}

# Each pair's effect size on the responses' scale (`scale`): the average
# difference of its two curves over their common range, with the interval
# estimate -/+ the ceiling((1 - alpha)(B + 1))-th smallest |average
# difference| of the resamples (drawn under one common curve, so their
# average differences are the estimate's sampling spread about zero).
effect_intervals <- function(effect, resample_effects, alpha, scale) {
  B <- ncol(resample_effects)
  allowed <- floor(alpha * (B + 1) + sqrt(.Machine$double.eps))
  half <- vapply(seq_along(effect), function(p) {
    e <- abs(resample_effects[p, ])
    if (is.na(effect[p]) || allowed < 1 || anyNA(e)) NA_real_ else sort(e)[B + 1 - allowed]
  }, 0)
  data.frame(effect = effect * scale, effect_lower = (effect - half) * scale,
             effect_upper = (effect + half) * scale)
}
