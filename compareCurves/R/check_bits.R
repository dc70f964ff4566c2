# Checks the installed libraries on this machine against recorded results:
# each case calls an entry routine through .C with recorded arguments and
# compares every output with the recorded bits. The package ships a subset of
# the project's conformance cases, recorded once from the reference build.
#
# Line format: `routine arg1 arg2 ... -> out1 out2 ...`, one case per line,
# `#` comments. Each argument and result is `d:` with comma-separated
# 16-hex-digit bit patterns of doubles (most significant first) or `i:` with
# comma-separated 32-bit ints; an entry routine's arguments are all its
# pointer arguments in order, outputs with their content before the call;
# after `->` come the outputs' contents after the call.

# For each entry routine (those of the three libraries and of the package's
# own library, whose bootstrap_stat, resample_stat and fit_inflation compute
# every bootstrap p-value, global_stat and bootstrap_global the global
# components, subject_noise, field_factor and field_draws the linear
# algebra of the subject correction and of the Gaussian field, pilot_fit the
# bootstrap's pooled fit, field_normals the field's normal draws): its
# arguments in order, named as the routine
# names its parameters, each with its type ("d" double, "i" int); which of
# them it writes; whether its NaN results carry fixed bits (peak_draw never
# makes a NaN; the others compare NaN-ness only, since a NaN made by
# arithmetic has the processor's sign); which arguments are counts (one
# element at least); and a guard that the vectors hold what the counts say,
# so that a malformed case is refused instead of reaching past a vector.
# The guards read a case's arguments by these names, first elements for
# counts.
case_routines <- list(
  multiscale_stat = list(
    args = c(y = "d", x = "d", group_sizes = "i", n_total = "i", n_groups = "i", grid = "d",
             bandwidths = "d", n_grid = "i", n_bandwidths = "i", corrections = "d",
             stat_matrix = "d"),
    counts = c("n_total", "n_groups", "n_grid", "n_bandwidths"), outputs = "stat_matrix",
    nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      # any group sizes: the routine reads no more than n_total observations
      n_total <- a$n_total[1L]; n_groups <- a$n_groups[1L]
      holds(a$y, n_total) && holds(a$x, n_total) && holds(a$group_sizes, n_groups) &&
        holds(a$grid, a$n_grid[1L]) && holds(a$bandwidths, a$n_bandwidths[1L]) &&
        holds(a$corrections, a$n_bandwidths[1L]) &&
        holds(a$stat_matrix, as.double(n_groups) * n_groups)
    }),
  cov_matrix = list(
    args = c(points = "d", widths = "d", n_pairs = "i", cov_out = "d"),
    counts = "n_pairs", outputs = "cov_out", nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      n <- a$n_pairs[1L]
      holds(a$points, n) && holds(a$widths, n) && holds(a$cov_out, as.double(n) * n)
    }),
  peak_draw = list(
    args = c(draws = "d", n_groups = "i", n_points = "i", corrections = "d", max_plain = "d",
             max_corrected = "d"),
    counts = c("n_groups", "n_points"), outputs = c("max_plain", "max_corrected"),
    nan_bits_fixed = TRUE,
    lengths_ok = function(a) {
      n_groups <- a$n_groups[1L]; n_points <- a$n_points[1L]
      (n_groups < 2L || n_points < 1L ||
         holds(a$draws, as.double(n_groups) * n_points) && holds(a$corrections, n_points)) &&
        length(a$max_plain) >= 1L && length(a$max_corrected) >= 1L
    }),
  resample_stat = list(
    args = c(y = "d", x = "d", group_sizes = "i", n_total = "i", n_groups = "i", grid = "d",
             bandwidths = "d", n_grid = "i", n_bandwidths = "i", corrections = "d",
             n_columns = "i", position_mask = "i", variance_mode = "i", variances = "d",
             stat = "d", want_positions = "i", fits = "d", normalised = "d", std_error = "d"),
    counts = c("n_total", "n_groups", "n_grid", "n_bandwidths", "n_columns", "variance_mode",
               "want_positions"),
    outputs = c("variances", "stat", "fits", "normalised", "std_error"), nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      n_total <- a$n_total[1L]; n_groups <- a$n_groups[1L]; n_columns <- a$n_columns[1L]
      if (n_groups <= 0L || n_columns <= 0L) return(TRUE)
      pairs <- as.double(n_groups) * (n_groups - 1) / 2
      cells <- as.double(max(a$n_grid[1L], 0L)) * max(a$n_bandwidths[1L], 0L)
      holds(a$group_sizes, n_groups) &&
        holds(a$x, observations(a$group_sizes, n_groups, n_total)) &&
        holds(a$y, as.double(max(n_total, 0L)) * n_columns) && holds(a$grid, a$n_grid[1L]) &&
        holds(a$bandwidths, a$n_bandwidths[1L]) && holds(a$corrections, a$n_bandwidths[1L]) &&
        holds(a$position_mask, pairs * cells) &&
        holds(a$variances, as.double(n_groups) * a$n_bandwidths[1L]) &&
        holds(a$stat, pairs * n_columns) &&
        (a$want_positions[1L] == 0L || holds(a$fits, n_groups * cells) &&
           holds(a$normalised, pairs * cells) && holds(a$std_error, pairs * cells))
    }),
  bootstrap_stat = list(
    args = c(centre = "d", scale = "d", unit = "i", n_units = "i", keys = "d", x = "d",
             group_sizes = "i", n_total = "i", n_groups = "i", grid = "d", bandwidths = "d",
             n_grid = "i", n_bandwidths = "i", corrections = "d", n_columns = "i",
             position_mask = "i", stat = "d", want_responses = "i", responses = "d"),
    counts = c("n_units", "n_total", "n_groups", "n_grid", "n_bandwidths", "n_columns",
               "want_responses"),
    outputs = c("stat", "responses"), nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      n_total <- a$n_total[1L]; n_groups <- a$n_groups[1L]; n_columns <- a$n_columns[1L]
      if (n_total <= 0L || n_groups <= 0L || n_columns <= 0L) return(TRUE)
      pairs <- as.double(n_groups) * (n_groups - 1) / 2
      cells <- as.double(max(a$n_grid[1L], 0L)) * max(a$n_bandwidths[1L], 0L)
      holds(a$centre, n_total) && holds(a$scale, n_total) && holds(a$unit, n_total) &&
        holds(a$keys, 2 * as.double(n_columns)) && holds(a$group_sizes, n_groups) &&
        holds(a$x, observations(a$group_sizes, n_groups, n_total)) &&
        holds(a$grid, a$n_grid[1L]) && holds(a$bandwidths, a$n_bandwidths[1L]) &&
        holds(a$corrections, a$n_bandwidths[1L]) && holds(a$position_mask, pairs * cells) &&
        holds(a$stat, pairs * n_columns) &&
        (a$want_responses[1L] == 0L || holds(a$responses, as.double(n_total) * n_columns))
    }),
  fit_inflation = list(
    args = c(x = "d", group_sizes = "i", n_total = "i", n_groups = "i", grid = "d",
             bandwidths = "d", n_grid = "i", n_bandwidths = "i", inflation = "d"),
    counts = c("n_total", "n_groups", "n_grid", "n_bandwidths"), outputs = "inflation",
    nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      n_groups <- a$n_groups[1L]; n_grid <- a$n_grid[1L]; n_bw <- a$n_bandwidths[1L]
      if (n_groups <= 0L || n_grid <= 0L || n_bw <= 0L) return(TRUE)
      holds(a$group_sizes, n_groups) &&
        holds(a$x, observations(a$group_sizes, n_groups, a$n_total[1L])) &&
        holds(a$grid, n_grid) && holds(a$bandwidths, n_bw) &&
        holds(a$inflation, as.double(n_grid) * n_bw * n_groups)
    }),
  global_stat = list(
    args = c(y = "d", from_keys = "i", centre = "d", scale = "d", unit = "i", n_units = "i",
             keys = "d", x = "d", group_sizes = "i", n_total = "i", n_groups = "i", grid = "d",
             n_grid = "i", l2_bandwidths = "d", n_l2 = "i", effect_bandwidth = "d",
             floor = "d", components = "i", n_columns = "i", variances = "d", lines = "d",
             pair_wald = "d", global_wald = "d", pair_l2 = "d", effect = "d"),
    counts = c("from_keys", "n_units", "n_total", "n_groups", "n_grid", "n_l2", "components",
               "n_columns"),
    outputs = c("variances", "lines", "pair_wald", "global_wald", "pair_l2", "effect"),
    nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      n_total <- a$n_total[1L]; n_groups <- a$n_groups[1L]; n_columns <- a$n_columns[1L]
      if (n_total <= 0L || n_groups <= 0L || n_columns <= 0L) return(TRUE)
      global_lengths_ok(a, n_groups, n_columns) &&
        (if (a$from_keys[1L] != 0L)
           holds(a$centre, n_total) && holds(a$scale, n_total) && holds(a$unit, n_total) &&
             holds(a$keys, 2 * as.double(n_columns))
         else holds(a$y, as.double(n_total) * n_columns)) &&
        holds(a$group_sizes, n_groups) &&
        holds(a$x, observations(a$group_sizes, n_groups, n_total)) &&
        holds(a$grid, a$n_grid[1L])
    }),
  bootstrap_global = list(
    args = c(centre = "d", scale = "d", unit = "i", n_units = "i", keys = "d", x = "d",
             group_sizes = "i", n_total = "i", n_groups = "i", grid = "d", bandwidths = "d",
             n_grid = "i", n_bandwidths = "i", corrections = "d", n_columns = "i",
             position_mask = "i", stat = "d", l2_bandwidths = "d", n_l2 = "i",
             effect_bandwidth = "d", floor = "d", components = "i", variances = "d",
             lines = "d", pair_wald = "d", global_wald = "d", pair_l2 = "d", effect = "d"),
    counts = c("n_units", "n_total", "n_groups", "n_grid", "n_bandwidths", "n_columns", "n_l2",
               "components"),
    outputs = c("stat", "variances", "lines", "pair_wald", "global_wald", "pair_l2", "effect"),
    nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      n_total <- a$n_total[1L]; n_groups <- a$n_groups[1L]; n_columns <- a$n_columns[1L]
      if (n_total <= 0L || n_groups <= 0L || n_columns <= 0L) return(TRUE)
      pairs <- as.double(n_groups) * (n_groups - 1) / 2
      cells <- as.double(max(a$n_grid[1L], 0L)) * max(a$n_bandwidths[1L], 0L)
      holds(a$centre, n_total) && holds(a$scale, n_total) && holds(a$unit, n_total) &&
        holds(a$keys, 2 * as.double(n_columns)) && holds(a$group_sizes, n_groups) &&
        holds(a$x, observations(a$group_sizes, n_groups, n_total)) &&
        holds(a$grid, a$n_grid[1L]) && holds(a$bandwidths, a$n_bandwidths[1L]) &&
        holds(a$corrections, a$n_bandwidths[1L]) && holds(a$position_mask, pairs * cells) &&
        holds(a$stat, pairs * n_columns) && global_lengths_ok(a, n_groups, n_columns)
    }),
  subject_noise = list(
    args = c(n_blocks = "i", block_sizes = "i", x = "d", s1 = "d", s2 = "d", den = "d",
             fallback = "i", count = "d", h = "d", residuals = "d", floor = "d", noise = "d"),
    counts = c("n_blocks", "h", "floor"), outputs = "noise", nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      n_blocks <- a$n_blocks[1L]
      if (n_blocks <= 0L) return(TRUE)
      if (!holds(a$block_sizes, n_blocks)) return(FALSE)
      total <- sum(as.double(pmax(a$block_sizes[seq_len(n_blocks)], 0L)))
      all(vapply(a[c("x", "s1", "s2", "den", "fallback", "count", "residuals", "noise")], holds,
                 NA, n = total))
    }),
  field_factor = list(
    args = c(covariance = "d", n = "i", share = "d", factor = "d", rank = "i", values = "d"),
    counts = c("n", "share", "rank"), outputs = c("factor", "rank", "values"),
    nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      n <- a$n[1L]
      n <= 0L || holds(a$covariance, as.double(n) * n) && holds(a$factor, as.double(n) * n) &&
        holds(a$values, n)
    }),
  field_draws = list(
    args = c(factor = "d", n_points = "i", rank = "i", normals = "d", n_draws = "i",
             n_groups = "i", contrasts = "d", values = "d"),
    counts = c("n_points", "rank", "n_draws", "n_groups"), outputs = "values",
    nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      n_points <- as.double(a$n_points[1L]); rank <- as.double(a$rank[1L])
      n_draws <- as.double(a$n_draws[1L]); n_groups <- as.double(a$n_groups[1L])
      n_points <= 0 || rank <= 0 || n_draws <= 0 || n_groups < 2 ||
        holds(a$factor, n_points * rank) && holds(a$normals, rank * n_draws * (n_groups - 1)) &&
        holds(a$contrasts, n_groups * (n_groups - 1)) &&
        holds(a$values, n_points * n_draws * n_groups)
    }),
  pilot_fit = list(
    args = c(n = "i", x = "d", y = "d", h = "d", fit = "d", leverage = "d", s0 = "d",
             s1 = "d", s2 = "d", den = "d", count = "d", fallback = "i"),
    counts = c("n", "h"),
    outputs = c("fit", "leverage", "s0", "s1", "s2", "den", "count", "fallback"),
    nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      n <- a$n[1L]
      n <= 0L || all(vapply(a[c("x", "y", "fit", "leverage", "s0", "s1", "s2", "den", "count",
                                "fallback")], holds, NA, n = n))
    }),
  field_normals = list(
    args = c(keys = "d", n = "i", normals = "d"), counts = "n", outputs = "normals",
    nan_bits_fixed = FALSE,
    lengths_ok = function(a) a$n[1L] <= 0L || holds(a$keys, 2) && holds(a$normals, a$n[1L]))
)

