# The core: the steps of one test on checked data (front_end.R) and options
# in force (arguments.R). The design is mapped affinely onto [0, 1], where
# the libraries work; the grid and the bandwidths are given and reported on
# the scale of x. The steps:
#   1. set_up_scales:    the map onto [0, 1], the grid and the bandwidths
#   2. canonical_data:   the observations in their canonical order, the
#                        responses scaled by a power of two
#   3. set_up_positions: each pair's default bandwidths and its positions
#   4. the statistic engine of the set-up (engine.R)
#   5. calibrate:        the data's statistic and the maxima of the
#                        bootstrap, of the permutation (permutation.R) or of
#                        the Gaussian null
#   6. test_result:      critical value, p-values and the result object
# Steps 1 to 4 are set_up_test(), which test_steps() (multiscale_test.R)
# gives to validation scripts.

# Resamples of the bootstrap, draws of the Gaussian field and relabellings
# of the permutation by default.
default_n_sim <- c(bootstrap = 500L, gaussian = 1000L, permutation = 500L)

# What the steps need of the data, for the front end's checks: with
# repeated measures, this many subjects in every group (a position's window
# holds observations of min_subjects of them, positions.R).
subjects_per_group <- function() min_subjects

run_test <- function(d, options, labels, call) {
  s <- set_up_test(d, options, call)
  test_result(s, calibrate(s), labels, call)
}

# Steps 1 to 4: the set-up of a test, as a list (see the steps for its
# elements).
set_up_test <- function(d, options, call) {
  refuse_size(length(d$y), call)
  s <- set_up_scales(d, options)
  s <- canonical_data(s)
  s <- set_up_positions(s, call)
  if (is.null(s$null))
    announce_duration(length(s$ys), length(s$bw01), s$n_sim, s$calibration, s$run)
  s$engine <- statistic_engine(s$x01, s$group, s$grid01, s$bw01, s$corrections, s$positions,
                               floor = variance_floor(s$ys))
  s$whole <- whole_curve_data(s)
  warn_design(s$x01, s$group, s$by_pair, s$pair_names, s$alone, s$use, s$grid01, s$bw01,
              s$enough, s$whole$ok)
  s$alone <- s$enough <- NULL
  s
}

# With look "both": the components of the whole-curve look (whole_curve.R),
# the data's global components and the pairs that look compares; NULL for
# the local look.
whole_curve_data <- function(s) {
  if (s$look != "both") return(NULL)
  whole <- list(settings = whole_curve_settings())
  # Relabelled among subjects or observations, groups seen at different
  # parts of the range trade designs, so a curve they share gives the data's
  # groups straight lines (and wide fits) unlike any relabelling's: under
  # the permutation the components are those of the residuals from the
  # common curve (pooled_pilot), which no grouping changes. The bootstrap's
  # resamples carry the common curve on the data's own design and so
  # reproduce that difference; their components are the responses'. The
  # effect sizes are the responses' average differences either way.
  of <- function(y, components)
    engine_global(s$engine, matrix(y), utils::modifyList(whole$settings, list(components = components)))
  whole$data <- if (s$calibration != "permutation") of(s$ys, whole$settings$components) else {
    whole$residuals <- s$ys - pooled_pilot(s$ys, s$x01)$fit
    residual_components(of, whole$residuals, s$ys, whole$settings)
  }
  whole$ok <- whole_comparable(s$x01, s$group, whole$data$effect[, 1L])
  # the resamples' components are studentised by the data's noise levels
  whole$settings$variances <- whole$data$variances[, 1L]
  whole
}

