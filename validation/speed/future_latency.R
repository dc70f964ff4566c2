# How long a future of this kind waits before its worker starts: three
# futures on three local workers (as plan(multisession) makes them), each
# started with its expression and a payload of the given size as constants
# (no globals, as the package starts its futures), and each returning the
# worker's clock when it started. A benchmark: it prints medians of 15
# rounds, in milliseconds from the first launch, of the three launches'
# end, the last worker's start and the last value's return.
#
# Usage: Rscript validation/speed/future_latency.R [no-delay]
# With no-delay the workers are made after options(socketOptions =
# "no-delay"), so that this side of their sockets sends small packets at once.
suppressPackageStartupMessages(library(future))
if (identical(commandArgs(TRUE)[1], "no-delay")) options(socketOptions = "no-delay")
workers <- parallelly::makeClusterPSOCK(3)
plan(cluster, workers = workers)
for (size in c(0, 1e3, 3e4, 1e5, 4e5)) {
  payload <- serialize(runif(size), NULL)
  ms <- replicate(15, {
    t0 <- Sys.time()
    fs <- lapply(1:3, function(i) future(as.call(list(function(p) Sys.time(), payload)),
                                         substitute = FALSE, globals = FALSE, seed = FALSE))
    t1 <- Sys.time()
    started <- value(fs)
    t2 <- Sys.time()
    1000 * c(launched = as.numeric(t1 - t0, units = "secs"),
             last_start = max(vapply(started, function(s) as.numeric(s - t0, units = "secs"), 0)),
             last_value = as.numeric(t2 - t0, units = "secs"))
  })
  cat(sprintf("payload %7.0f doubles: %s\n", size,
              paste(sprintf("%s %.1f ms", rownames(ms), apply(ms, 1, stats::median)), collapse = ", ")))
}
plan(sequential)
parallel::stopCluster(workers)
