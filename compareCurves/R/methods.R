# print, summary and plot of a multiscale test, and the normalised
# differences at every (location, bandwidth) position behind the plot.

print.multiscale_test <- function(x, digits = 4L, ...) {
  cat("Multiscale test of equal regression curves\n")
  cat(sprintf("%s ~ %s | %s: %d groups (%s)\n\n", x$labels[["y"]], x$labels[["x"]],
              x$labels[["group"]], length(x$sizes),
              paste(sprintf("%s: %d", names(x$sizes), x$sizes), collapse = ", ")))
  print_pairs(x, digits)
  cat("\n")
  cat(sprintf("Critical value %s at family-wise level alpha = %g, from %d simulated draws (seed %d)\n",
              format(x$critical_value, digits = digits), x$alpha, x$n_sim, x$seed))
  cat(sprintf("Grid: %s; bandwidths: %s\n", describe_points(x$grid, digits),
              describe_points(x$bandwidths, digits, geometric = TRUE)))
  invisible(x)
}

print_pairs <- function(x, digits) {
  p <- x$pairs
  columns <- list(pair = paste(p$group1, "vs", p$group2),
                  statistic = formatC(p$statistic, digits = digits, format = "fg", flag = "#"),
                  `p-value` = format_p(p$p_value, x$n_sim),
                  decision = ifelse(p$differ, "differ", "same"))
  width <- mapply(function(v, n) max(nchar(c(v, n))), columns, names(columns))
  left <- c(TRUE, FALSE, FALSE, TRUE)
  line <- function(v)
    paste0(" ", paste(mapply(function(s, w, l) formatC(s, width = if (l) -w else w), v, width, left),
                      collapse = "  "))
  cat(line(names(columns)), sep = "\n")
  for (r in seq_len(nrow(p))) cat(line(vapply(columns, `[`, "", r)), sep = "\n")
}

format_p <- function(p, n_sim) {
  out <- formatC(p, format = "f", digits = max(3L, ceiling(log10(n_sim + 1))))
  out[p == 1 / (n_sim + 1)] <- paste0("<= ", out[p == 1 / (n_sim + 1)])
  out
}

describe_points <- function(v, digits, geometric = FALSE) {
  if (length(v) == 1L) return(sprintf("1 value, %s", format(v, digits = digits)))
  sprintf("%d%s values from %s to %s", length(v),
          if (geometric && isTRUE(all.equal(diff(log(v)), rep(mean(diff(log(v))), length(v) - 1L))))
            " geometric" else "",
          format(min(v), digits = digits), format(max(v), digits = digits))
}

summary.multiscale_test <- function(object, ...) {
  structure(list(test = object,
                 bandwidths = data.frame(bandwidth = object$bandwidths,
                                         on_unit_interval = object$bandwidths / diff(object$range),
                                         correction = object$corrections),
                 maxima = stats::quantile(object$null$max_corrected, c(0.5, 0.9, 0.95, 0.99, 1))),
            class = "summary.multiscale_test")
}

print.summary.multiscale_test <- function(x, digits = 4L, ...) {
  t <- x$test
  print(t, digits = digits)
  cat(sprintf("\nDesign: %s mapped onto [0, 1] by (%s - %s) / %s\n", t$labels[["x"]],
              t$labels[["x"]], format(t$range[1L], digits = digits),
              format(diff(t$range), digits = digits)))
  cat(sprintf("Grid points: %s\n", paste(format(t$grid, digits = digits), collapse = " ")))
  if (!all(t$valid))
    cat(sprintf("Positions left out (some group without two distinct design points in the window): %d of %d\n",
                sum(!t$valid), length(t$valid)))
  cat("Bandwidths and their corrections:\n")
  print(x$bandwidths, digits = digits, row.names = FALSE)
  e <- t$null$eigen
  if (!is.null(e)) cat(sprintf("\nNull distribution: %d positions; covariance of rank %d, %d negative eigenvalue%s (down to %s) set to zero, %s of the spectrum's mass\n",
              e$positions, e$rank, e$n_negative, if (e$n_negative == 1L) "" else "s",
              format(e$smallest, digits = 3), format(e$clipped_share, digits = 3)))
  cat("Quantiles of the simulated corrected maxima:\n")
  print(x$maxima, digits = digits)
  invisible(x)
}

# |T| of every pair at every position: one call of multiscale_stat per
# position, with that one grid point, that one bandwidth and no correction.
# All groups take part in each call, so each value carries the same bits as
# inside the test's own call, and the test's statistic of a pair is the
# maximum over positions of this value less its bandwidth's correction.
position_stats <- function(object, workers = 1L) {
  if (!inherits(object, "multiscale_test"))
    stop("`object` must be the result of multiscale_test()", call. = FALSE)
  d <- object$data
  grid01 <- object$null$grid
  bw01 <- object$null$bandwidths
  n_groups <- nlevels(d$group)
  lower <- which(lower.tri(diag(n_groups)))
  at <- expand.grid(m = seq_along(grid01), i = seq_along(bw01))
  one <- function(r)
    multiscale_stat(d$y, d$x01, d$group, grid01[at$m[r]], bw01[at$i[r]], 0)[lower]
  rows <- seq_len(nrow(at))
  values <- if (workers > 1L && .Platform$OS.type != "windows")
    parallel::mclapply(rows, one, mc.cores = workers) else lapply(rows, one)
  p <- object$pairs
  stats <- array(unlist(values), c(length(lower), length(grid01), length(bw01)),
                 list(pair = paste(p$group1, "vs", p$group2), grid = format(object$grid),
                      bandwidth = format(object$bandwidths)))
  aperm(stats, c(2L, 3L, 1L))
}

