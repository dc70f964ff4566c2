# Variants of the bootstrap's set-up and multipliers that the package's
# default was chosen from (docs/calibration.md). Each is a pair of functions:
# a set-up with the signature of compareCurves' bootstrap_setup, and a law of
# multipliers, function(n) giving n of them (NULL for the package's own, which
# its library draws from two keys per resample). use_variant() puts one into
# the package's namespace (in this process and, by fork, in the benchmark's
# workers). "default" is the package's own set-up and its own bootstrap_block
# untouched, so the package's code path exactly. A variant's `settings`
# (a named list) replace internal constants of the package while it is in
# use; the others keep the package's values.

ns <- asNamespace("compareCurves")
local_fit <- get("local_fit", ns)
package_variant <- list(setup = get("bootstrap_setup", ns), weights = NULL)
package_bootstrap_block <- get("bootstrap_block", ns)

# The route of a variant whose multipliers are not the package's: a
# replacement of bootstrap_block (same arguments, same result) that builds the
# responses in R, centre + scale * multiplier of the observation's unit, with
# the variant's law drawn one resample after another, and takes their
# statistics from resample_statistics with each resample's own residual
# variances by running sums (variance_mode 2, what the library's
# bootstrap_stat computes on the resamples it draws) on the engine's grouped
# design. The uniforms come as the package drew them before its library drew
# the multipliers: a Mersenne-Twister whose state is filled from the block's
# L'Ecuyer-CMRG stream, so a variant's resamples are those of the earlier
# runs. Written to be plainly right, not fast.
variant_block <- function(weights) {
  force(weights)
  function(blocks, streams, setup, n_sim, stat_of) {
    restore <- get("save_rng", ns)()
    on.exit(restore())
    # the engine behind resamples_of(engine) (R/engine.R), and its grouped
    # design
    e <- environment(stat_of)$engine
    counts <- as.integer(pmin(get("resamples_per_block", ns),
                              n_sim - (blocks - 1L) * get("resamples_per_block", ns)))
    responses <- matrix(0, length(setup$centre), sum(counts))
    column <- 0L
    for (i in seq_along(blocks)) {
      assign(".Random.seed", streams[[blocks[i]]], envir = globalenv())
      words <- floor(stats::runif(624L) * 4294967296) - 2147483648
      # Mersenne-Twister (3), Inversion (4), Rejection (1); position 624 so
      # that the next draw regenerates the state from the words
      assign(".Random.seed", c(10403L, 624L, as.integer(words)), envir = globalenv())
      for (j in seq_len(counts[i]))
        responses[, column + j] <- setup$centre + setup$scale * weights(setup$n_units)[setup$unit]
      column <- column + counts[i]
    }
    if (!is.null(e$order)) responses <- responses[e$order, , drop = FALSE]
    stat <- get("resample_statistics", ns)(responses, e$x, e$sizes, e$grid, e$bandwidths,
                                           e$corrections, mask = e$positions,
                                           variance_mode = 2L)$stat
    stat[is.na(stat)] <- -Inf
    maxima <- if (nrow(stat) == 1L) stat[1L, ]
              else do.call(pmax, lapply(seq_len(nrow(stat)), function(p) stat[p, ]))
    maxima[maxima == -Inf] <- NA_real_
    unname(split(maxima, rep(seq_along(blocks), counts)))
  }
}

# Pseudo-residuals of one group: each response against the straight line
# through its two neighbours in x (at either end, its two nearest
# neighbours), scaled so that under locally constant noise its variance is
# that of the noise. Tied neighbours give the line's place to their mean.
pseudo_residuals <- function(x, y) {
  n <- length(x)
  if (n < 2L) return(numeric(n))
  o <- order(x)
  xs <- x[o]
  ys <- y[o]
  if (n == 2L) {
    e <- (ys - rev(ys)) / sqrt(2)
  } else {
    l <- c(2L, seq_len(n - 2L), n - 2L)
    r <- c(3L, seq_len(n - 2L) + 2L, n - 1L)
    gap <- xs[r] - xs[l]
    a <- ifelse(gap > 0, (xs[r] - xs) / gap, 0.5)
    b <- ifelse(gap > 0, (xs - xs[l]) / gap, 0.5)
    e <- (ys - a * ys[l] - b * ys[r]) / sqrt(1 + a * a + b * b)
  }
  out <- numeric(n)
  out[o] <- e
  out
}

