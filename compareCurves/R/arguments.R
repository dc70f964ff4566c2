# The options of multiscale_test and simulate_null: each option's default,
# written once in the table below, and each option's check, written once in
# check_option(). Front end: the methods of multiscale_test (multiscale_test.R,
# front_end.R) and simulate_null (null_front_end.R) check their options here
# before any arithmetic on them, and hand the checked values to the core.

# The options of multiscale_test, in the order of its formals, with their
# defaults. The generic and both methods take their formals from this table
# (with_option_formals), so that args() shows the defaults and a test keeps the
# three lists equal. NULL means "chosen by the core": the grid, the
# bandwidths and their corrections, the number of draws by calibration
# (default_n_sim), a seed drawn from the session, the range of x.
# `calibration` and `look` list their choices, the first the default. Not
# given, the calibration is "gaussian" with `null`, else the permutation for
# few subjects or small groups at shared design points (default_calibration,
# permutation.R), else "bootstrap"; the look is "both" but with the Gaussian
# field, which calibrates the local windows only.
test_option_defaults <- list(subject = NULL, grid = NULL, bandwidths = NULL, corrections = NULL,
                             alpha = 0.05, calibration = c("bootstrap", "gaussian", "permutation"),
                             look = c("both", "local"), n_sim = NULL, seed = NULL, range = NULL,
                             null = NULL, workers = 1L, cluster = NULL, progress = TRUE)

# The options a call may give by name after the data (subject is looked up
# in the data, as the formula's variables are: see the methods).
test_options <- setdiff(names(test_option_defaults), "subject")

calibrations <- test_option_defaults$calibration
looks <- test_option_defaults$look

# A function whose formals are `leading` (an alist: a method's own
# arguments) and then the options with their defaults, with the body and
# environment of `f`.
with_option_formals <- function(f, leading) {
  formals(f) <- c(leading, test_option_defaults)
  f
}

# The user's call with the generic's name, so that update() re-evaluates it:
# match.call() inside a method names the method, which is not exported.
recorded_call <- function(call) {
  call[[1L]] <- if ("package:compareCurves" %in% search()) quote(multiscale_test)
                else quote(compareCurves::multiscale_test)
  call
}

refuse_dots <- function(extra, call, own = character()) {
  if (!length(extra)) return(invisible())
  # the arguments' expressions, not their values: an argument that is not
  # one of the test's is refused before anything in it is evaluated
  given <- names(extra)
  if (is.null(given)) given <- character(length(extra))
  if (!nzchar(given[1L]))
    refuse("...", sprintf("holds an unnamed argument after the data: give options by their full names (%s)",
                          paste(test_options, collapse = ", ")), call)
  if (given[1L] == "weights")
    refuse(given[1L], "is not supported: the test weighs every observation alike, and its bootstrap gives each observation the size of its own residual, so noise whose variance differs between observations needs no weights", call)
  known <- c(own, names(test_option_defaults))
  distance <- utils::adist(given[1L], known, ignore.case = TRUE)[1L, ]
  close <- known[distance <= max(2, nchar(given[1L]) %/% 3) & distance == min(distance)]
  # a prefix of an argument's name (options are matched by their full names only)
  prefix <- known[startsWith(known, given[1L])]
  close <- unique(c(prefix, close))
  refuse(given[1L], sprintf("is not an argument of multiscale_test%s", if (length(close))
    sprintf(" (did you mean `%s`?)", close[1L]) else ""), call)
}

# The options in force for a method's call (`matched`, its match.call();
# `env`, its frame) on its checked data d: the options the call gives, each
# checked alone, then checked together and with the data
# (options_in_force). An option given as NULL is the same as one not given:
# its default applies. With a design of dates, times or durations
# (d$x_kind), grid and range may be given as such and the bandwidths as
# durations (time_options).
supplied_options <- function(matched, env, call, d) {
  given <- intersect(test_options, names(matched))
  options_in_force(checked_options(mget(given, envir = env), call, d$x_kind), d, call)
}

checked_options <- function(values, call, x_kind = NULL) {
  values <- values[!vapply(values, is.null, NA)]
  if (!is.null(x_kind)) values <- time_options(values, x_kind, call)
  for (arg in names(values)) values[[arg]] <- check_option(arg, values[[arg]], call)
  values
}

# The one check of each option on its own, with the value to use (n_sim,
# seed and workers as integers, calibration by its full name). `default`:
# whether leaving the option out gives a default (simulate_null's
# bandwidths have none).
check_option <- function(arg, v, call, default = TRUE) {
  switch(arg,
    grid = , bandwidths = , corrections = {
      check_finite(v, arg, call)
      if (!length(v))
        refuse(arg, if (default) "is empty: give at least one value, or leave it out for the default"
                    else "is empty", call)
      if (arg == "bandwidths") {
        check_positive(v, arg, call)
        if (anyDuplicated(v))
          refuse(arg, sprintf("holds a bandwidth twice, at position %s", index_list(which(duplicated(v)))),
                 call)
      }
    },
    alpha = if (!is.numeric(v) || length(v) != 1L || !is.finite(v) || v <= 0 || v >= 1)
      refuse(arg, "must be a single number strictly between 0 and 1", call),
    calibration = , look = {
      choices <- if (arg == "look") looks else calibrations
      i <- if (is.character(v) && length(v) == 1L && !is.na(v)) pmatch(v, choices) else NA
      if (is.na(i))
        refuse(arg, sprintf("must be one of %s", paste0("\"", choices, "\"", collapse = " or ")), call)
      v <- choices[i]
    },
    n_sim = v <- check_count(v, arg, 1, call),
    seed = v <- check_seed(v, call),
    range = {
      check_finite(v, arg, call)
      if (length(v) != 2L || v[1L] >= v[2L])
        refuse(arg, "must be two numbers, the lower end first, that enclose the design points", call)
    },
    null = if (!inherits(v, "multiscale_null"))
      refuse(arg, sprintf("must be the result of simulate_null() or the `null` element of a test, not %s",
                          describe(v)), call),
    workers = v <- check_count(v, arg, 1, call),
    cluster = check_cluster(v, call),
    progress = check_flag(v, arg, call))
  v
}

