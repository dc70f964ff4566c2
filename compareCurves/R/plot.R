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
  draw_test_plot(x, pairs, bandwidth, bands, col, max_maps, call, ...)
  invisible(x)
}

# The plot's drawing; returns what each panel drew (its title's width and
# the width available, the map legends' boxes, the layout), for checks.
draw_test_plot <- function(test, pairs, bandwidth, bands, col, max_maps, call, ...) {
  check_test_object(test, "x", call)
  groups <- levels(test$data$group)
  check_flag(bands, "bands", call)
  max_maps <- check_count(max_maps, "max_maps", 0, call)
  i_bw <- choose_bandwidth(test, bandwidth, call)
  if (!is.null(col) && (!is.atomic(col) || !length(col)))
    refuse("col", "must give colours, one per group (recycled)", call)
  comparable <- if (is.null(test$pairs$comparable)) rep(TRUE, nrow(test$pairs)) else test$pairs$comparable

  # The pairs shown: those asked for, else the differing ones with the
  # largest statistics, at most max_maps of them; a pair that differs as a
  # whole curve without any local position has no map, and a note names it.
  if (is.null(pairs)) {
    differ <- which(test$pairs$differ & test$pairs$positions > 0)
    shown <- utils::head(differ[order(-test$pairs$statistic[differ])], max_maps)
    left_out <- length(differ) - length(shown)
    kind <- "differing pairs (largest statistics first)"
  } else {
    shown <- choose_pairs(test, pairs, call)
    left_out <- 0L
    kind <- "pairs asked for"
  }
  # as many panels as the device holds legibly: the rest are named in a note
  per_pair <- 1L + bands
  layout <- device_layout(length(shown), per_pair)
  if (layout$pairs < length(shown)) {
    left_out <- left_out + length(shown) - layout$pairs
    shown <- utils::head(shown, layout$pairs)
  }
  note <- if (left_out)
    sprintf("%d of the %d %s shown; pairs = or a larger device shows others",
            length(shown), length(shown) + left_out, kind)
  whole_only <- if (is.null(pairs)) which(test$pairs$differ & test$pairs$positions == 0)
  if (length(whole_only))
    note <- c(note, sprintf("differ as whole curves, no local window compared: %s",
                            capped(pair_labels(test)[whole_only])))
  on_curves <- if (!is.null(pairs) || (length(groups) > 8L && length(shown))) {
    groups[groups %in% unlist(test$pairs[shown, c("group1", "group2")])]
  } else groups
  col <- rep_len(if (is.null(col)) group_colours(length(groups)) else col, length(groups))
  names(col) <- groups

  old <- graphics::par(mfrow = layout$dims, mar = c(4.2, 5.2, 4, 1), mgp = c(2.6, 0.8, 0))
  on.exit(graphics::par(old))
  graphics::par(cex = layout$cex)

  if (!length(shown)) {
    nothing <- if (!any(comparable)) "no pair is comparable anywhere: nothing was tested"
      else if (any(test$pairs$differ)) NULL
      else if (!all(comparable))
        sprintf("no pair differs at level %g (%d of %d pairs not comparable)", test$alpha,
                sum(!comparable), length(comparable))
      else sprintf("no pair differs at level %g", test$alpha)
    note <- c(note, nothing)
  }
  drawn <- list(layout = layout, shown = shown, note = note,
                curves = plot_curves(test, on_curves, col, i_bw, note, ...), maps = list(), bands = list())
  if (!length(shown)) return(drawn)
  v <- pair_positions(test)
  limit <- max(abs(v$normalised[, , shown]), 0, na.rm = TRUE)
  axis_bw <- bandwidth_axis(test)
  # one shape of legend for all maps: the one the longest labels need
  longest <- unlist(test$pairs[shown, c("group1", "group2")])
  longest <- longest[which.max(graphics::strwidth(longest, "inches"))]
  key_shape <- map_key(longest, longest, stats::setNames(c("white", "white"), c(longest, longest)))[c("ncol", "cex", "lines")]
  for (p in shown) {
    graphics::par(mar = c(4.2, axis_bw$margin, 4, 1))
    drawn$maps[[length(drawn$maps) + 1L]] <- plot_map(test, v, p, col, limit, axis_bw, key_shape)
    if (bands) {
      graphics::par(mar = c(4.2, 5.2, 4, 1))
      i_band <- band_bandwidth(test, v, p, if (!is.null(bandwidth)) i_bw)
      band <- if (!is.na(i_band)) band_table(test, v, p, i_band, local_critical(test))
      drawn$bands[[length(drawn$bands) + 1L]] <-
        c(plot_band(test, band, p, col, if (!is.na(i_band)) test$bandwidths[i_band]), bandwidth = i_band)
    }
  }
  drawn
}

