#!/usr/bin/env Rscript
# Small designs: random halves of R's data sets of 16 to 40 rows (each
# split a random half of the rows against the other), and how often the
# pair is not comparable, by the local windows alone and with the
# whole-curve look (the default). 500 splits each, 99 resamples.
# Usage: OPENBLAS_NUM_THREADS=1 R_LIBS=build/R-library Rscript validation/robustness/small_splits.R [--splits=500]
suppressPackageStartupMessages(library(compareCurves))
source(file.path("validation", "script_options.R"))   # option(), script_dir
splits <- as.integer(option("splits", 500))
sets <- list(longley = list(Employed ~ GNP, longley), stackloss = list(stack.loss ~ Air.Flow, stackloss),
             trees = list(Volume ~ Girth, trees), mtcars = list(mpg ~ hp, mtcars),
             women = list(weight ~ height, women), cars = list(dist ~ speed, cars))
rows <- lapply(names(sets), function(name) {
  f <- sets[[name]][[1L]]
  d <- sets[[name]][[2L]]
  y <- d[[all.vars(f)[1L]]]
  x <- d[[all.vars(f)[2L]]]
  out <- vapply(seq_len(splits), function(r) {
    set.seed(r)
    g <- sample(rep(c("a", "b"), length.out = length(y)))
    run <- function(look) suppressWarnings(multiscale_test(y, x, g, n_sim = 99, seed = r,
                                                           progress = FALSE, look = look))$pairs
    b <- run("both")
    l <- run("local")
    c(local = !l$comparable, both = !b$comparable, both_differ = b$differ)
  }, c(local = NA, both = NA, both_differ = NA))
  data.frame(data = name, rows = length(y), splits = splits,
             not_comparable_local = mean(out["local", ]), not_comparable_both = mean(out["both", ]),
             differ_both = mean(out["both_differ", ]))
})
print(do.call(rbind, rows), digits = 3, row.names = FALSE)
