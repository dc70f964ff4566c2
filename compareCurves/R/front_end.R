# The front end of multiscale_test: the formula and its model frame (subset,
# na.action) and the checks of the data. The methods (multiscale_test.R)
# hand the checked data, with the options checked in arguments.R, to the
# core's run_test() (core.R).

# The pieces of `response ~ design | group`, each one variable or expression.
formula_parts <- function(formula, call) {
  form <- "must have the form `response ~ design | group`"
  if (!inherits(formula, "formula") && !(is.call(formula) && identical(formula[[1L]], as.name("~"))))
    refuse("formula", sprintf("%s, not %s", form, describe(formula)), call)
  rhs <- if (length(formula) == 3L) formula[[3L]]
  # update() writes the right-hand side of `. ~ . | g` in parentheses
  while (is.call(rhs) && identical(rhs[[1L]], as.name("(")) && length(rhs) == 2L) rhs <- rhs[[2L]]
  if (!is.call(rhs) || !identical(rhs[[1L]], as.name("|")) || length(rhs) != 3L)
    refuse("formula", sprintf("%s: `%s` has no `| group` part", form, deparse1(formula)), call)
  parts <- list(y = formula[[2L]], x = rhs[[2L]], group = rhs[[3L]])
  operators <- c("+", "-", "*", "/", ":", "^", "%in%", "|", "~")
  role <- c(y = "response", x = "design", group = "group")
  for (p in names(parts)) {
    e <- parts[[p]]
    if (is.call(e) && deparse1(e[[1L]]) %in% operators)
      refuse("formula", sprintf("%s: its %s part `%s` is not one variable%s", form, role[[p]], deparse1(e),
                                if (p == "group") "; to cross factors, write interaction(a, b)" else
                                  if (p == "x") "; the test compares curves of a single design variable" else ""),
             call)
  }
  same <- outer(seq_along(parts), seq_along(parts),
                Vectorize(function(a, b) a < b && identical(parts[[a]], parts[[b]])))
  if (any(same)) {
    w <- which(same, arr.ind = TRUE)[1L, ]
    refuse("formula", sprintf("%s: `%s` is both the %s and the %s", form, deparse1(parts[[w[1L]]]),
                              role[[w[1L]]], role[[w[2L]]]), call)
  }
  parts
}

# The subjects of a formula call as the model frame takes them: the call's
# expression where it names a column of `data` or a variable of the
# formula's environment (subject = id, or "id"); else the value the call
# gives, as list(value = ...): a vector from do.call() or a wrapper's own
# variable (value() evaluates the argument in the caller).
subject_of_call <- function(expr, data, formula, value, call) {
  if (is.null(expr)) return(NULL)
  if (is.character(expr) && length(expr) == 1L && !is.na(expr)) return(as.name(expr))
  if (is.name(expr) || is.call(expr)) {
    env <- environment(formula)
    known <- function(v)
      (is.list(data) && v %in% names(data)) || (is.environment(data) && exists(v, envir = data)) ||
        (!is.null(env) && exists(v, envir = env))
    if (all(vapply(all.vars(expr), known, NA))) return(expr)
  }
  given <- tryCatch(value(), error = function(e)
    refuse("subject", sprintf("`%s` is neither a column of `data` nor a variable the formula or the caller can see: %s",
                              deparse1(expr), conditionMessage(e)), call))
  if (is.null(given)) return(NULL)
  list(value = given)
}

