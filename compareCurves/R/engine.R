# The statistic engine of a test's set-up (engine: step 4 of the core,
# core.R): an object that maps responses to the pairs' statistics over
# their positions, for the data (engine_statistic) and for the bootstrap's
# resamples (engine_resamples), through the bindings of resample_stat.R.
#
# For each pair the statistic is the largest value of |T| less the
# bandwidth's correction, NA for a pair without positions. The grouped
# order is fixed once; the library computes everything that depends on the
# design once per call, for all columns. The data's call has the bits of
# multiscale_stat, except that its residual variances are raised to `floor`
# (variance_floor) where below it. The resamples (bootstrap_setup's centre
# + scale * multiplier, the multipliers drawn by the library from two keys
# per resample, block_keys) estimate each one's residual variances again by
# the library's running window sums, in time linear in the group size and
# equal to multiscale_stat's to rounding; they may be computed before the
# data's.

# The engine: an environment (so that the calls below can keep what they
# learn in it) holding what its calls need and nothing else, since it goes
# to the workers of a future plan before its first call. Its fields:
#   order        the grouped order of the sample's observations, or NULL
#                when the sample is grouped already (the test's canonical
#                order is: no copy of each block then)
#   x, sizes     the design on [0, 1] in the grouped order, the group sizes
#   grid, bandwidths, corrections, positions, floor    the set-up
#   data_variances   the residual variances of the data's call, once made
#   resample_setup, resample_args   the bootstrap set-up last used and its
#                arguments as the library takes them
statistic_engine <- function(x01, group, grid01, bw01, corrections, positions, floor = 0) {
  o <- order(as.integer(group))
  engine <- new.env(parent = emptyenv())
  engine$order <- if (!identical(o, seq_along(o))) o
  engine$x <- x01[o]
  engine$sizes <- tabulate(as.integer(group), nlevels(group))
  engine$grid <- grid01
  engine$bandwidths <- bw01
  engine$corrections <- corrections
  engine$positions <- positions
  engine$floor <- floor
  engine$data_variances <- NULL
  engine$resample_setup <- NULL
  engine$resample_args <- NULL
  engine
}

# The data's statistics: responses an n x 1 matrix, rows in the order of
# the sample; the n_pairs x 1 matrix of the pairs' statistics. Each group's
# residual variance is raised to the floor where it is defined and below it
# (undefined ones stay so: no pair of the group is compared at that
# bandwidth). With `with_positions` it takes the first column only and
# returns position_values() of it (the statistics as `stat`), so that the
# data's per-position values come with its statistic at no extra cost.
engine_statistic <- function(engine, responses, with_positions = FALSE) {
  r <- if (is.null(engine$order)) responses else responses[engine$order, , drop = FALSE]
  data_call <- function(variances = NULL) {
    if (with_positions)
      return(position_values(r[, 1L, drop = FALSE], engine$x, engine$sizes, engine$grid,
                             engine$bandwidths, engine$corrections, mask = engine$positions,
                             variances = variances))
    if (is.null(variances))
      return(resample_statistics(r, engine$x, engine$sizes, engine$grid, engine$bandwidths,
                                 engine$corrections, mask = engine$positions, variance_mode = 0L))
    resample_statistics(r, engine$x, engine$sizes, engine$grid, engine$bandwidths,
                        engine$corrections, mask = engine$positions, variance_mode = 1L,
                        variances = variances)
  }
  out <- data_call()
  v <- out$variances
  low <- !is.na(v) & v < engine$floor
  if (any(low)) {
    v[low] <- engine$floor
    out <- data_call(v)
  }
  engine$data_variances <- v
  if (with_positions) out else out$stat
}

# The statistics (n_pairs x count) of the resamples of `setup`
# (bootstrap_setup, in the sample's order) with the given keys, two per
# resample. The resamples' calls share every argument but the keys: those
# are checked and converted once per setup (the test has one). With
# `responses`, a list of the statistics and the resamples themselves (n x
# count, rows in the sample's order). With `whole` (whole_curve_spec), a
# list of the statistics and the global components of the same resamples
# (global_statistics' list), from one library call that draws them once.
engine_resamples <- function(engine, keys, setup, responses = FALSE, whole = NULL) {
  if (is.null(engine$resample_args) || !identical(setup, engine$resample_setup)) {
    engine$resample_args <- bootstrap_arguments(setup, engine$order, engine$x, engine$sizes,
                                                engine$grid, engine$bandwidths, engine$corrections,
                                                engine$positions, sys.call())
    engine$resample_setup <- setup
  }
  if (!is.null(whole))
    return(bootstrap_global_statistics(engine$resample_args, keys, l2_bw01 = whole$l2_bw01,
                                       effect_bw01 = whole$effect_bw01,
                                       components = whole$components, floor = engine$floor,
                                       call = sys.call()))
  out <- call_bootstrap(engine$resample_args, keys, responses, sys.call())
  if (!responses) return(out$stat)
  r <- out$responses
  if (!is.null(engine$order)) r[engine$order, ] <- out$responses
  list(stat = out$stat, responses = r)
}

# The global components of the data (responses an n x 1 matrix, rows in
# the order of the sample) that `whole` (whole_curve_spec) asks for, each
# group's noise level raised to the engine's floor where below it.
engine_global <- function(engine, responses, whole) {
  r <- if (is.null(engine$order)) responses else responses[engine$order, , drop = FALSE]
  global_statistics(engine$x, engine$sizes, engine$grid, y = r, l2_bw01 = whole$l2_bw01,
                    effect_bw01 = whole$effect_bw01, components = whole$components,
                    floor = engine$floor)
}

# The engine for resamples only, as the bootstrap's blocks take it: the
# statistics of the resamples of `setup` with the given keys.
resamples_of <- function(engine) {
  force(engine)
  function(keys, setup) engine_resamples(engine, keys, setup)
}

# The residual variances the engine's data call used.
engine_variances <- function(engine) engine$data_variances