# The global components' options (the L2 bandwidths and their count, the
# average differences' bandwidth, the floor, the components) and outputs
# hold what the components ask for.
global_lengths_ok <- function(a, n_groups, n_columns) {
  has <- function(bit) bitwAnd(a$components[1L], bit) != 0L
  pairs <- as.double(n_groups) * (n_groups - 1) / 2
  n_l2 <- if (has(4L)) max(a$n_l2[1L], 0L) else 0
  holds(a$l2_bandwidths, n_l2) && length(a$effect_bandwidth) >= 1L &&
    length(a$floor) >= 1L && holds(a$variances, as.double(n_groups) * n_columns) &&
    (!has(3L) || holds(a$lines, 2 * as.double(n_groups) * n_columns)) &&
    (!has(1L) || holds(a$pair_wald, pairs * n_columns)) &&
    (!has(2L) || holds(a$global_wald, n_columns)) &&
    holds(a$pair_l2, pairs * n_l2 * n_columns) &&
    (!has(8L) || holds(a$effect, pairs * n_columns))
}

# The observations that the groups of a grouped layout take: a negative size
# is an empty group, and the groups end at n_total. `sizes` holds n_groups
# counts (checked before).
observations <- function(sizes, n_groups, n_total) {
  s <- as.double(sizes[seq_len(n_groups)])
  min(sum(s[s > 0]), max(n_total, 0))
}