# The panels' layout on the current device: at least min_width x
# min_height inches per panel (a title, axes and a legend stay legible), as
# many pairs as fit (each pair per_pair panels, after the curves' one), in
# the rows and columns that make the panels closest to a little wider than
# high; the text is smaller on small panels. Returns the pairs that fit,
# par(mfrow) and par(cex).
device_layout <- function(n_pairs, per_pair, min_width = 2.6, min_height = 2.5) {
  din <- graphics::par("din")
  max_cols <- max(1L, floor(din[1L] / min_width))
  max_rows <- max(1L, floor(din[2L] / min_height))
  fit <- min(n_pairs, max(0L, (max_cols * max_rows - 1L) %/% per_pair))
  panels <- 1L + per_pair * fit
  rows <- seq_len(max_rows)
  cols <- ceiling(panels / rows)
  ok <- cols <= max_cols & (rows == 1L | (rows - 1L) * cols < panels)
  shape <- abs(log((din[1L] / cols) / (din[2L] / rows)) - log(1.25))
  r <- rows[ok][which.min(shape[ok])]
  dims <- c(r, ceiling(panels / r))
  size <- min(din / rev(dims))
  list(pairs = fit, dims = dims, cex = if (size >= 3.2) 1 else 0.85)
}

# The width, in inches, of text centred over the plot region that stays
# inside the figure (titles and notes are centred so).
centred_width <- function(mar = graphics::par("mar")) {
  fin <- graphics::par("fin")[1L]
  per_line <- inches_per_line()
  left <- mar[2L] * per_line
  right <- mar[4L] * per_line
  centre <- left + (fin - left - right) / 2
  0.98 * 2 * min(centre, fin - centre)
}

# A panel's title that fits its figure: the full text, smaller down to
# three quarters of the usual size, then the short text if there is one,
# then smaller still. Drawn on the current plot (line: the title's margin
# line); returns what was drawn, its width and the width available, in
# inches, for checks.
fit_title <- function(text, short = NULL, line = NA) {
  usual <- graphics::par("cex.main")
  available <- centred_width()
  width <- function(t, cex) graphics::strwidth(t, "inches", cex = cex, font = 2)
  cex <- usual
  for (t in c(text, short)) {
    cex <- max(0.75 * usual, min(usual, usual * available / width(t, usual)))
    if (width(t, cex) <= available) break
  }
  if (width(t, cex) > available) cex <- cex * available / width(t, cex)
  graphics::title(main = t, cex.main = cex, line = line)
  invisible(list(text = t, width = width(t, cex), available = available))
}

# A note in the top margin (line), smaller until it fits the figure's width,
# on two lines if it must.
fit_note <- function(text, line = 0.2) {
  available <- centred_width()
  cex <- 0.7
  width <- graphics::strwidth(text, "inches", cex = cex)
  if (width > available) cex <- max(0.55, cex * available / width)
  if (graphics::strwidth(text, "inches", cex = cex) > available) {
    words <- strsplit(text, " ", fixed = TRUE)[[1L]]
    cut <- which.min(abs(cumsum(nchar(words) + 1) - nchar(text) / 2))
    text <- paste(paste(words[seq_len(cut)], collapse = " "),
                  paste(words[-seq_len(cut)], collapse = " "), sep = "\n")
    cex <- min(0.7, cex * 1.6)
    while (cex > 0.45 && max(graphics::strwidth(strsplit(text, "\n")[[1L]], "inches", cex = cex)) > available)
      cex <- cex * 0.95
  }
  graphics::mtext(text, side = 3, line = line, cex = cex)
  rows <- length(strsplit(text, "\n", fixed = TRUE)[[1L]])
  invisible(list(text = text, cex = cex, lines = line + rows * cex * 1.1))
}

# The design's axis below a panel: dates and date-times labelled as such.
design_axis <- function(test, line = NA) {
  k <- test$x_kind
  if (is.null(k) || k[["kind"]] == "difftime") {
    at <- graphics::axTicks(1)
    graphics::axis(1, at = at, line = line)
    return(invisible(format(at)))
  }
  usr <- graphics::par("usr")[1:2]
  # pretty() of dates and date-times chooses days, months or years and
  # labels them to match
  at <- pretty(as_design(test, usr), n = 5L)
  labels <- attr(at, "labels")
  inside <- as.numeric(at) >= usr[1L] & as.numeric(at) <= usr[2L]
  graphics::axis(1, at = as.numeric(at)[inside], labels = labels[inside], line = line)
  invisible(labels[inside])
}

