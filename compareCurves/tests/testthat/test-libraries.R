# The compiled libraries: their bits on this machine (check_bits), loading
# them once when the package loads, a missing or broken library reported at
# once, and cluster workers given the same libraries.

ns <- asNamespace("compareCurves")
libs_dir <- function() ns$installed_library_dir(system.file(package = "compareCurves"))
lib_file <- function(name) paste0(name, .Platform$dynlib.ext)

# Loads the libraries from `dir` (NULL: the package's own) until the calling
# test ends, then the package's own again.
use_library_dir <- function(dir, env = parent.frame()) {
  withr::local_options(compareCurves.libdir = dir, .local_envir = env)
  withr::defer(ns$load_libraries(system.file(package = "compareCurves")), envir = env, priority = "last")
  ns$load_libraries(system.file(package = "compareCurves"))
}

test_that("the shipped cases give the recorded bits", {
  res <- check_bits()
  expect_true(res$ok)
  expect_identical(res$failures$problem, character())
  expect_true(all(res$passed >= 50L))
  expect_identical(names(res$passed), c("multiscale_stat", "cov_matrix", "peak_draw",
                                         "resample_stat", "bootstrap_stat", "fit_inflation",
                                         "global_stat", "bootstrap_global", "subject_noise",
                                         "field_factor", "field_draws", "pilot_fit",
                                         "field_normals"))
  expect_output(print(res), "All 1200 cases give the recorded bits")
})

test_that("check_bits reports a changed result, a malformed case and a routine .C cannot call", {
  shipped <- readLines(system.file("conformance", "cases.txt", package = "compareCurves"))
  first <- function(routine) shipped[startsWith(shipped, paste0(routine, " "))][1L]
  peak <- strsplit(first("peak_draw"), " ", fixed = TRUE)[[1L]]
  # the last output's last bit flipped
  last <- peak[length(peak)]
  digit <- substring(last, nchar(last))
  flipped <- sprintf("%x", bitwXor(strtoi(digit, 16L), 1L))
  peak_changed <- paste(c(peak[-length(peak)], paste0(substr(last, 1L, nchar(last) - 1L), flipped)),
                        collapse = " ")
  # a count larger than its vector
  cov <- strsplit(first("cov_matrix"), " ", fixed = TRUE)[[1L]]
  cov[4L] <- "i:1000"
  # resample_stat: a statistic one ulp off (the first case with a finite
  # one), and a case whose n_total reaches past its responses
  resample <- shipped[startsWith(shipped, "resample_stat ")]
  parts <- lapply(strsplit(resample, " ", fixed = TRUE), function(p) {
    stat <- strsplit(substring(p[length(p) - 3L], 3L), ",", fixed = TRUE)[[1L]]
    list(p = p, stat = stat, finite = is.finite(from_bits(stat)))
  })
  r <- parts[[which(vapply(parts, function(x) any(x$finite), NA))[1L]]]
  k <- which(r$finite)[1L]
  r$stat[k] <- bits(from_bits(r$stat[k]) * (1 + .Machine$double.eps))
  r$p[length(r$p) - 3L] <- paste0("d:", paste(r$stat, collapse = ","))
  long <- strsplit(resample[1L], " ", fixed = TRUE)[[1L]]
  long[5L] <- "i:100000"
  file <- tempfile(fileext = ".txt")
  writeLines(c("# fixture", first("multiscale_stat"), peak_changed, paste(cov, collapse = " "),
               "epanc d:0000000000000000 -> d:3fe8000000000000", first("fit_inflation"),
               paste(r$p, collapse = " "), paste(long, collapse = " ")), file)
  res <- check_bits(file)
  expect_false(res$ok)
  expect_identical(res$failures$line, c(3L, 4L, 7L, 8L))
  expect_match(res$failures$problem[1L], "output 2 (argument 6) differs", fixed = TRUE)
  expect_match(res$failures$problem[2L], "malformed: a vector is shorter than its count")
  expect_match(res$failures$problem[3L], "output 2 (argument 15) differs", fixed = TRUE)
  expect_match(res$failures$problem[4L], "malformed: a vector is shorter than its count")
  expect_identical(as.vector(res$passed), c(1L, 0L, 0L, 0L, 0L, 1L, 0L, 0L, 0L, 0L, 0L, 0L, 0L))
  expect_identical(as.vector(res$skipped), 1L)
  expect_output(print(res), "4 cases FAILED")
  expect_error(check_bits(file.path(tempdir(), "none.txt")), class = "compareCurves_input_error")
  expect_error(check_bits(3), "`cases` must be the name of a file", class = "compareCurves_input_error")
})