holds <- function(v, n) is.na(n) || n <= 0 || length(v) >= n

check_bits <- function(cases = NULL) {
  call <- sys.call()
  if (is.null(cases)) cases <- system.file("conformance", "cases.txt", package = "compareCurves")
  if (!is.character(cases) || length(cases) != 1L || is.na(cases) || !nzchar(cases))
    refuse("cases", "must be the name of a file of conformance cases", call)
  if (!file.exists(cases)) refuse("cases", sprintf("names no file: %s", cases), call)
  lines <- readLines(cases, warn = FALSE)
  numbers <- which(nzchar(lines) & !startsWith(lines, "#"))
  routine <- sub(" .*", "", lines[numbers])
  # Routines that return their result by value cannot be called through .C.
  skipped <- !routine %in% names(case_routines)
  problems <- vapply(lines[numbers[!skipped]], replay_case, character(1), USE.NAMES = FALSE)
  numbers <- numbers[!skipped]
  replayed <- routine[!skipped]
  failed <- !is.na(problems)
  routines <- factor(replayed, names(case_routines))
  structure(list(file = normalizePath(cases, winslash = "/"),
                 passed = table(routines[!failed]),
                 failed = table(routines[failed]),
                 skipped = table(routine[skipped]),
                 failures = data.frame(line = numbers[failed], routine = replayed[failed],
                                       problem = problems[failed], stringsAsFactors = FALSE),
                 ok = length(numbers) > 0L && !any(failed)),
            class = "compareCurves_bits")
}

