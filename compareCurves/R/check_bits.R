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
# every bootstrap p-value, and whose subject_noise, field_factor and
# field_draws do the linear algebra of the subject correction and of the
# Gaussian field): the types of its arguments, which of them it
# writes, whether its NaN results carry fixed bits (peak_draw never makes a NaN; the others
# compare NaN-ness only, since a NaN made by arithmetic has the processor's
# sign), which arguments are counts (one element at least), and a guard that
# the vectors hold what the counts say, so that a malformed case is refused
# instead of reaching past a vector.
case_routines <- list(
  multiscale_stat = list(
    types = c("d", "d", "i", "i", "i", "d", "d", "i", "i", "d", "d"),
    counts = c(4L, 5L, 8L, 9L), outputs = 11L, nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      # any group sizes: the routine reads no more than n_total observations
      n_total <- a[[4]][1L]; n_groups <- a[[5]][1L]
      holds(a[[1]], n_total) && holds(a[[2]], n_total) && holds(a[[3]], n_groups) &&
        holds(a[[6]], a[[8]][1L]) && holds(a[[7]], a[[9]][1L]) && holds(a[[10]], a[[9]][1L]) &&
        holds(a[[11]], as.double(n_groups) * n_groups)
    }),
  cov_matrix = list(
    types = c("d", "d", "i", "d"), counts = 3L, outputs = 4L, nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      n <- a[[3]][1L]
      holds(a[[1]], n) && holds(a[[2]], n) && holds(a[[4]], as.double(n) * n)
    }),
  peak_draw = list(
    types = c("d", "i", "i", "d", "d", "d"), counts = 2:3, outputs = 5:6, nan_bits_fixed = TRUE,
    lengths_ok = function(a) {
      n_groups <- a[[2]][1L]; n_points <- a[[3]][1L]
      (n_groups < 2L || n_points < 1L ||
         holds(a[[1]], as.double(n_groups) * n_points) && holds(a[[4]], n_points)) &&
        length(a[[5]]) >= 1L && length(a[[6]]) >= 1L
    }),
  resample_stat = list(
    types = c("d", "d", "i", "i", "i", "d", "d", "i", "i", "d", "i", "i", "i", "d", "d", "i",
              "d", "d", "d"),
    counts = c(4L, 5L, 8L, 9L, 11L, 13L, 16L), outputs = c(14L, 15L, 17L, 18L, 19L),
    nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      n_total <- a[[4]][1L]; n_groups <- a[[5]][1L]; n_columns <- a[[11]][1L]
      if (n_groups <= 0L || n_columns <= 0L) return(TRUE)
      pairs <- as.double(n_groups) * (n_groups - 1) / 2
      cells <- as.double(max(a[[8]][1L], 0L)) * max(a[[9]][1L], 0L)
      holds(a[[3]], n_groups) && holds(a[[2]], observations(a[[3]], n_groups, n_total)) &&
        holds(a[[1]], as.double(max(n_total, 0L)) * n_columns) && holds(a[[6]], a[[8]][1L]) &&
        holds(a[[7]], a[[9]][1L]) && holds(a[[10]], a[[9]][1L]) &&
        holds(a[[12]], pairs * cells) && holds(a[[14]], as.double(n_groups) * a[[9]][1L]) &&
        holds(a[[15]], pairs * n_columns) &&
        (a[[16]][1L] == 0L || holds(a[[17]], n_groups * cells) &&
           holds(a[[18]], pairs * cells) && holds(a[[19]], pairs * cells))
    }),
  bootstrap_stat = list(
    types = c("d", "d", "i", "i", "d", "d", "i", "i", "i", "d", "d", "i", "i", "d", "i", "i",
              "d", "i", "d"),
    counts = c(4L, 8L, 9L, 12L, 13L, 15L, 18L), outputs = c(17L, 19L), nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      n_total <- a[[8]][1L]; n_groups <- a[[9]][1L]; n_columns <- a[[15]][1L]
      if (n_total <= 0L || n_groups <= 0L || n_columns <= 0L) return(TRUE)
      pairs <- as.double(n_groups) * (n_groups - 1) / 2
      cells <- as.double(max(a[[12]][1L], 0L)) * max(a[[13]][1L], 0L)
      holds(a[[1]], n_total) && holds(a[[2]], n_total) && holds(a[[3]], n_total) &&
        holds(a[[5]], 2 * as.double(n_columns)) && holds(a[[7]], n_groups) &&
        holds(a[[6]], observations(a[[7]], n_groups, n_total)) && holds(a[[10]], a[[12]][1L]) &&
        holds(a[[11]], a[[13]][1L]) && holds(a[[14]], a[[13]][1L]) &&
        holds(a[[16]], pairs * cells) && holds(a[[17]], pairs * n_columns) &&
        (a[[18]][1L] == 0L || holds(a[[19]], as.double(n_total) * n_columns))
    }),
  fit_inflation = list(
    types = c("d", "i", "i", "i", "d", "d", "i", "i", "d"),
    counts = c(3L, 4L, 7L, 8L), outputs = 9L, nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      n_groups <- a[[4]][1L]; n_grid <- a[[7]][1L]; n_bw <- a[[8]][1L]
      if (n_groups <= 0L || n_grid <= 0L || n_bw <= 0L) return(TRUE)
      holds(a[[2]], n_groups) && holds(a[[1]], observations(a[[2]], n_groups, a[[3]][1L])) &&
        holds(a[[5]], n_grid) && holds(a[[6]], n_bw) &&
        holds(a[[9]], as.double(n_grid) * n_bw * n_groups)
    }),
  subject_noise = list(
    types = c("i", "i", "d", "d", "d", "d", "i", "d", "d", "d", "d", "d"),
    counts = c(1L, 9L, 11L), outputs = 12L, nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      n_blocks <- a[[1]][1L]
      if (n_blocks <= 0L) return(TRUE)
      if (!holds(a[[2]], n_blocks)) return(FALSE)
      total <- sum(as.double(pmax(a[[2]][seq_len(n_blocks)], 0L)))
      all(vapply(a[c(3:8, 10L, 12L)], holds, NA, n = total))
    }),
  field_factor = list(
    types = c("d", "i", "d", "d", "i", "d"), counts = c(2L, 3L, 5L), outputs = 4:6,
    nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      n <- a[[2]][1L]
      n <= 0L || holds(a[[1]], as.double(n) * n) && holds(a[[4]], as.double(n) * n) &&
        holds(a[[6]], n)
    }),
  field_draws = list(
    types = c("d", "i", "i", "d", "i", "i", "d", "d"), counts = c(2L, 3L, 5L, 6L), outputs = 8L,
    nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      n_points <- as.double(a[[2]][1L]); rank <- as.double(a[[3]][1L])
      n_draws <- as.double(a[[5]][1L]); n_groups <- as.double(a[[6]][1L])
      n_points <= 0 || rank <= 0 || n_draws <= 0 || n_groups < 2 ||
        holds(a[[1]], n_points * rank) && holds(a[[4]], rank * n_draws * (n_groups - 1)) &&
        holds(a[[7]], n_groups * (n_groups - 1)) && holds(a[[8]], n_points * n_draws * n_groups)
    })
)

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
  expected <- c(ifelse(info$types == "d", "double", "integer"),
                ifelse(info$types[info$outputs] == "d", "double", "integer"))
  if (!identical(types, expected)) return("malformed: arguments or results of the wrong number or type")
  if (any(lengths(args[info$counts]) < 1L) || !info$lengths_ok(args))
    return("malformed: a vector is shorter than its count says")

  out <- do.call(.C, c(list(entry_routine(parts[1L])), args, NAOK = TRUE))
  for (k in seq_along(info$outputs))
    if (!same_case_bits(out[[info$outputs[k]]], results[[k]], info$nan_bits_fixed))
      return(sprintf("output %d (argument %d) differs from the recorded bits", k, info$outputs[k]))
  for (k in setdiff(seq_along(args), info$outputs))
    if (!same_case_bits(out[[k]], args[[k]], TRUE))
      return(sprintf("input argument %d was modified", k))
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
