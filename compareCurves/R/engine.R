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
#
# The data's residual variances take the exact rule, with the bits of
# multiscale_stat, while no group holds more than exact_limit observations;
# beyond, they take the resamples' running window sums (route "running
# sums"): the exact rule's to rounding, in time linear in the group size,
# where the exact rule costs about 2 h n^2 per group and bandwidth (42 s at
# 2 x 200,000 against 0.36 s). At 2 x 2000 the exact route takes 6 ms more
# than the running one, a twentieth of the test. Every call is cut into
# calls of a few bandwidths and columns (call_split.R), so that R can stop
# the test between them.
exact_limit <- 2000L
data_route <- function(sizes) if (max(sizes) <= exact_limit) "exact" else "running sums"

# The engine: an environment (so that the calls below can keep what they
# learn in it) holding what its calls need and nothing else, since it goes
# to the workers of a future plan before its first call. Its fields:
#   order        the grouped order of the sample's observations, or NULL
#                when the sample is grouped already (the test's canonical
#                order is: no copy of each block then)
#   x, sizes     the design on [0, 1] in the grouped order, the group sizes
#   grid, bandwidths, corrections, positions, floor    the set-up
#   route        how the data's residual variances are taken: "exact" or
#                "running sums" (`route`, NULL: data_route of the sizes)
#   data_variances   the residual variances of the data's call, once made
#   data_pieces, resample_plan   the cuts of the data's call and of the
#                resamples' calls (call_split.R)
#   whole_plan   the resamples' calls uncut, for a child process whose
#                parent waits for it (long_calls_here)
#   resample_setup, resample_args, resample_args_plan   the bootstrap set-up
#                last used and its arguments as the library takes them, one
#                set per piece of bandwidths of the plan they were made for
statistic_engine <- function(x01, group, grid01, bw01, corrections, positions, floor = 0,
                             route = NULL) {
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
  engine$route <- match.arg(if (is.null(route)) data_route(engine$sizes) else route,
                            c("exact", "running sums"))
  engine$data_variances <- NULL
  # the cuts of the calls (call_split.R), made here, where the session's
  # options are, and going with the engine to the workers
  engine$data_pieces <- call_plan(length(engine$x), length(bw01), 1L)$bandwidths
  engine$resample_plan <- call_plan(length(engine$x), length(bw01), .Machine$integer.max)
  # the calls of a process whose parent waits for it and answers the
  # interrupts (long_calls_here): whole, so that nothing of the design is
  # built twice
  engine$whole_plan <- call_plan(length(engine$x), length(bw01), .Machine$integer.max,
                                 budget = Inf)
  engine$resample_setup <- NULL
  engine$resample_args <- NULL
  engine$resample_args_plan <- NULL
  engine
}

# Whether the engine cuts the resamples' calls of one bootstrap call
# (call_blocks resamples) into pieces: then running them in a child process
# with whole calls saves the pieces' second builds of the design's tables
# (bootstrap_maxima).
engine_cuts <- function(engine) {
  plan <- engine$resample_plan
  length(plan$bandwidths) > 1L ||
    plan$columns < resamples_per_block * call_blocks(length(engine$x))
}

# The plan of this process's resample calls: whole in a child whose parent
# waits for it, else cut to the budget.
resample_plan_here <- function(engine)
  if (long_calls_here()) engine$whole_plan else engine$resample_plan