# The model frame of the formula as lm makes it: variables looked up in
# `data`, then in the formula's environment; `subset` evaluated there too;
# then `na.action` (default na.omit), whose record of dropped rows is kept.
# Each step's error is reported against its own argument. `subset` is the
# unevaluated expression (model.frame evaluates it in the data, then in the
# formula's environment); `na_action` the value given.
formula_frame <- function(formula, data, subset, na_action, caller, call, subject = NULL) {
  parts <- formula_parts(formula, call)
  if (!is.null(data) && !is.list(data) && !is.environment(data))
    refuse("data", sprintf("must be a data frame, a list or an environment, not %s", describe(data)), call)
  env <- environment(formula)
  if (is.null(env)) env <- caller
  rhs <- call("+", parts$x, parts$group)
  # subjects given as values (subject_of_call) enter the frame as a
  # variable of their own, so that subset and na.action apply to them too
  subject_label <- if (is.name(subject) || is.call(subject)) deparse1(subject) else "subject"
  if (is.list(subject)) {
    holder <- new.env(parent = env)
    assign("(subject)", subject$value, envir = holder)
    env <- holder
    subject <- as.name("(subject)")
  }
  if (!is.null(subject)) {
    if (any(vapply(parts, identical, NA, subject)))
      refuse("subject", sprintf("`%s` is also a variable of the formula: give the column that identifies the subjects",
                                deparse1(subject)), call)
    rhs <- call("+", rhs, subject)
  }
  vars <- stats::as.formula(call("~", parts$y, rhs), env = env)

  frame_call <- function(subset)
    as.call(c(list(quote(stats::model.frame), vars, data = data), subset,
              list(na.action = quote(stats::na.pass), drop.unused.levels = TRUE)))
  # a subject vector of another length than the data is the subject's fault
  frame_error <- function(e) {
    if (!is.null(subject) && grepl("variable lengths differ", conditionMessage(e), fixed = TRUE) &&
        grepl(deparse1(subject), conditionMessage(e), fixed = TRUE))
      refuse("subject", sprintf("must give one subject per observation, as long as the formula's variables: %s",
                                conditionMessage(e)), call)
    refuse("formula", sprintf("cannot be evaluated on `data`: %s", conditionMessage(e)), call)
  }
  frame <- tryCatch(eval(frame_call(NULL), caller), error = frame_error)
  if (!is.null(subset))
    frame <- tryCatch(eval(frame_call(list(subset = subset)), caller), error = function(e)
      refuse("subset", sprintf("cannot be applied: %s; give a logical or index vector over the rows of `data`",
                               conditionMessage(e)), call))
  if (ncol(frame) != 3L + !is.null(subject))
    refuse("formula", "must name three different variables: response, design and group", call)

  if (is.null(na_action)) na_action <- getOption("na.action", "na.omit")
  if (is.character(na_action) && length(na_action) == 1L)
    na_action <- tryCatch(get(na_action, mode = "function", envir = caller), error = function(e) NULL)
  if (!is.function(na_action))
    refuse("na.action", "must be a function such as na.omit, na.exclude or na.fail, or its name", call)
  frame <- tryCatch(na_action(frame), error = function(e)
    refuse("na.action", sprintf("refused the data: %s. Use na.action = na.omit to drop the rows with missing values",
                                conditionMessage(e)), call))
  labels <- vapply(parts, deparse1, "")
  if (!is.null(subject)) labels[["subject"]] <- subject_label
  list(y = frame[[1L]], x = frame[[2L]], group = frame[[3L]],
       subject = if (!is.null(subject)) frame[[4L]],
       labels = labels, na_action = attr(frame, "na.action"))
}

# The data of a test: numeric response and design without missing values, a
# group for each observation, at least two groups, and in every group at
# least two distinct design points (a local linear curve needs them). Levels
# without observations are dropped with a warning. Returns y, x, the
# grouping factor and the subjects (a factor of the labels that occur, or
# NULL; see check_subject).
check_test_data <- function(y, x, group, call, subject = NULL) {
  remedy <- "drop those observations, or use the formula method, whose na.action = na.omit drops them"
  # a design of dates, times or durations is taken as its numbers
  x_kind <- time_kind(x)
  if (!is.null(x_kind)) x <- time_number(x, x_kind, "x", call)
  for (arg in c("y", "x")) {
    v <- get(arg)
    if (!is.numeric(v) || (!is.null(dim(v)) && NCOL(v) != 1L))
      refuse(arg, sprintf("must be a numeric vector, not %s%s", describe(v), numeric_remedy(v, arg)), call)
    bad <- which(!is.finite(v))
    # na.omit drops missing values and NaN, not infinite values
    if (length(bad))
      refuse(arg, sprintf("holds a missing, NaN or infinite value at position %s: %s",
                          index_list(bad),
                          if (any(is.infinite(v[bad]))) "drop those observations (an infinite value is not missing: na.omit keeps it)"
                          else remedy), call)
  }
  y <- as.vector(y)
  x <- as.vector(x)
  check_same_length(x, "x", length(y), "y", call)
  if (!length(y))
    refuse("y", "holds no observations: there is nothing to compare", call)
  if (is.null(group) || !is.atomic(group) || length(group) != length(y))
    refuse("group", sprintf("must be a vector with one group per observation (%.0f of them), not %s of length %.0f",
                            length(y), describe(group), length(group)), call)
  if (anyNA(group))
    refuse("group", sprintf("holds NA (missing group) at position %s: %s",
                            index_list(which(is.na(group))), remedy), call)
  group <- if (is.factor(group)) group else factor(group)
  # A level NA (addNA, factor(exclude = NULL)) is a group of its own: it is
  # labelled "NA", as print shows it, since a label NA matches no
  # observation.
  if (anyNA(levels(group))) {
    if ("NA" %in% levels(group))
      refuse("group", "has both the level NA (from addNA) and the level \"NA\": rename one of them", call)
    levels(group)[is.na(levels(group))] <- "NA"
  }
  empty <- levels(group)[tabulate(group, nlevels(group)) == 0L]
  if (length(empty)) {
    note(sprintf("group level%s without observations dropped: %s",
                 if (length(empty) > 1L) "s" else "", capped(empty)))
    group <- droplevels(group)
  }
  if (nlevels(group) < 2L)
    refuse("group", sprintf("must hold at least two groups to compare, but holds only %s",
                            if (nlevels(group)) sprintf("\"%s\"", levels(group)) else "none"), call)
  distinct <- vapply(split(x, group), function(v) length(unique(v)), 0L)
  thin <- names(distinct)[distinct < 2L]
  if (length(thin))
    refuse("x", sprintf("takes a single value in group%s %s: a group's curve needs at least two distinct design points. Drop the group (subset = ) or merge it with another%s",
                        if (length(thin) > 1L) "s" else "", quoted_list(thin),
                        if (all(tabulate(group, nlevels(group)) == 1L))
                          ". Every group holds one observation: is `group` the grouping variable?" else ""),
           call)
  list(y = y, x = x, group = group, subject = check_subject(subject, group, call), x_kind = x_kind)
}

