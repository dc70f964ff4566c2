# Robustness sweep: the test, the functions on its result and the two peers
# (sm::sm.ancova, fANCOVA::T.L2 through validation/peers.R) on small,
# seeded data sets of the kinds a statistician meets: heavy tails, jumps,
# outliers, tiny and uneven groups, few distinct design points, designs that
# barely overlap, repeated measures, missing values, every kind of grouping
# vector, dates, extreme scales, no noise, infinite values, many groups,
# tibbles and data.tables, few draws, extreme levels, two workers.
#
# Each case runs in a forked process of its own (a crash of R loses that
# case only and is reported as one) and records, for each step, one of
#   answered | refused (the package's compareCurves_input_error) |
#   error (an error of another class) | crash | timeout
# with the condition's class and message, the warnings given, and for a fit
# the pairs whose p-value is missing although the pair is comparable
# ("NaN p"), the pairs not comparable, the smallest p-value and the largest
# statistic. Where a case is a rescaling or re-encoding of another (`same`),
# its statistics are compared with that case's: the test is invariant under
# affine maps of the design, positive scalings of the response, and the
# encoding of the groups and of the data frame.
#
# Usage, from the root of the repository with the package installed
# (tools/install-r-package.sh build/R-library):
#   R_LIBS=build/R-library Rscript validation/robustness/sweep.R [--cores=3] [--out=FILE]
#     [--only=REGEX] [--calibration=gaussian]
# Writes a table (tab-separated) to --out (default validation/robustness/sweep.tsv)
# and prints it.

Sys.setenv(OPENBLAS_NUM_THREADS = "1")
source("validation/script_options.R")
source("validation/peers.R")
suppressPackageStartupMessages(library(compareCurves))
cores <- option("cores", 3)
out_file <- option("out", file.path(script_dir, "sweep.tsv"))
only <- option("only", "")
# --calibration=gaussian runs every case without subjects that names no
# calibration of its own with the Gaussian one
calibration <- option("calibration", "")
n_sim_default <- 99
time_limit <- 300

# ---- data generators ---------------------------------------------------

curve_a <- function(x) sin(2 * pi * x)
curve_b <- function(x) sin(2 * pi * x) + 0.8 * exp(-((x - 0.5) / 0.1)^2)

# Groups of the given sizes (named by letters), design from `xgen`, curve of
# group 1 curve_a, of the others curve_b (or curve_a when `same_curves`),
# noise from `noise`.
two_groups <- function(sizes = c(80, 80), xgen = stats::runif, noise = function(n) stats::rnorm(n, sd = 0.3),
                       same_curves = FALSE, labels = letters[seq_along(sizes)]) {
  g <- rep(labels, sizes)
  x <- unlist(lapply(sizes, xgen))
  first <- g == labels[1L]
  f <- if (same_curves) curve_a(x) else ifelse(first, curve_a(x), curve_b(x))
  data.frame(y = f + noise(length(x)), x = x, g = g, stringsAsFactors = FALSE)
}

# A design of k distinct values in [0, 1], each repeated.
tied <- function(k) function(n) sample(seq(0, 1, length.out = k), n, replace = TRUE)

# Subjects: `per_group` subjects of `per_subject` observations in each group.
with_subjects <- function(per_group, per_subject, groups = 2L) {
  n <- per_group * per_subject
  d <- two_groups(rep(n, groups))
  d$id <- paste0(d$g, rep(seq_len(per_group), each = per_subject))
  # a subject's own level shift: repeated measures are correlated
  shift <- stats::rnorm(length(unique(d$id)), sd = 0.3)
  d$y <- d$y + shift[match(d$id, unique(d$id))]
  d
}

ordinary <- function() two_groups()

# A real data set with its columns renamed y, x, g (and id), as a plain
# data frame.
real <- function(data, y, x, g, id = NULL) {
  cols <- c(y = y, x = x, g = g, id = id)
  d <- as.data.frame(data)[cols]
  names(d) <- names(cols)
  for (v in names(d)) if (is.factor(d[[v]]) && v != "g") d[[v]] <- factor(d[[v]], ordered = FALSE)
  rownames(d) <- NULL
  d
}

