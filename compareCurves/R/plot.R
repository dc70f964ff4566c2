# plot of a multiscale test: the groups' curves over their own data, and for
# each pair shown a map over location and bandwidth shaded by the signed
# normalised difference with the significant cells marked; optionally the
# simultaneous band of each pair's difference.

# One colour per group of the test, all distinct and all dark enough to read
# on white, in the groups' order: a group keeps its colour whichever pairs a
# plot shows. Up to six groups the colour-blind-safe Okabe-Ito colours
# without yellow, grey and black, the strongest first (their light tints on
# the maps stay visible); more groups step round the hue circle by
# the golden angle, alternately darker and lighter, so that neighbouring
# groups (often compared) differ most.
group_colours <- function(n) {
  okabe <- grDevices::palette.colors(9L, "Okabe-Ito")[c("blue", "vermillion", "bluishgreen",
                                                         "reddishpurple", "orange", "skyblue")]
  if (n <= length(okabe)) return(unname(okabe[seq_len(n)]))
  i <- seq_len(n) - 1
  grDevices::hcl((15 + 137.508 * i) %% 360, c = 70, l = ifelse(i %% 2 == 0, 45, 60))
}

# Above this many observations the curves panel draws an even share of each
# group's points, smaller and fainter, so that the curves stay visible.
max_points <- 5000L

# Inches per margin line of the current plot.
inches_per_line <- function() {
  mar <- graphics::par("mar")
  mai <- graphics::par("mai")
  mai[mar > 0][1L] / mar[mar > 0][1L]
}

# Cell edges around increasing centres, for image(). Halfway points as
# a + (b - a) / 2 and the outer edges as a - (m - a): (a + b) / 2 and 2 a - m
# overflow for a design near the largest double.
cell_edges <- function(centres, pad) {
  if (length(centres) == 1L) return(centres + c(-pad, pad))
  n <- length(centres)
  mid <- centres[-n] + (centres[-1L] - centres[-n]) / 2
  c(centres[1L] - (mid[1L] - centres[1L]), mid, centres[n] + (centres[n] - mid[n - 1L]))
}

# The entries of a vector or list named by group labels: `[[` and `[` by
# name fail or give NA for the empty label "" (a group read from an empty
# cell), match() finds it.
by_label <- function(v, labels) v[match(labels, names(v))]

plot.multiscale_test <- function(x, pairs = NULL, bandwidth = NULL, bands = FALSE, col = NULL,
                                 max_maps = 6L, ...) {
  call <- sys.call()
  call[[1L]] <- as.name("plot")
  test <- x
  check_test_object(test, "x", call)
  groups <- levels(test$data$group)
  check_flag(bands, "bands", call)
  max_maps <- check_count(max_maps, "max_maps", 0, call)
  i_bw <- choose_bandwidth(test, bandwidth, call)
  if (!is.null(col) && (!is.atomic(col) || !length(col)))
    refuse("col", "must give colours, one per group (recycled)", call)

  # The pairs shown: those asked for, else the differing ones with the
  # largest statistics, at most max_maps of them; a pair that differs as a
  # whole curve without any local position has no map, and a note names it.
  if (is.null(pairs)) {
    differ <- which(test$pairs$differ & test$pairs$positions > 0)
    shown <- utils::head(differ[order(-test$pairs$statistic[differ])], max_maps)
    note <- if (length(differ) > length(shown))
      sprintf("maps of %d of the %d differing pairs (largest statistics); choose others with pairs =",
              length(shown), length(differ))
    whole_only <- which(test$pairs$differ & test$pairs$positions == 0)
    if (length(whole_only))
      note <- paste(c(note, sprintf("differ as whole curves, no local window compared: %s",
                                    capped(pair_labels(test)[whole_only]))), collapse = "; ")
    on_curves <- if (length(groups) <= 8L || !length(shown)) groups else
      groups[groups %in% unlist(test$pairs[shown, c("group1", "group2")])]
  } else {
    shown <- choose_pairs(test, pairs, call)
    note <- NULL
    on_curves <- groups[groups %in% unlist(test$pairs[shown, c("group1", "group2")])]
  }
  col <- rep_len(if (is.null(col)) group_colours(length(groups)) else col, length(groups))
  names(col) <- groups

  per_pair <- 1L + bands
  panels <- 1L + per_pair * length(shown)
  layout_dims <- if (panels <= 3L) c(1L, panels) else c(ceiling(panels / 3), 3L)
  old <- graphics::par(mfrow = layout_dims, mar = c(4.2, 5.2, 4, 1), mgp = c(2.6, 0.8, 0))
  on.exit(graphics::par(old))

  plot_curves(test, on_curves, col, i_bw, note, ...)
  if (!length(shown)) {
    if (!any(test$pairs$differ))
      graphics::mtext(sprintf("no pair differs at level %g", test$alpha), side = 3, line = 0.2,
                      cex = 0.8)
    return(invisible(x))
  }
  v <- pair_positions(test)
  limit <- suppressWarnings(max(abs(v$normalised[, , shown]), na.rm = TRUE))
  if (!is.finite(limit)) limit <- 1
  band <- if (bands) band_table(test, v, shown, i_bw, local_critical(test))
  axis_bw <- bandwidth_axis(test)
  for (p in shown) {
    graphics::par(mar = c(4.2, axis_bw$margin, 4, 1))
    plot_map(test, v, p, col, limit, axis_bw)
    if (bands) {
      graphics::par(mar = c(4.2, 5.2, 4, 1))
      plot_band(test, band, p, col, test$bandwidths[i_bw])
    }
  }
  invisible(x)
}