# Dates, date-times and durations as the design: their kind and the unit
# their numbers count ("days" for a Date, "secs" for a date-time, a
# duration's own units), with a date-time's time zone, or NULL for anything else.
time_kind <- function(v) {
  if (inherits(v, "Date")) c(kind = "Date", unit = "days")
  else if (inherits(v, "POSIXt")) {
    tz <- attr(as.POSIXct(v), "tzone")
    c(kind = "POSIXt", unit = "secs", tz = if (length(tz) && nzchar(tz[1L])) tz[1L] else "")
  }
  else if (inherits(v, "difftime")) c(kind = "difftime", unit = units(v))
}

# A date, date-time or duration as the number of the design's units it
# counts (dates and date-times from 1970-01-01 UTC); refused naming `arg`
# when it is of another kind than the design (`kind`, from time_kind).
time_number <- function(v, kind, arg, call) {
  if (!identical(time_kind(v)[["kind"]], kind[["kind"]]))
    refuse(arg, sprintf("is %s, but the design is %s: give both as the same kind",
                        describe(v), c(Date = "a Date", POSIXt = "a date-time",
                                       difftime = "a duration (difftime)")[[kind[["kind"]]]]), call)
  if (kind[["kind"]] == "difftime") as.numeric(v, units = kind[["unit"]])
  else if (kind[["kind"]] == "POSIXt") as.numeric(as.POSIXct(v))
  else as.numeric(unclass(v))
}

# The subjects of repeated measures: one label per observation, no missing
# one, each subject in one group only, and in every group at least the
# subjects the core needs (subjects_per_group(): the calibration resamples
# whole subjects, and a group's curve rests on its subjects, not on its
# observations). Returns a factor whose levels are the sorted labels that
# occur, so that the resampling numbers the subjects by their labels,
# whatever the order of the rows.
check_subject <- function(subject, group, call) {
  if (is.null(subject)) return(NULL)
  n <- length(group)
  if (!is.atomic(subject) || !is.null(dim(subject)) && NCOL(subject) != 1L || length(subject) != n)
    refuse("subject", sprintf("must be a vector with one subject per observation (%.0f of them), not %s of length %.0f",
                              n, describe(subject), length(subject)), call)
  if (anyNA(subject))
    refuse("subject", sprintf("holds NA (missing subject) at position %s: drop those observations, or use the formula method, whose na.action = na.omit drops them",
                              index_list(which(is.na(subject)))), call)
  subject <- factor(as.vector(subject))
  groups_of <- tapply(as.integer(group), subject, function(g) length(unique(g)))
  shared <- names(groups_of)[groups_of > 1L]
  if (length(shared)) {
    s <- shared[1L]
    refuse("subject", sprintf("\"%s\" appears in groups %s: a subject's observations must all lie in one group (%d subject%s in more than one). If subjects are numbered within each group, so that a label names different subjects in different groups, give subject = interaction(group, subject)",
                              s, quoted_list(levels(group)[sort(unique(as.integer(group)[subject == s]))]),
                              length(shared), if (length(shared) > 1L) "s are" else " is"), call)
  }
  per_group <- tapply(subject, group, function(s) length(unique(s)))
  needed <- subjects_per_group()
  short <- per_group < needed
  few <- names(per_group)[short]
  if (length(few))
    refuse("subject", sprintf("gives group%s %s fewer than %d subjects (%s): a group's curve needs several subjects",
                              if (length(few) > 1L) "s" else "", quoted_list(few),
                              needed, index_list(per_group[short])), call)
  subject
}

# How to turn a non-numeric response into numbers, for the refusal: dates,
# times and durations count days, seconds or their units, and a factor's
# codes are not its values.
numeric_remedy <- function(v, arg) {
  if (inherits(v, "Date"))
    sprintf(": give as.numeric(%s), the days since 1970-01-01", arg)
  else if (inherits(v, "POSIXt"))
    sprintf(": give as.numeric(%s), the seconds since 1970-01-01 UTC", arg)
  else if (inherits(v, "difftime"))
    sprintf(": give as.numeric(%s, units = \"%s\")", arg, units(v))
  else if (is.factor(v))
    sprintf(": a factor's codes are not its values; give as.numeric(as.character(%s)) if its levels are numbers", arg)
  else if (is.character(v))
    sprintf(": give as.numeric(%s) if it holds numbers written as text", arg)
  else ""
}
