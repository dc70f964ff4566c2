# The multiscale test of equal regression curves: data and a grouping in, a
# decision for every pair of groups out, at a family-wise level alpha.
#
# One call passes through the R files in layers, each calling only its own
# layer and those below: the front end (this file, front_end.R,
# arguments.R), the core (core.R), the engine (positions.R, engine.R,
# bootstrap.R, gaussian_null.R, workers.R and others), the bindings of the
# library routines (resample_stat.R, peak_draw.R, ...) and checks.R at the
# bottom. docs/r-package.md lists every file and the route; test-layers.R
# keeps the direction.

# The generic carries the options that both methods share, so that args()
# and completion show them; the methods have them too. All three take them
# from one table, test_option_defaults (arguments.R). Options come after
# `...` and are matched by their full names only.
multiscale_test <- function(y, ...) UseMethod("multiscale_test")
multiscale_test <- with_option_formals(multiscale_test, alist(y = , ... = ))

# Formula interface: response ~ design | group, evaluated as lm does, with
# subset and na.action (see front_end.R); `subject` is looked up in
# `data` as the formula's variables are (or names a column of it).
multiscale_test.formula <- function(formula, data = NULL, subset, na.action = na.omit, ...) {
  matched <- match.call(expand.dots = FALSE)
  call <- recorded_call(match.call())
  refuse_dots(matched$..., call, own = c("formula", "data", "subset", "na.action"))
  frame <- formula_frame(formula, data, if (!missing(subset)) substitute(subset), na.action,
                         parent.frame(), call,
                         subject = subject_of_call(substitute(subject), data, formula, function() subject, call))
  result <- collect_notes({
    d <- check_test_data(frame$y, frame$x, frame$group, call, frame$subject)
    run_test(d, supplied_options(matched, environment(), call, d), frame$labels, call)
  })
  result$na_action <- frame$na_action
  result$formula <- formula
  result$x_kind <- d$x_kind
  result
}
multiscale_test.formula <- with_option_formals(
  multiscale_test.formula, alist(formula = , data = NULL, subset = , na.action = na.omit, ... = ))

multiscale_test.default <- function(y, x, group, ...) {
  matched <- match.call(expand.dots = FALSE)
  call <- recorded_call(match.call())
  labels <- c(y = deparse1(substitute(y)), x = deparse1(substitute(x)),
              group = deparse1(substitute(group)))
  if (missing(x)) refuse("x", "is missing: give the design points", call)
  if (missing(group)) refuse("group", "is missing: give the group of each observation", call)
  refuse_dots(matched$..., call, own = c("y", "x", "group"))
  if (!is.null(subject)) labels[["subject"]] <- deparse1(substitute(subject))
  result <- collect_notes({
    d <- check_test_data(y, x, group, call, subject)
    run_test(d, supplied_options(matched, environment(), call, d), labels, call)
  })
  result$x_kind <- d$x_kind
  result
}
multiscale_test.default <- with_option_formals(multiscale_test.default,
                                               alist(y = , x = , group = , ... = ))

# The internal entry for validation scripts that study the pieces of a test
# (?test_steps): the checks of multiscale_test.default and the core's
# set-up, steps 1 to 4 (core.R), as a list that calibrate(), test_result()
# and the engine's functions take; run_steps() finishes the test.
test_steps <- function(y, x, group, ...) {
  matched <- match.call(expand.dots = FALSE)
  call <- sys.call()
  if (missing(x)) refuse("x", "is missing: give the design points", call)
  if (missing(group)) refuse("group", "is missing: give the group of each observation", call)
  refuse_dots(matched$..., call, own = c("y", "x", "group"))
  d <- check_test_data(y, x, group, call, subject)
  steps <- set_up_test(d, supplied_options(matched, environment(), call, d), call)
  steps$labels <- c(y = deparse1(substitute(y)), x = deparse1(substitute(x)),
                    group = deparse1(substitute(group)))
  if (!is.null(subject)) steps$labels[["subject"]] <- deparse1(substitute(subject))
  steps$call <- call
  steps
}
test_steps <- with_option_formals(test_steps, alist(y = , x = , group = , ... = ))

run_steps <- function(steps) test_result(steps, calibrate(steps), steps$labels, steps$call)
