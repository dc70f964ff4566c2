# The peer methods that the benchmarks run beside the multiscale test, on
# the same data sets: sm::sm.ancova (model "equal"), fANCOVA::T.L2 and
# mgcv's additive models. Each returns its p-value of equal curves.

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

# mgcv, two ways a statistician compares curves with it; `subject` (NULL,
# or a factor of subjects) adds a random intercept per subject to every
# model (s(subject, bs = "re")), for repeated measures.
# - peer_gam_of: the ordered-factor difference smooth,
#   gam(y ~ og + s(x) + s(x, by = og), method = "REML"), og the groups as an
#   ordered factor: the parametric term tests the levels, each of the G - 1
#   smooths the difference of a group's curve from the first's. The curves
#   are called different when the parametric term's p or the smallest
#   smooth's p times G - 1 (Bonferroni) is below alpha / 2, so its p-value is
#   2 min(p_param, (G - 1) min p_smooth), at most 1.
# - peer_gam_f: the F test of nested gams, anova(gam(y ~ s(x)),
#   gam(y ~ g + s(x, by = g)), test = "F"), both fitted by REML; where the
#   larger model's deviance is not below the smaller's mgcv gives no p-value,
#   read as 1.
gam_k <- function(x) min(10L, length(unique(x)) - 1L)
gam_random <- function(subject) if (is.null(subject)) "" else " + s(subject, bs = \"re\")"
peer_gam_of <- function(x, y, group, subject = NULL) {
  d <- data.frame(x = x, y = y, og = ordered(group))
  if (!is.null(subject)) d$subject <- factor(subject)
  k <- gam_k(x)
  f <- stats::as.formula(sprintf("y ~ og + s(x, k = %d) + s(x, by = og, k = %d)%s", k, k,
                                 gam_random(subject)))
  fit <- mgcv::gam(f, data = d, method = "REML")
  s <- summary(fit)
  p_smooth <- s$s.pv[grepl(":og", rownames(s$s.table), fixed = TRUE)]
  min(1, 2 * min(s$pTerms.pv[["og"]], length(p_smooth) * min(p_smooth)))
}
peer_gam_f <- function(x, y, group, subject = NULL) {
  d <- data.frame(x = x, y = y, g = factor(group))
  if (!is.null(subject)) d$subject <- factor(subject)
  k <- gam_k(x)
  small <- mgcv::gam(stats::as.formula(sprintf("y ~ s(x, k = %d)%s", k, gam_random(subject))),
                     data = d, method = "REML")
  large <- mgcv::gam(stats::as.formula(sprintf("y ~ g + s(x, by = g, k = %d)%s", k,
                                               gam_random(subject))),
                     data = d, method = "REML")
  p <- mgcv::anova.gam(small, large, test = "F")[["Pr(>F)"]][2L]
  if (is.na(p)) 1 else p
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