test_that("a missing, unloadable or incomplete library is reported, and calls stop with that message", {
  make_dir <- function(setup) {
    dir <- tempfile("libs")
    dir.create(dir)
    file.copy(file.path(libs_dir(), lib_file(unique(ns$entry_library))), dir)
    setup(dir)
    dir
  }
  broken <- list(
    list(function(d) file.remove(file.path(d, lib_file("gauss_field"))),
         "gauss_field[.a-z]* is missing", "cov_matrix"),
    list(function(d) writeLines("not a library", file.path(d, lib_file("peak_draw"))),
         "peak_draw[.a-z]* cannot be loaded", "peak_draw"),
    list(function(d) file.copy(file.path(d, lib_file("peak_draw")), file.path(d, lib_file("gauss_field")),
                               overwrite = TRUE),
         "gauss_field[.a-z]* does not export the routine cov_matrix", "cov_matrix"))
  for (case in broken) {
    local({
      dir <- make_dir(case[[1L]])
      use_library_dir(dir)
      expect_match(ns$library_problem(), case[[2L]])
      expect_match(ns$library_problem(), "given by option compareCurves.libdir", fixed = TRUE)
      expect_error(ns$entry_routine(case[[3L]]), case[[2L]], class = "compareCurves_library_error")
      expect_message(ns$.onAttach(dirname(system.file(package = "compareCurves")), "compareCurves"),
                     case[[2L]])
    })
  }
  expect_null(ns$library_problem())
})

test_that("library() says when the libraries cannot be used", {
  empty <- tempfile("nolibs")
  dir.create(empty)
  rscript <- file.path(R.home("bin"), "Rscript")
  out <- suppressWarnings(system2(rscript, c("-e", shQuote("library(compareCurves)")),
                                  stdout = TRUE, stderr = TRUE,
                                  env = c(paste0("COMPARECURVES_LIBDIR=", shQuote(empty)),
                                          paste0("R_LIBS=", shQuote(paste(.libPaths(), collapse = .Platform$path.sep))))))
  expect_match(paste(out, collapse = " "), "cannot use its compiled libraries.*curve_contrast.* is missing")
})

test_that("a call finds its routine without looking at the file system again", {
  draws <- matrix(c(1, 5, 2, 4, 3, 0.5), 3)
  before <- peak_draw(draws, c(0.5, 1, 4))
  withr::local_options(compareCurves.libdir = file.path(tempdir(), "no such folder"))
  expect_identical(peak_draw(draws, c(0.5, 1, 4)), before)
  expect_identical(unname(before), c(3, 2.5))
})

test_that("cluster workers load the libraries from the folder given here, and a stopped cluster is refused", {
  skip_on_cran()
  dir <- tempfile("libs")
  dir.create(dir)
  file.copy(file.path(libs_dir(), lib_file(unique(ns$entry_library))), dir)
  use_library_dir(dir)
  expect_null(ns$library_problem())
  cluster <- parallel::makePSOCKcluster(1L)
  on.exit(parallel::stopCluster(cluster), add = TRUE)
  grid <- c(0.2, 0.5, 0.8)
  bw <- c(0.1, 0.2)
  here <- simulate_null(grid, bw, n_groups = 2, n_sim = 150L, seed = 5L)
  there <- simulate_null(grid, bw, n_groups = 2, n_sim = 150L, seed = 5L, cluster = cluster)
  expect_identical(there$max_corrected, here$max_corrected)
  worker_dir <- parallel::clusterEvalQ(cluster, asNamespace("compareCurves")$native$dir)[[1L]]
  expect_identical(normalizePath(worker_dir), normalizePath(dir))

  stopped <- parallel::makePSOCKcluster(1L)
  parallel::stopCluster(stopped)
  expect_error(simulate_null(grid, bw, n_groups = 2, n_sim = 10L, seed = 1L, cluster = stopped),
               "`cluster` is not running.*makeCluster", class = "compareCurves_input_error")
})

test_that("check_bits names each routine's arguments as the package's one call of the routine does", {
  ns <- asNamespace("compareCurves")
  # the names of the arguments of the .C call in a function's body
  c_names <- function(e) {
    if (!is.call(e)) return(NULL)
    if (identical(e[[1L]], as.name(".C"))) return(setdiff(names(e), c("", "NAOK")))
    for (part in as.list(e)) if (!is.null(found <- c_names(part))) return(found)
    NULL
  }
  binding <- c(multiscale_stat = "multiscale_stat", cov_matrix = "call_cov_matrix",
               peak_draw = "call_peak_draw", resample_stat = "call_resample",
               bootstrap_stat = "call_bootstrap", fit_inflation = "fit_inflation",
               global_stat = "call_global", bootstrap_global = "bootstrap_global_statistics",
               subject_noise = "subject_noise", field_factor = "eigen_factor",
               field_draws = "field_values", pilot_fit = "pilot_fit",
               field_normals = "field_normals")
  expect_setequal(names(binding), names(ns$case_routines))
  for (routine in names(binding))
    expect_identical(c_names(body(ns[[binding[[routine]]]])), names(ns$case_routines[[routine]]$args),
                     label = routine)
})
