# plot of a multiscale test: the groups' curves over their own data, and for
# each pair shown a map over location and bandwidth shaded by the signed
# normalised difference with the significant cells marked; optionally the
# simultaneous band of each pair's difference.

group_colours <- function(n) {
  okabe <- grDevices::palette.colors(9L, "Okabe-Ito")[-1L]
  if (n <= length(okabe)) unname(okabe[seq_len(n)]) else grDevices::hcl.colors(n, "Dark 3")
}

# Cell edges around increasing centres, for image().
cell_edges <- function(centres, pad) {
  if (length(centres) == 1L) return(centres + c(-pad, pad))
  mid <- (centres[-1L] + centres[-length(centres)]) / 2
  c(2 * centres[1L] - mid[1L], mid, 2 * centres[length(centres)] - mid[length(mid)])
}

plot.multiscale_test <- function(x, pairs = NULL, bandwidth = NULL, bands = FALSE, col = NULL,
                                 max_maps = 6L, workers = 1L, ...) {
  call <- sys.call()
  call[[1L]] <- as.name("plot")
  test <- x
  groups <- levels(test$data$group)
  check_flag(bands, "bands", call)
  max_maps <- check_count(max_maps, "max_maps", 0, call)
  workers <- check_workers(workers, call)
  i_bw <- choose_bandwidth(test, bandwidth, call)
  if (!is.null(col) && (!is.atomic(col) || !length(col)))
    refuse("col", "must give colours, one per group (recycled)", call)
  given_col <- col

  # The pairs shown: those asked for, else the differing ones with the
  # largest statistics, at most max_maps of them.
  if (is.null(pairs)) {
    differ <- which(test$pairs$differ)
    shown <- utils::head(differ[order(-test$pairs$statistic[differ])], max_maps)
    note <- if (length(differ) > length(shown))
      sprintf("maps of %d of the %d differing pairs (largest statistics); choose others with pairs =",
              length(shown), length(differ))
    on_curves <- if (length(groups) <= 8L || !length(shown)) groups else
      groups[groups %in% unlist(test$pairs[shown, c("group1", "group2")])]
  } else {
    shown <- choose_pairs(test, pairs, call)
    note <- NULL
    on_curves <- groups[groups %in% unlist(test$pairs[shown, c("group1", "group2")])]
  }

  # Default colours go to the groups drawn, so that they stay distinct when
  # only some of many groups are shown.
  col <- if (is.null(given_col)) {
    rep_len(group_colours(length(on_curves)), length(groups))[match(groups, on_curves, nomatch = 1L)]
  } else rep_len(given_col, length(groups))
  names(col) <- groups

  per_pair <- 1L + bands
  panels <- 1L + per_pair * length(shown)
  layout_dims <- if (panels <= 3L) c(1L, panels) else c(ceiling(panels / 3), 3L)
  old <- graphics::par(mfrow = layout_dims, mar = c(4.2, 5.2, 4, 1), mgp = c(2.6, 0.8, 0))
  on.exit(graphics::par(old))

  plot_curves(test, on_curves, col, i_bw, note, ...)
  if (!length(shown)) {
    graphics::mtext(sprintf("no pair differs at level %g", test$alpha), side = 3, line = 0.2, cex = 0.8)
    return(invisible(x))
  }
  v <- pair_positions(test, workers)
  limit <- max(abs(v$normalised[, , shown]), na.rm = TRUE)
  band <- if (bands) band_table(test, v, shown, i_bw, test$critical_value)
  for (p in shown) {
    plot_map(test, v, p, col, limit)
    if (bands) plot_band(test, band, p, col)
  }
  invisible(x)
}

# The data and each group's local linear curve at the chosen bandwidth, drawn
# only over the range of that group's design, with a rug of each group's
# design points along the bottom.
plot_curves <- function(test, on_curves, col, i_bw, note, ...) {
  d <- test$data
  use <- d$group %in% on_curves
  n_rug <- length(on_curves)
  yr <- range(d$y[use])
  strip <- 0.03 * diff(yr)
  ylim <- c(yr[1L] - strip * (n_rug + 0.5), yr[2L])
  graphics::plot(d$x[use], d$y[use], col = grDevices::adjustcolor(col[as.character(d$group[use])], 0.5),
                 pch = 16, cex = 0.6, ylim = ylim, xlab = test$labels[["x"]], ylab = test$labels[["y"]],
                 main = sprintf("Local linear fits, bandwidth %s", format(test$bandwidths[i_bw], digits = 3)),
                 ...)
  curves <- group_curves(test, on_curves, i_bw)
  for (r in seq_along(on_curves)) {
    g <- on_curves[r]
    inside <- d$group == g
    graphics::lines(curves[[g]]$x, curves[[g]]$fit, col = col[[g]], lwd = 2.5)
    base <- yr[1L] - strip * r
    graphics::segments(d$x[inside], base, d$x[inside], base + 0.8 * strip, col = col[[g]], lwd = 0.8)
  }
  many <- length(on_curves) > 8L
  graphics::legend("topleft", legend = on_curves, col = col[on_curves], lwd = 2.5, bty = "n",
                   title = test$labels[["group"]], ncol = if (many) ceiling(length(on_curves) / 8) else 1L,
                   cex = if (many) 0.75 else 1)
  if (!is.null(note)) graphics::mtext(note, side = 3, line = 0.2, cex = 0.7)
}

