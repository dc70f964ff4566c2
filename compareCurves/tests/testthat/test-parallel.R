# The parallel plumbing: blocks lost by a dead worker, the future backend,
# the session cache of the simulated null, the truncated field factor, and
# the forked child that runs whole calls while this process waits.
# Small grids and few draws keep each run fast.

ns <- asNamespace("compareCurves")
small_setup <- list(grid = seq(0.1, 0.9, by = 0.1), bandwidths = c(0.15, 0.25))

# The blocks of a small null: streams, factor and corrections as
# simulate_maxima passes them.
null_blocks <- function(n_sim = 500L, n_groups = 3L, seed = 7L) {
  n_blocks <- (n_sim + ns$draws_per_block - 1L) %/% ns$draws_per_block
  list(n_blocks = n_blocks,
       args = list(streams = ns$block_streams(seed, n_blocks),
                   root = ns$field_factor(small_setup$grid, small_setup$bandwidths)$factor,
                   corrections = rep(default_corrections(small_setup$bandwidths),
                                     each = length(small_setup$grid)),
                   n_groups = n_groups, n_sim = n_sim))
}

test_that("a block whose forked worker is killed is run again from its stream", {
  skip_on_os("windows")   # no forking there
  nb <- null_blocks()
  serial <- do.call(ns$run_blocks, c(list(nb$n_blocks, list(cluster = NULL, workers = 1L), FALSE,
                                          ns$null_block), nb$args))
  main <- Sys.getpid()
  # Block 3 kills the worker that runs it; in this process it runs as usual.
  dying <- function(block, ...) {
    if (block == 3L && Sys.getpid() != main) tools::pskill(Sys.getpid(), tools::SIGKILL)
    ns$null_block(block, ...)
  }
  for (progress in c(FALSE, TRUE)) {
    expect_warning(
      got <- do.call(ns$run_blocks, c(list(nb$n_blocks, list(cluster = NULL, workers = 2L), progress,
                                           dying), nb$args)),
      "blocks did not come back from their workers")
    expect_identical(got, serial)
  }
})

test_that("a block that gives no result even in this process stops the run", {
  nothing <- function(block) if (block != 2L) block
  expect_error(suppressWarnings(ns$run_blocks(3L, list(cluster = NULL, workers = 1L), FALSE, nothing)),
               "gave no result, even in this process")
  expect_identical(ns$complete_blocks(list(1L, 2L), 1:2, identity), list(1L, 2L))
})

test_that("a future plan runs the blocks with the same result as one process", {
  skip_if_not_installed("future.apply")
  args <- c(small_setup, n_groups = 3, n_sim = 350, seed = 21, progress = FALSE)
  one <- do.call(simulate_null, args)
  oplan <- future::plan(future::multisession, workers = 2L)
  on.exit(future::plan(oplan), add = TRUE)
  # the blocks really run in the plan's workers, and the last run of blocks
  # in this process
  pids <- unlist(ns$run_blocks(3L, list(cluster = NULL, workers = 1L), FALSE, function(b) Sys.getpid()))
  expect_identical(pids[3L], Sys.getpid())
  expect_false(any(pids[1:2] == Sys.getpid()))
  expect_false(pids[1L] == pids[2L])
  spread <- do.call(simulate_null, args)
  expect_identical(spread$max_corrected, one$max_corrected)
  expect_identical(spread$max_plain, one$max_plain)
  rounds <- do.call(simulate_null, utils::modifyList(args, list(progress = TRUE)))
  expect_identical(rounds$max_corrected, one$max_corrected)

  # The whole test with its default calibration, run afresh on the plan.
  future::plan(future::sequential)
  old <- options(compareCurves.cache = FALSE)
  on.exit(options(old), add = TRUE)
  set.seed(8)
  d <- data.frame(x = runif(120), group = rep(c("a", "b", "c"), each = 40))
  d$y <- sin(2 * pi * d$x) + rnorm(120, sd = 0.3)
  test_once <- function() suppressWarnings(
    multiscale_test(y ~ x | group, data = d, n_sim = 200, seed = 4, progress = FALSE))
  alone <- test_once()
  future::plan(future::multisession, workers = 2L)
  planned <- test_once()
  expect_identical(planned$null$max_corrected, alone$null$max_corrected)
  expect_identical(planned$pairs, alone$pairs)

  # A worker of the plan that dies takes the run's futures with it; the
  # blocks then run here, from their streams.
  nb <- null_blocks()
  serial <- do.call(ns$run_blocks, c(list(nb$n_blocks, list(cluster = NULL, workers = 1L), FALSE,
                                          ns$null_block), nb$args))
  main <- Sys.getpid()
  dying <- function(block, ...) {
    if (block == 2L && Sys.getpid() != main) tools::pskill(Sys.getpid(), tools::SIGKILL)
    ns$null_block(block, ...)
  }
  environment(dying) <- list2env(list(main = main, ns = ns), parent = globalenv())
  # what runs here meanwhile (the test's own statistic) runs once, whether
  # the futures fail before or after it
  meanwhile <- 0
  expect_warning(
    got <- do.call(ns$run_blocks, c(list(nb$n_blocks, list(cluster = NULL, workers = 1L), FALSE,
                                         dying), nb$args,
                                    list(meanwhile = function() meanwhile <<- meanwhile + 1))),
    "the future backend failed")
  expect_identical(got, serial)
  expect_identical(meanwhile, 1)
})