rademacher <- function(n) 2 * stats::rbinom(n, 1L, 0.5) - 1
gamma_signs <- function(n) rademacher(n) * sqrt(stats::rgamma(n, 1.5, 1.5))
# the same with a square of variance 1/3
gamma3_signs <- function(n) rademacher(n) * sqrt(stats::rgamma(n, 3, 3))
# The package's law as R drew it before its library drew the multipliers:
# the gamma variate of shape 3 and rate 3 as -log(u1 u2 u3) / 3 and the sign
# from a fourth uniform, n of each, one resample after another. With the
# package's set-up ("r_drawn") it gives the resamples, and so the p-values,
# of the runs before the library drew them (shipped-*), bit for bit.
r_drawn_gamma3 <- function(n) {
  u1 <- stats::runif(n)
  u2 <- stats::runif(n)
  u3 <- stats::runif(n)
  sqrt(log(u1 * u2 * u3) * (-1 / 3)) * (2 * (stats::runif(n) >= 0.5) - 1)
}
mammen <- function(n) {
  s5 <- sqrt(5)
  ifelse(stats::runif(n) < (s5 + 1) / (2 * s5), -(s5 - 1) / 2, (s5 + 1) / 2)
}
# A six-point law made for few clusters: equal masses at +-sqrt(1/2), +-1
# and +-sqrt(3/2) (symmetric, variance 1, E v^4 = 7/6).
six_point <- function(n)
  sqrt(sample(c(0.5, 1, 1.5), n, replace = TRUE)) * rademacher(n)
units_of <- function(y, subject)
  if (is.null(subject)) seq_along(y) else as.integer(subject)

# The calibration before residuals: each group's noise level (mean squared
# pseudo-residual) times a shape along x pooled over the groups (a local
# linear fit, bandwidth 0.5, of the squared pseudo-residuals relative to
# their group's level), times standard normal weights.
modelled_setup <- function(y, x01, group, subject = NULL) {
  centre <- local_fit(x01, y, x01, 0.1)$fit
  e2 <- level <- numeric(length(y))
  for (g in split(seq_along(y), group)) {
    e <- pseudo_residuals(x01[g], y[g])
    level[g] <- mean(e * e)
    e2[g] <- e * e / level[g]
  }
  shape <- pmax(local_fit(x01, e2, x01, 0.5)$fit, 0.1)
  unit <- units_of(y, subject)
  list(centre = centre, scale = sqrt(level * shape), unit = unit, n_units = max(unit))
}

# Each observation's own residual, from the pooled fit ("pooled") or from its
# group's fit ("group"), divided by sqrt(1 - leverage) or not.
residual_setup <- function(pilot = c("group", "pooled"), leverage = TRUE)
  function(y, x01, group, subject = NULL) {
    centre <- local_fit(x01, y, x01, 0.1)
    noise <- numeric(length(y))
    if (pilot[1L] == "pooled") {
      noise <- (y - centre$fit) / if (leverage) sqrt(pmax(1 - centre$leverage, 0.05)) else 1
    } else for (g in split(seq_along(y), group)) {
      own <- local_fit(x01[g], y[g], x01[g], 0.1)
      noise[g] <- (y[g] - own$fit) / if (leverage) sqrt(pmax(1 - own$leverage, 0.05)) else 1
    }
    unit <- units_of(y, subject)
    list(centre = centre$fit, scale = noise, unit = unit, n_units = max(unit))
  }