# Every case: a name, a generator (run under set.seed(seed)), the seed, the
# subject column (or NULL), options for multiscale_test, and the case whose
# statistics this one must reproduce (`same`).
case <- function(name, make, seed = 1, subject = NULL, options = list(), same = NA_character_,
                 tolerance = 1e-10)
  list(name = name, make = make, seed = seed, subject = subject, options = options, same = same,
       tolerance = tolerance)

cases <- list(
  case("ordinary", ordinary),
  case("ordinary, gaussian calibration", ordinary, options = list(calibration = "gaussian")),
  case("identical curves", function() two_groups(same_curves = TRUE)),
  # heavy tails, jumps, outliers
  case("t2 noise", function() two_groups(noise = function(n) 0.3 * stats::rt(n, 2))),
  case("Cauchy noise", function() two_groups(noise = function(n) 0.3 * stats::rcauchy(n))),
  case("jump in one curve", function() {
    d <- two_groups(same_curves = TRUE)
    d$y <- d$y + ifelse(d$g == "b" & d$x > 0.5, 1, 0)
    d
  }),
  case("jump in both curves", function() {
    d <- two_groups(same_curves = TRUE)
    d$y <- d$y + ifelse(d$x > 0.5, 2, 0)
    d
  }),
  case("5% outliers of +20", function() {
    d <- ordinary()
    i <- sample(nrow(d), 8)
    d$y[i] <- d$y[i] + 20
    d
  }),
  case("one outlier of 1e6", function() {
    d <- ordinary()
    d$y[3] <- 1e6
    d
  }),
  # tiny and very uneven groups
  case("sizes 1 and 500", function() two_groups(c(1, 500))),
  case("sizes 2 and 500", function() two_groups(c(2, 500))),
  case("sizes 3 and 500", function() two_groups(c(3, 500))),
  case("sizes 5 and 500", function() two_groups(c(5, 500))),
  case("sizes 5 and 5", function() two_groups(c(5, 5))),
  case("sizes 3, 3 and 3", function() two_groups(c(3, 3, 3))),
  case("sizes 80, 80 and 2", function() two_groups(c(80, 80, 2))),
  case("sizes 12 and 500", function() two_groups(c(12, 500))),
  # few distinct design points
  case("2 distinct x", function() two_groups(xgen = tied(2))),
  case("3 distinct x", function() two_groups(xgen = tied(3))),
  case("5 distinct x", function() two_groups(xgen = tied(5))),
  case("all x tied", function() two_groups(xgen = function(n) rep(0.5, n))),
  case("x constant in one group", function() {
    d <- ordinary()
    d$x[d$g == "b"] <- 0.3
    d
  }),
  case("2 distinct x in one group", function() {
    d <- ordinary()
    d$x[d$g == "b"] <- tied(2)(sum(d$g == "b"))
    d
  }),
  case("one group on 2 x, 3 obs", function() {
    d <- ordinary()
    d <- d[c(which(d$g == "a"), which(d$g == "b")[1:3]), ]
    d$x[d$g == "b"] <- c(0.2, 0.2, 0.7)
    d
  }),
  # designs that barely meet or do not meet
  case("ranges barely overlap", NULL),
  case("ranges do not overlap", NULL),
  case("ranges touch at one point", NULL),
  case("one range inside the other", NULL),
  # repeated measures
  case("subjects, 10 of 6 obs", function() with_subjects(10, 6), subject = "id"),
  case("subjects of one observation", function() {
    d <- ordinary()
    d$id <- seq_len(nrow(d))
    d
  }, subject = "id"),
  case("one subject per group", function() {
    d <- ordinary()
    d$id <- d$g
    d
  }, subject = "id"),
  case("subjects crossed with groups", function() {
    d <- ordinary()
    d$id <- rep(1:10, length.out = nrow(d))
    d
  }, subject = "id"),
  case("many subjects of 2 obs", function() with_subjects(40, 2), subject = "id"),
  case("3 subjects per group", function() with_subjects(3, 20), subject = "id"),
  case("subjects, one with a single obs", function() {
    d <- with_subjects(10, 6)
    d <- d[-(2:6), ]
    d
  }, subject = "id"),
  case("subjects a factor with unused levels", function() {
    d <- with_subjects(10, 6)
    d$id <- factor(d$id, levels = c(unique(d$id), "nobody"))
    d
  }, subject = "id", same = "subjects, 10 of 6 obs"),
  case("subjects, gaussian calibration", function() with_subjects(10, 6), subject = "id",
       options = list(calibration = "gaussian")),
  # missing values
  case("NA in y", function() { d <- ordinary(); d$y[c(3, 90)] <- NA; d }),
  case("NaN in y", function() { d <- ordinary(); d$y[4] <- NaN; d }),
  case("NA in x", function() { d <- ordinary(); d$x[5] <- NA; d }),
  case("NA in group", function() { d <- ordinary(); d$g[7] <- NA; d }),
  case("NA in subject", function() { d <- with_subjects(10, 6); d$id[8] <- NA; d }, subject = "id"),
  case("all y NA in one group", function() { d <- ordinary(); d$y[d$g == "b"] <- NA; d }),
  # the grouping vector
  case("factor with unused levels", function() {
    d <- ordinary()
    d$g <- factor(d$g, levels = c("a", "z", "b"))
    d
  }, same = "ordinary"),
  case("character groups", ordinary, same = "ordinary"),
  case("logical groups", function() { d <- ordinary(); d$g <- d$g == "b"; d }, same = "ordinary"),
  case("integer groups", function() { d <- ordinary(); d$g <- ifelse(d$g == "a", 1L, 2L); d },
       same = "ordinary"),
  case("double groups", function() { d <- ordinary(); d$g <- ifelse(d$g == "a", 0.5, 2.5); d },
       same = "ordinary"),
  case("ordered factor groups", function() { d <- ordinary(); d$g <- factor(d$g, ordered = TRUE); d },
       same = "ordinary"),
  case("group labels with spaces, \" vs \" and \"\"", function() {
    d <- two_groups(c(60, 60, 60))
    d$g <- c(a = "a vs b", b = "", c = "NA")[d$g]
    d
  }),
  case("NA as a group (addNA)", function() {
    d <- two_groups(c(60, 60, 60))
    d$g <- addNA(factor(replace(d$g, d$g == "c", NA)))
    d
  }),
  case("group continuous by mistake", function() { d <- ordinary(); d$g <- d$x; d }),
  case("60 groups of 6", function() two_groups(rep(6, 60), labels = sprintf("g%02d", 1:60))),
  case("3 groups, one pair apart", function() {
    d <- two_groups(c(80, 80, 80))
    d$x[d$g == "c"] <- 2 + d$x[d$g == "c"]
    d$x[d$g == "b"] <- 2 * d$x[d$g == "b"] + 0.5
    d
  }),
  # the design's type
  case("integer x", function() {
    d <- two_groups(xgen = function(n) sample(1:40, n, replace = TRUE))
    d$y <- ifelse(d$g == "a", curve_a(d$x / 40), curve_b(d$x / 40)) + stats::rnorm(nrow(d), sd = 0.3)
    d
  }),
  case("y from scale() (a one-column matrix)", function() { d <- ordinary(); d$y <- scale(d$y); d }),
  case("x a factor", function() { d <- ordinary(); d$x <- factor(round(d$x, 1)); d }),
  case("x character", function() { d <- ordinary(); d$x <- as.character(d$x); d }),
  case("Date x", function() {
    d <- ordinary()
    d$x <- as.Date("2020-01-01") + round(365 * d$x)
    d
  }),
  case("POSIXct x", function() {
    d <- ordinary()
    d$x <- as.POSIXct("2020-01-01", tz = "UTC") + 86400 * 365 * d$x
    d
  }),
  case("difftime x", function() {
    d <- ordinary()
    d$x <- as.difftime(d$x * 10, units = "hours")
    d
  }),
  # scales
  case("y times 1e-200", function() { d <- ordinary(); d$y <- d$y * 1e-200; d }, same = "ordinary"),
  case("y times 1e200", function() { d <- ordinary(); d$y <- d$y * 1e200; d }, same = "ordinary"),
  case("y times 2^-1000", function() { d <- ordinary(); d$y <- d$y * 2^-1000; d }, same = "ordinary"),
  case("x times 1e-200", function() { d <- ordinary(); d$x <- d$x * 1e-200; d }, same = "ordinary"),
  case("x times 1e200", function() { d <- ordinary(); d$x <- d$x * 1e200; d }, same = "ordinary"),
  # x + 1e9 rounds the design to steps of 1.2e-7: statistics to about that
  case("x plus 1e9", function() { d <- ordinary(); d$x <- d$x + 1e9; d }, same = "ordinary",
       tolerance = 1e-6),
  case("x in 1e300 .. 1.7e308", function() { d <- ordinary(); d$x <- 1e300 + d$x * 1.7e308; d },
       same = "ordinary"),
  case("x from -1e308 to 1e308", function() { d <- ordinary(); d$x <- (2 * d$x - 1) * 1e308; d }),
  case("y times 1e-310 (subnormal)", function() { d <- ordinary(); d$y <- d$y * 1e-310; d }),
  case("y times 1.7e308 / 2", function() { d <- ordinary(); d$y <- d$y * 0.85e308; d }),
  case("x times 1e-310 (subnormal)", function() { d <- ordinary(); d$x <- d$x * 1e-310; d }),
  case("one x far out (100)", function() { d <- ordinary(); d$x[5] <- 100; d }),
  case("one y of 1e300 among O(1)", function() { d <- ordinary(); d$y[5] <- 1e300; d }),
  # no noise
  case("zero noise, equal curves", function() two_groups(same_curves = TRUE, noise = function(n) rep(0, n))),
  case("zero noise, different curves", function() two_groups(noise = function(n) rep(0, n))),
  case("zero noise in one group", function() {
    d <- ordinary()
    d$y[d$g == "a"] <- curve_a(d$x[d$g == "a"])
    d
  }),
  case("y constant", function() { d <- ordinary(); d$y <- 1; d }),
  case("y all zero", function() { d <- ordinary(); d$y <- 0; d }),
  # infinite values
  case("Inf in y", function() { d <- ordinary(); d$y[6] <- Inf; d }),
  case("-Inf in x", function() { d <- ordinary(); d$x[6] <- -Inf; d }),
  # many groups
  case("30 groups of 20", function() two_groups(rep(20, 30), labels = sprintf("g%02d", 1:30))),
  # data frames of other packages
  case("tibble", function() tibble::as_tibble(ordinary()), same = "ordinary"),
  case("data.table", function() data.table::as.data.table(ordinary()), same = "ordinary"),
  # real data sets with repeated measures (nlme, MASS), columns renamed
  case("nlme Orthodont: 4 ages, by sex", function()
    real(nlme::Orthodont, y = "distance", x = "age", g = "Sex", id = "Subject"), subject = "id"),
  case("nlme BodyWeight: rats 8, 4, 4", function()
    real(nlme::BodyWeight, y = "weight", x = "Time", g = "Diet", id = "Rat"), subject = "id"),
  case("nlme Milk: cows by diet", function()
    real(nlme::Milk, y = "protein", x = "Time", g = "Diet", id = "Cow"), subject = "id"),
  case("nlme Dialyzer: 7 pressures", function()
    real(nlme::Dialyzer, y = "rate", x = "pressure", g = "QB", id = "Subject"), subject = "id"),
  case("nlme Phenobarb: NA in conc", function()
    real(nlme::Phenobarb, y = "conc", x = "time", g = "Apgar", id = "Subject"), subject = "id"),
  case("MASS cabbages: head weight", function() real(MASS::cabbages, y = "VitC", x = "HeadWt", g = "Cult")),
  case("MASS Rabbit: 6 doses", function()
    real(MASS::Rabbit, y = "BPchange", x = "Dose", g = "Treatment", id = "Animal"), subject = "id"),
  # the options
  case("n_sim 20", ordinary, options = list(n_sim = 20)),
  case("bandwidth 5 (wider than the design)", ordinary, options = list(bandwidths = 5)),
  case("grid of one point", ordinary, options = list(grid = 0.5)),
  case("range wider than the design", ordinary, options = list(range = c(-1, 2))),
  case("seed negative", ordinary, options = list(seed = -7)),
  case("alpha 0.5", ordinary, options = list(alpha = 0.5)),
  case("subjects, workers 2", function() with_subjects(10, 6), subject = "id",
       options = list(workers = 2), same = "subjects, 10 of 6 obs"),
  case("n_sim 1", ordinary, options = list(n_sim = 1)),
  case("alpha 1e-6", ordinary, options = list(alpha = 1e-6)),
  case("alpha 0.999", ordinary, options = list(alpha = 0.999)),
  case("workers 2", ordinary, options = list(workers = 2), same = "ordinary"),
  case("gaussian, n_sim 20", ordinary, options = list(calibration = "gaussian", n_sim = 20))
)

