# The shared conformance cases of the C++ tests, replayed from R: each line is
# `routine arg1 arg2 ... -> out1 out2 ...`, an argument `d:` + comma-separated
# 16-hex-digit bit patterns of doubles or `i:` + comma-separated ints, all
# pointer arguments of an entry routine in order (outputs with their initial
# content), after `->` the outputs' final contents. Every case is replayed
# through .C with the arguments exactly as written, and through the package's
# function wherever its arguments are ones the function accepts.

parse_vector <- function(token) {
  body <- substring(token, 3L)
  items <- if (nzchar(body)) strsplit(body, ",", fixed = TRUE)[[1L]] else character()
  switch(substr(token, 1L, 2L),
         "d:" = from_bits(items),
         "i:" = as.integer(items),
         stop("malformed argument: ", token))
}

read_cases <- function(file, routines) {
  lines <- readLines(file)
  lines <- lines[nzchar(lines) & !startsWith(lines, "#")]
  lines <- lines[sub(" .*", "", lines) %in% routines]
  lapply(lines, function(line) {
    parts <- strsplit(line, " ", fixed = TRUE)[[1L]]
    arrow <- match("->", parts)
    list(line = line, routine = parts[1L],
         args = lapply(parts[2L:(arrow - 1L)], parse_vector),
         results = lapply(parts[-seq_len(arrow)], parse_vector))
  })
}

holds <- function(v, n) n <= 0 || length(v) >= n