test_that("a repeated set-up takes its null from the cache, equal to a new simulation", {
  ns$cache_clear()
  run1 <- list(cluster = NULL, workers = 1L)
  setup <- list(grid = small_setup$grid, bandwidths = small_setup$bandwidths,
                corrections = default_corrections(small_setup$bandwidths), n_groups = 3L,
                n_sim = 200L, seed = 3L, run = run1, progress = FALSE)
  first <- do.call(ns$simulate_maxima, setup)
  expect_length(ns$cache$null, 1L)
  expect_length(ns$cache$factor, 1L)
  again <- do.call(ns$simulate_maxima, setup)
  expect_identical(again, first)
  # simulate_null draws anew (and keeps no null), with the same result
  fresh <- simulate_null(small_setup$grid, small_setup$bandwidths, n_groups = 3, n_sim = 200,
                         seed = 3, progress = FALSE)
  expect_identical(fresh, first)
  expect_length(ns$cache$null, 1L)
  old <- options(compareCurves.cache = FALSE)
  on.exit(options(old), add = TRUE)
  expect_identical(do.call(ns$simulate_maxima, setup), first)
  # every part of the set-up is in the key: a change of any one is a new null
  options(old)
  changes <- list(list(n_groups = 4L), list(n_sim = 300L), list(seed = 4L),
                  list(corrections = c(1, 0.5)), list(bandwidths = c(0.15, 0.25 + 1e-12)),
                  list(grid = c(small_setup$grid, 0.95)))
  for (change in changes) {
    other <- do.call(ns$simulate_maxima, utils::modifyList(setup, change))
    expect_false(identical(other$max_corrected, first$max_corrected), info = names(change))
  }
  expect_length(ns$cache$null, length(changes) + 1L)
})

test_that("the truncated factor reproduces the clipped covariance up to its dropped tail", {
  grid <- default_grid()
  bw <- default_bandwidths(100)
  cov <- cov_matrix(rep(grid, length(bw)), rep(bw, each = length(grid)), complete = TRUE)
  values <- eigen(cov, symmetric = TRUE, only.values = TRUE)$values
  root <- ns$field_root(cov)
  k <- root$summary$rank
  expect_lt(k, root$summary$positive)   # something was dropped
  positive <- values[values > 0]
  expect_gte(sum(positive[seq_len(k)]), (1 - 1e-6) * sum(positive))
  expect_lt(sum(positive[seq_len(k - 1L)]), (1 - 1e-6) * sum(positive))
  # F F' differs from the covariance by the dropped and the clipped
  # eigenvalues alone: by no more than the larger of them, in every element.
  gap <- max(values[k + 1L], -min(values))
  expect_lte(max(abs(tcrossprod(root$factor) - cov)), gap + 1e-12)
})

test_that("a malformed block of draws is an error that says how many draws are missing", {
  good <- matrix(1, 2L, 100L)
  expect_silent(ns$check_draw_blocks(list(good, good, matrix(1, 2L, 50L)), 250L))
  expect_error(ns$check_draw_blocks(list(good, "lost", matrix(1, 2L, 50L)), 250L),
               "100 of the 250 simulated draws are missing \\(block 2 gave")
  expect_error(ns$check_draw_blocks(list(good[, 1:99], good, matrix(NA_real_, 2L, 50L)), 250L),
               "150 of the 250 simulated draws are missing \\(blocks 1, 3 gave")
})

