# print, summary, as.data.frame, nobs, formula, tidy and glance of a
# multiscale test.

print.multiscale_test <- function(x, digits = 4L, max_pairs = 20L, ...) {
  call <- sys.call()
  call[[1L]] <- as.name("print")
  digits <- check_count(digits, "digits", 1, call)
  max_pairs <- check_count(max_pairs, "max_pairs", 0, call)
  cat("Multiscale test of equal regression curves\n")
  header <- sprintf("%s ~ %s | %s: %d groups (%s)", x$labels[["y"]], x$labels[["x"]],
                    x$labels[["group"]], length(x$sizes),
                    paste(sprintf("%s: %d", names(x$sizes), x$sizes), collapse = ", "))
  cat(strwrap(header, width = getOption("width"), exdent = 2L), sep = "\n")
  if (length(x$na_action)) cat(stats::naprint(x$na_action), "\n", sep = "")
  cat("\n")
  print_pairs(x, digits, max_pairs)
  if (any(x$pairs$statistic < 0, na.rm = TRUE))
    cat(strwrap("(A statistic is the largest normalised difference less its bandwidth's correction: below 0, no difference reached its correction.)",
                width = getOption("width")), sep = "\n")
  cat("\n")
  if (!is.null(x$whole)) print_looks(x, digits)
  else if (is.na(x$critical_value))
    cat("No pair is comparable anywhere, so nothing was calibrated\n")
  else
    cat(sprintf("Critical value %s at family-wise level alpha = %g, from %d %s (seed %d)\n",
                format(x$critical_value, digits = digits), x$alpha, x$n_sim,
                switch(if (is.null(x$calibration)) "gaussian" else x$calibration,
                       bootstrap = "bootstrap draws", permutation = "relabellings",
                       "simulated draws"), x$seed))
  if (is.null(x$whole) && !is.na(x$critical_value))
    cat(sprintf("All curves equal: p-value %s (the largest statistic of all pairs, against the same maxima)\n",
                format_p(all_equal_p(x), x$n_sim)))
  if (!is.null(x$subjects))
    cat(strwrap(sprintf(if (identical(x$calibration, "permutation"))
                          "Permutation by subject (%s): %d subjects (%s), the groups' labels permuted among them"
                        else "Bootstrap by subject (%s): %d subjects (%s), each subject's residuals resampled together",
                        x$labels[["subject"]], sum(x$subjects),
                        paste(sprintf("%s: %d", names(x$subjects), x$subjects), collapse = ", ")),
                width = getOption("width"), exdent = 2L), sep = "\n")
  cat(sprintf("Grid: %s; bandwidths: %s\n", describe_grid(x, digits), describe_bandwidths(x)))
  if (length(x$notes))
    cat(sprintf("%d note%s on the data: summary() shows %s\n", length(x$notes),
                if (length(x$notes) > 1L) "s" else "", if (length(x$notes) > 1L) "them" else "it"))
  invisible(x)
}

# The lines of a test of both looks: how its p-values combine them, the
# local windows' critical value, the p-value of all curves equal.
print_looks <- function(x, digits) {
  wrap <- function(text) cat(strwrap(text, width = getOption("width"), exdent = 2L), sep = "\n")
  if (all(!x$pairs$comparable)) {
    cat("No pair is comparable anywhere, so nothing was calibrated\n")
    return(invisible())
  }
  wrap(sprintf("P-values combine the local windows and the whole curve (%s), calibrated together on the same %d %s (seed %d), family-wise over the pairs at alpha = %g",
               rule_words(x$whole$rule), x$n_sim,
               if (identical(x$calibration, "permutation")) "relabellings" else "bootstrap draws",
               x$seed, x$alpha))
  if (is.na(x$critical_value))
    wrap("Local windows: no pair has a position where both groups have enough data, so the whole-curve look decided alone")
  else
    wrap(sprintf("Local windows alone: critical value %s (within the combination %s)",
                 format(x$critical_value, digits = digits),
                 format(x$whole$local_critical, digits = digits)))
  wrap(sprintf("All curves equal: p-value %s (the smallest of the pairs' combined p-values)",
               format_p(all_equal_p(x), x$n_sim)))
}

