# The alternatives of the power benchmark and their nulls, shared by
# benchmark.R (the package's test beside the peers) and global_prototype.R
# (global components tried on the same resamples).
#
# Every alternative has a null twin: the same design points and the same
# noise (the same random numbers) without the difference, so size-adjusted
# power compares each method at its own level on that design, paired.
#
# Base curve (as in an earlier prototype's measurements):
# 0.6 exp(-((x - 0.3) / 0.2)^2) + 0.4 x; the frequency change uses
# sin(2 pi x) instead. x uniform on [0, 1] unless said otherwise; the
# difference is added to the last group (to groups 3 and 4 in the 2-of-4
# scenarios). Scenarios 10 to 13 were added later, after the first nine, so
# that the first nine keep their seeds and data sets.

base_curve <- function(x) 0.6 * exp(-((x - 0.3) / 0.2)^2) + 0.4 * x
bump <- function(x, at, width, height) height * exp(-0.5 * ((x - at) / width)^2)
# Noise that rises linearly with x, mean variance sd^2.
rising_sd <- function(x, sd) sd * (0.5 + x) / sqrt(13 / 12)

# sd: the noise sd, one for all groups or one per group; hetero: the noise
# rises with x (rising_sd); difference: a function of x added to the last
# group, or a list of such functions, one per group of `groups`.
power_scenario <- function(name, sizes, sd, difference, curve = base_curve,
                           hetero = FALSE, groups = length(sizes))
  list(name = name, sizes = sizes, sd = sd, difference = difference, curve = curve,
       hetero = hetero, groups = groups)

power_scenarios <- list(
  power_scenario("shift 0.25 sd (2x400)", c(400, 400), 1, function(x) rep(0.25, length(x))),
  power_scenario("slope (2x200)", c(200, 200), 1, function(x) 1.15 * (x - 0.5)),
  power_scenario("ramp near one end (2x150)", c(150, 150), 0.5,
                 function(x) 0.55 * pmax(0, x - 0.75) / 0.25),
  power_scenario("frequency change (2x150)", c(150, 150), 0.5,
                 function(x) sin(2 * pi * 1.07 * x) - sin(2 * pi * x),
                 curve = function(x) sin(2 * pi * x)),
  power_scenario("two bumps of opposite sign (2x100)", c(100, 100), 0.5,
                 function(x) bump(x, 0.3, 0.06, 0.5) - bump(x, 0.7, 0.06, 0.5)),
  power_scenario("narrow bump w 0.015 (2x200)", c(200, 200), 0.5,
                 function(x) bump(x, 0.3, 0.015, 1.2)),
  power_scenario("bump in one of 5 groups (5x80)", rep(80, 5), 0.5,
                 function(x) bump(x, 0.5, 0.05, 0.75)),
  power_scenario("wide bump w 0.1 (2x100)", c(100, 100), 0.5,
                 function(x) bump(x, 0.5, 0.1, 0.5)),
  # groups 3 and 4 of 4 differ: a bump in group 3, a shift in group 4
  power_scenario("2 of 4 hetero groups differ (4x100)", rep(100, 4), 0.5,
                 function(x) bump(x, 0.35, 0.05, 0.8), hetero = TRUE, groups = 3:4),
  power_scenario("ramp on x > 0.9 (2x150)", c(150, 150), 0.5,
                 function(x) 1.2 * pmax(0, x - 0.9) / 0.1),
  power_scenario("ramp over the last fifth (2x200)", c(200, 200), 0.5,
                 function(x) 0.8 * pmax(0, x - 0.8) / 0.2),
  power_scenario("wide bump sd 0.15 (2x150)", c(150, 150), 0.5,
                 function(x) bump(x, 0.5, 0.15, 0.35)),
  # noise sd 0.3, 0.6, 0.9, 1.2 by group; a shift in group 3, a slope in 4
  power_scenario("shift and slope in 2 of 4 groups, sd 0.3-1.2 (4x150)", rep(150, 4),
                 c(0.3, 0.6, 0.9, 1.2),
                 list(function(x) rep(0.15, length(x)), function(x) 0.8 * (x - 0.5)),
                 groups = 3:4))
# the shift of group 4 in the last scenario
hetero_shift <- 0.15

power_seed <- 20261225L
power_data_seed <- function(k, r) (power_seed + 7919L * k + 104729L * r) %% .Machine$integer.max

# Data set r of scenario k, with (alternative = TRUE) or without the
# difference; both from the same random numbers.
power_data <- function(k, r, alternative) {
  s <- power_scenarios[[k]]
  set.seed(power_data_seed(k, r))
  group <- rep(seq_along(s$sizes), s$sizes)
  x <- runif(length(group))
  noise <- rnorm(length(group))
  sd <- if (s$hetero) rising_sd(x, s$sd) else if (length(s$sd) > 1L) s$sd[group] else
    rep(s$sd, length(x))
  mu <- s$curve(x)
  if (alternative) {
    if (is.list(s$difference)) {
      for (i in seq_along(s$groups)) {
        own <- group == s$groups[i]
        mu[own] <- mu[own] + s$difference[[i]](x[own])
      }
    } else if (length(s$groups) == 1L) {
      last <- group == s$groups
      mu[last] <- mu[last] + s$difference(x[last])
    } else {
      g3 <- group == s$groups[1L]
      g4 <- group == s$groups[2L]
      mu[g3] <- mu[g3] + s$difference(x[g3])
      mu[g4] <- mu[g4] + hetero_shift
    }
  }
  list(x = x, y = mu + sd * noise, group = group)
}

# Runs one_data_set(r, k, alternative) for data sets first, ..., first +
# reps - 1 of every scenario k in which_k, null twin and alternative, on
# `cores` forked workers, and stacks the rows it returns; says how long each
# took.
run_power_scenarios <- function(one_data_set, which_k, first, reps, cores) {
  RNGkind("L'Ecuyer-CMRG")
  results <- list()
  for (k in which_k) for (alternative in c(FALSE, TRUE)) {
    start <- proc.time()[["elapsed"]]
    rows <- parallel::mclapply(first - 1L + seq_len(reps), one_data_set, k = k,
                               alternative = alternative, mc.cores = cores,
                               mc.preschedule = FALSE)
    bad <- vapply(rows, inherits, NA, "try-error")
    if (any(bad)) stop(rows[[which(bad)[1L]]])
    results[[length(results) + 1L]] <- do.call(rbind, rows)
    cat(sprintf("[%s] %-40s %-11s %5.0f s\n", format(Sys.time(), "%H:%M:%S"),
                power_scenarios[[k]]$name, if (alternative) "alternative" else "null",
                proc.time()[["elapsed"]] - start))
  }
  do.call(rbind, results)
}
