ns <- asNamespace("compareCurves")

# Repeated measures with few subjects: `per_group` subjects in each group,
# each measured at 8 times with its own level.
few_subjects <- function(per_group, seed, groups = 2L) with_seed(seed, {
  n_subjects <- per_group * groups
  id <- rep(sprintf("s%02d", seq_len(n_subjects)), each = 8)
  x <- rep(seq(0, 1, length.out = 8), n_subjects) + runif(8 * n_subjects, 0, 0.02)
  level <- rnorm(n_subjects, sd = 0.3)[as.integer(factor(id))]
  data.frame(id = id, g = letters[(as.integer(factor(id)) - 1L) %/% per_group + 1L], x = x,
             y = sin(2 * pi * x) + level + rnorm(8 * n_subjects, sd = 0.2))
})

# The largest statistic over the pairs of a test of the data with the
# groups `g`, through the public interface.
largest <- function(d, g) {
  r <- suppressWarnings(multiscale_test(d$y, d$x, g, subject = d$id, n_sim = 1L, seed = 1L,
                                        calibration = "bootstrap", progress = FALSE))
  s <- r$pairs$statistic
  if (all(is.na(s))) -Inf else max(s, na.rm = TRUE)
}

test_that("with few subjects the default permutes the groups' labels among the subjects", {
  d <- few_subjects(5, 31)
  r <- suppressWarnings(multiscale_test(y ~ x | g, data = d, subject = id, n_sim = 30, seed = 7,
                                        progress = FALSE))
  expect_identical(r$calibration, "permutation")
  # each maximum is the largest statistic of a test of the data relabelled
  # as the seed's stream draws: subjects numbered by keys of their own data,
  # each keeping its observations, computed as a test of those groups would be
  unit <- ns$unit_ranks(d$x, d$y, factor(d$g), d$id)$unit
  label <- as.integer(factor(d$g))[match(seq_len(max(unit)), unit)]
  restore <- ns$save_rng()
  assign(".Random.seed", ns$block_streams(7L, 1L)[[1L]], envir = globalenv())
  drawn <- lapply(1:30, function(b) label[sample.int(length(label))])
  restore()
  expected <- vapply(drawn, function(l) largest(d, c("a", "b")[l[unit]]), 0)
  expect_identical(r$null$max_corrected, expected)
  # the data's statistic is the same with either calibration, and the
  # p-values count the relabellings at or above it
  boot <- suppressWarnings(multiscale_test(y ~ x | g, data = d, subject = id, n_sim = 30, seed = 7,
                                           calibration = "bootstrap", progress = FALSE))
  expect_identical(r$pairs$statistic, boot$pairs$statistic)
  expect_identical(r$pairs$p_value, (1 + sum(expected >= r$pairs$statistic)) / 31)
  # rows in another order, subjects renamed in another order and the
  # groups' levels reversed give the same bits
  shuffled <- d[with_seed(3, sample(nrow(d))), ]
  shuffled$id <- paste0("subject ", 100 - as.integer(factor(shuffled$id)))
  shuffled$g <- factor(shuffled$g, levels = c("b", "a"))
  again <- suppressWarnings(multiscale_test(y ~ x | g, data = shuffled, subject = id, n_sim = 30,
                                            seed = 7, progress = FALSE))
  expect_identical(again$null$max_corrected, r$null$max_corrected)
  expect_identical(again$pairs[c("statistic", "p_value", "differ")],
                   r$pairs[c("statistic", "p_value", "differ")])
})

test_that("with three groups and given bandwidths each relabelling is tested as the data", {
  d <- few_subjects(4, 32, groups = 3L)
  r <- suppressWarnings(multiscale_test(d$y, d$x, d$g, subject = d$id, bandwidths = c(0.2, 0.3),
                                        n_sim = 12, seed = 2, progress = FALSE))
  unit <- ns$unit_ranks(d$x, d$y, factor(d$g), d$id)$unit
  label <- as.integer(factor(d$g))[match(seq_len(max(unit)), unit)]
  restore <- ns$save_rng()
  assign(".Random.seed", ns$block_streams(2L, 1L)[[1L]], envir = globalenv())
  drawn <- lapply(1:12, function(b) label[sample.int(length(label))])
  restore()
  expected <- vapply(drawn, function(l) {
    g <- letters[l[unit]]
    s <- suppressWarnings(multiscale_test(d$y, d$x, g, subject = d$id, bandwidths = c(0.2, 0.3),
                                          n_sim = 1L, seed = 1L, calibration = "bootstrap",
                                          progress = FALSE))$pairs$statistic
    if (all(is.na(s))) -Inf else max(s, na.rm = TRUE)
  }, 0)
  expect_identical(r$null$max_corrected, expected)
})

