# What a test of a given size costs, said before it starts: a test expected
# to take longer than long_test seconds says so with its estimate, and one
# whose memory this machine does not have is refused with what it would
# need.

long_test <- 10

# Estimated seconds of the bootstrap test on n observations, n_bw
# bandwidths and n_sim resamples shared by `processes` processes: the
# checks and set-up in R (sorting, positions, the pilot fit), the data's
# statistic, and the resamples in the calls of call_plan (call_split.R),
# whole with `whole` (a child process runs them, in_child).
expected_seconds <- function(n, n_bw, n_sim, processes = 1L, whole = FALSE) {
  # (whole: the child takes all its resamples in one call)
  plan <- call_plan(n, n_bw, n_sim, budget = if (whole) Inf else call_budget())
  per <- length(plan$bandwidths[[1L]])
  pieces <- length(plan$bandwidths)
  calls <- ceiling(n_sim / plan$columns)
  resamples <- pieces * calls * call_seconds(n, per, min(plan$columns, n_sim))
  # the calls' model, fitted to single calls, runs about 1.4 times high over
  # a whole test (benchmark_large.R: 6.5 s, 32 s and 188 s at 2 x 10^5,
  # 2 x 316,228 and 2 x 10^6; estimated 7.4, 32 and 180), and 1.25 times
  # higher still for the child's one whole call (5.6 s, 19.6 s and 64.5 s;
  # estimated 5.7, 20.1 and 63.9)
  (if (whole) 0.576 else 0.72) *
    (n * 1.5e-6 + pieces * call_seconds(n, per, 1L) + resamples / processes)
}

# Bytes a test on n observations holds at its peak (the process's peak
# resident set, benchmark_large.R: 278 MB at 2 x 10^4, 823 MB at
# 2 x 316,228; with the child that runs the resamples, 1.8 to 2.0 GB at
# 2 x 10^6): R with the package, its copies of the data and of their
# canonical order (300 to 650 bytes an observation), and the library's
# batch of transposed responses, 2^24 doubles or 32 columns, whichever is
# more, with the residuals of one block of 32 columns (16 a row with two
# groups).
expected_bytes <- function(n) 2.5e8 + 500 * n + 8 * max(2^24, 32 * n) + 8 * 16 * n

# The memory this machine has available now, in bytes (NA where unknown:
# Linux reports it in /proc/meminfo).
available_bytes <- function() {
  info <- tryCatch(suppressWarnings(readLines("/proc/meminfo", n = 3L)),
                   error = function(e) character())
  line <- grep("^MemAvailable:", info, value = TRUE)
  if (!length(line)) return(NA_real_)
  as.numeric(gsub("[^0-9]", "", line)) * 1024
}

format_bytes <- function(b) {
  units <- c("bytes", "kB", "MB", "GB", "TB")
  k <- max(1L, min(length(units), floor(log(max(b, 1), 1000)) + 1L))
  sprintf("%.3g %s", b / 1000^(k - 1L), units[k])
}

format_seconds <- function(s) {
  if (s < 120) sprintf("%.0f s", s)
  else if (s < 7200) sprintf("%.0f min", s / 60)
  else sprintf("%.1f h", s / 3600)
}

# Refuses data whose test would need more memory than is available.
refuse_size <- function(n, call, available = available_bytes()) {
  need <- expected_bytes(n)
  if (!is.na(available) && need > available)
    stop(errorCondition(sprintf(
      "`y` has %.0f observations: their test would need about %s of memory, and this machine has %s available",
      n, format_bytes(need), format_bytes(available)),
      class = c("compareCurves_memory_error", "compareCurves_input_error"), call = call))
}

# Says how long a bootstrap test is expected to take when that is long; the
# resamples shared by the processes of `run` (check_parallel) or of the
# user's future plan.
announce_duration <- function(n, n_bw, n_sim, calibration, run) {
  if (calibration != "bootstrap") return(invisible(NA_real_))
  processes <- if (run$workers == 1L && is.null(run$cluster) && future_plan_set())
    max(1L, as.integer(future::nbrOfWorkers())) + 1L else run$workers
  # one process runs its cut calls whole in a child (run_blocks)
  whole <- processes == 1L && is.null(run$cluster) && !future_plan_set() && child_backend()
  seconds <- expected_seconds(n, n_bw, n_sim, processes, whole)
  if (seconds > long_test)
    message(sprintf("multiscale_test: about %s expected for %.0f observations and %d resamples on %s%s",
                    format_seconds(seconds), n, n_sim,
                    if (processes == 1L) "one process" else sprintf("%d processes", processes),
                    if (processes == 1L) " (workers = k or a future plan share the resamples)" else ""))
  invisible(seconds)
}
