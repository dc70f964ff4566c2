# The peer methods that the benchmarks run beside the multiscale test, on
# the same data sets: sm::sm.ancova (model "equal"), fANCOVA::T.L2 and
# mgcv's bam and gam. Each returns its p-value of equal curves.

# sm.ancova with its own bandwidth choice, or with the bandwidth h (the
# normal kernel's standard deviation, on the scale of x) when given; above
# 500 observations the data are binned by sm's own rule, round(8 log(n))
# bins, passed explicitly since this version of sm does not apply its
# default (unbinned, 2000 observations take half a minute).
peer_sm <- function(x, y, group, h = NULL) {
  n_obs <- length(y)
  nbins <- if (n_obs > 500) round(8 * log(n_obs)) else 0
  utils::capture.output(res <- if (is.null(h))
    sm::sm.ancova(x, y, group, model = "equal", display = "none", nbins = nbins) else
    sm::sm.ancova(x, y, group, h = h, model = "equal", display = "none", nbins = nbins))
  res$p
}

# T.L2 as shipped (fANCOVA 0.6-1) stops with "second argument must be a
# list" for two groups: its list of pairwise differences, built by sapply,
# collapses into a matrix. A copy with lapply in those four places and
# nothing else changed; with three or more groups it gives the shipped
# function's results.
tl2_fixed <- local({
  src <- deparse(fANCOVA:::T.L2.default)
  fixed <- gsub("sapply(2:ncol(fit.sub.u),", "lapply(2:ncol(fit.sub.u),", src, fixed = TRUE)
  stopifnot(sum(fixed != src) == 4L)
  f <- eval(parse(text = fixed))
  environment(f) <- asNamespace("fANCOVA")
  f
})
peer_tl2 <- function(x, y, group, B) {
  utils::capture.output(res <- tl2_fixed(x, y, group, B = B))
  res$p.value
}

# mgcv's additive models, for the speed benchmark beside them: one smooth of
# x for all groups against a smooth per group with the groups' levels
# (y ~ group + s(x, by = group)), compared by anova's F test. bam with
# discrete = TRUE (fREML, the design's covariate discretised) is what a user
# with large data would take; gam (REML) the plain fit.
peer_mgcv <- function(x, y, group, fit) {
  d <- data.frame(x = x, y = y, group = factor(group))
  one <- fit(y ~ s(x), d)
  each <- fit(y ~ group + s(x, by = group), d)
  a <- mgcv::anova.gam(one, each, test = "F")
  a[["Pr(>F)"]][2L]
}
peer_bam <- function(x, y, group)
  peer_mgcv(x, y, group, function(f, d) mgcv::bam(f, data = d, method = "fREML", discrete = TRUE))
peer_gam <- function(x, y, group)
  peer_mgcv(x, y, group, function(f, d) mgcv::gam(f, data = d, method = "REML"))