# Local linear estimate with the Epanechnikov kernel at each point: the
# groups' curves for the plot, and the sign of a difference on the map.
local_linear <- function(y, x, points, h) {
  u <- outer(points, x, "-") / h
  k <- ifelse(abs(u) < 1, 0.75 * (1 - u * u), 0)
  s1 <- rowSums(k * u)
  s2 <- rowSums(k * u * u)
  w <- k * (s2 - u * s1)
  fit <- rowSums(w * rep(y, each = length(points))) / rowSums(w)
  fit[!is.finite(fit)] <- NA
  fit
}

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

plot.multiscale_test <- function(x, pairs = NULL, bandwidth = NULL, col = NULL, ...) {
  d <- x$data
  groups <- levels(d$group)
  col <- if (is.null(col)) group_colours(length(groups)) else rep_len(col, length(groups))
  names(col) <- groups
  bw01 <- x$null$bandwidths
  width <- diff(x$range)
  h01 <- if (is.null(bandwidth)) bw01[ceiling(length(bw01) / 2)] else bandwidth / width
  label <- paste(x$pairs$group1, "vs", x$pairs$group2)
  shown <- if (is.null(pairs)) which(x$pairs$differ) else {
    chosen <- if (is.character(pairs)) match(pairs, label) else pairs
    if (anyNA(chosen) || any(chosen < 1 | chosen > nrow(x$pairs)))
      stop("`pairs` must name pairs as \"A vs B\" or give their row numbers in x$pairs", call. = FALSE)
    chosen
  }

  panels <- 1L + length(shown)
  layout_dims <- if (panels <= 3L) c(1L, panels) else c(ceiling(panels / 3), 3L)
  old <- graphics::par(mfrow = layout_dims, mar = c(4.2, 4.2, 4, 1))
  on.exit(graphics::par(old))

  # The data and each group's local linear curve.
  fine01 <- seq(0, 1, length.out = 201L)
  fine <- x$range[1L] + fine01 * width
  curves <- vapply(groups, function(g) local_linear(d$y[d$group == g], d$x01[d$group == g], fine01, h01),
                   fine01)
  graphics::plot(d$x, d$y, col = grDevices::adjustcolor(col[as.character(d$group)], 0.6), pch = 16,
                 cex = 0.7, xlab = x$labels[["x"]], ylab = x$labels[["y"]],
                 main = sprintf("Local linear fits, bandwidth %s", format(h01 * width, digits = 3)), ...)
  graphics::matlines(fine, curves, col = col, lty = 1, lwd = 2.5)
  graphics::legend("topleft", legend = groups, col = col, lwd = 2.5, bty = "n")
  if (!length(shown))
    graphics::mtext(sprintf("no pair differs at level %g", x$alpha), side = 3, line = 0.2, cex = 0.8)
  if (!length(shown)) return(invisible(x))

  # For each pair shown, where |T| less the bandwidth's correction exceeds the
  # critical value, coloured by the group whose curve lies higher there.
  stats <- position_stats(x)
  grid01 <- x$null$grid
  xs <- cell_edges(x$grid, width / 50)
  ys <- cell_edges(log(x$bandwidths), 0.1)
  ticks <- if (length(x$bandwidths) > 6L)
    unique(round(seq(1, length(x$bandwidths), length.out = 5))) else seq_along(x$bandwidths)
  for (p in shown) {
    j <- x$pairs$group1[p]
    k <- x$pairs$group2[p]
    exceed <- sweep(stats[, , p, drop = FALSE][, , 1L], 2L, x$corrections) > x$critical_value
    higher <- vapply(bw01, function(h)
      local_linear(d$y[d$group == j], d$x01[d$group == j], grid01, h) >
        local_linear(d$y[d$group == k], d$x01[d$group == k], grid01, h), logical(length(grid01)))
    code <- matrix(0, length(grid01), length(bw01))
    code[which(exceed & higher)] <- 1
    code[which(exceed & !higher)] <- 2
    code[!x$valid] <- 3
    graphics::image(xs, ys, code, breaks = c(-0.5, 0.5, 1.5, 2.5, 3.5),
                    col = c("grey90", col[[j]], col[[k]], "white"), axes = FALSE,
                    xlab = x$labels[["x"]], ylab = "bandwidth",
                    main = sprintf("%s vs %s: where the curves differ", j, k))
    graphics::axis(1)
    graphics::axis(2, at = log(x$bandwidths)[ticks], labels = format(x$bandwidths[ticks], digits = 2),
                   las = 1)
    graphics::box()
    graphics::legend("bottom", inset = c(0, 1), xpd = NA, horiz = TRUE, bty = "n", cex = 0.9,
                     legend = c(paste(j, "higher"), paste(k, "higher"), "no difference"),
                     fill = c(col[[j]], col[[k]], "grey90"))
  }
  invisible(x)
}