# The designs of the overlap cases: group a on [lo_a, hi_a], b on [lo_b, hi_b].
overlap <- list("ranges barely overlap" = c(0, 0.55, 0.45, 1),
                "ranges do not overlap" = c(0, 0.4, 0.6, 1),
                "ranges touch at one point" = c(0, 0.5, 0.5, 1),
                "one range inside the other" = c(0, 1, 0.4, 0.6))
for (i in seq_along(cases)) {
  r <- overlap[[cases[[i]]$name]]
  if (is.null(r)) next
  cases[[i]]$make <- local({
    r <- r
    function() {
      d <- two_groups()
      a <- d$g == "a"
      d$x[a] <- r[1L] + (r[2L] - r[1L]) * d$x[a]
      d$x[!a] <- r[3L] + (r[4L] - r[3L]) * d$x[!a]
      d$y <- ifelse(a, curve_a(d$x), curve_b(d$x)) + stats::rnorm(nrow(d), sd = 0.3)
      d
    }
  })
}

# ---- running a step ----------------------------------------------------

# One step: its outcome, the condition's class and message, the warnings.
run_step <- function(expr, env = parent.frame()) {
  warnings <- character()
  setTimeLimit(elapsed = time_limit, transient = TRUE)
  on.exit(setTimeLimit(elapsed = Inf))
  value <- tryCatch(withCallingHandlers(eval(expr, env), warning = function(w) {
    warnings <<- c(warnings, conditionMessage(w))
    invokeRestart("muffleWarning")
  }), error = function(e) e)
  if (inherits(value, "error")) {
    msg <- conditionMessage(value)
    outcome <- if (inherits(value, "compareCurves_input_error")) "refused" else
      if (grepl("time limit", msg)) "timeout" else "error"
    return(list(outcome = outcome, class = class(value)[1L], message = msg, warnings = warnings,
                value = NULL))
  }
  list(outcome = "answered", class = "", message = "", warnings = warnings, value = value)
}