# The bandwidth a pair's band is drawn at: the one given, else where the
# pair differs most (the largest |T| - c of its compared positions), else
# the widest at which it is compared; NA for a pair compared nowhere.
band_bandwidth <- function(test, v, p, given = NULL) {
  if (!is.null(given)) return(given)
  n_grid <- length(test$grid)
  compared <- matrix(v$positions[, , p], n_grid)
  if (!any(compared)) return(NA_integer_)
  if (!test$pairs$differ[p]) return(max(which(colSums(compared) > 0)))
  excess <- sweep(abs(matrix(v$normalised[, , p], n_grid)), 2L, test$corrections)
  excess[!compared] <- NA
  col(excess)[which.max(excess)]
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
                 xlab = "", ylab = test$labels[["y"]], ...)
  # the note first, then the title above it
  if (many_points)
    note <- c(sprintf("%d of the %d points drawn", length(drawn), length(use)), note)
  noted <- if (length(note)) fit_note(paste(note, collapse = "; ")) else list(lines = 0)
  bw <- format_bandwidths(test, test$bandwidths[i_bw])
  title <- if (is.null(list(...)$main))
    fit_title(sprintf("Local linear fits, bandwidth %s", bw), sprintf("Fits, bandwidth %s", bw),
              line = if (noted$lines) 0.5 + noted$lines else NA)
  graphics::axis(2)
  graphics::box()
  x_labels <- design_axis(test, line = rug_lines)
  graphics::title(xlab = design_label(test), line = rug_lines + graphics::par("mgp")[1L])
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
  invisible(list(usr = usr, rug = rug, legend = key$rect, points = length(drawn), title = title,
                 x_labels = x_labels))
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
plot_map <- function(test, v, p, col, limit, axis_bw = bandwidth_axis(test), key_shape = NULL) {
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
  # the legend above the map, in one row or, where the figure is too
  # narrow, two; the top margin holds it and the title above it
  key <- map_key(j, k, col, key_shape)
  graphics::par(mar = replace(graphics::par("mar"), 3L, key$lines + 2.2))
  graphics::plot(NA, xlim = range(xs), ylim = range(ys), xaxs = "i", yaxs = "i", axes = FALSE,
                 xlab = design_label(test), ylab = "")
  title <- fit_title(if (any(compared)) sprintf("%s vs %s", j, k) else sprintf("%s vs %s: not comparable", j, k),
                     line = key$lines + 0.6)
  if (!all(compared))
    graphics::image(xs, ys, matrix(ifelse(compared, NA, 1), n_grid), col = "grey80", add = TRUE)
  if (limit > 0)
    graphics::image(xs, ys, pmin(pmax(values, -limit), limit), breaks = breaks, col = palette, add = TRUE)
  at <- which(sig, arr.ind = TRUE)
  if (nrow(at)) graphics::points(test$grid[at[, 1L]], log_bw[at[, 2L]], pch = 20, cex = 0.6)
  x_labels <- design_axis(test)
  graphics::axis(2, at = log_bw[axis_bw$ticks], labels = axis_bw$labels, las = 1)
  graphics::title(ylab = axis_bw$title, line = axis_bw$title_line)
  graphics::box()
  usr <- graphics::par("usr")
  drawn <- graphics::legend(graphics::grconvertX(0.5, "nfc", "user"), usr[4L], xjust = 0.5, yjust = 0, xpd = NA, bty = "n",
                            ncol = key$ncol, cex = key$cex, legend = key$legend, fill = key$fill,
                            border = key$border, pch = key$pch, x.intersp = 0.6, text.width = NULL)
  # the legend's box, the title's baseline and the figure, in inches from
  # the device's lower left corner, for checks
  box <- drawn$rect
  inches <- list(
    legend = c(left = graphics::grconvertX(box$left, "user", "inches"),
               right = graphics::grconvertX(box$left + box$w, "user", "inches"),
               bottom = graphics::grconvertY(box$top - box$h, "user", "inches"),
               top = graphics::grconvertY(box$top, "user", "inches")),
    title_baseline = graphics::grconvertY(usr[4L], "user", "inches") + (key$lines + 0.6) * inches_per_line(),
    figure = c(left = graphics::grconvertX(0, "nfc", "inches"), right = graphics::grconvertX(1, "nfc", "inches"),
               top = graphics::grconvertY(1, "nfc", "inches")))
  invisible(list(title = title, legend = drawn$rect, usr = usr, inches = inches, x_labels = x_labels,
                 bandwidth_labels = axis_bw$labels, bandwidth_title = axis_bw$title))
}