# The combination's components and weights in words.
rule_words <- function(rule) {
  name <- vapply(names(rule), function(c)
    if (c == "multiscale") "local maximum" else if (c == "line") "straight-line fits"
    else sprintf("L2 distance at bandwidth %s of the range", sub("^l2_", "", c)), "")
  paste(sprintf("%s %s", name, format(rule, digits = 2)), collapse = ", ")
}

# The p-value of "all curves equal": the largest statistic of the pairs
# against the family-wise maxima, which is the smallest of the pairs'
# p-values; NA when no pair is comparable.
all_equal_p <- function(x) {
  p <- x$pairs$p_value
  if (all(is.na(p))) NA_real_ else min(p, na.rm = TRUE)
}

# One line per pair; with more than max_pairs pairs, the pairs that differ
# (up to max_pairs, largest statistic first) and a line that says how many
# are left out.
print_pairs <- function(x, digits, max_pairs = 20L) {
  p <- x$pairs
  left_out <- 0L
  if (nrow(p) > max_pairs) {
    keep <- utils::head(order(!p$differ, -p$statistic), max_pairs)
    keep <- keep[p$differ[keep]]
    left_out <- nrow(p) - length(keep)
    p <- p[sort(keep), , drop = FALSE]
  }
  comparable <- if (is.null(p$comparable)) rep(TRUE, nrow(p)) else p$comparable
  columns <- list(pair = pair_label(p$group1, p$group2),
                  statistic = ifelse(is.na(p$statistic), "-",
                                     formatC(p$statistic, digits = digits, format = "fg", flag = "#")),
                  `p-value` = format_p(p$p_value, x$n_sim),
                  decision = ifelse(comparable, ifelse(p$differ, "differ", "same"),
                                    "not comparable"))
  if (!is.null(p$look)) columns$look <- p$look
  width <- mapply(function(v, n) max(nchar(c(v, n))), columns, names(columns))
  left <- c(TRUE, FALSE, FALSE, TRUE, TRUE)[seq_along(columns)]
  # the last column is left-aligned: no padding after it
  line <- function(v)
    sub(" +$", "", paste0(" ", paste(mapply(function(s, w, l) formatC(s, width = if (l) -w else w),
                                            v, width, left), collapse = "  ")))
  cat(line(names(columns)), sep = "\n")
  if (nrow(p)) for (r in seq_len(nrow(p))) cat(line(vapply(columns, `[`, "", r)), sep = "\n")
  if (left_out)
    cat(sprintf(" ... %d of %d pairs differ; %d pairs not shown (all in as.data.frame(x))\n",
                sum(x$pairs$differ), nrow(x$pairs), left_out))
}

# p-values as printed: "<= " before the smallest possible one, "-" for the
# NA of a pair that is not comparable.
format_p <- function(p, n_sim) {
  out <- formatC(p, format = "f", digits = max(3L, ceiling(log10(n_sim + 1))))
  smallest <- which(p == 1 / (n_sim + 1))
  out[smallest] <- paste0("<= ", out[smallest])
  out[is.na(p)] <- "-"
  out
}