# For each entry routine: its output arguments, whether its NaN results carry
# fixed bits, a guard that the vectors are as long as the counts say (so that
# a malformed line fails instead of reaching past a vector), and the call of
# the package's function when the case is one it accepts (NULL otherwise),
# returning what it predicts for the outputs.
entry <- list(
  multiscale_stat = list(
    outputs = 11L, nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      nt <- a[[4]]; ng <- a[[5]]
      holds(a[[1]], nt) && holds(a[[2]], nt) && holds(a[[3]], ng) &&
        all(a[[3]][seq_len(max(ng, 0))] >= 0) && sum(as.double(a[[3]][seq_len(max(ng, 0))])) <= min(length(a[[1]]), length(a[[2]]), nt) &&
        holds(a[[6]], a[[8]]) && holds(a[[7]], a[[9]]) && holds(a[[10]], a[[9]]) &&
        holds(a[[11]], as.double(ng) * ng)
    },
    wrapper = function(a) {
      ng <- a[[5]]; sizes <- a[[3]]
      if (ng < 0 || length(sizes) != ng || sum(sizes) != a[[4]] || length(a[[1]]) != a[[4]] ||
          length(a[[2]]) != a[[4]] || a[[8]] < 0 || length(a[[6]]) != a[[8]] || a[[9]] < 0 ||
          length(a[[7]]) != a[[9]] || length(a[[10]]) != a[[9]])
        return(NULL)
      group <- factor(rep(seq_len(ng), sizes), levels = seq_len(ng))
      stat <- multiscale_stat(a[[1]], a[[2]], group, a[[6]], a[[7]], a[[10]])
      out <- a[[11]]
      out[seq_len(ng * ng)] <- stat
      list(out)
    }),
  cov_matrix = list(
    outputs = 4L, nan_bits_fixed = FALSE,
    lengths_ok = function(a) holds(a[[1]], a[[3]]) && holds(a[[2]], a[[3]]) &&
      holds(a[[4]], as.double(a[[3]]) * a[[3]]),
    wrapper = function(a) {
      n <- a[[3]]
      if (n < 0 || length(a[[1]]) != n || length(a[[2]]) != n) return(NULL)
      cov <- cov_matrix(a[[1]], a[[2]])
      out <- a[[4]]
      below <- which(lower.tri(cov))
      out[below] <- cov[below]
      list(out)
    }),
  peak_draw = list(
    outputs = 5:6, nan_bits_fixed = TRUE,
    lengths_ok = function(a) {
      ng <- a[[2]]; np <- a[[3]]
      (ng < 2 || np < 1 || holds(a[[1]], as.double(ng) * np) && holds(a[[4]], np)) &&
        length(a[[5]]) >= 1 && length(a[[6]]) >= 1
    },
    wrapper = function(a) {
      ng <- a[[2]]; np <- a[[3]]
      if (ng < 0 || np < 0 || length(a[[1]]) != as.double(ng) * np || length(a[[4]]) != np)
        return(NULL)
      got <- peak_draw(matrix(a[[1]], np, ng), a[[4]])
      list(got[["max_plain"]], got[["max_corrected"]])
    }),
  resample_stat = list(
    outputs = c(14L, 15L, 17L, 18L, 19L), nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      nt <- a[[4]]; ng <- a[[5]]; nc <- a[[11]]
      if (ng <= 0 || nc <= 0) return(TRUE)
      sizes <- a[[3]][seq_len(ng)]
      taken <- min(sum(as.double(sizes[sizes > 0])), max(nt, 0))
      pairs <- ng * (ng - 1) / 2
      cells <- max(a[[8]], 0) * max(a[[9]], 0)
      holds(a[[3]], ng) && holds(a[[2]], taken) && holds(a[[1]], max(nt, 0) * nc) &&
        holds(a[[6]], a[[8]]) && holds(a[[7]], a[[9]]) && holds(a[[10]], a[[9]]) &&
        holds(a[[12]], pairs * cells) && holds(a[[14]], ng * a[[9]]) &&
        holds(a[[15]], pairs * nc) &&
        (a[[16]] == 0 || holds(a[[17]], ng * cells) && holds(a[[18]], pairs * cells) &&
           holds(a[[19]], pairs * cells))
    },
    # resample_statistics for the statistics and variances, and with the
    # values at the positions (one column, its own variances) position_values
    # for those; the mask and the arrays permuted between the library's
    # order (pair or group fastest) and the package's (grid point fastest).
    wrapper = function(a) {
      nt <- a[[4]]; ng <- a[[5]]; sizes <- a[[3]]; n_grid <- a[[8]]; nb <- a[[9]]
      nc <- a[[11]]; mode <- a[[13]]; positions <- a[[16]]
      if (ng < 1 || length(sizes) != ng || any(sizes < 0) || sum(sizes) != nt ||
          length(a[[2]]) != nt || nc < 1 || length(a[[1]]) != nt * nc || n_grid < 0 ||
          length(a[[6]]) != n_grid || nb < 0 || length(a[[7]]) != nb ||
          length(a[[10]]) != nb || !all(is.finite(c(a[[1]], a[[2]], a[[6]], a[[7]]))) ||
          !mode %in% 0:1 || !positions %in% 0:1 || positions == 1 && (nc != 1 || mode != 0))
        return(NULL)
      pairs <- ng * (ng - 1L) / 2L
      mask <- aperm(array(a[[12]][seq_len(pairs * n_grid * nb)] != 0, c(pairs, n_grid, nb)),
                    c(2L, 3L, 1L))
      y <- matrix(a[[1]], nt, nc)
      args <- list(y, a[[2]], sizes, a[[6]], a[[7]], a[[10]], mask)
      r <- do.call(compareCurves:::resample_statistics,
                   c(args, variance_mode = mode, variances = list(a[[14]][seq_len(ng * nb)])))
      out <- a[c(14L, 15L, 17L, 18L, 19L)]
      out[[1L]][seq_len(ng * nb)] <- r$variances
      out[[2L]][seq_len(pairs * nc)] <- r$stat
      if (positions == 1L) {
        v <- do.call(compareCurves:::position_values, args)
        library_order <- function(arr) as.vector(aperm(arr, c(3L, 1L, 2L)))
        out[[3L]][seq_len(ng * n_grid * nb)] <- library_order(v$fit)
        out[[4L]][seq_len(pairs * n_grid * nb)] <- library_order(v$normalised)
        out[[5L]][seq_len(pairs * n_grid * nb)] <- library_order(v$std_error)
        out[[2L]][seq_len(pairs)] <- v$stat
      }
      out
    }),
  bootstrap_stat = list(
    outputs = c(17L, 19L), nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      nt <- a[[8]]; ng <- a[[9]]; nc <- a[[15]]
      if (nt <= 0 || ng <= 0 || nc <= 0) return(TRUE)
      sizes <- a[[7]][seq_len(ng)]
      taken <- min(sum(as.double(sizes[sizes > 0])), nt)
      pairs <- ng * (ng - 1) / 2
      cells <- max(a[[12]], 0) * max(a[[13]], 0)
      holds(a[[1]], nt) && holds(a[[2]], nt) && holds(a[[3]], nt) && holds(a[[5]], 2 * nc) &&
        holds(a[[7]], ng) && holds(a[[6]], taken) && holds(a[[10]], a[[12]]) &&
        holds(a[[11]], a[[13]]) && holds(a[[14]], a[[13]]) && holds(a[[16]], pairs * cells) &&
        holds(a[[17]], pairs * nc) && (a[[18]] == 0 || holds(a[[19]], nt * nc))
    },
    # bootstrap_statistics, with the setup (centre, scale, units) and keys
    # as recorded, where the package accepts them
    wrapper = function(a) {
      nt <- a[[8]]; ng <- a[[9]]; sizes <- a[[7]]; n_grid <- a[[12]]; nb <- a[[13]]
      nc <- a[[15]]; units <- a[[4]]; keep <- a[[18]]
      if (ng < 1 || length(sizes) != ng || any(sizes < 0) || sum(sizes) != nt || nt < 1 ||
          length(a[[1]]) != nt || length(a[[2]]) != nt || length(a[[3]]) != nt ||
          length(a[[6]]) != nt || nc < 1 || length(a[[5]]) != 2 * nc || n_grid < 0 ||
          length(a[[10]]) != n_grid || nb < 0 || length(a[[11]]) != nb ||
          length(a[[14]]) != nb || units < 1 || any(a[[3]] < 1 | a[[3]] > units) ||
          !all(is.finite(c(a[[1]], a[[2]], a[[6]], a[[10]], a[[11]]))) || !keep %in% 0:1)
        return(NULL)
      pairs <- ng * (ng - 1L) / 2L
      mask <- aperm(array(a[[16]][seq_len(pairs * n_grid * nb)] != 0, c(pairs, n_grid, nb)),
                    c(2L, 3L, 1L))
      setup <- list(centre = a[[1]], scale = a[[2]], unit = a[[3]], n_units = units)
      r <- compareCurves:::bootstrap_statistics(setup, a[[5]], a[[6]], sizes, a[[10]], a[[11]],
                                                a[[14]], mask, responses = keep == 1L)
      out <- a[c(17L, 19L)]
      out[[1L]][seq_len(pairs * nc)] <- r$stat
      if (keep == 1L) out[[2L]][seq_len(nt * nc)] <- r$responses
      out
    }),
  global_stat = list(
    outputs = 20:25, nan_bits_fixed = FALSE,
    lengths_ok = function(a) named_lengths_ok("global_stat", a),
    # global_statistics, with the responses or the setup and keys as
    # recorded, where the package accepts them
    wrapper = function(a) {
      keyed <- a[[2]] != 0L
      opts <- global_wrapper_options(a[14:18], a[[20]], a[[11]])
      nt <- a[[10]]; ng <- a[[11]]; sizes <- a[[9]]; nc <- a[[19]]
      if (is.null(opts) || !design_accepted(a[[8]], sizes, nt, ng) || nc < 1 ||
          a[[13]] < 0 || length(a[[12]]) != a[[13]] || !all(is.finite(a[[12]])) ||
          (!keyed && (length(a[[1]]) != nt * nc || !all(is.finite(a[[1]])))) ||
          (keyed && !setup_accepted(a[3:6], nt)) || (keyed && length(a[[7]]) != 2 * nc))
        return(NULL)
      r <- if (keyed)
        compareCurves:::global_statistics(a[[8]], sizes, a[[12]],
                                          setup = list(centre = a[[3]], scale = a[[4]],
                                                       unit = a[[5]], n_units = a[[6]]),
                                          keys = a[[7]], l2_bw01 = opts$l2,
                                          effect_bw01 = opts$effect,
                                          components = opts$components, floor = opts$floor,
                                          variances = opts$variances)
      else compareCurves:::global_statistics(a[[8]], sizes, a[[12]], y = matrix(a[[1]], nt),
                                             l2_bw01 = opts$l2, effect_bw01 = opts$effect,
                                             components = opts$components, floor = opts$floor,
                                             variances = opts$variances)
      global_library_order(r, a[20:25])
    }),
  bootstrap_global = list(
    outputs = c(17L, 23:28), nan_bits_fixed = FALSE,
    lengths_ok = function(a) named_lengths_ok("bootstrap_global", a),
    # bootstrap_arguments and bootstrap_global_statistics, where the package
    # accepts the case
    wrapper = function(a) {
      opts <- global_wrapper_options(a[18:22], a[[23]], a[[9]])
      nt <- a[[8]]; ng <- a[[9]]; sizes <- a[[7]]; n_grid <- a[[12]]; nb <- a[[13]]
      nc <- a[[15]]
      if (is.null(opts) || !design_accepted(a[[6]], sizes, nt, ng) || nc < 1 ||
          !setup_accepted(a[1:4], nt) || length(a[[5]]) != 2 * nc || n_grid < 0 ||
          length(a[[10]]) != n_grid || nb < 0 || length(a[[11]]) != nb ||
          length(a[[14]]) != nb || !all(is.finite(c(a[[10]], a[[11]]))))
        return(NULL)
      pairs <- ng * (ng - 1L) / 2L
      mask <- aperm(array(a[[16]][seq_len(pairs * n_grid * nb)] != 0, c(pairs, n_grid, nb)),
                    c(2L, 3L, 1L))
      setup <- list(centre = a[[1]], scale = a[[2]], unit = a[[3]], n_units = a[[4]])
      args <- compareCurves:::bootstrap_arguments(setup, NULL, a[[6]], sizes, a[[10]], a[[11]],
                                                  a[[14]], mask, NULL)
      r <- compareCurves:::bootstrap_global_statistics(args, a[[5]], l2_bw01 = opts$l2,
                                                       effect_bw01 = opts$effect,
                                                       components = opts$components,
                                                       floor = opts$floor,
                                                       variances = opts$variances)
      stat <- a[[17]]
      stat[seq_len(pairs * nc)] <- r$stat
      c(list(stat), global_library_order(r$global, a[23:28]))
    }),
  fit_inflation = list(
    outputs = 9L, nan_bits_fixed = FALSE,
    lengths_ok = function(a) {
      nt <- a[[3]]; ng <- a[[4]]; n_grid <- a[[7]]; nb <- a[[8]]
      if (ng <= 0 || n_grid <= 0 || nb <= 0) return(TRUE)
      sizes <- a[[2]][seq_len(ng)]
      holds(a[[2]], ng) && holds(a[[1]], min(sum(as.double(sizes[sizes > 0])), max(nt, 0))) &&
        holds(a[[5]], n_grid) && holds(a[[6]], nb) && holds(a[[9]], as.double(n_grid) * nb * ng)
    },
    # groups as integer codes, the last one not empty (its code is the number
    # of groups)
    wrapper = function(a) {
      nt <- a[[3]]; ng <- a[[4]]; sizes <- a[[2]]; n_grid <- a[[7]]; nb <- a[[8]]
      if (ng < 1 || length(sizes) != ng || any(sizes < 0) || sizes[ng] == 0 ||
          sum(sizes) != nt || length(a[[1]]) != nt || n_grid < 0 || length(a[[5]]) != n_grid ||
          nb < 0 || length(a[[6]]) != nb)
        return(NULL)
      got <- compareCurves:::fit_inflation(a[[1]], rep(seq_len(ng), sizes), a[[5]], a[[6]])
      out <- a[[9]]
      out[seq_along(got)] <- as.vector(got)  # grid point, then bandwidth, then group
      list(out)
    })
)