# Replays one case: NA when every output has its recorded bits and every
# input comes back unchanged, else what went wrong.
replay_case <- function(line) {
  parts <- strsplit(line, " ", fixed = TRUE)[[1L]]
  info <- case_routines[[parts[1L]]]
  arrow <- match("->", parts)
  if (is.na(arrow)) return("malformed: no `->`")
  args <- lapply(parts[seq_len(arrow - 1L)[-1L]], parse_case_vector)
  results <- lapply(parts[-seq_len(arrow)], parse_case_vector)
  types <- vapply(c(args, results), function(v) if (is.null(v)) "" else typeof(v), "")
  type_of <- c(d = "double", i = "integer")
  expected <- unname(type_of[c(info$args, info$args[info$outputs])])
  if (!identical(types, expected)) return("malformed: arguments or results of the wrong number or type")
  names(args) <- names(info$args)
  if (any(lengths(args[info$counts]) < 1L) || !info$lengths_ok(args))
    return("malformed: a vector is shorter than its count says")

  out <- do.call(.C, c(list(entry_routine(parts[1L])), args, NAOK = TRUE))
  for (k in seq_along(info$outputs))
    if (!same_case_bits(out[[info$outputs[k]]], results[[k]], info$nan_bits_fixed))
      return(sprintf("output %d (argument %d) differs from the recorded bits", k,
                     match(info$outputs[k], names(info$args))))
  for (k in setdiff(names(args), info$outputs))
    if (!same_case_bits(out[[k]], args[[k]], TRUE))
      return(sprintf("input argument %d was modified", match(k, names(args))))
  NA_character_
}