test_that("which calibration a call with subjects gets", {
  cases <- list(
    # per group, the calibration asked for, the one used
    list(6L, NULL, "permutation"),
    list(7L, NULL, "bootstrap"),
    list(5L, "bootstrap", "bootstrap"),
    list(9L, "permutation", "permutation"))
  for (case in cases) {
    d <- few_subjects(case[[1L]], 33)
    r <- suppressWarnings(multiscale_test(y ~ x | g, data = d, subject = id, n_sim = 20, seed = 1,
                                          calibration = case[[2L]], progress = FALSE))
    expect_identical(r$calibration, case[[3L]])
  }
  # groups of unequal sizes: the smallest decides
  d <- rbind(few_subjects(9, 34), transform(few_subjects(6, 35)[1:48, ], g = "c",
                                             id = paste0("c", id)))
  r <- suppressWarnings(multiscale_test(y ~ x | g, data = d, subject = id, n_sim = 20, seed = 1,
                                        progress = FALSE))
  expect_identical(r$calibration, "permutation")
  # without subjects the default stays the bootstrap, and a permutation
  # without a design point shared by two groups is refused
  expect_identical(multiscale_test(y ~ x | g, data = d, n_sim = 20, seed = 1,
                                   progress = FALSE)$calibration, "bootstrap")
  expect_error(multiscale_test(y ~ x | g, data = d, n_sim = 20, calibration = "permutation"),
               "`calibration` \"permutation\" without `subject` moves the groups' labels among observations at the same design point, and no design point holds observations of two groups",
               class = "compareCurves_input_error")
  expect_error(multiscale_test(y ~ x | g, data = d, subject = id, calibration = "perm",
                               null = simulate_null(bandwidths = c(0.1, 0.2), n_groups = 2, n_sim = 20,
                                                    seed = 1, progress = FALSE)),
               "`null` is a simulated Gaussian null", class = "compareCurves_input_error")
})

test_that("the note for few subjects says how each calibration is known to hold", {
  d <- few_subjects(4, 36)
  r <- suppressWarnings(multiscale_test(y ~ x | g, data = d, subject = id, n_sim = 20, seed = 1,
                                        progress = FALSE))
  expect_match(r$notes, "few subjects in group a, b \\(4, 4\\): calibrated by permuting the groups' labels among the subjects, which holds the level where subjects are exchangeable between the groups",
               all = FALSE)
  r <- suppressWarnings(multiscale_test(y ~ x | g, data = d, subject = id, n_sim = 20, seed = 1,
                                        calibration = "bootstrap", progress = FALSE))
  expect_match(r$notes, "few subjects in group a, b \\(4, 4\\): resampling whole subjects has little to draw from, and its level is unreliable \\(0.00 to 0.09 at alpha = 0.05",
               all = FALSE)
  # 3 and 3 subjects: 20 relabellings, two of each split, so no p-value
  # below 0.1: a warning, as nothing can be found
  d3 <- few_subjects(3, 37)
  expect_warning(r <- multiscale_test(y ~ x | g, data = d3, subject = id, n_sim = 50, seed = 1,
                                      progress = FALSE),
                 "too few subjects for a permutation to find a difference at alpha = 0.05 \\(3, 3 subjects per group\\): its smallest p-value is about 0.1")
  expect_true(all(r$pairs$p_value >= 0.1 * 0.9))
  expect_false(any(grepl("few subjects in group", r$notes)))
  # at alpha = 0.2 it can: the note, no such warning
  w <- character()
  r <- withCallingHandlers(multiscale_test(y ~ x | g, data = d3, subject = id, n_sim = 20,
                                           alpha = 0.2, seed = 1, progress = FALSE),
                           warning = function(c) {
                             w <<- c(w, conditionMessage(c))
                             invokeRestart("muffleWarning")
                           })
  expect_match(r$notes, "few subjects in group a, b \\(3, 3\\): calibrated by permuting", all = FALSE)
  expect_false(any(grepl("too few subjects", w)))
})

test_that("print, tidy and glance name the permutation", {
  d <- few_subjects(5, 38)
  r <- suppressWarnings(multiscale_test(y ~ x | g, data = d, subject = id, n_sim = 40, seed = 1,
                                        progress = FALSE))
  out <- capture.output(print(r))
  # the combined looks' p-values, calibrated on the relabellings
  expect_match(paste(out, collapse = " "), "the same 40 +relabellings +\\(seed 1\\)")
  expect_match(paste(out, collapse = " "),
               "Permutation by subject \\(id\\): 10 subjects \\(a: 5, b: 5\\), the groups' +labels +permuted among them")
  expect_identical(generics::glance(r)$calibration, "permutation by subject")
  expect_identical(generics::tidy(r)$method,
                   "multiscale test with the whole curve, permutation by subject calibration (id)")
})