one_line <- function(s) {
  s <- gsub("[\t\r\n]+", " ", paste(s, collapse = " | "))
  if (nchar(s) > 300) paste0(substr(s, 1, 297), "...") else s
}

row_of <- function(case_name, step, s, extra = list()) {
  data.frame(case = case_name, step = step, outcome = s$outcome, class = s$class,
             message = one_line(s$message), n_warnings = length(s$warnings),
             warnings = one_line(unique(s$warnings)),
             nan_p = if (is.null(extra$nan_p)) NA_integer_ else extra$nan_p,
             not_comparable = if (is.null(extra$not_comparable)) NA_integer_ else extra$not_comparable,
             min_p = if (is.null(extra$min_p)) NA_real_ else extra$min_p,
             max_stat = if (is.null(extra$max_stat)) NA_real_ else extra$max_stat,
             stringsAsFactors = FALSE)
}

fit_summary <- function(r) {
  p <- r$pairs
  # (a pair compared by the whole curve alone has no multiscale statistic)
  list(nan_p = sum(p$comparable & !is.finite(p$p_value)) +
         sum(p$comparable & p$positions > 0 & !is.finite(p$statistic)),
       not_comparable = sum(!p$comparable),
       min_p = if (any(is.finite(p$p_value))) min(p$p_value, na.rm = TRUE) else NA_real_,
       max_stat = if (any(is.finite(p$statistic))) max(p$statistic, na.rm = TRUE) else NA_real_)
}

