# Rejection rates of the power benchmark: level on each alternative's null
# twin, raw power, and size-adjusted power (each method at exactly level
# alpha on the null twin's p-values), with Monte Carlo standard errors:
# binomial for the rates, and for size-adjusted power a paired bootstrap
# over the (alternative, null twin) pairs, which also carries the error of
# the cut taken from the twins (the binomial s.e. leaves it out).
# Shared by benchmark.R and global_prototype.R.

# Power at the cut that gives exactly level alpha on the null p-values p0:
# rejected below the cut, and with the share gamma of the ties at it, so
# that discrete p-values (500 resamples, T.L2's 100 replicates) are not
# favoured or penalised by where their steps fall.
size_adjusted <- function(p, p0, alpha) {
  p <- p[!is.na(p)]
  p0 <- p0[!is.na(p0)]
  cut <- stats::quantile(p0, alpha, type = 1, names = FALSE)
  below <- mean(p0 < cut)
  gamma <- (alpha - below) / mean(p0 == cut)
  mean(p < cut) + gamma * mean(p == cut)
}

mc_se <- function(rate, n) sqrt(rate * (1 - rate) / n)

# The data sets' p-values of one scenario and method as pairs: p1 (the
# alternative) and p0 (its null twin), matched by data set.
paired_p <- function(raw, s, m) {
  a <- raw[raw$scenario == s & raw$hypothesis == "alternative", c("rep", paste0(m, "_p"))]
  n <- raw[raw$scenario == s & raw$hypothesis == "null", c("rep", paste0(m, "_p"))]
  both <- merge(a, n, by = "rep", suffixes = c("_1", "_0"))
  list(p1 = both[[2L]], p0 = both[[3L]])
}

# Size-adjusted power of each column pair (p1[, j], p0[, j]) on B bootstrap
# draws of the data sets (the same draws for every column, so that
# differences between methods are paired too): a B x columns matrix. The
# draws come from their own seed and leave the caller's random numbers
# alone.
bootstrap_adjusted <- function(p1, p0, alpha, B = 200L, seed = 1L) {
  p1 <- as.matrix(p1); p0 <- as.matrix(p0)
  n <- nrow(p1)
  old <- if (exists(".Random.seed", globalenv())) get(".Random.seed", globalenv()) else NULL
  on.exit(if (!is.null(old)) assign(".Random.seed", old, globalenv()))
  set.seed(seed, kind = "Mersenne-Twister")
  draws <- matrix(replicate(B, sample.int(n, n, replace = TRUE)), nrow = n)
  t(apply(draws, 2L, function(i) vapply(seq_len(ncol(p1)), function(j)
    size_adjusted(p1[i, j], p0[i, j], alpha), 0)))
}

# raw: data frame with columns scenario, rep, hypothesis ("null" or
# "alternative") and one column <method>_p per method. Returns one row per
# scenario and method.
power_table <- function(raw, methods, alpha = 0.05) {
  out <- list()
  for (s in unique(raw$scenario)) for (m in methods) {
    p1 <- raw[raw$scenario == s & raw$hypothesis == "alternative", paste0(m, "_p")]
    p0 <- raw[raw$scenario == s & raw$hypothesis == "null", paste0(m, "_p")]
    n1 <- sum(!is.na(p1))
    n0 <- sum(!is.na(p0))
    level <- mean(p0 <= alpha, na.rm = TRUE)
    power <- mean(p1 <= alpha, na.rm = TRUE)
    adjusted <- size_adjusted(p1, p0, alpha)
    pp <- paired_p(raw, s, m)
    out[[length(out) + 1L]] <- data.frame(
      scenario = s, method = m, n_sets = n1, failed = sum(is.na(p1)) + sum(is.na(p0)),
      level = level, level_se = mc_se(level, n0), power = power, power_se = mc_se(power, n1),
      adjusted = adjusted, adjusted_se = stats::sd(bootstrap_adjusted(pp$p1, pp$p0, alpha)),
      adjusted_binomial_se = mc_se(adjusted, n1), stringsAsFactors = FALSE)
  }
  do.call(rbind, out)
}

fmt3 <- function(v) ifelse(is.na(v), "", formatC(v, format = "f", digits = 3))

# A markdown table, one row per scenario, "power / adjusted (se)" and the
# level per method; the s.e. is the paired bootstrap's.
power_markdown <- function(tab, methods, labels = methods) {
  head <- c(paste0("| alternative (design) | ",
                   paste(sprintf("%s: raw / adj. (s.e.) | level", labels), collapse = " | "), " |"),
            paste0("|---|", paste(rep("---|---", length(methods)), collapse = "|"), "|"))
  rows <- vapply(unique(tab$scenario), function(s) {
    cells <- vapply(methods, function(m) {
      r <- tab[tab$scenario == s & tab$method == m, ]
      sprintf("%s / %s (%s) | %s", fmt3(r$power), fmt3(r$adjusted), fmt3(r$adjusted_se),
              fmt3(r$level))
    }, "")
    sprintf("| %s | %s |", s, paste(cells, collapse = " | "))
  }, "")
  c(head, rows)
}