# The data's statistics: responses an n x 1 matrix, rows in the order of
# the sample; the n_pairs x 1 matrix of the pairs' statistics. Each group's
# residual variance is raised to the floor where it is defined and below it
# (undefined ones stay so: no pair of the group is compared at that
# bandwidth). With `with_positions` it takes the first column only and
# returns position_values() of it (the statistics as `stat`), so that the
# data's per-position values come with its statistic at no extra cost.
engine_statistic <- function(engine, responses, with_positions = FALSE) {
  r <- if (is.null(engine$order)) responses else responses[engine$order, , drop = FALSE]
  own <- if (engine$route == "exact") 0L else 2L
  # one piece of bandwidths b
  piece <- function(b, variances) {
    m <- engine$positions[, b, , drop = FALSE]
    h <- engine$bandwidths[b]
    k <- engine$corrections[b]
    if (!is.null(variances)) variances <- variances[, b, drop = FALSE]
    if (with_positions)
      return(position_values(r[, 1L, drop = FALSE], engine$x, engine$sizes, engine$grid, h, k,
                             mask = m, variances = variances, variance_mode = own))
    if (is.null(variances))
      return(resample_statistics(r, engine$x, engine$sizes, engine$grid, h, k, mask = m,
                                 variance_mode = own))
    resample_statistics(r, engine$x, engine$sizes, engine$grid, h, k, mask = m,
                        variance_mode = 1L, variances = variances)
  }
  data_call <- function(variances = NULL) {
    cut <- engine$data_pieces
    join_pieces(lapply(cut, piece, variances = variances), cut, engine$positions)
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
# count, rows in the sample's order). With `global` (whole_curve_settings), a
# list of the statistics and the global components of the same resamples
# (global_statistics' list), the library drawing each resample once per
# piece of the cut calls (cut_bootstrap_global).
engine_resamples <- function(engine, keys, setup, responses = FALSE, global = NULL) {
  plan <- resample_plan_here(engine)
  if (is.null(engine$resample_args) || !identical(setup, engine$resample_setup) ||
      !identical(plan, engine$resample_args_plan)) {
    engine$resample_args <- lapply(plan$bandwidths, function(b)
      bootstrap_arguments(setup, engine$order, engine$x, engine$sizes, engine$grid,
                          engine$bandwidths[b], engine$corrections[b],
                          engine$positions[, b, , drop = FALSE], sys.call()))
    engine$resample_setup <- setup
    engine$resample_args_plan <- plan
  }
  if (!is.null(global))
    return(cut_bootstrap_global(engine$resample_args, plan, keys,
                                engine$positions, global, engine$floor))
  # in cut calls (call_split.R), but for the resamples themselves, which
  # the validation scripts ask for on small data
  if (!responses)
    return(cut_bootstrap(engine$resample_args, plan, keys, engine$positions))
  whole <- if (length(engine$resample_args) == 1L) engine$resample_args[[1L]] else
    bootstrap_arguments(setup, engine$order, engine$x, engine$sizes, engine$grid,
                        engine$bandwidths, engine$corrections, engine$positions, sys.call())
  out <- call_bootstrap(whole, keys, responses, sys.call())
  r <- out$responses
  if (!is.null(engine$order)) r[engine$order, ] <- out$responses
  list(stat = out$stat, responses = r)
}

# The global components of the data (responses an n x 1 matrix, rows in
# the order of the sample) that `whole` (whole_curve_settings) asks for, each
# group's noise level raised to the engine's floor where below it.
engine_global <- function(engine, responses, whole) {
  r <- if (is.null(engine$order)) responses else responses[engine$order, , drop = FALSE]
  global_statistics(engine$x, engine$sizes, engine$grid, y = r, l2_bw01 = whole$l2_bw01,
                    effect_bw01 = whole$effect_bw01, components = whole$components,
                    floor = engine$floor)
}

# The engine for resamples only, as the bootstrap's blocks take it: the
# statistics of the resamples of `setup` with the given keys.
# It carries long_calls = TRUE when the engine cuts those calls, so that
# bootstrap_maxima may run them whole in a child process.
resamples_of <- function(engine) {
  force(engine)
  structure(function(keys, setup) engine_resamples(engine, keys, setup),
            long_calls = engine_cuts(engine))
}

# The residual variances the engine's data call used.
engine_variances <- function(engine) engine$data_variances

# How the engine takes the data's residual variances: "exact" or "running
# sums".
engine_route <- function(engine) engine$route