run_case <- function(cs) {
  set.seed(cs$seed)
  d <- cs$make()
  opts <- utils::modifyList(list(n_sim = n_sim_default, seed = 1, progress = FALSE), cs$options)
  if (nzchar(calibration) && is.null(cs$subject) && is.null(opts$calibration))
    opts$calibration <- calibration
  rows <- list()
  subj <- cs$subject
  # the formula interface, the subject given as the name of a column
  formula_call <- as.call(c(list(quote(multiscale_test), quote(y ~ x | g), data = quote(d)),
                            if (!is.null(subj)) list(subject = subj), opts))
  f <- run_step(formula_call)
  rows[[1L]] <- row_of(cs$name, "formula", f, if (!is.null(f$value)) fit_summary(f$value))
  # the default interface on the columns
  default_call <- as.call(c(list(quote(multiscale_test), quote(d$y), quote(d$x), quote(d$g)),
                            if (!is.null(subj)) list(subject = call("$", quote(d), as.name(subj))), opts))
  dflt <- run_step(default_call)
  rows[[2L]] <- row_of(cs$name, "default", dflt, if (!is.null(dflt$value)) fit_summary(dflt$value))
  fit <- if (!is.null(f$value)) f$value else dflt$value
  same <- NA
  if (!is.null(f$value) && !is.null(dflt$value))
    same <- identical(f$value$pairs$statistic, dflt$value$pairs$statistic) &&
      identical(f$value$pairs$p_value, dflt$value$pairs$p_value)
  if (!is.null(fit)) {
    png_file <- tempfile(fileext = ".png")
    pdf_file <- tempfile(fileext = ".pdf")
    on.exit(unlink(c(png_file, pdf_file)), add = TRUE)
    methods <- list(
      print = quote(utils::capture.output(print(fit))),
      summary = quote(utils::capture.output(print(summary(fit)))),
      glance = quote(generics::glance(fit)),
      tidy = quote(generics::tidy(fit)),
      as.data.frame = quote(as.data.frame(fit)),
      regions = quote(regions(fit)),
      "regions combined" = quote(regions(fit, combine = TRUE)),
      confint = quote(confint(fit)),
      "confint 0.5" = quote(confint(fit, level = 0.5)),
      position_stats = quote(position_stats(fit)),
      nobs = quote(stats::nobs(fit)),
      "formula()" = quote(stats::formula(fit)),
      update = quote(stats::update(fit, n_sim = 39)),
      "plot png" = quote({ grDevices::png(png_file, 1200, 800); on.exit(grDevices::dev.off()); plot(fit) }),
      "plot pdf bands" = quote({ grDevices::pdf(pdf_file); on.exit(grDevices::dev.off()); plot(fit, bands = TRUE) }))
    for (m in names(methods)) {
      s <- run_step(methods[[m]])
      rows[[length(rows) + 1L]] <- row_of(cs$name, m, s)
    }
  }
  # the peers on the same data, the group as whole numbers: both stop on a
  # character group ("non-numeric argument to binary operator"), T.L2 on
  # a factor too ("invalid 'x'")
  code <- function(g) as.integer(factor(g))
  peers <- list(sm.ancova = quote(peer_sm(d$x, d$y, code(d$g))),
                T.L2 = quote(peer_tl2(d$x, d$y, code(d$g), B = 50)))
  for (m in names(peers)) {
    s <- run_step(peers[[m]])
    p <- if (identical(s$outcome, "answered")) as.numeric(s$value)[1L] else NA_real_
    if (identical(s$outcome, "answered") && !is.finite(p)) s$outcome <- "answered, p not a number"
    rows[[length(rows) + 1L]] <- row_of(cs$name, m, s, list(min_p = p))
  }
  out <- do.call(rbind, rows)
  out$interfaces_agree <- same
  list(rows = out, statistic = if (!is.null(fit)) fit$pairs$statistic,
       p_value = if (!is.null(fit)) fit$pairs$p_value)
}

