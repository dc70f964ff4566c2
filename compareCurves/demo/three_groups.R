# Three groups of simulated data: A and B share one curve, C has a local bump
# near x = 6. The multiscale test compares every pair at once; the plot
# shows the curves and, for each pair that differs, where it differs.
# The lines between the two marks are the README's example, which
# tools/readme-example.R copies there with what they print and draw.
# Usage: Rscript three_groups.R [PNG file]  (default: a file in tempdir())
args <- commandArgs(trailingOnly = TRUE)
file <- if (length(args)) args[1] else file.path(tempdir(), "three_groups.png")
grDevices::png(file, width = 1500, height = 520, res = 110)

## the example
library(compareCurves)

set.seed(2024)
x <- runif(300, 0, 10)
group <- rep(c("A", "B", "C"), each = 100)
y <- sin(x / 2) + ifelse(group == "C", 1.5 * exp(-(x - 6)^2 / 0.5), 0) + rnorm(300, sd = 0.3)
d <- data.frame(y, x, group)

r <- multiscale_test(y ~ x | group, data = d, seed = 1)   # or multiscale_test(y, x, group)
r
plot(r)
## end of the example

invisible(grDevices::dev.off())
cat("\nplot written to", file, "\n")