# A `d:` or `i:` token as a double or integer vector; NULL when malformed.
parse_case_vector <- function(token) {
  kind <- substr(token, 1L, 2L)
  body <- substring(token, 3L)
  kind <- c("d:" = "d", "i:" = "i")[kind]
  if (is.na(kind)) return(NULL)
  items <- if (nzchar(body)) strsplit(body, ",", fixed = TRUE)[[1L]] else character()
  if (kind == "d") {
    if (!all(grepl("^[0-9a-fA-F]{16}$", items))) return(NULL)
    if (!length(items)) return(double())
    bytes <- substring(rep(items, each = 8L), seq(1L, 15L, 2L), seq(2L, 16L, 2L))
    return(readBin(as.raw(strtoi(bytes, 16L)), "double", n = length(items), endian = "big"))
  }
  if (kind == "i") {
    if (!all(grepl("^-?[0-9]{1,10}$", items))) return(NULL)
    value <- as.double(items)
    if (any(abs(value) > int_max)) return(NULL)
    return(as.integer(value))
  }
  NULL
}

# The bit patterns of doubles as 16 hex digits each (most significant first);
# integers as their decimal values.
case_bits <- function(x) {
  if (is.integer(x) || !length(x)) return(as.character(x))
  hex <- matrix(as.character(writeBin(x, raw(), endian = "big")), nrow = 8L)
  do.call(paste0, lapply(1:8, function(byte) hex[byte, ]))
}

same_case_bits <- function(actual, expected, nan_bits_fixed) {
  a <- case_bits(actual)
  e <- case_bits(expected)
  if (length(a) != length(e)) return(FALSE)
  if (!nan_bits_fixed && is.double(actual)) {
    both <- is.nan(actual) & is.nan(expected)
    a[both] <- e[both] <- "NaN"
  }
  identical(a, e)
}

print.compareCurves_bits <- function(x, max_failures = 10L, ...) {
  passed <- sum(x$passed)
  failed <- sum(x$failed)
  cat(sprintf("Bits of the compiled libraries against %d recorded cases (%s)\n",
              passed + failed, x$file))
  counts <- data.frame(routine = names(x$passed), passed = as.vector(x$passed),
                       failed = as.vector(x$failed))
  print(counts, row.names = FALSE)
  if (length(x$skipped))
    cat(sprintf("Not replayed (not callable through .C): %s\n",
                paste(sprintf("%s (%d)", names(x$skipped), x$skipped), collapse = ", ")))
  if (passed + failed == 0L) {
    cat("No case found: nothing was checked.\n")
  } else if (failed == 0L) {
    cat(sprintf("All %d cases give the recorded bits.\n", passed))
  } else {
    cat(sprintf("%d cases FAILED, e.g.\n", failed))
    shown <- utils::head(x$failures, max_failures)
    cat(sprintf("  line %d (%s): %s\n", shown$line, shown$routine, shown$problem), sep = "")
  }
  invisible(x)
}