# check_bits' guard of the routine, on the arguments named as it names them.
named_lengths_ok <- function(routine, a) {
  info <- compareCurves:::case_routines[[routine]]
  info$lengths_ok(stats::setNames(a, names(info$args)))
}

# What the package's functions accept of a recorded case: a grouped design
# (sizes that add up to n_total, finite points), a setup (finite centre and
# scale, every unit in range), the global components' options (NULL where
# one would be refused; a component's option that it does not read is
# replaced by the default; with bit 16 the noise levels given in the first
# cells of the variances' output, `given`, for `ng` groups).
design_accepted <- function(x, sizes, nt, ng)
  ng >= 1 && length(sizes) == ng && all(sizes >= 0) && sum(sizes) == nt && nt >= 1 &&
    length(x) == nt && all(is.finite(x))
setup_accepted <- function(s, nt)
  length(s[[1]]) == nt && length(s[[2]]) == nt && length(s[[3]]) == nt &&
    all(is.finite(c(s[[1]], s[[2]]))) && s[[4]] >= 1 && all(s[[3]] >= 1 & s[[3]] <= s[[4]])
global_wrapper_options <- function(o, given, ng) {
  bits <- bitwAnd(o[[5]], 15L)
  variances <- if (bitwAnd(o[[5]], 16L) != 0L && ng >= 1 && length(given) >= ng) given[seq_len(ng)]
  if (!is.null(variances) && any(!is.nan(variances) & (is.na(variances) | variances < 0 |
                                                      !is.finite(variances))))
    return(NULL)
  names <- names(compareCurves:::global_components)[
    bitwAnd(bits, compareCurves:::global_components) != 0L]
  l2 <- if (bitwAnd(bits, 4L) != 0L) o[[1]][seq_len(max(o[[2]], 0L))] else numeric()
  effect <- if (bitwAnd(bits, 8L) != 0L) o[[3]] else 0.5
  if (!all(is.finite(l2)) || any(l2 <= 0) || !is.finite(effect) || effect <= 0 ||
      !is.finite(o[[4]]) || o[[4]] < 0)
    return(NULL)
  list(components = names, l2 = l2, effect = effect, floor = o[[4]], variances = variances)
}
# global_statistics' result in the library's output vectors `out`.
global_library_order <- function(r, out) {
  fill <- function(v, values) { v[seq_along(values)] <- values; v }
  out[[1L]] <- fill(out[[1L]], as.vector(r$variances))
  if (!is.null(r$level)) out[[2L]] <- fill(out[[2L]], as.vector(rbind(as.vector(r$level),
                                                                     as.vector(r$slope))))
  if (!is.null(r$pair_wald)) out[[3L]] <- fill(out[[3L]], as.vector(r$pair_wald))
  if (!is.null(r$global_wald)) out[[4L]] <- fill(out[[4L]], r$global_wald)
  if (!is.null(r$pair_l2)) out[[5L]] <- fill(out[[5L]], as.vector(r$pair_l2))
  if (!is.null(r$effect)) out[[6L]] <- fill(out[[6L]], as.vector(r$effect))
  out
}