# The grid and the bandwidths in one phrase each, in the design's kind.
describe_grid <- function(test, digits) {
  v <- test$grid
  noun <- if (is.null(test$x_kind)) "values" else
    c(Date = "dates", POSIXt = "date-times", difftime = "durations")[[test$x_kind[["kind"]]]]
  if (length(v) == 1L) return(sprintf("1 %s, %s", sub("s$", "", noun), format_locations(test, v, digits)))
  ends <- format_locations(test, range(v), digits)
  sprintf("%d %s from %s to %s", length(v), noun, ends[1L], ends[2L])
}
describe_bandwidths <- function(test) {
  v <- test$bandwidths
  if (length(v) == 1L) return(sprintf("1 value, %s", format_bandwidths(test, v)))
  steps <- diff(log(v))
  ends <- format_bandwidths(test, range(v))
  sprintf("%d%s values from %s to %s", length(v),
          if (isTRUE(all.equal(steps, rep(mean(steps), length(steps))))) " geometric" else "",
          ends[1L], ends[2L])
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
  call <- sys.call()
  call[[1L]] <- as.name("print")
  digits <- check_count(digits, "digits", 1, call)
  t <- x$test
  # (the notes come at the end, in full)
  print(replace(t, "notes", list(NULL)), digits = digits)
  width <- if (is.null(t$x_kind)) plain_numbers(diff(t$range), digits) else
    format_bandwidths(t, diff(t$range), all = diff(t$range))
  cat(sprintf("\nDesign: %s mapped onto [0, 1] by (%s - %s) / %s\n", t$labels[["x"]],
              t$labels[["x"]], format_locations(t, t$range[1L], digits), width))
  cat(strwrap(paste("Grid points:", paste(format_locations(t, t$grid, digits), collapse = ", ")),
              width = getOption("width"), exdent = 2L), sep = "\n")
  compared <- mask_of_test(t)
  cat(sprintf("Positions compared per pair (where both groups have enough data%s in the window), of %d:\n",
              if (is.null(t$subjects)) "" else sprintf(", from %d subjects each,", subjects_per_group()),
              length(t$grid) * length(t$bandwidths)))
  counts <- apply(compared, 3L, sum)
  cat(strwrap(paste(sprintf("%s: %d", pair_labels(t), counts),
                    collapse = "; "), width = getOption("width"), indent = 2L, exdent = 2L),
      sep = "\n")
  cat("Bandwidths and their corrections:\n")
  shown <- x$bandwidths
  shown$bandwidth <- format_bandwidths(t, shown$bandwidth)
  shown$on_unit_interval <- format(shown$on_unit_interval, digits = digits, scientific = FALSE)
  print(shown, digits = digits, row.names = FALSE, right = TRUE)
  route <- variance_route_line(t)
  if (length(route)) cat(strwrap(route, width = getOption("width"), exdent = 2L), sep = "\n")
  e <- t$null$eigen
  if (!is.null(e)) cat(sprintf("\nNull distribution: %d positions; covariance of rank %d, %d negative eigenvalue%s (down to %s) set to zero, %s of the spectrum's mass\n",
              e$positions, e$rank, e$n_negative, if (e$n_negative == 1L) "" else "s",
              format(e$smallest, digits = 3), format(e$clipped_share, digits = 3)))
  cat("Quantiles of the simulated corrected maxima:\n")
  print(x$maxima, digits = digits)
  if (!is.null(t$whole)) print_effects(t, digits)
  if (length(t$notes)) {
    cat("Notes on the data:\n")
    for (n in t$notes) cat(strwrap(paste("-", n), width = getOption("width"), indent = 2L, exdent = 4L),
                           sep = "\n")
  }
  invisible(x)
}

# Each pair's looks and effect size, for summary.
print_effects <- function(t, digits) {
  p <- t$pairs
  cat("\n")
  cat(strwrap(sprintf("Each pair: which look found the difference, and the average difference group1 - group2 of its curves over their common range (from, to), with a %g%% bootstrap interval:",
                      100 * (1 - t$alpha)), width = getOption("width")), sep = "\n")
  f <- function(v) {
    out <- format(v, digits = digits)
    out[is.na(v)] <- "-"
    out
  }
  out <- data.frame(pair = pair_label(p$group1, p$group2), look = p$look,
                    p_local = format_p(p$p_local, t$n_sim), p_whole = format_p(p$p_whole, t$n_sim),
                    from = format_locations(t, t$whole$common[, "from"], digits),
                    to = format_locations(t, t$whole$common[, "to"], digits),
                    effect = f(p$effect), lower = f(p$effect_lower), upper = f(p$effect_upper),
                    stringsAsFactors = FALSE)
  out$from[!t$whole$comparable] <- out$to[!t$whole$comparable] <- "-"
  print(out, row.names = FALSE, right = FALSE)
}