# The legend of a map and its shape: all four entries in one row at the
# usual size where the figure is wide enough, else in two rows, smaller if
# need be; centred on the figure. Returns legend()'s arguments and the
# margin lines it takes.
map_key <- function(j, k, col, shape = NULL) {
  legend <- c(paste(j, "higher"), paste(k, "higher"), "differs", "not compared")
  available <- 0.92 * graphics::par("fin")[1L]   # centred on the figure, clear of its neighbours
  # the legend's width as legend() lays it out, measured (not drawn) on the
  # plot drawn last, in inches
  usr <- graphics::par("usr")
  width <- function(s) {
    box <- graphics::legend(usr[1L], usr[4L], legend = legend, fill = "white", pch = 20, ncol = s$ncol,
                            cex = s$cex, x.intersp = 0.6, bty = "n", plot = FALSE)$rect
    inches <- box$w / diff(usr[1:2]) * graphics::par("pin")[1L]
    # (a plot whose x range overflows measures nothing: about four
    # characters of symbol and gaps per column then)
    if (is.finite(inches)) inches else
      s$ncol * (max(graphics::strwidth(legend, "inches", cex = s$cex)) +
                  4 * graphics::strwidth("m", "inches", cex = s$cex))
  }
  if (is.null(shape))
    for (shape in list(list(ncol = 4L, cex = 0.8), list(ncol = 2L, cex = 0.8), list(ncol = 2L, cex = 0.65),
                       list(ncol = 1L, cex = 0.65)))
      if (width(shape) <= available) break
  rows <- 4L / shape$ncol
  # entries in legend()'s column order: by column
  order <- if (shape$ncol == 2L) c(1L, 3L, 2L, 4L) else seq_len(4L)
  list(legend = legend[order], fill = c(by_label(col, j), by_label(col, k), NA, "grey80")[order],
       border = c("black", "black", NA, "black")[order], pch = c(NA, NA, 20, NA)[order],
       ncol = shape$ncol, cex = shape$cex, lines = rows * shape$cex * 1.05 + 0.2)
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
  # the numbers as print shows them; a duration's unit goes in the title
  text <- format_bandwidths(test, test$bandwidths)
  unit <- if (!is.null(test$x_kind)) duration_unit(test)$unit
  labels <- if (is.null(unit)) text[ticks] else sub(paste0(" ", unit, "$"), "", text[ticks])
  # strwidth multiplies its cex by par("cex"), as axis() does
  widest <- max(graphics::strwidth(labels, units = "inches", cex = graphics::par("cex.axis"))) /
    inches_per_line()
  title_line <- graphics::par("mgp")[2L] + widest + 1
  list(ticks = ticks, labels = labels, title_line = title_line, margin = max(4.2, title_line + 1.4),
       title = if (is.null(unit)) "bandwidth" else sprintf("bandwidth (%s)", unit))
}

# The difference of the pair's curves at the chosen bandwidth with its
# simultaneous band; where the band excludes 0 the test declares the pair
# different.
plot_band <- function(test, band, p, col, bandwidth) {
  j <- test$pairs$group1[p]
  k <- test$pairs$group2[p]
  b <- if (!is.null(band)) band[band$group1 == j & band$group2 == k, , drop = FALSE]
  if (is.null(b) || !nrow(b)) {
    graphics::plot.new()
    title <- fit_title(sprintf("%s minus %s: not comparable", j, k))
    graphics::box(col = "grey80")
    return(invisible(list(title = title)))
  }
  graphics::plot(b$x, b$difference, type = "n", ylim = range(b$lower, b$upper, 0), axes = FALSE,
                 xlab = design_label(test), ylab = "difference")
  bw <- format_bandwidths(test, bandwidth)
  title <- fit_title(sprintf("%s minus %s, bandwidth %s", j, k, bw), sprintf("%s - %s, bandwidth %s", j, k, bw))
  design_axis(test)
  graphics::axis(2)
  graphics::box()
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
  invisible(list(title = title))
}