# Step 1: the options in force (o) with the data (d): the design mapped
# onto [0, 1] (x01, by range and width), the grid (grid01) and, when given
# or fixed by `null`, the bandwidths (bw01, increasing) and their
# corrections; the number of draws and the seed; how the draws run.
set_up_scales <- function(d, o) {
  width <- o$range[2L] - o$range[1L]
  sizes <- tabulate(d$group, nlevels(d$group))
  names(sizes) <- levels(d$group)
  s <- list(y = d$y, x = d$x, x01 = (d$x - o$range[1L]) / width, group = d$group,
            subject = d$subject, sizes = sizes, range = o$range, width = width,
            alpha = o$alpha, calibration = o$calibration, look = o$look, null = o$null,
            run = block_runner(o$workers, o$cluster), progress = o$progress, given = o$given)
  if (!is.null(o$null)) {
    s$grid01 <- o$null$grid
    s$bw01 <- o$null$bandwidths
    s$corrections <- o$null$corrections
    return(s)
  }
  s$n_sim <- if (is.null(o$n_sim)) default_n_sim[[o$calibration]] else o$n_sim
  s$seed <- o$seed
  s$grid01 <- if (is.null(o$grid)) default_grid() else (sort(unique(o$grid)) - o$range[1L]) / width
  if (!is.null(o$bandwidths)) {
    bw01 <- o$bandwidths / width
    corrections <- if (is.null(o$corrections)) default_corrections(bw01) else o$corrections
    i <- order(bw01)
    s$bw01 <- bw01[i]
    s$corrections <- corrections[i]
  }
  s
}

# Step 2: every computation runs on the observations in their canonical
# order, and on responses scaled by a power of two to a largest |y| in
# [1, 2): the result does not depend on the order of the rows, squares
# neither overflow nor underflow, and a rescaled response gives the same
# bits. The data as given stay in `user`; `ys` are the scaled responses.
canonical_data <- function(s) {
  s$user <- s[c("y", "x", "x01", "group", "subject")]
  s$scale <- response_scale(s$y)
  o <- canonical_order(s$y / s$scale, s$x, s$group, s$subject)
  for (v in c("y", "x", "x01", "group")) s[[v]] <- s[[v]][o]
  if (!is.null(s$subject)) s$subject <- s$subject[o]
  s$ys <- s$y / s$scale
  s
}

# Step 3: each pair's own bandwidths when none were given (pair_bandwidths,
# `use`: which of them each pair takes), their corrections, and where each
# pair is compared (`positions`, n_grid x n_bw x n_pairs; `by_pair`, the
# same as a (grid point, bandwidth) x pair matrix). Refuses given
# bandwidths at which no pair is compared anywhere. Each group's own
# positions (`alone`) and those where it has enough data whether or not its
# fit is steady (`enough`) go to the warnings about designs the test can
# say little about (set_up_test).
set_up_positions <- function(s, call) {
  s$pairs <- pair_index(length(s$sizes))
  s$pair_names <- pair_label(levels(s$group)[s$pairs[, "j"]], levels(s$group)[s$pairs[, "k"]])
  s["use"] <- list(NULL)
  if (is.null(s$null) && !"bandwidths" %in% s$given) {
    per_pair <- pair_bandwidths(s$x01, s$group, s$width)
    s$bw01 <- per_pair$bandwidths
    s$use <- per_pair$use
    s$corrections <- default_corrections(s$bw01)
  }
  positions <- comparison_mask(s$x01, s$group, s$grid01, s$bw01, s$use, s$subject)
  dimnames(positions) <- list(NULL, NULL, s$pair_names)
  s$by_pair <- matrix(positions, ncol = nrow(s$pairs))
  if (!any(positions) && "bandwidths" %in% s$given) {
    enough <- sprintf("%d distinct design points and %d observations of each", min_distinct, min_count)
    refuse("bandwidths", sprintf("are all too small for this design: no pair of groups has a position whose window holds enough data of both groups (%s, every design point with another within the bandwidth). Give larger bandwidths", enough), call)
  }
  s$alone <- matrix(attr(positions, "groups"), ncol = length(s$sizes))
  s$enough <- matrix(attr(positions, "enough"), ncol = length(s$sizes))
  attr(positions, "groups") <- attr(positions, "enough") <- NULL
  s$positions <- positions
  s
}