# Sum of the squared weights of the local linear fit at each x_i, window by
# window. (The choice run computed it by prefix sums, to about 1e-7.)
squared_weights <- function(x, h) vapply(x, function(t) {
  d <- x - t
  k <- pmax(0, h * h - d * d)
  w <- k * (sum(k * d * d) - d * sum(k * d))
  sum(w * w) / sum(w)^2
}, 0)

# The same with each residual divided by its own standard deviation under
# constant noise, sqrt(1 - 2 h_ii + sum_j w_ij^2), rather than sqrt(1 - h_ii)
# (which is exact only for a projection).
exact_setup <- function(pilot = c("group", "pooled"))
  function(y, x01, group, subject = NULL) {
    centre <- local_fit(x01, y, x01, 0.1)
    scaled <- function(f, x, y) (y - f$fit) / sqrt(pmax(1 - 2 * f$leverage + squared_weights(x, 0.1), 0.05))
    noise <- numeric(length(y))
    if (pilot[1L] == "pooled") noise <- scaled(centre, x01, y) else for (g in split(seq_along(y), group))
      noise[g] <- scaled(local_fit(x01[g], y[g], x01[g], 0.1), x01[g], y[g])
    unit <- units_of(y, subject)
    list(centre = centre$fit, scale = noise, unit = unit, n_units = max(unit))
  }

# Residuals that leave out what they are the noise of. With `subject`, each
# subject's residuals from the pilot fit to the other subjects' data (a
# leave-one-subject-out fit), so that a subject that dominates the fit near
# its points does not shrink its own residuals towards zero; where the other
# subjects have fewer than `distinct` distinct design points within the
# bandwidth of a point the point keeps its residual from the full fit
# (distinct = 1: only where the leave-out fit is undefined, no other data in
# the window; where the others have one distinct design point there, their
# mean, as the pilot's fit is in such windows; distinct = 2: also there). Without `subject` ("rows = TRUE"), the leave-one-out
# residual e / (1 - leverage) in place of e / sqrt(1 - leverage); otherwise
# rows are left as the default has them.
leave_out_setup <- function(rows = TRUE, distinct = 1L, h = 0.1)
  function(y, x01, group, subject = NULL, floor = compareCurves:::variance_floor(y)) {
    pilot <- local_fit(x01, y, x01, h)
    e <- y - pilot$fit
    noise <- e / sqrt(pmax(1 - pilot$leverage, 0.05))
    if (is.null(subject)) {
      if (rows) noise <- e / pmax(1 - pilot$leverage, 0.05)
    } else for (own in split(seq_along(y), as.integer(subject))) {
      if (length(own) == length(y)) next
      xo <- x01[-own]
      defined <- vapply(x01[own], function(t) length(unique(xo[abs(xo - t) < h])) >= distinct, NA)
      if (!any(defined)) next
      at <- own[defined]
      noise[at] <- y[at] - local_fit(xo, y[-own], x01[at], h)$fit
    }
    tiny <- abs(noise) < sqrt(floor)
    noise[tiny] <- sqrt(floor)
    unit <- units_of(y, subject)
    list(centre = pilot$fit, scale = noise, unit = unit, n_units = max(unit))
  }

# The weights of the observations `own` in the pilot fit at their own design
# points (the block of the fit's hat matrix), window by window over the whole
# sample; where a window holds fewer than two distinct design points the
# fit is the window's mean, as in local_fit.
hat_block <- function(x, own, h) {
  t(vapply(x[own], function(t) {
    d <- x - t
    k <- pmax(0, h * h - d * d)
    s0 <- sum(k); s1 <- sum(k * d); s2 <- sum(k * d * d)
    den <- s0 * s2 - s1 * s1
    if (den <= 1e-10 * max(s0 * s2, .Machine$double.xmin)) {
      inside <- abs(d[own]) < h
      return(inside / sum(abs(d) < h))
    }
    k[own] * (s2 - d[own] * s1) / den
  }, numeric(length(own))))
}

