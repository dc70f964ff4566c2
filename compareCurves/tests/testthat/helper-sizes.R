# Data ordered group after group, given with their group sizes.
by_sizes <- function(y, x, sizes, grid, bandwidths, corrections)
  multiscale_stat(y, x, grid = grid, bandwidths = bandwidths, corrections = corrections, sizes = sizes)