# The data's statistic with its per-position values (engine_statistic).
# NaN marks a pair without positions; at compared positions every estimate
# is defined, so a NaN there is a fault.
observed_statistic <- function(s) {
  observed <- engine_statistic(s$engine, matrix(s$ys), with_positions = TRUE)
  if (any(is.na(observed$stat) & colSums(s$by_pair) > 0))
    stop("the statistic of a pair compared at some positions is not a number", call. = FALSE)
  observed
}

# Step 5: the data's statistic (`observed`) and the calibration's maxima
# (`null`: max_corrected, n_sim, seed). The bootstrap computes the data's
# statistic while the workers of a future plan compute the resamples (it
# does not enter them), else before them. With look "both", the data's
# global components and the pairs the whole-curve look compares come as
# `whole` (whole_curve.R), and the resamples give the summaries of every
# component (null$summary). Without any position, and no pair for the
# whole-curve look, there is nothing to calibrate, and every pair is
# reported as not comparable.
calibrate <- function(s) {
  observed <- NULL
  observe <- function() observed <<- observed_statistic(s)
  null <- s$null
  whole <- s$whole
  if (!any(s$positions) && !any(whole$ok)) {
    observe()
    null <- list(max_corrected = numeric(0), n_sim = 0L,
                 seed = if (is.null(s$seed)) NA_integer_ else s$seed)
  } else if (s$calibration == "permutation") {
    if (!is.null(s$subject)) warn_few_subjects(s$subject, s$group, s$calibration, s$alpha)
    observe()
    null <- permutation_maxima(s$ys, s$x, s$x01, s$group, s$subject, s$grid01, s$bw01,
                               s$corrections, s$width,
                               per_pair = is.null(s$null) && !"bandwidths" %in% s$given,
                               s$n_sim, s$seed,
                               whole = if (!is.null(whole))
                                 c(whole$settings, list(residual_y = whole$residuals)))
  } else if (s$calibration == "bootstrap") {
    if (!is.null(s$subject)) warn_few_subjects(s$subject, s$group, s$calibration, s$alpha)
    stat_of <- if (is.null(whole)) resamples_of(s$engine)
               else whole_resamples_of(s$engine, whole$settings, whole$ok)
    null <- bootstrap_maxima(s$ys, s$x01, s$group, s$n_sim, s$seed, s$run, s$progress,
                             stat_of, s$subject, meanwhile = observe)
  } else {
    observe()
    if (is.null(null))
      null <- simulate_maxima(s$grid01, s$bw01, s$corrections, length(s$sizes), s$n_sim, s$seed,
                              s$run, s$progress)
  }
  list(observed = observed, null = null, whole = whole)
}