# The data and each group's local linear curve at the chosen bandwidth, drawn
# only over the range of that group's design, with a rug of each group's
# design points in the margin below the panel, one row per group, between
# the panel and the x axis: the rug leaves the data's y range alone. Above
# max_points observations an even share of each group's points is drawn,
# smaller and fainter. Returns, invisibly, the panel's user coordinates, the
# rug's extent in them, the legend's box and the number of points drawn, for
# checks.
plot_curves <- function(test, on_curves, col, i_bw, note, ...) {
  d <- test$data
  use <- which(d$group %in% on_curves)
  rows <- length(on_curves)
  rug_lines <- min(2, 0.2 + 0.4 * rows)
  mar <- graphics::par("mar")
  graphics::par(mar = mar + c(rug_lines, 0, 0, 0))
  on.exit(graphics::par(mar = mar))
  many_points <- length(use) > max_points
  drawn <- if (many_points) unlist(lapply(split(use, droplevels(d$group[use])), function(i)
    i[unique(round(seq(1, length(i), length.out = max(1, round(max_points * length(i) / length(use))))))]))
    else use
  graphics::plot(d$x[drawn], d$y[drawn], col = grDevices::adjustcolor(by_label(col, as.character(d$group[drawn])),
                                                                      if (many_points) 0.25 else 0.5),
                 pch = 16, cex = if (many_points) 0.35 else 0.8, ylim = range(d$y[use]), axes = FALSE,
                 xlab = "", ylab = test$labels[["y"]],
                 main = sprintf("Local linear fits, bandwidth %s", format(test$bandwidths[i_bw], digits = 3)),
                 ...)
  graphics::axis(2)
  graphics::box()
  graphics::axis(1, line = rug_lines)
  graphics::title(xlab = test$labels[["x"]], line = rug_lines + graphics::par("mgp")[1L])
  usr <- graphics::par("usr")
  user_per_line <- inches_per_line() * diff(usr[3:4]) / graphics::par("pin")[2L]
  row_height <- (rug_lines - 0.2) / rows
  curves <- group_curves(test, on_curves, i_bw)
  for (r in seq_along(on_curves)) {
    g <- on_curves[r]
    graphics::lines(curves[[r]]$x, curves[[r]]$fit, col = "white", lwd = 5)
    graphics::lines(curves[[r]]$x, curves[[r]]$fit, col = by_label(col, g), lwd = 2.5)
    # one tick per occupied 1/2000 of the design range: every design point
    # marked as finely as a screen shows it, without drawing each of many
    x01 <- d$x01[d$group == g]
    at <- d$x[d$group == g][!duplicated(floor(x01 * 2000))]
    top <- usr[3L] - (0.2 + (r - 1) * row_height) * user_per_line
    graphics::segments(at, top, at, top - 0.8 * row_height * user_per_line, col = by_label(col, g),
                       lwd = 0.8, xpd = NA)
  }
  rug <- c(usr[3L] - rug_lines * user_per_line, usr[3L] - 0.2 * user_per_line)
  # the legend in the corner that hides the fewest points and curve points
  many <- length(on_curves) > 8L
  key <- function(where, plot = TRUE)
    graphics::legend(where, legend = on_curves, col = by_label(col, on_curves), lwd = 2.5, bty = "n",
                     title = test$labels[["group"]], ncol = if (many) ceiling(length(on_curves) / 8) else 1L,
                     cex = if (many) 0.75 else 1, plot = plot)
  px <- c(d$x[drawn], unlist(lapply(curves, `[[`, "x")))
  py <- c(d$y[drawn], unlist(lapply(curves, `[[`, "fit")))
  corners <- c("topleft", "topright", "bottomleft", "bottomright")
  hidden <- vapply(corners, function(where) {
    b <- key(where, plot = FALSE)$rect
    sum(px >= b$left & px <= b$left + b$w & py <= b$top & py >= b$top - b$h, na.rm = TRUE)
  }, 0)
  key <- key(corners[which.min(hidden)])
  if (many_points)
    note <- c(sprintf("%d of the %d points drawn", length(drawn), length(use)), note)
  if (length(note)) graphics::mtext(paste(note, collapse = "; "), side = 3, line = 0.2, cex = 0.7)
  invisible(list(usr = usr, rug = rug, legend = key$rect, points = length(drawn)))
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
plot_map <- function(test, v, p, col, limit, axis_bw = bandwidth_axis(test)) {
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
  palette <- c(rev(map_shades(by_label(col, k), shades)), "white", map_shades(by_label(col, j), shades))
  breaks <- seq(-limit, limit, length.out = 2L * shades + 2L)
  graphics::plot(NA, xlim = range(xs), ylim = range(ys), xaxs = "i", yaxs = "i", axes = FALSE,
                 xlab = test$labels[["x"]], ylab = "", main = sprintf("%s vs %s", j, k))
  if (!all(compared))
    graphics::image(xs, ys, matrix(ifelse(compared, NA, 1), n_grid), col = "grey80", add = TRUE)
  graphics::image(xs, ys, pmin(pmax(values, -limit), limit), breaks = breaks, col = palette, add = TRUE)
  at <- which(sig, arr.ind = TRUE)
  if (nrow(at)) graphics::points(test$grid[at[, 1L]], log_bw[at[, 2L]], pch = 20, cex = 0.6)
  graphics::axis(1)
  graphics::axis(2, at = log_bw[axis_bw$ticks], labels = axis_bw$labels, las = 1)
  graphics::title(ylab = "bandwidth", line = axis_bw$title_line)
  graphics::box()
  graphics::legend("bottom", inset = c(0, 1), xpd = NA, horiz = TRUE, bty = "n", cex = 0.8,
                   legend = c(paste(j, "higher"), paste(k, "higher"), "differs", "not compared"),
                   fill = c(by_label(col, j), by_label(col, k), NA, "grey80"), border = c("black", "black", NA, "black"),
                   pch = c(NA, NA, 20, NA))
}

# The shades of a map towards one group's colour, from a tint of a quarter of
# it (clearly apart from the white of no difference, also for light colours)
# to the colour itself.
map_shades <- function(colour, shades) {
  rgb <- grDevices::col2rgb(colour)[, 1L] / 255
  share <- seq(1 / 4, 1, length.out = shades)
  grDevices::rgb(outer(share, rgb) + outer(1 - share, c(1, 1, 1)))
}

# The bandwidth axis of the maps: its ticks and labels, and the line of its
# title just clear of the widest label (labels stand upright, so their width
# is the title's distance), with the margin that holds both. Needs an open
# plot for the text widths.
bandwidth_axis <- function(test) {
  n_bw <- length(test$bandwidths)
  ticks <- if (n_bw > 6L) unique(round(seq(1, n_bw, length.out = 5))) else seq_len(n_bw)
  labels <- vapply(test$bandwidths[ticks], format, "", digits = 2)
  # strwidth multiplies its cex by par("cex"), as axis() does
  widest <- max(graphics::strwidth(labels, units = "inches", cex = graphics::par("cex.axis"))) /
    inches_per_line()
  title_line <- graphics::par("mgp")[2L] + widest + 1
  list(ticks = ticks, labels = labels, title_line = title_line, margin = max(4.2, title_line + 1.4))
}

# The difference of the pair's curves at the chosen bandwidth with its
# simultaneous band; where the band excludes 0 the test declares the pair
# different.
plot_band <- function(test, band, p, col, bandwidth) {
  j <- test$pairs$group1[p]
  k <- test$pairs$group2[p]
  b <- band[band$group1 == j & band$group2 == k, , drop = FALSE]
  title <- sprintf("%s minus %s, bandwidth %s", j, k, format(bandwidth, digits = 3))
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
                   col = ifelse(b$difference[b$differ] > 0, by_label(col, j), by_label(col, k)))
}
