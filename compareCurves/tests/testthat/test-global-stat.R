# The global components (global_stat, bootstrap_global): each against a
# plain R computation from its definition on many random designs, the
# resamples' components against the data route on bootstrap_stat's own
# resamples, and the checks of the arguments.

ns <- asNamespace("compareCurves")

# ---- the plain computation, from the definitions --------------------------

# A group's mean squared pseudo-residual: each response against the line
# through its two neighbours in x (at either end its two nearest ones).
plain_noise <- function(x, y) {
  n <- length(x)
  if (n < 3L) return(NaN)
  o <- order(x)
  xs <- x[o]; ys <- y[o]
  l <- c(2L, seq_len(n - 2L), n - 2L); r <- c(3L, seq_len(n - 2L) + 2L, n - 1L)
  gap <- xs[r] - xs[l]
  a <- ifelse(gap > 0, (xs[r] - xs) / gap, 0.5)
  b <- ifelse(gap > 0, (xs - xs[l]) / gap, 0.5)
  mean(((ys - a * ys[l] - b * ys[r]) / sqrt(1 + a * a + b * b))^2)
}

# Local linear weights at each grid point (rows; NA where undefined: t
# outside the group's range, or fewer than 3 distinct x with positive kernel).
plain_weights <- function(x, grid, h) {
  matrix(vapply(grid, function(t) {
    u <- (x - t) / h
    k <- pmax(0, 1 - u * u)
    w <- k * (sum(k * u * u) - u * sum(k * u))
    if (!length(x) || length(unique(x[k > 0])) < 3L || t < min(x) || t > max(x))
      rep(NA_real_, length(x))
    else w / sum(w)
  }, numeric(length(x))), length(grid), length(x), byrow = TRUE)
}

plain_global <- function(x01, sizes, grid01, y, l2_bw01, effect_bw01, floor, given = NULL) {
  G <- length(sizes)
  idx <- split(seq_along(x01), factor(rep(seq_len(G), sizes), seq_len(G)))
  pairs <- ns$pair_index(G)
  s2 <- vapply(idx, function(i) max(plain_noise(x01[i], y[i]), floor), 0)
  if (!is.null(given)) s2 <- given
  fit <- lapply(idx, function(i) {
    if (length(unique(x01[i])) < 3L) return(NULL)
    X <- cbind(1, x01[i] - 0.5)
    list(beta = qr.solve(X, y[i]), XtX = crossprod(X))
  })
  has <- !vapply(fit, is.null, TRUE)
  level <- ifelse(has, vapply(idx, function(i) mean(y[i]), 0), NaN)
  slope <- vapply(fit, function(f) if (is.null(f)) NaN else f$beta[2L], 0)
  wald <- apply(pairs, 1L, function(p) {
    j <- p[[1L]]; k <- p[[2L]]
    if (!has[j] || !has[k]) return(NaN)
    d <- fit[[j]]$beta - fit[[k]]$beta
    sum(d * solve(s2[j] * solve(fit[[j]]$XtX) + s2[k] * solve(fit[[k]]$XtX), d))
  })
  use <- which(has)
  global <- if (length(use) < 2L) NaN else {
    A <- lapply(use, function(g) fit[[g]]$XtX / s2[g])
    mean_line <- solve(Reduce(`+`, A), Reduce(`+`, Map(`%*%`, A, lapply(fit[use], `[[`, "beta"))))
    sum(mapply(function(a, f) { D <- f$beta - mean_line; sum(D * (a %*% D)) }, A, fit[use]))
  }
  at <- function(h) {
    W <- lapply(idx, function(i) plain_weights(x01[i], grid01, h))
    f <- Map(function(w, i) drop(w %*% y[i]), W, idx)
    v <- lapply(W, function(w) rowSums(w * w))
    t(apply(pairs, 1L, function(p) {
      j <- p[[1L]]; k <- p[[2L]]
      ok <- !is.na(v[[j]]) & !is.na(v[[k]])
      if (!any(ok)) return(c(NaN, NaN))
      d <- f[[j]][ok] - f[[k]][ok]
      c(mean(d^2 / (s2[j] * v[[j]][ok] + s2[k] * v[[k]][ok])), mean(d))
    }))
  }
  list(variances = s2, level = level, slope = slope, pair_wald = wald, global_wald = global,
       pair_l2 = vapply(l2_bw01, function(h) at(h)[, 1L], numeric(nrow(pairs))),
       effect = at(effect_bw01)[, 2L])
}

# Designs of 2 to 5 groups in the test's canonical order: sizes from 1 to
# 200, uniform, tied to a few levels, or on part of [0, 1] (pairs without a
# common range).
random_design <- function(seed) with_seed(seed, {
  G <- sample(2:5, 1L)
  sizes <- sample(c(1:6, 12, 40, 200), G, replace = TRUE)
  x <- unlist(lapply(sizes, function(n) {
    kind <- sample(3L, 1L)
    x <- if (kind == 1L) runif(n) else if (kind == 2L) sample(0:4, n, TRUE) / 4
         else runif(1L, 0, 0.7) + 0.3 * runif(n)
    sort(x)
  }))
  g <- rep(seq_len(G), sizes)
  y <- sin(4 * x) + 0.3 * (g == 2L) + rnorm(length(x), sd = 0.3)
  list(x = x, sizes = sizes, y = y, grid = ns$default_grid(),
       l2 = c(runif(1L, 0.15, 0.4), 0.5, 1), effect = sample(c(0.5, 0.35), 1L),
       floor = sample(c(0, 0.05), 1L))
})