test_that("the group contrasts give every pairwise difference the law of two independent fields", {
  for (g in c(2L, 3L, 10L)) {
    h <- ns$group_contrasts(g)
    expect_equal(dim(h), c(g, g - 1L))
    # H'H = I and HH' = I - 11'/G: a difference of two groups has twice the
    # field's variance, and differences of disjoint pairs are uncorrelated.
    expect_equal(unname(crossprod(h)), diag(g - 1L), tolerance = 1e-14)
    expect_equal(unname(tcrossprod(h)), diag(g) - 1 / g, tolerance = 1e-14)
  }
})

test_that("resamples whose statistics come back NaN stop the test, naming the cause", {
  set.seed(11)
  d <- data.frame(x = runif(90), group = rep(c("a", "b"), each = 45))
  d$y <- cos(3 * d$x) + rnorm(90, sd = 0.2)
  # five blocks in one library call, the last of 7 resamples
  n_sim <- 4L * ns$resamples_per_block + 7L
  test_once <- function(...) suppressWarnings(
    multiscale_test(y ~ x | group, data = d, n_sim = n_sim, seed = 5, progress = FALSE, ...))
  expect_false(anyNA(test_once()$null$max_corrected))

  # A Gaussian null with missing maxima is refused.
  null <- test_once(calibration = "gaussian")$null
  null$max_corrected[c(3L, n_sim - 1L)] <- NA
  expect_error(suppressWarnings(multiscale_test(y ~ x | group, data = d, calibration = "gaussian",
                                                null = null, progress = FALSE)),
               sprintf("2 of the %d maxima of `null` are missing \\(blocks 1, 2\\)", n_sim),
               class = "compareCurves_calibration_error")

  # The last block's 7 resamples get NaN statistics from the library (as a
  # failed allocation in bootstrap_stat leaves them; here from keys out of
  # range); the data's own call and the other blocks are computed as usual.
  suppressMessages(trace("call_bootstrap", where = ns, print = FALSE,
                         tracer = quote(keys[2L * (n_columns - 7L) + seq_len(14L)] <- NaN),
                         at = 4L))
  withr::defer(suppressMessages(untrace("call_bootstrap", where = ns)))
  lost <- sprintf("7 of the %d bootstrap resamples gave no statistic for any pair \\(block %d\\): the library routine bootstrap_stat returned NaN",
                  n_sim, n_sim %/% ns$resamples_per_block + 1L)
  expect_error(test_once(look = "local"), lost, class = "compareCurves_calibration_error")
  # the same through bootstrap_global, which draws the resamples of both looks
  suppressMessages(trace("bootstrap_global_statistics", where = ns, print = FALSE,
                         tracer = quote(keys[2L * (n_columns - 7L) + seq_len(14L)] <- NaN),
                         at = 4L))
  withr::defer(suppressMessages(untrace("bootstrap_global_statistics", where = ns)))
  expect_error(test_once(), lost, class = "compareCurves_calibration_error")
})

test_that("progress goes through progressr, one step per block, from every backend", {
  skip_if_not_installed("progressr")
  withr::local_options(progressr.enable = TRUE)
  nb <- null_blocks()
  run1 <- list(cluster = NULL, workers = 1L)
  serial <- do.call(ns$run_blocks, c(list(nb$n_blocks, run1, FALSE, ns$null_block), nb$args))
  # the blocks' results and the sum of the progress updates
  reported <- function(run) {
    steps <- 0
    got <- withCallingHandlers(
      do.call(ns$run_blocks, c(list(nb$n_blocks, run, TRUE, ns$null_block), nb$args)),
      progression = function(p) if (identical(p$type, "update")) steps <<- steps + p$amount)
    list(got = got, steps = steps)
  }
  runs <- list(here = run1)
  if (.Platform$OS.type != "windows") runs$fork <- list(cluster = NULL, workers = 2L)
  for (name in names(runs)) {
    r <- reported(runs[[name]])
    expect_identical(r$got, serial, info = name)
    expect_equal(r$steps, nb$n_blocks, info = name)
  }
  skip_if_not_installed("future.apply")
  oplan <- future::plan(future::multisession, workers = 2L)
  on.exit(future::plan(oplan), add = TRUE)
  r <- reported(run1)
  expect_identical(r$got, serial)
  expect_equal(r$steps, nb$n_blocks)   # reported by the workers, relayed by the plan
})

