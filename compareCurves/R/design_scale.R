# The design's own kind in what a user reads. A test of dates, date-times or
# durations computes with the numbers they count (days, seconds, the
# duration's units); its result records the kind (x_kind, from time_kind:
# kind, unit and a date-time's time zone) so that
# print, summary, regions, confint, plots and messages show locations as
# dates, date-times or durations again and bandwidths as durations.

# Locations (numbers of the design's unit) in the design's kind: a Date, a
# date-time in the design's time zone, a duration; numbers stay numbers.
as_design <- function(test, v) {
  k <- test$x_kind
  if (is.null(k)) return(v)
  switch(k[["kind"]],
         Date = structure(as.numeric(v), class = "Date"),
         POSIXt = structure(as.numeric(v), class = c("POSIXct", "POSIXt"), tzone = k[["tz"]]),
         difftime = structure(as.numeric(v), units = k[["unit"]], class = "difftime"))
}

# Bandwidths (numbers of the design's unit) as durations, in the unit
# their text shows (duration_unit); numbers stay numbers.
as_duration <- function(test, h) {
  k <- test$x_kind
  if (is.null(k)) return(h)
  unit <- duration_unit(test)
  structure(as.numeric(h) * unit$scale, units = unit$unit, class = "difftime")
}

# The unit bandwidths are shown in: the largest of seconds, minutes, hours
# and days that keeps the smallest of `all` at least 1 (a design counted in
# weeks keeps weeks), and the factor from the design's unit to it.
duration_unit <- function(test, all = test$bandwidths) {
  seconds <- c(secs = 1, mins = 60, hours = 3600, days = 86400)
  in_seconds <- c(seconds, weeks = 604800)[[test$x_kind[["unit"]]]]
  fits <- names(seconds)[seconds <= min(all) * in_seconds]
  unit <- if (test$x_kind[["unit"]] == "weeks" && min(all) >= 1) "weeks"
          else if (length(fits)) fits[length(fits)] else "secs"
  list(unit = unit, scale = in_seconds / c(seconds, weeks = 604800)[[unit]])
}

# Locations as text: dates as dates (with the time of day where the
# locations fall within days of each other), date-times to the second or
# minute, durations with their unit, numbers with `digits` significant
# digits and never in scientific notation.
format_locations <- function(test, v, digits = 4L) {
  k <- test$x_kind
  if (is.null(k)) return(plain_numbers(v, digits))
  switch(k[["kind"]],
         Date = {
           # the day each location falls in; with the time of day where
           # two locations fall in one day
           days <- as.numeric(v)
           if (anyDuplicated(floor(days[!duplicated(days)])))
             format(as.POSIXct(days * 86400, origin = "1970-01-01", tz = "UTC"), "%Y-%m-%d %H:%M")
           else format(as_design(test, floor(days)))
         },
         POSIXt = {
           t <- as_design(test, v)
           clock <- format(t, "%H:%M:%S")
           format(t, if (all(clock == "00:00:00")) "%Y-%m-%d"
                     else if (all(endsWith(clock, ":00"))) "%Y-%m-%d %H:%M" else "%Y-%m-%d %H:%M:%S")
         },
         difftime = paste(plain_numbers(as.numeric(v), digits), k[["unit"]]))
}

# Bandwidths as text, one way everywhere (print, summary, plots, messages):
# three significant digits, more where three would show two bandwidths
# alike; durations in the largest unit (seconds to days) that keeps them
# at least 1, with the unit's name ("3.2 days").
format_bandwidths <- function(test, h, all = test$bandwidths) {
  if (is.null(test$x_kind)) return(plain_numbers(h, bandwidth_digits(all)))
  unit <- duration_unit(test, all)
  paste(plain_numbers(h * unit$scale, bandwidth_digits(all * unit$scale)), unit$unit)
}

# The significant digits that tell the bandwidths apart, at least three.
bandwidth_digits <- function(all) {
  for (d in 3:15) if (!anyDuplicated(signif(all, d))) return(d)
  15L
}

# Numbers with `digits` significant digits, each on its own (no common
# decimals, no padding), in scientific notation only beyond what a reader
# counts in digits (below 1e-4 or from 1e15 on).
plain_numbers <- function(v, digits) {
  v <- signif(as.numeric(v), digits)
  out <- formatC(v, digits = digits, format = "fg")
  far <- v != 0 & (abs(v) < 1e-4 | abs(v) >= 1e15)
  out[far] <- formatC(v[far], digits = digits, format = "g")
  trimws(out)
}

# The design's label with its unit where it counts durations: "t (days)".
design_label <- function(test) {
  k <- test$x_kind
  if (!is.null(k) && k[["kind"]] == "difftime") sprintf("%s (%s)", test$labels[["x"]], k[["unit"]])
  else test$labels[["x"]]
}

# A table of regions() or confint() in the design's kind: locations as
# dates, date-times or durations, bandwidths as durations; with a class
# whose print says "none" for an empty table.
design_table <- function(test, out, locations, durations, class, empty) {
  for (col in locations) out[[col]] <- as_design(test, out[[col]])
  for (col in durations) out[[col]] <- as_duration(test, out[[col]])
  attr(out, "empty") <- empty
  class(out) <- c(class, "data.frame")
  out
}

print.multiscale_regions <- function(x, ...) {
  if (!nrow(x)) {
    cat(attr(x, "empty"), "\n", sep = "")
    return(invisible(x))
  }
  print(structure(x, class = "data.frame", empty = NULL), ...)
  invisible(x)
}
print.multiscale_bands <- function(x, ...) {
  if (!nrow(x)) {
    cat(attr(x, "empty"), "\n", sep = "")
    return(invisible(x))
  }
  print(structure(x, class = "data.frame", empty = NULL, level = NULL, critical_value = NULL), ...)
  invisible(x)
}