# cases whose data come from a package that is not installed are left out
needs <- c(tibble = "tibble", data.table = "data.table", "nlme " = "nlme", "MASS " = "MASS")
for (i in rev(seq_along(cases))) {
  pkg <- needs[vapply(names(needs), function(p) startsWith(cases[[i]]$name, p), NA)]
  if (length(pkg) && !requireNamespace(pkg, quietly = TRUE)) {
    cat(sprintf("left out (package %s not installed): %s\n", pkg, cases[[i]]$name))
    cases[[i]] <- NULL
  }
}
chosen <- if (nzchar(only)) Filter(function(cs) grepl(only, cs$name), cases) else cases
results <- parallel::mclapply(chosen, function(cs) {
  r <- try(run_case(cs), silent = TRUE)
  if (inherits(r, "try-error")) list(rows = data.frame(case = cs$name, step = "sweep",
                                                       outcome = "error in the sweep",
                                                       message = one_line(r), stringsAsFactors = FALSE))
  else r
}, mc.cores = cores, mc.preschedule = FALSE)

rows <- list()
for (i in seq_along(chosen)) {
  cs <- chosen[[i]]
  r <- results[[i]]
  if (is.null(r) || inherits(r, "try-error")) {
    # the forked process died: R crashed on this case
    rows[[i]] <- data.frame(case = cs$name, step = "case", outcome = "crash",
                            message = one_line(if (inherits(r, "try-error")) r else "process died"),
                            stringsAsFactors = FALSE)
    next
  }
  out <- r$rows
  out$same_as <- cs$same
  out$same_statistics <- NA
  if (!is.na(cs$same)) {
    ref <- results[[match(cs$same, vapply(chosen, `[[`, "", "name"))]]
    if (!is.null(ref$statistic) && !is.null(r$statistic))
      out$same_statistics <- isTRUE(all.equal(ref$statistic, r$statistic, tolerance = cs$tolerance)) &&
        identical(ref$p_value, r$p_value)
  }
  rows[[i]] <- out
}
all_columns <- unique(unlist(lapply(rows, names)))
rows <- lapply(rows, function(r) { r[setdiff(all_columns, names(r))] <- NA; r[all_columns] })
table <- do.call(rbind, rows)
utils::write.table(table, out_file, sep = "\t", row.names = FALSE, quote = FALSE, na = "")
cat(sprintf("%d cases, %d rows written to %s\n", length(chosen), nrow(table), out_file))

# A compact view: one line per case, the test's and the peers' outcomes,
# and every step that did not answer cleanly.
brief <- function(r, step) {
  s <- r[r$step == step, ]
  if (!nrow(s)) return("-")
  o <- s$outcome
  if (o == "answered" && isTRUE(s$nan_p > 0)) o <- "NaN p"
  if (o == "answered" && isTRUE(s$n_warnings > 0)) o <- "answered+warning"
  o
}
for (name in unique(table$case)) {
  r <- table[table$case == name, ]
  methods_bad <- r[!r$step %in% c("formula", "default", "sm.ancova", "T.L2") & r$outcome != "answered", ]
  cat(sprintf("%-34s formula: %-16s default: %-16s sm: %-10s T.L2: %-10s%s%s\n", name,
              brief(r, "formula"), brief(r, "default"), brief(r, "sm.ancova"), brief(r, "T.L2"),
              if (nrow(methods_bad)) sprintf(" methods failing: %s", paste(methods_bad$step, collapse = ", ")) else "",
              if (isFALSE(r$same_statistics[1L])) sprintf(" DIFFERS from %s", r$same_as[1L]) else ""))
}