test_that("batchtools' local backend of future gives the result of one process", {
  skip_if_not_installed("future.batchtools")
  skip_if_not_installed("future.apply")
  # the registries of the jobs in a folder of the test's own
  withr::local_options(future.cache.path = withr::local_tempdir())
  args <- c(small_setup, n_groups = 3, n_sim = 250, seed = 9, progress = FALSE)
  one <- do.call(simulate_null, args)
  set.seed(3)
  d <- data.frame(x = runif(90), group = rep(c("a", "b", "c"), each = 30))
  d$y <- cos(2 * d$x) + rnorm(90, sd = 0.3)
  test_once <- function() suppressWarnings(
    multiscale_test(y ~ x | group, data = d, n_sim = 150, seed = 2, progress = FALSE))
  withr::local_options(compareCurves.cache = FALSE)
  alone <- test_once()
  oplan <- future::plan(future.batchtools::batchtools_local)
  on.exit(future::plan(oplan), add = TRUE)
  # the blocks really run as batchtools jobs, in other processes, and the
  # last run of blocks in this process
  pids <- unlist(ns$run_blocks(2L, list(cluster = NULL, workers = 1L), FALSE, function(b) Sys.getpid()))
  expect_false(pids[1L] == Sys.getpid())
  expect_identical(pids[2L], Sys.getpid())
  expect_identical(do.call(simulate_null, args), one)
  planned <- test_once()
  expect_identical(planned$null$max_corrected, alone$null$max_corrected)
  expect_identical(planned$pairs, alone$pairs)
})

test_that("an interactive session's text bar advances per block, and a script stays silent", {
  nb <- null_blocks()
  run1 <- list(cluster = NULL, workers = 1L)
  serial <- do.call(ns$run_blocks, c(list(nb$n_blocks, run1, FALSE, ns$null_block), nb$args))
  calls_of <- ns$single_blocks(ns$null_block)
  backends <- list(here = ns$block_backend(run1))
  if (.Platform$OS.type != "windows") backends$fork <- ns$block_backend(list(cluster = NULL, workers = 2L))
  for (name in names(backends)) {
    b <- backends[[name]]
    # a run taken as long (threshold 0): the bar, one update per round of
    # one block per worker, and the same results
    shown <- capture.output(got <- do.call(ns$run_with_bar, c(list(b, nb$n_blocks, calls_of), nb$args,
                                                               list(batch = 4L, threshold = 0))))
    expect_identical(got, serial, info = name)
    updates <- regmatches(paste(shown, collapse = ""), gregexpr("\r", paste(shown, collapse = "")))[[1L]]
    expect_gte(length(updates), ceiling((nb$n_blocks - 1) / b$width) + 1L)
    expect_match(paste(shown, collapse = ""), "100%", fixed = TRUE, info = name)
    # a short run: the same results, no bar
    expect_identical(capture.output(quick <- do.call(ns$run_with_bar, c(list(b, nb$n_blocks, calls_of), nb$args,
                                                                         list(batch = 4L, threshold = Inf)))),
                     character(), info = name)
    expect_identical(quick, serial, info = name)
  }
  # this process is not interactive: no bar, whatever progress says
  expect_false(interactive())
  expect_identical(capture.output(silent <- do.call(ns$run_blocks, c(list(nb$n_blocks, run1, TRUE, ns$null_block),
                                                                      nb$args))),
                   character())
  expect_identical(silent, serial)
  # inside with_progress(), progressr shows the progress: no bar of the package's own
  skip_if_not_installed("progressr")
  expect_true(progressr::with_progress(ns$progressr_shows()))
})

test_that("progressr's steps advance per block when a run is long, and add up to the blocks", {
  skip_if_not_installed("progressr")
  withr::local_options(progressr.enable = TRUE)
  nb <- null_blocks()
  run1 <- list(cluster = NULL, workers = 1L)
  serial <- do.call(ns$run_blocks, c(list(nb$n_blocks, run1, FALSE, ns$null_block), nb$args))
  calls_of <- ns$single_blocks(ns$null_block)
  for (threshold in c(0, Inf)) {
    updates <- integer()
    step <- progressr::progressor(steps = nb$n_blocks)
    got <- withCallingHandlers(
      do.call(ns$run_with_bar, c(list(ns$block_backend(run1), nb$n_blocks, calls_of), nb$args,
                                 list(batch = 4L, step = step, threshold = threshold, text_bar = FALSE))),
      progression = function(p) if (identical(p$type, "update")) updates <<- c(updates, p$amount))
    expect_identical(got, serial)
    expect_equal(sum(updates), nb$n_blocks)
    # a long run: one step per block; a short one: the first block, then the rest at once
    expect_equal(updates, if (threshold == 0) rep(1, nb$n_blocks) else c(1, nb$n_blocks - 1))
  }
})

