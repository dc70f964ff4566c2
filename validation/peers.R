# The two peer methods that the benchmarks run beside the multiscale test, on
# the same data sets: sm::sm.ancova (model "equal") and fANCOVA::T.L2. Each
# returns its p-value of equal curves.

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