has_na <- function(a) any(vapply(a, function(v) any(is.na(v) & !is.nan(v)), NA))

test_that("the conformance cases give the same bits from R as from the C++ tests", {
  file <- conformance_file()
  skip_if(!nzchar(file) || !file.exists(file),
          "conformance cases (native/tests/conformance/cases.txt) not present")
  cases <- read_cases(file, names(entry))
  replayed <- through_package <- setNames(integer(length(entry)), names(entry))
  malformed <- differ_C <- differ_package <- character()
  for (case in cases) {
    info <- entry[[case$routine]]
    if (!info$lengths_ok(case$args)) {
      malformed <- c(malformed, case$line)
      next
    }
    routine <- compareCurves:::entry_routine(case$routine)
    out <- do.call(.C, c(list(routine), case$args, NAOK = TRUE))[info$outputs]
    if (!same_bits(unlist(out), unlist(case$results), info$nan_bits_fixed))
      differ_C <- c(differ_C, case$line)
    replayed[case$routine] <- replayed[case$routine] + 1L
    if (has_na(case$args)) next
    predicted <- info$wrapper(case$args)
    if (is.null(predicted)) next
    if (!same_bits(unlist(predicted), unlist(case$results), info$nan_bits_fixed))
      differ_package <- c(differ_package, case$line)
    through_package[case$routine] <- through_package[case$routine] + 1L
  }
  expect_identical(malformed, character())
  expect_identical(differ_C, character())        # through .C, arguments as recorded
  expect_identical(differ_package, character())  # through the package's functions
  expect_true(all(replayed > 0L))
  expect_true(all(through_package > 0L))
})