# Step 6: the critical value, each pair's p-value and decision, and the
# result of the test.
test_result <- function(s, calibrated, labels, call) {
  observed <- calibrated$observed
  null <- calibrated$null
  group <- s$group
  pairs <- s$pairs
  statistic <- observed$stat
  maxima <- null$max_corrected
  # with the whole-curve look alone (no position anywhere) the multiscale
  # maxima are all NA and left out
  if (!is.null(calibrated$whole) && !any(s$positions)) maxima <- null$max_corrected <- numeric(0)
  maxima <- if (length(maxima)) check_maxima(maxima, s$calibration) else maxima
  critical <- if (length(maxima)) critical_value(maxima, s$alpha) else NA_real_
  p_value <- vapply(statistic, function(v)
    if (is.na(v)) NA_real_ else (1 + sum(maxima >= v)) / (length(maxima) + 1), 0)
  comparable <- !is.na(statistic)
  table <- data.frame(group1 = levels(group)[pairs[, "j"]], group2 = levels(group)[pairs[, "k"]],
                      statistic = statistic, p_value = p_value,
                      differ = comparable & statistic > critical,
                      positions = as.integer(colSums(s$by_pair)), comparable = comparable,
                      stringsAsFactors = FALSE)
  whole <- NULL
  if (!is.null(calibrated$whole)) {
    whole <- whole_result(s, calibrated$whole, statistic, null$summary)
    table <- whole$table
    whole$table <- NULL
  }
  n_groups <- length(s$sizes)
  stat <- matrix(0, n_groups, n_groups, dimnames = list(levels(group), levels(group)))
  stat[cbind(pairs[, "k"], pairs[, "j"])] <- statistic

  null$summary <- NULL
  null$grid <- s$grid01
  null$bandwidths <- s$bw01
  null$corrections <- s$corrections
  data <- c(s$user, list(scale = s$scale, variances = engine_variances(s$engine)))
  structure(list(pairs = table, statistic = stat, critical_value = critical, alpha = s$alpha,
                 calibration = s$calibration, look = s$look,
                 n_sim = if (is.null(whole)) length(maxima) else null$n_sim, seed = null$seed,
                 grid = s$range[1L] + s$grid01 * s$width, bandwidths = s$bw01 * s$width,
                 corrections = s$corrections, variance_route = engine_route(s$engine),
                 positions = s$positions,
                 per_position = list(fit = observed$fit * s$scale, normalised = observed$normalised,
                                     std_error = observed$std_error * s$scale),
                 valid = matrix(rowSums(s$by_pair) > 0, length(s$grid01), length(s$bw01)),
                 range = s$range, sizes = s$sizes,
                 null = null, whole = whole, data = data,
                 subjects = if (!is.null(s$subject))
                   vapply(split(s$subject, group), function(v) length(unique(v)), 0L),
                 labels = labels, call = call),
            class = "multiscale_test")
}

# The pairs table of the combined looks (combine_components), and what the
# methods need of the whole-curve look: the local windows' critical value
# within the combination, each component's values (the data's) and p-values,
# the draws' summary (whole_summary), the rule, and each
# pair's common range. Columns beyond the local look's: p_value and differ
# the combined test's; look, which looks found the difference ("local",
# "whole curve", "both", "-" where the pair does not differ); p_local, the
# local windows' family-wise p-value alone; p_whole, the whole-curve
# components' combined family-wise p-value alone; effect and its interval.
whole_result <- function(s, w, statistic, summary) {
  rule <- w$settings$rule
  # no pair comparable by either look: nothing was resampled
  if (is.null(summary)) summary <- matrix(NA_real_, length(rule) + nrow(s$pairs), 0L,
                                          dimnames = list(c(names(rule), rep("effect", nrow(s$pairs))), NULL))
  values <- pair_components(matrix(statistic, ncol = 1L), w$data, w$settings, w$ok)
  values <- matrix(values, dim(values)[1L], dim(values)[2L], dimnames = list(names(rule), NULL))
  maxima <- summary[names(rule), , drop = FALSE]
  both <- combine_components(values, maxima, rule, s$alpha)
  for (c in setdiff(both$used, "multiscale")) check_maxima(maxima[c, ], s$calibration)
  alone <- combine_components(values[w$settings$whole, , drop = FALSE],
                              maxima[w$settings$whole, , drop = FALSE], rule[w$settings$whole], s$alpha)
  differ <- !is.na(both$p_value) & both$p_value <= s$alpha
  local <- both$fires["multiscale", ]
  global <- colSums(both$fires[w$settings$whole, , drop = FALSE]) > 0
  look <- ifelse(!differ, "-", ifelse(local & global, "both", ifelse(local, "local", "whole curve")))
  effects <- effect_intervals(w$data$effect[, 1L], summary[rownames(summary) == "effect", , drop = FALSE],
                              s$alpha, s$scale)
  effects[!w$ok, ] <- NA_real_
  table <- data.frame(group1 = levels(s$group)[s$pairs[, "j"]],
                      group2 = levels(s$group)[s$pairs[, "k"]], statistic = statistic,
                      p_value = both$p_value, differ = differ,
                      positions = as.integer(colSums(s$by_pair)),
                      comparable = !is.na(both$p_value), look = look,
                      p_local = unname(both$p["multiscale", ]), p_whole = alone$p_value, effects,
                      stringsAsFactors = FALSE)
  ends <- vapply(split(s$x, s$group), range, c(0, 0))
  common <- cbind(from = pmax(ends[1L, s$pairs[, "j"]], ends[1L, s$pairs[, "k"]]),
                  to = pmin(ends[2L, s$pairs[, "j"]], ends[2L, s$pairs[, "k"]]))
  list(table = table, rule = rule, effect_bandwidth = w$settings$effect_bw01 * s$width,
       local_critical = if ("multiscale" %in% both$used)
         combined_critical(summary["multiscale", ], rule[["multiscale"]], both$threshold)
         else NA_real_,
       component_values = values, component_p = both$p, fires = both$fires, draws = summary,
       common = common, comparable = w$ok)
}