# How the data's residual variances were taken (nothing for a test made
# before the result said so).
variance_route_line <- function(t) {
  switch(if (is.null(t$variance_route)) "" else t$variance_route,
         exact = "Residual variances of the data: exact, as multiscale_stat computes them",
         `running sums` = sprintf("Residual variances of the data: by running window sums, as for the resamples (a group has more than %d observations), equal to multiscale_stat's to rounding",
                                  exact_limit),
         character())
}

# One row per pair: the pairs table with the test's level and critical value.
as.data.frame.multiscale_test <- function(x, row.names = NULL, optional = FALSE, ...) {
  out <- x$pairs
  out$critical_value <- rep(x$critical_value, nrow(out))
  out$alpha <- rep(x$alpha, nrow(out))
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}

nobs.multiscale_test <- function(object, ...) sum(object$sizes)

formula.multiscale_test <- function(x, ...) {
  if (!is.null(x$formula)) return(x$formula)
  stats::as.formula(sprintf("%s ~ %s | %s", x$labels[["y"]], x$labels[["x"]], x$labels[["group"]]))
}

# Methods for the generics package's tidy and glance, registered when that
# package is loaded (NAMESPACE: S3method(generics::tidy, ...)).
tidy.multiscale_test <- function(x, ...) {
  p <- x$pairs
  out <- data.frame(group1 = p$group1, group2 = p$group2, statistic = p$statistic,
                    p.value = p$p_value, differ = p$differ,
                    look = if (is.null(p$look)) ifelse(p$differ, "local", "-") else p$look,
                    method = rep(test_method(x), nrow(p)), stringsAsFactors = FALSE)
  if (!is.null(p$effect)) {
    out$estimate <- p$effect
    out$conf.low <- p$effect_lower
    out$conf.high <- p$effect_upper
  }
  out
}

# The calibration in words, for tidy's `method` and glance's `calibration`.
calibration_name <- function(x) {
  if (is.null(x$calibration)) return("gaussian")
  if (is.null(x$subjects)) x$calibration else paste(x$calibration, "by subject")
}
test_method <- function(x)
  sprintf("multiscale test%s, %s calibration%s",
          if (identical(x$look, "both")) " with the whole curve" else "", calibration_name(x),
          if (is.null(x$subjects)) "" else sprintf(" (%s)", x$labels[["subject"]]))

glance.multiscale_test <- function(x, ...) {
  data.frame(groups = length(x$sizes), pairs = nrow(x$pairs), pairs_differ = sum(x$pairs$differ),
             p.value = all_equal_p(x), critical_value = x$critical_value, alpha = x$alpha,
             look = if (is.null(x$look)) "local" else x$look, calibration = calibration_name(x),
             subjects = if (is.null(x$subjects)) NA_integer_ else sum(x$subjects),
             n_sim = x$n_sim, nobs = sum(x$sizes), grid_points = length(x$grid),
             bandwidths = length(x$bandwidths), stringsAsFactors = FALSE)
}

# Points on [0, 1] in one phrase, for the print of a simulated null.
describe_points <- function(v, digits, geometric = FALSE) {
  if (length(v) == 1L) return(sprintf("1 value, %s", plain_numbers(v, digits)))
  steps <- diff(log(v))
  sprintf("%d%s values from %s to %s", length(v),
          if (geometric && isTRUE(all.equal(steps, rep(mean(steps), length(steps))))) " geometric" else "",
          plain_numbers(min(v), digits), plain_numbers(max(v), digits))
}