test_that("calls the engine would cut run whole in a forked child, with the bits of the cut calls", {
  skip_on_os("windows")   # no forking there
  d <- with_seed(31, data.frame(x = runif(160), g = rep(c("a", "b"), each = 80)))
  d$y <- with_seed(32, sin(2 * pi * d$x) + (d$g == "b") * 0.4 * d$x + rnorm(160, sd = 0.3))
  test <- function(look = "both") multiscale_test(y ~ x | g, data = d, n_sim = 59, seed = 4,
                                                  progress = FALSE, look = look)
  steps <- function() ns$test_steps(d$y, d$x, d$g, n_sim = 59, seed = 4, progress = FALSE)
  whole <- test()
  whole_local <- test("local")
  expect_false(attr(ns$resamples_of(steps()$engine), "long_calls"))
  withr::local_options(compareCurves.call_seconds = 1e-4)
  s <- steps()
  expect_true(ns$engine_cuts(s$engine))
  expect_true(attr(ns$resamples_of(s$engine), "long_calls"))
  expect_true(attr(ns$whole_resamples_of(s$engine, s$whole$settings, s$whole$ok), "long_calls"))
  # in the child the calls are whole, here they are cut
  where <- function(b) lapply(b, function(i)
    list(pid = Sys.getpid(), long = ns$long_calls_here(),
         pieces = length(ns$resample_plan_here(s$engine)$bandwidths), blocks = length(b)))
  run <- list(cluster = NULL, workers = 1L)
  # the child takes the run's calls as one
  child <- ns$run_blocks(4L, run, FALSE, where, batch = 2L, long_calls = TRUE)
  here <- ns$run_blocks(4L, run, FALSE, where, batch = 2L)
  expect_false(child[[1L]]$pid == Sys.getpid())
  expect_identical(child[[4L]][c("long", "pieces", "blocks")],
                   list(long = TRUE, pieces = 1L, blocks = 4L))
  expect_identical(here[[4L]], list(pid = Sys.getpid(), long = FALSE,
                                    pieces = length(s$engine$resample_plan$bandwidths),
                                    blocks = 2L))
  expect_gt(here[[1L]]$pieces, 1L)
  forked <- test()
  forked_local <- test("local")
  # not in a GUI, where forking the session is not safe
  withr::with_envvar(c(RSTUDIO = "1"), expect_false(ns$child_backend()))
  withr::local_options(compareCurves.child_calls = FALSE)
  expect_identical(ns$run_blocks(1L, run, FALSE, where, batch = 1L, long_calls = TRUE)[[1L]]$pid,
                   Sys.getpid())
  cut <- test()
  for (r in list(forked, cut)) {
    expect_identical(r$pairs, whole$pairs)
    expect_identical(r$null$max_corrected, whole$null$max_corrected)
    expect_identical(r$whole$draws, whole$whole$draws)
  }
  expect_identical(forked_local$pairs, whole_local$pairs)
})

test_that("a forked child that dies has its blocks run again here; its error stops the run", {
  skip_on_os("windows")
  run <- list(cluster = NULL, workers = 1L)
  main <- Sys.getpid()
  dying <- function(b) {
    if (Sys.getpid() != main) tools::pskill(Sys.getpid(), tools::SIGKILL)
    as.list(b * 10)
  }
  expect_warning(got <- ns$run_blocks(3L, run, FALSE, dying, batch = 3L, long_calls = TRUE),
                 "3 of 3 blocks did not come back from their workers")
  expect_identical(got, list(10, 20, 30))
  failing <- function(b) stop("no resamples today")
  expect_error(ns$run_blocks(2L, run, FALSE, failing, batch = 2L, long_calls = TRUE),
               "no resamples today")
  for (bad in list("yes", NA, c(TRUE, FALSE)))
    expect_error(withr::with_options(list(compareCurves.child_calls = bad),
                                     ns$run_blocks(1L, run, FALSE, function(b) list(b), batch = 1L,
                                                   long_calls = TRUE)),
                 "options(compareCurves.child_calls)", fixed = TRUE, class = "compareCurves_input_error")
})