# The ceiling((1 - alpha) (n_sim + 1))-th smallest of the simulated maxima,
# so that `statistic > critical value` holds exactly when the p-value
# (1 + #{maxima >= statistic}) / (n_sim + 1) is at most alpha. Inf, with a
# warning, when there are too few draws for that level.
critical_value <- function(maxima, alpha) {
  n <- length(maxima)
  allowed <- floor(alpha * (n + 1) + sqrt(.Machine$double.eps))
  if (allowed < 1) {
    warning(sprintf("%.0f draws are too few for level %g: at least %.0f are needed, so no pair can be declared different",
                    n, alpha, ceiling(1 / alpha - 1)), call. = FALSE)
    return(Inf)
  }
  sort(maxima)[n + 1 - allowed]
}

# The maxima of a calibration, returned when every one is a number; an NA
# among them stops the test, naming the cause, since leaving it out (or
# counting it as -Inf) would lower the critical value and let more pairs
# differ. Neither route makes an NA otherwise:
# - a resample's maximum over the pairs is NA only when the statistic of
#   every pair came back NaN. Every resample is compared at the positions of
#   the data's statistic, and the test has stopped before unless some pair
#   has positions and a statistic there that is a number. At those positions
#   the fits and their standard errors rest on the design, which the
#   resamples share, and on residual variances that are the data's or, with
#   finite responses, positive (unless the responses lie exactly on the
#   local lines, which continuous weights make impossible; a variance of
#   zero would give Inf, not NaN). So an NA means that bootstrap_stat
#   computed nothing for the resample, as it does when it cannot allocate its
#   working memory;
# - a fresh Gaussian null is checked block by block (check_draw_blocks), so
#   an NA there comes from a null object changed after its simulation.
check_maxima <- function(maxima, calibration) {
  lost <- which(is.na(maxima))
  if (!length(lost)) return(maxima)
  per_block <- if (calibration == "bootstrap") resamples_per_block else draws_per_block
  blocks <- unique((lost - 1L) %/% per_block + 1L)
  where <- sprintf("block%s %s", if (length(blocks) > 1L) "s" else "", index_list(blocks))
  msg <- if (calibration == "bootstrap") {
    sprintf(paste("%.0f of the %.0f bootstrap resamples gave no statistic for any pair (%s):",
                  "the library routine bootstrap_stat returned NaN for them, as it does when it",
                  "cannot allocate its working memory. Without them the critical value would be",
                  "too low, so the test stops: free memory, or use fewer grid points, bandwidths",
                  "or resamples per worker"), length(lost), length(maxima), where)
  } else {
    sprintf(paste("%.0f of the %.0f maxima of `null` are missing (%s): the null was changed",
                  "after simulate_null() made it; simulate it again"),
            length(lost), length(maxima), where)
  }
  stop(errorCondition(msg, class = "compareCurves_calibration_error"))
}