# The cluster analogue of dividing by sqrt(1 - leverage): with `subject`,
# each subject's residual vector times (I - H_ss)^(-1/2), H_ss the block of
# the pilot's hat matrix of the subject's observations (its symmetric part,
# eigenvalues of I - H_ss floored at 0.05 as the default floors 1 - h_ii), so
# that a subject that carries much of its own fit has its residuals enlarged
# by how much the fit followed them, not merely by each point's own share.
# Rows without `subject` as the default has them (for one observation per
# subject this is the default's rule).
cluster_leverage_setup <- function(h = 0.1)
  function(y, x01, group, subject = NULL, floor = compareCurves:::variance_floor(y)) {
    pilot <- local_fit(x01, y, x01, h)
    e <- y - pilot$fit
    noise <- e / sqrt(pmax(1 - pilot$leverage, 0.05))
    if (!is.null(subject)) for (own in split(seq_along(y), as.integer(subject))) {
      if (length(own) < 2L) next
      H <- hat_block(x01, own, h)
      ev <- eigen(diag(length(own)) - (H + t(H)) / 2, symmetric = TRUE)
      noise[own] <- ev$vectors %*% (crossprod(ev$vectors, e[own]) / sqrt(pmax(ev$values, 0.05)))
    }
    tiny <- abs(noise) < sqrt(floor)
    noise[tiny] <- sqrt(floor)
    unit <- units_of(y, subject)
    list(centre = pilot$fit, scale = noise, unit = unit, n_units = max(unit))
  }

variants <- list(
  default = package_variant,
  # the package's own set-up and multipliers, with the data's residual
  # variances by running window sums at every size (the route the test
  # takes above exact_limit observations in a group): what that route would
  # change in the p-values and decisions of the benchmarks' small groups
  running = c(package_variant, list(settings = list(exact_limit = 0L))),
  r_drawn = list(setup = package_variant$setup, weights = r_drawn_gamma3),
  six_point = list(setup = package_variant$setup, weights = six_point),
  normal = list(setup = package_variant$setup, weights = stats::rnorm),
  rademacher = list(setup = package_variant$setup, weights = rademacher),
  leave_out = list(setup = leave_out_setup(distinct = 2L), weights = gamma3_signs),
  leave_out_subject = list(setup = leave_out_setup(rows = FALSE), weights = gamma3_signs),
  cluster_leverage = list(setup = cluster_leverage_setup(), weights = gamma3_signs),
  modelled = list(setup = modelled_setup, weights = stats::rnorm),
  pooled_rad = list(setup = residual_setup("pooled"), weights = rademacher),
  pooled_gamma = list(setup = residual_setup("pooled"), weights = gamma_signs),
  pooled_gamma3 = list(setup = residual_setup("pooled"), weights = gamma3_signs),
  group_gamma3 = list(setup = residual_setup("group"), weights = gamma3_signs),
  group_gamma3_exact = list(setup = exact_setup("group"), weights = gamma3_signs),
  pooled_gamma3_exact = list(setup = exact_setup("pooled"), weights = gamma3_signs),
  pooled_rad_nolev = list(setup = residual_setup("pooled", leverage = FALSE), weights = rademacher),
  group_rad = list(setup = residual_setup("group"), weights = rademacher),
  group_gamma = list(setup = residual_setup("group"), weights = gamma_signs),
  group_normal = list(setup = residual_setup("group"), weights = stats::rnorm),
  group_mammen = list(setup = residual_setup("group"), weights = mammen),
  group_gamma_nolev = list(setup = residual_setup("group", leverage = FALSE), weights = gamma_signs))

package_settings <- list(exact_limit = get("exact_limit", ns))
use_variant <- function(name) {
  v <- variants[[name]]
  if (is.null(v)) stop("unknown calibration variant ", name)
  for (k in names(package_settings))
    utils::assignInNamespace(k, if (is.null(v$settings[[k]])) package_settings[[k]]
                                else v$settings[[k]], ns)
  utils::assignInNamespace("bootstrap_setup", v$setup, ns)
  utils::assignInNamespace("bootstrap_block", if (is.null(v$weights)) package_bootstrap_block
                                              else variant_block(v$weights), ns)
}
