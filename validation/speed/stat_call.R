# One multiscale_stat call over all positions of a test's set-up (the test
# `r` on the data `d`): the statistic the test computes once for the data.
# Shared by the speed benchmarks.
stat_call <- function(d, r) {
  width <- r$range[2L] - r$range[1L]
  x01 <- (d$x - r$range[1L]) / width
  grid01 <- (r$grid - r$range[1L]) / width
  bw01 <- r$bandwidths / width
  function() multiscale_stat(d$y, x01, d$group, grid01, bw01, r$corrections)
}