check_seed <- function(seed, call) {
  if (is.null(seed)) return(NULL)
  if (!is.numeric(seed) || length(seed) != 1L || !is.finite(seed) || seed != floor(seed) ||
      abs(seed) > .Machine$integer.max)
    refuse("seed", "must be NULL or a single whole number", call)
  as.integer(seed)
}

# A cluster of the parallel package whose connections are open.
check_cluster <- function(cluster, call) {
  if (!inherits(cluster, "cluster"))
    refuse("cluster", sprintf("must be a cluster made by the parallel package (parallel::makeCluster), not %s",
                              describe(cluster)), call)
  open <- tryCatch(all(vapply(cluster, function(node) is.null(node$con) || isOpen(node$con), NA)),
                   error = function(e) FALSE)
  if (!open) refuse("cluster", "is not running: it was stopped, or a worker has died; make a new one with parallel::makeCluster(), or leave `cluster` out", call)
}

# The grid and range of a design of dates, times or durations, given as the
# same kind, and its bandwidths given as durations, in the design's
# numbers; numbers are taken as they are.
time_options <- function(options, kind, call) {
  for (arg in intersect(c("grid", "range"), names(options)))
    if (!is.null(time_kind(options[[arg]])))
      options[[arg]] <- time_number(options[[arg]], kind, arg, call)
  if (inherits(options$bandwidths, "difftime"))
    options$bandwidths <- as.numeric(options$bandwidths, units = kind[["unit"]])
  options
}

# The options checked against each other and against the data d (from
# check_test_data), in force for the core: the table's defaults where none
# was given, the calibration chosen, `given` the names of the options the
# call gave. Refuses a range that does not enclose the design, a grid
# outside the range, a null that does not fit the data or comes with what
# it fixes, and corrections without their bandwidths.
options_in_force <- function(options, d, call) {
  given <- names(options)
  o <- test_option_defaults[test_options]
  o[given] <- options
  x <- d$x
  # the design's ends in its own kind (dates as dates), for the messages
  ends <- function(r) paste(format_locations(list(x_kind = d$x_kind), r, 7L), collapse = ", ")
  if (is.null(options$range)) {
    o$range <- base::range(x)
  } else {
    outside <- which(x < o$range[1L] | x > o$range[2L])
    if (length(outside))
      refuse("x", sprintf("lies outside `range` (%s) at position %s", ends(o$range), index_list(outside)),
             call)
  }
  if (!is.finite(o$range[2L] - o$range[1L]))
    refuse(if ("range" %in% given) "range" else "x",
           sprintf("spans %s to %s, an interval wider than the largest double: rescale the design (divide it by 1e10, say)",
                   format(o$range[1L]), format(o$range[2L])), call)

  null <- o$null
  o$calibration <- if ("calibration" %in% given) o$calibration
                   else if (!is.null(null)) "gaussian"
                   else default_calibration(d$x, d$group, d$subject)
  # both looks by default, calibrated by the bootstrap's resamples or the
  # permutation's relabellings; the Gaussian field covers the local windows
  o$look <- if ("look" %in% given) o$look
            else if (o$calibration == "gaussian") "local" else looks[1L]
  if (o$look == "both" && o$calibration == "gaussian")
    refuse("look", sprintf("\"both\" needs the bootstrap or the permutation: the Gaussian field calibrates the local windows only. Use calibration = \"bootstrap\" for the whole-curve look as well, or look = \"local\"%s",
                           if (is.null(null)) "" else " (a simulated `null` is Gaussian)"), call)
  if (o$calibration != "gaussian" && !is.null(null))
    refuse("null", "is a simulated Gaussian null: it goes with calibration = \"gaussian\"", call)
  if (o$calibration == "permutation" && is.null(d$subject) && !any(shared_points(d$x, d$group)))
    refuse("calibration", "\"permutation\" without `subject` moves the groups' labels among observations at the same design point, and no design point holds observations of two groups", call)
  if (!is.null(d$subject) && o$calibration == "gaussian")
    refuse("subject", "goes with the bootstrap calibration: the Gaussian field assumes independent observations, so repeated measures of a subject are calibrated by resampling whole subjects (calibration = \"bootstrap\")", call)
  if (!is.null(null)) {
    clash <- intersect(c("grid", "bandwidths", "corrections", "n_sim", "seed"), given)
    if (length(clash))
      refuse(clash[1L], "comes from `null`: give either `null` or this argument", call)
    if (null$n_groups != nlevels(d$group))
      refuse("null", sprintf("was simulated for %.0f groups, but `group` has %.0f",
                             null$n_groups, nlevels(d$group)), call)
  } else {
    if (!is.null(o$grid)) {
      outside <- which(o$grid < o$range[1L] | o$grid > o$range[2L])
      if (length(outside))
        refuse("grid", sprintf("lies outside the range (%s) of the design at position %s",
                               ends(o$range), index_list(outside)), call)
    }
    if (is.null(o$bandwidths) && !is.null(o$corrections))
      refuse("corrections", "needs `bandwidths`: give the bandwidths they belong to", call)
    if (!is.null(o$corrections))
      check_same_length(o$corrections, "corrections", length(o$bandwidths), "bandwidths", call)
  }
  o$given <- given
  o
}