# Each group's local linear curve at bandwidth i_bw on 201 points spanning
# that group's own design, never beyond it: list of data frames (x, fit).
group_curves <- function(test, groups, i_bw) {
  d <- test$data
  h01 <- unit_scales(test)$bandwidths[i_bw]
  out <- lapply(groups, function(g) {
    inside <- d$group == g
    span <- range(d$x01[inside])
    fine01 <- seq(span[1L], span[2L], length.out = 201L)
    data.frame(x = test$range[1L] + fine01 * diff(test$range),
               fit = local_linear(d$y[inside], d$x01[inside], fine01, h01))
  })
  names(out) <- groups
  out
}

# Map of one pair over location and bandwidth (log scale): cells shaded by
# the normalised difference, towards the colour of the group that lies
# higher, darker the larger it is (one scale for all maps of the plot);
# significant cells carry a black dot; positions not compared are grey.
plot_map <- function(test, v, p, col, limit) {
  j <- test$pairs$group1[p]
  k <- test$pairs$group2[p]
  n_grid <- length(test$grid)
  values <- matrix(v$normalised[, , p], n_grid)
  compared <- matrix(v$positions[, , p], n_grid)
  sig <- significant(v, test)[, , p]
  sig <- matrix(sig, n_grid)
  width <- diff(test$range)
  xs <- cell_edges(test$grid, width / 50)
  log_bw <- log(test$bandwidths)
  ys <- cell_edges(log_bw, 0.1)
  shades <- 10L
  palette <- c(grDevices::colorRampPalette(c(col[[k]], "white"))(shades + 1L)[-(shades + 1L)], "white",
               grDevices::colorRampPalette(c("white", col[[j]]))(shades + 1L)[-1L])
  breaks <- seq(-limit, limit, length.out = 2L * shades + 2L)
  graphics::plot(NA, xlim = range(xs), ylim = range(ys), xaxs = "i", yaxs = "i", axes = FALSE,
                 xlab = test$labels[["x"]], ylab = "", main = sprintf("%s vs %s", j, k))
  if (!all(compared))
    graphics::image(xs, ys, matrix(ifelse(compared, NA, 1), n_grid), col = "grey80", add = TRUE)
  graphics::image(xs, ys, pmin(pmax(values, -limit), limit), breaks = breaks, col = palette, add = TRUE)
  at <- which(sig, arr.ind = TRUE)
  if (nrow(at)) graphics::points(test$grid[at[, 1L]], log_bw[at[, 2L]], pch = 20, cex = 0.6)
  graphics::axis(1)
  ticks <- if (length(log_bw) > 6L) unique(round(seq(1, length(log_bw), length.out = 5))) else seq_along(log_bw)
  graphics::axis(2, at = log_bw[ticks], labels = format(test$bandwidths[ticks], digits = 2), las = 1)
  graphics::title(ylab = "bandwidth", line = 3.8)
  graphics::box()
  graphics::legend("bottom", inset = c(0, 1), xpd = NA, horiz = TRUE, bty = "n", cex = 0.8,
                   legend = c(paste(j, "higher"), paste(k, "higher"), "differs", "not compared"),
                   fill = c(col[[j]], col[[k]], NA, "grey80"), border = c("black", "black", NA, "black"),
                   pch = c(NA, NA, 20, NA))
}

# The difference of the pair's curves at the chosen bandwidth with its
# simultaneous band; where the band excludes 0 the test declares the pair
# different.
plot_band <- function(test, band, p, col) {
  j <- test$pairs$group1[p]
  k <- test$pairs$group2[p]
  b <- band[band$group1 == j & band$group2 == k, , drop = FALSE]
  title <- sprintf("%s minus %s, bandwidth %s", j, k, format(b$bandwidth[1L], digits = 3))
  if (!nrow(b)) {
    graphics::plot.new()
    graphics::title(main = title, sub = "not compared at this bandwidth")
    return(invisible())
  }
  graphics::plot(b$x, b$difference, type = "n", ylim = range(b$lower, b$upper, 0),
                 xlab = test$labels[["x"]], ylab = "difference", main = title)
  # one polygon per run of neighbouring grid points: no band across a gap
  run_id <- cumsum(c(TRUE, diff(match(b$x, test$grid)) != 1L))
  for (r in unique(run_id)) {
    s <- b[run_id == r, , drop = FALSE]
    graphics::polygon(c(s$x, rev(s$x)), c(s$lower, rev(s$upper)),
                      col = grDevices::adjustcolor("grey50", 0.3), border = NA)
    graphics::lines(s$x, s$difference, lwd = 2)
  }
  graphics::abline(h = 0, lty = 2)
  graphics::points(b$x[b$differ], b$difference[b$differ], pch = 19, cex = 0.9,
                   col = ifelse(b$difference[b$differ] > 0, col[[j]], col[[k]]))
}