test_that("small groups at shared design points are permuted among the observations at each point", {
  # five groups of seven observations at the same seven ages
  ages <- c(118, 484, 664, 1004, 1231, 1372, 1582)
  d <- with_seed(39, data.frame(x = rep(ages, 5), g = rep(c("p", "q", "r", "s", "t"), each = 7),
                                y = rep(ages, 5) / 1000 + rnorm(35, sd = 0.3)))
  d <- d[with_seed(4, sample(35)), ]
  r <- suppressWarnings(multiscale_test(y ~ x | g, data = d, n_sim = 15, seed = 5,
                                        progress = FALSE))
  expect_identical(r$calibration, "permutation")
  # the draws: the observations numbered by keys of their own data, their
  # labels permuted among those at each age, age after age
  unit <- ns$unit_ranks(d$x, d$y, factor(d$g))$unit
  first <- match(seq_len(35), unit)
  label <- as.integer(factor(d$g))[first]
  strata <- unname(split(seq_len(35), match(d$x[first], sort(unique(d$x)))))
  restore <- ns$save_rng()
  assign(".Random.seed", ns$block_streams(5L, 1L)[[1L]], envir = globalenv())
  drawn <- lapply(1:15, function(b) {
    l <- label
    for (s in strata) l[s] <- label[s][sample.int(length(s))]
    l
  })
  restore()
  expected <- vapply(drawn, function(l) {
    s <- suppressWarnings(multiscale_test(d$y, d$x, letters[15 + l[unit]], n_sim = 1L, seed = 1L,
                                          calibration = "bootstrap", progress = FALSE))$pairs$statistic
    if (all(is.na(s))) -Inf else max(s, na.rm = TRUE)
  }, 0)
  expect_identical(r$null$max_corrected, expected)
  expect_identical(generics::glance(r)$calibration, "permutation")
  # every group keeps one observation at each age in every relabelling:
  # the bootstrap is kept where a group reaches 20 observations or a design
  # point is its own
  big <- rbind(d, transform(d, y = y + 0.1), transform(d, y = y - 0.1))
  expect_identical(suppressWarnings(multiscale_test(y ~ x | g, data = big, n_sim = 20, seed = 1,
                                                    progress = FALSE))$calibration, "bootstrap")
  own <- d
  own$x[1L] <- 100
  expect_identical(suppressWarnings(multiscale_test(y ~ x | g, data = own, n_sim = 20, seed = 1,
                                                    progress = FALSE))$calibration, "bootstrap")
})

test_that("the whole-curve look is calibrated on the same relabellings", {
  d <- few_subjects(5, 33)
  r <- suppressWarnings(multiscale_test(y ~ x | g, look = "both", data = d, subject = id, n_sim = 20, seed = 5,
                                        progress = FALSE))
  expect_identical(c(r$calibration, r$look), c("permutation", "both"))
  unit <- ns$unit_ranks(d$x, d$y, factor(d$g), d$id)$unit
  label <- as.integer(factor(d$g))[match(seq_len(max(unit)), unit)]
  restore <- ns$save_rng()
  assign(".Random.seed", ns$block_streams(5L, 1L)[[1L]], envir = globalenv())
  drawn <- lapply(1:20, function(b) label[sample.int(length(label))])
  restore()
  # each relabelling's components are those of a permutation test of the
  # relabelled data (of the residuals from the common curve; the average
  # differences of the responses): its largest value of each component over
  # the pairs, and its pairs' average differences on the scale the test
  # computes in
  expected <- vapply(drawn, function(l) {
    t <- suppressWarnings(multiscale_test(d$y, d$x, c("a", "b")[l[unit]], look = "both", subject = d$id,
                                          n_sim = 1L, seed = 1L, calibration = "permutation",
                                          progress = FALSE))
    v <- t$whole$component_values
    v[is.na(v)] <- -Inf
    c(apply(v, 1L, max), t$pairs$effect / t$data$scale)
  }, numeric(4))
  summary <- r$whole$draws
  expect_identical(unname(summary[1:3, ]), unname(expected[1:3, ]))
  expect_identical(unname(summary[4, ]), unname(expected[4, ]))
  # the combined p-values follow the rule from these draws
  both <- ns$combine_components(r$whole$component_values, summary[names(r$whole$rule), ],
                                r$whole$rule, r$alpha)
  expect_identical(r$pairs$p_value, both$p_value)
  # the data's lines and L2 distances are those of its residuals from the
  # pooled fit, its average differences those of its responses
  s <- suppressWarnings(ns$test_steps(d$y, d$x, d$g, subject = d$id, n_sim = 20, seed = 5,
                                      progress = FALSE))
  e <- s$ys - ns$bootstrap_setup(s$ys, s$x01, s$group)$centre
  of <- function(y) ns$engine_global(s$engine, matrix(y), s$whole$settings)
  expect_identical(s$whole$data$pair_wald, of(e)$pair_wald)
  expect_identical(s$whole$data$pair_l2, of(e)$pair_l2)
  expect_identical(s$whole$data$effect, of(s$ys)$effect)
  expect_false(identical(of(e)$pair_wald, of(s$ys)$pair_wald))
})
