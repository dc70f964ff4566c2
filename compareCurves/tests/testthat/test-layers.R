# The R files in layers that a reader follows in one direction: a file
# calls functions (and reads constants) of its own layer and of the layers
# below it, never of a layer above. The sources are read from the package
# folder, so the test runs where they are (the repository's test stage),
# not on an installed copy alone.

layers <- list(
  front_end = c("multiscale_test.R", "null_front_end.R", "front_end.R", "arguments.R",
                "methods.R", "plot.R", "regions.R", "position_stats.R", "check_bits.R"),
  core = c("core.R", "pair_bandwidths.R", "permutation.R", "design_warnings.R", "defaults.R",
           "limits.R"),
  engine = c("positions.R", "canonical_order.R", "engine.R", "whole_curve.R", "call_split.R",
             "bootstrap.R", "gaussian_null.R", "workers.R", "null_cache.R", "local_fit.R",
             "unit_keys.R"),
  bindings = c("resample_stat.R", "multiscale_stat.R", "cov_matrix.R", "peak_draw.R",
               "fit_inflation.R", "global_stat.R", "linear_algebra.R"),
  bottom = c("checks.R", "design_scale.R", "libraries.R"))

source_dir <- file.path("..", "..", "R")

# Symbols an expression refers to, leaving out field names (x$name), names
# of other packages' objects (pkg::name) and quoted expressions.
references <- function(e) {
  if (is.symbol(e)) return(as.character(e))
  if (is.pairlist(e)) return(unlist(lapply(as.list(e), references)))
  if (!is.call(e)) return(character())
  head <- e[[1L]]
  if (is.symbol(head) && as.character(head) %in% c("$", "@")) return(references(e[[2L]]))
  if (is.symbol(head) && as.character(head) %in% c("::", ":::", "quote")) return(character())
  unlist(lapply(as.list(e), references))
}

# Names an expression binds: assignments, loop variables, formals.
bound <- function(e) {
  if (!is.call(e)) return(character())
  head <- e[[1L]]
  out <- character()
  if (is.symbol(head)) {
    h <- as.character(head)
    if (h %in% c("<-", "=", "<<-") && is.symbol(e[[2L]])) out <- as.character(e[[2L]])
    if (h == "for") out <- as.character(e[[2L]])
    if (h == "function") out <- names(e[[2L]])
  }
  c(out, unlist(lapply(as.list(e)[-1L], bound)))
}

test_that("no R file calls a function of a layer above its own", {
  skip_if_not(file.exists(file.path(source_dir, "core.R")), "the package's sources are not here")
  files <- sort(list.files(source_dir, pattern = "[.]R$"))
  expect_setequal(files, unlist(layers))
  expect_false(any(startsWith(files, "test")))
  layer_of <- stats::setNames(rep(seq_along(layers), lengths(layers)), unlist(layers))
  defined <- list()
  uses <- list()
  for (f in files) {
    for (e in parse(file.path(source_dir, f), keep.source = FALSE)) {
      if (!is.call(e) || !as.character(e[[1L]]) %in% c("<-", "=")) next
      # `name <- value`, or `formals(name) <- value`, which sets name anew
      target <- e[[2L]]
      while (is.call(target)) target <- target[[2L]]
      name <- as.character(target)
      defined[[name]] <- f
      uses[[length(uses) + 1L]] <- list(file = f, name = name,
                                        refs = setdiff(references(e[c(2L, 3L)]), c(name, bound(e[[3L]]))))
    }
  }
  expect_gt(length(defined), 100L)
  upward <- character()
  for (u in uses) {
    to <- unlist(defined[intersect(u$refs, names(defined))])
    up <- to[layer_of[to] < layer_of[u$file]]
    if (length(up))
      upward <- c(upward, sprintf("%s (%s) uses %s", u$name, u$file,
                                  paste0(names(up), " (", up, ")", collapse = ", ")))
  }
  expect_identical(upward, character())
})
