# Time of the per-position methods (position_stats, regions, confint, plot)
# against the time of the test itself, on two groups of n observations each,
# all in one run so that the ratios compare like with like.
# Usage: Rscript validation/archive/method_timing/position_timing.R [n] [n_sim] [workers]
# (workers: of the test; the methods read what the test kept)
# (n_sim "default": the calibration's own number of draws)
# with the package installed (tools/install-r-package.sh build/R-library and
# R_LIBS=build/R-library).
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) >= 1L) as.numeric(args[1L]) else 50000
n_sim <- if (length(args) >= 2L && args[2L] != "default") as.numeric(args[2L])
workers <- if (length(args) >= 3L) as.numeric(args[3L]) else 1
suppressPackageStartupMessages(library(compareCurves))

set.seed(1)
x <- runif(2 * n)
g <- rep(c("a", "b"), each = n)
y <- sin(2 * pi * x) + 0.2 * (g == "b") * (x > 0.5) + rnorm(2 * n, sd = 0.5)
d <- data.frame(y, x, g)

elapsed <- function(expr) unname(system.time(expr)[["elapsed"]])
t_test <- elapsed(r <- multiscale_test(y ~ x | g, data = d, n_sim = n_sim, seed = 1, workers = workers))
t_stats <- elapsed(s <- position_stats(r))
t_regions <- elapsed(reg <- regions(r))
t_bands <- elapsed(b <- confint(r))
png_file <- tempfile(fileext = ".png")
grDevices::png(png_file, 1400, 500)
t_plot <- elapsed(plot(r, pairs = 1))
grDevices::dev.off()
unlink(png_file)

stopifnot(identical(max(sweep(s, 2L, r$corrections), na.rm = TRUE), r$pairs$statistic))
timing <- data.frame(step = c("multiscale_test", "position_stats", "regions", "confint", "plot"),
                     seconds = c(t_test, t_stats, t_regions, t_bands, t_plot))
timing$ratio_to_test <- timing$seconds / t_test
cat(sprintf("2 groups x %.0f observations, %d grid points x %d bandwidths, %s calibration, n_sim = %d, workers = %.0f\n",
            n, length(r$grid), length(r$bandwidths), r$calibration, r$n_sim, workers))
print(timing, digits = 3, row.names = FALSE)
