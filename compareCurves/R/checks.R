# The checks every layer shares, from the front end down to the bindings of
# the libraries, and the words of their messages. The libraries validate
# nothing: a vector shorter than its count, or a count whose element indices
# overflow 32-bit signed arithmetic, would make them read or write out of
# bounds. Every refusal is an error of class compareCurves_input_error whose
# message names the argument and says what is wrong. Nothing here calls
# another file of the package.

int_max <- 2147483647

refuse <- function(arg, problem, call) {
  msg <- sprintf("`%s` %s", arg, problem)
  stop(errorCondition(msg, class = "compareCurves_input_error", call = call))
}

# A numeric vector (integer or double; not logical, character, complex or a
# factor) of at most int_max elements, without R's missing value NA. NaN and
# +-Inf are passed on: the libraries define what they do.
check_numeric <- function(v, arg, call) {
  if (!is.numeric(v))
    refuse(arg, sprintf("must be a numeric vector, not %s", describe(v)), call)
  if (length(v) > int_max)
    refuse(arg, sprintf("has %.0f elements, more than the %.0f a library count can hold",
                        length(v), int_max), call)
  missing <- which(is.na(v) & !is.nan(v))
  if (length(missing))
    refuse(arg, sprintf("holds NA (missing value) at position %s", index_list(missing)), call)
  invisible(v)
}

# A product of two counts that indexes elements in 32-bit signed arithmetic.
check_product <- function(a, b, what, arg, call) {
  if (as.double(a) * as.double(b) > int_max)
    refuse(arg, sprintf("gives %s = %.0f x %.0f = %.0f elements, more than %.0f: the element indices would overflow 32-bit arithmetic",
                        what, as.double(a), as.double(b), as.double(a) * as.double(b), int_max),
           call)
}

# Numbers without a missing, NaN or infinite value.
check_finite <- function(v, arg, call) {
  if (!is.numeric(v))
    refuse(arg, sprintf("must be a numeric vector, not %s", describe(v)), call)
  bad <- which(!is.finite(v))
  if (length(bad))
    refuse(arg, sprintf("holds a missing, NaN or infinite value at position %s", index_list(bad)), call)
  invisible(v)
}

# Numbers (checked before) that are all positive, as bandwidths are.
check_positive <- function(v, arg, call) {
  if (any(v <= 0))
    refuse(arg, sprintf("must be positive, but is not at position %s", index_list(which(v <= 0))), call)
  invisible(v)
}

# A single whole number of at least `at_least`, returned as an integer.
check_count <- function(v, arg, at_least, call) {
  if (!is.numeric(v) || length(v) != 1L || !is.finite(v) || v != floor(v) || v < at_least ||
      v > .Machine$integer.max)
    refuse(arg, sprintf("must be a single whole number, at least %.0f", at_least), call)
  as.integer(v)
}

check_same_length <- function(v, arg, n, of, call) {
  if (length(v) != n)
    refuse(arg, sprintf("has %.0f elements, but `%s` has %.0f", length(v), of, n), call)
}

check_flag <- function(v, arg, call) {
  if (!is.logical(v) || length(v) != 1L || is.na(v))
    refuse(arg, "must be TRUE or FALSE", call)
}

describe <- function(v) {
  if (is.null(v)) return("NULL")
  cls <- if (is.object(v)) class(v)[1L] else typeof(v)
  sprintf("%s %s", if (grepl("^[aeiou]", cls)) "an" else "a", cls)
}

# Items joined by `sep`; past `most` of them the first ones and how many
# there are in all, so that a message about many groups or pairs stays short.
capped <- function(v, sep = ", ", most = 5L) {
  if (length(v) <= most) return(paste(v, collapse = sep))
  sprintf("%s%s... (%.0f in all)", paste(v[seq_len(most)], collapse = sep), sep, length(v))
}

# Labels in quotes, separated by commas, capped as above.
quoted_list <- function(v, most = 5L) capped(paste0("\"", v, "\""), most = most)

# The label of a pair of groups, as printed and as `pairs =` takes it.
pair_label <- function(first, second) paste(first, "vs", second)

index_list <- function(i) {
  shown <- paste(utils::head(i, 5L), collapse = ", ")
  if (length(i) > 5L) paste0(shown, ", ...") else shown
}

# Group sizes: at least `at_least` of them, whole numbers from 0 to int_max
# without NA, adding up to n (the observations, or rows, of y). Returned as
# an integer vector. The one check of group sizes, for multiscale_stat's
# `sizes` and for the grouped responses of the resampling.
check_sizes <- function(sizes, n, arg, call, at_least = 0L) {
  if (!is.numeric(sizes) || !is.null(dim(sizes)))
    refuse(arg, sprintf("must be a numeric vector of group sizes, not %s", describe(sizes)), call)
  if (length(sizes) < at_least)
    refuse(arg, sprintf("holds %.0f group sizes, but at least %.0f are needed", length(sizes),
                        at_least), call)
  bad <- which(is.na(sizes))
  if (length(bad))
    refuse(arg, sprintf("holds a missing or NaN group size at position %s", index_list(bad)), call)
  bad <- which(sizes < 0)
  if (length(bad))
    refuse(arg, sprintf("holds a negative group size at position %s", index_list(bad)), call)
  bad <- which(sizes != floor(sizes) | sizes > int_max)
  if (length(bad))
    refuse(arg, sprintf("holds a group size that is not a whole number from 0 to %.0f at position %s",
                        int_max, index_list(bad)), call)
  total <- sum(as.double(sizes))
  if (total != n)
    refuse(arg, sprintf("group sizes add up to %.0f, but `y` has %.0f observations", total, n), call)
  as.integer(sizes)
}

# A note about data a test accepted: what a user may want to know about
# the result but need not act on (a warning is for that). Signalled as a
# message of class compareCurves_note; multiscale_test() collects its notes
# into the result (collect_notes), which summary() prints, and anywhere
# else it shows as a message.
note <- function(text) {
  message(structure(class = c("compareCurves_note", "message", "condition"),
                    list(message = paste0(text, "\n"), call = NULL)))
}

# The value of expr (a test's result) with the notes signalled while it ran
# as its element `notes`, not shown.
collect_notes <- function(expr) {
  notes <- character()
  value <- withCallingHandlers(expr, compareCurves_note = function(n) {
    notes <<- c(notes, sub("\n$", "", conditionMessage(n)))
    invokeRestart("muffleMessage")
  })
  value$notes <- notes
  value
}