test_that("every component is its definition, to 1e-9 relative, on 200 random designs", {
  # the library sums running window moments and solves the Wald statistics
  # in closed form; the plain computation takes the fits' weights over the
  # whole group and solves the systems: both agree to rounding
  close <- function(a, b, what, seed) {
    a <- as.vector(a); b <- as.vector(b)
    expect_identical(is.nan(a), is.nan(b), label = sprintf("%s NaN, design %d", what, seed))
    ok <- !is.nan(a) & !is.nan(b)
    expect_lte(max(0, abs(a[ok] - b[ok]) / pmax(1, abs(b[ok]))), 1e-9,
               label = sprintf("%s, design %d", what, seed))
  }
  for (seed in 1:200) {
    d <- random_design(seed)
    # every third design with each group's noise level given (below the
    # floor now and then: taken as it is)
    given <- if (seed %% 3L == 0L) with_seed(seed, runif(length(d$sizes), 0.01, 0.3))
    got <- ns$global_statistics(d$x, d$sizes, d$grid, y = matrix(d$y), l2_bw01 = d$l2,
                                effect_bw01 = d$effect, floor = d$floor, variances = given)
    want <- plain_global(d$x, d$sizes, d$grid, d$y, d$l2, d$effect, d$floor, given)
    for (name in names(want)) close(got[[name]], want[[name]], name, seed)
  }
})

test_that("the resamples' components are the data route's on bootstrap_stat's resamples, alone or with its statistics", {
  d <- with_seed(11, data.frame(x = runif(150), g = rep(1:3, c(70, 50, 30))))
  d <- d[order(d$g, d$x), ]
  y <- with_seed(12, sin(3 * d$x) + rnorm(150, sd = 0.4))
  group <- factor(d$g)
  setup <- ns$bootstrap_setup(y, d$x, group, subject = rep(1:50, 3))
  keys <- with_seed(13, floor(runif(2 * 37) * 2^32))
  grid01 <- ns$default_grid()
  sizes <- tabulate(d$g)
  drawn <- ns$bootstrap_statistics(setup, keys, d$x, sizes, grid01, c(0.1, 0.2), c(0.5, 0.2),
                                   responses = TRUE)
  from_keys <- ns$global_statistics(d$x, sizes, grid01, setup = setup, keys = keys)
  expect_identical(from_keys, ns$global_statistics(d$x, sizes, grid01, y = drawn$responses))
  a <- ns$bootstrap_arguments(setup, NULL, d$x, sizes, grid01, c(0.1, 0.2), c(0.5, 0.2), NULL,
                              NULL)
  both <- ns$bootstrap_global_statistics(a, keys)
  expect_identical(both, list(stat = drawn$stat, global = from_keys))
  # with the noise levels given, as the test's resamples take the data's
  v <- c(0.15, 0.2, 0.1)
  fixed <- ns$bootstrap_global_statistics(a, keys, variances = v)
  expect_identical(fixed, list(stat = drawn$stat,
                               global = ns$global_statistics(d$x, sizes, grid01, y = drawn$responses,
                                                             variances = v)))
  expect_identical(fixed$global$variances, matrix(v, 3L, 37L))
  expect_false(identical(fixed$global$pair_l2, from_keys$pair_l2))
  # what each component holds: one column per resample, pairs in pair_index order
  expect_identical(lengths(from_keys), c(variances = 111L, level = 111L, slope = 111L,
                                         pair_wald = 111L, global_wald = 37L,
                                         pair_l2 = 222L, effect = 111L))
  expect_identical(dim(from_keys$pair_l2), c(3L, 2L, 37L))
  # a component not asked for is not returned
  only <- ns$global_statistics(d$x, sizes, grid01, setup = setup, keys = keys,
                               components = "effect")
  expect_identical(only, from_keys[c("variances", "effect")])
})

test_that("the global components' arguments are checked and refused by name", {
  x <- seq(0, 1, length.out = 20)
  y <- matrix(sin(x))
  refused <- function(expr, arg)
    expect_error(expr, class = "compareCurves_input_error", regexp = paste0("`", arg, "`"),
                 fixed = TRUE)
  gs <- ns$global_statistics
  refused(gs(x, c(10, 10), 0.5), "y")
  refused(gs(x, c(10, 10), 0.5, y = y, setup = list()), "y")
  refused(gs(x, c(10, 10), 0.5, y = y, keys = c(1, 2)), "keys")
  refused(gs(x, c(10, 11), 0.5, y = y), "sizes")
  refused(gs(x, c(10, 10), NA, y = y), "grid01")
  refused(gs(x, c(10, 10), 0.5, y = y, components = "curves"), "components")
  refused(gs(x, c(10, 10), 0.5, y = y, l2_bw01 = c(0.5, -1)), "l2_bw01")
  refused(gs(x, c(10, 10), 0.5, y = y, effect_bw01 = c(0.5, 1)), "effect_bw01")
  refused(gs(x, c(10, 10), 0.5, y = y, floor = -1), "floor")
  for (v in list(0.1, c(0.1, -1), c(0.1, NA_real_), c(0.1, Inf), "a"))
    refused(gs(x, c(10, 10), 0.5, y = y, variances = v), "variances")
  refused(gs(x, c(10, 10), 0.5, y = replace(y, 3L, NA)), "y")
  setup <- list(centre = sin(x), scale = rep(0.1, 20), unit = 1:20, n_units = 20L)
  refused(gs(x, c(10, 10), 0.5, setup = setup, keys = 1), "keys")
  refused(gs(x, c(10, 10), 0.5, setup = replace(setup, "unit", list(c(0L, 2:20))), keys = c(1, 2)),
          "setup$unit")
})
