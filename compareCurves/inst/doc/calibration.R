## ----setup, include = FALSE---------------------------------------------------
knitr::opts_chunk$set(collapse = TRUE, comment = "#>")

## ----maxima-------------------------------------------------------------------
library(compareCurves)
set.seed(2024)
x <- runif(300, 0, 10)
group <- rep(c("A", "B", "C"), each = 100)
y <- sin(x / 2) + ifelse(group == "C", 1.5 * exp(-(x - 6)^2 / 0.5), 0) + rnorm(300, sd = 0.3)
r <- multiscale_test(y, x, group, seed = 1)
quantile(r$null$max_corrected, c(0.5, 0.9, 0.95, 0.99))
r$critical_value
r$pairs[, c("group1", "group2", "statistic", "p_local", "p_value", "look")]

