# Three groups of simulated data: A and B share one curve, C has a local bump
# near x = 6. The multiscale test compares every pair at once; the plot
# shows the curves and, for each pair that differs, where it differs.
# Usage: Rscript three_groups.R [PNG file]  (default: a file in tempdir())
library(compareCurves)

set.seed(2024)
n <- 100
x <- runif(3 * n, 0, 10)
group <- rep(c("A", "B", "C"), each = n)
curve <- sin(x / 2)
bump <- 1.5 * exp(-(x - 6)^2 / (2 * 0.5^2))
y <- curve + ifelse(group == "C", bump, 0) + rnorm(3 * n, sd = 0.3)
d <- data.frame(y, x, group)

test <- multiscale_test(y ~ x | group, data = d, seed = 1)
print(test)

args <- commandArgs(trailingOnly = TRUE)
file <- if (length(args)) args[1] else file.path(tempdir(), "three_groups.png")
grDevices::png(file, width = 1500, height = 520, res = 110)
plot(test)
invisible(grDevices::dev.off())
cat("\nplot written to", file, "\n")
