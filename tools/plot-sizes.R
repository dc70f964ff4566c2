# Draws the plot of a multiscale test at the sizes readers see it, for
# looking at: R's default device (7 x 7 inches), the vignette's figures
# (9 x 3.4) and the README's figure (1500 x 520 pixels at 110 dpi), with 1
# to 6 pairs shown, with and without bands, on data sets of the vignette,
# one where no pair is comparable and a design of dates. Writes one PNG per
# case and size into OUT (default build/plot-sizes) and lists them.
# Usage: Rscript tools/plot-sizes.R [OUT]
library(compareCurves)
args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args)) args[1L] else "build/plot-sizes"
dir.create(out, recursive = TRUE, showWarnings = FALSE)

# groups whose curves differ pairwise: k groups, each raised by its number
raised <- function(k, n = 60, seed = 1) {
  set.seed(seed)
  x <- runif(k * n, 0, 10)
  g <- rep(LETTERS[seq_len(k)], each = n)
  bump <- (match(g, LETTERS) - 1) * exp(-(x - 5)^2 / 2)
  data.frame(x, g, y = sin(x / 2) + bump + rnorm(k * n, sd = 0.3))
}
quiet <- function(expr) suppressWarnings(suppressMessages(expr))
tests <- list(
  one_pair = quiet(multiscale_test(y ~ x | g, data = raised(2), seed = 1)),
  three_pairs = quiet(multiscale_test(y ~ x | g, data = raised(3), seed = 1)),
  six_pairs = quiet(multiscale_test(y ~ x | g, data = raised(4), seed = 1)),
  co2 = quiet(multiscale_test(uptake ~ conc | Type, data = CO2, subject = Plant, seed = 1)),
  chicks = quiet(multiscale_test(weight ~ Time | Diet, data = ChickWeight, subject = Chick, seed = 1)),
  mtcars = quiet(multiscale_test(mpg ~ hp | cyl, data = mtcars, seed = 1)),
  dates = quiet(multiscale_test(y ~ day | g, seed = 1,
                                data = transform(raised(2), day = as.Date("2024-03-01") + round(x * 30))))
)
cases <- list(
  list("one_pair", list()), list("one_pair", list(bands = TRUE)),
  list("three_pairs", list()), list("three_pairs", list(bands = TRUE)),
  list("six_pairs", list()), list("co2", list(bands = TRUE)),
  list("chicks", list(pairs = c("1 vs 3", "2 vs 3"))), list("chicks", list()),
  list("mtcars", list()), list("mtcars", list(pairs = 1, bands = TRUE)),
  list("dates", list(bands = TRUE)))
sizes <- list(r_default = c(7, 7, 100), vignette = c(9, 3.4, 100), readme = c(1500 / 110, 520 / 110, 110))
for (case in cases) for (size in names(sizes)) {
  s <- sizes[[size]]
  name <- paste(c(case[[1L]], names(case[[2L]]), size), collapse = "-")
  file <- file.path(out, paste0(name, ".png"))
  grDevices::png(file, width = s[1L], height = s[2L], units = "in", res = s[3L])
  do.call(plot, c(list(tests[[case[[1L]]]]), case[[2L]]))
  invisible(grDevices::dev.off())
  cat(file, "\n")
}
