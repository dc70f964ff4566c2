# Writes the README's example from the demo compareCurves/demo/three_groups.R:
# the example's code (the demo's lines between "## the example" and "## end
# of the example"), what it prints, and its figure docs/three_groups.png, at
# the size the demo draws it. The README holds them between the marks
# <!-- example: begin --> and <!-- example: end -->.
# With --check nothing is written: it fails, naming what differs, when the
# README's block or the figure is not what the installed package gives now.
# Run from the root of a clone, with the package installed (R_LIBS).
# Usage: Rscript tools/readme-example.R [--check]
check <- identical(commandArgs(trailingOnly = TRUE), "--check")
readme_file <- "README.md"
figure_file <- "docs/three_groups.png"
demo <- readLines("compareCurves/demo/three_groups.R")

between <- function(lines, from, to) {
  start <- which(lines == from)
  end <- which(lines == to)
  if (length(start) != 1L || length(end) != 1L || end <= start)
    stop(sprintf("expected one '%s' and, after it, one '%s'", from, to))
  c(start, end)
}
marks <- between(demo, "## the example", "## end of the example")
code <- demo[(marks[1L] + 1L):(marks[2L] - 1L)]
while (length(code) && code[1L] == "") code <- code[-1L]
while (length(code) && code[length(code)] == "") code <- code[-length(code)]

# The device and its size are those of the demo's png() call.
device <- grep("^grDevices::png\\(", demo, value = TRUE)
if (length(device) != 1L) stop("the demo opens no png device, or several")
figure <- tempfile(fileext = ".png")
eval(parse(text = sub("png\\(file,", "png(figure,", device)))
env <- new.env(parent = globalenv())
printed <- withCallingHandlers(
  utils::capture.output(for (e in parse(text = code)) {
    v <- withVisible(eval(e, env))
    if (v$visible) print(v$value)
  }),
  warning = function(w) stop("the example warns: ", conditionMessage(w)),
  message = function(m) stop("the example gives a message: ", conditionMessage(m)))
invisible(grDevices::dev.off())
while (length(printed) && printed[length(printed)] == "") printed <- printed[-length(printed)]

block <- c("<!-- example: begin -->",
           "<!-- written by tools/readme-example.R from compareCurves/demo/three_groups.R: do not edit -->",
           "```r", code, "```", "", "```", printed, "```", "<!-- example: end -->")
readme <- readLines(readme_file)
at <- between(readme, block[1L], block[length(block)])
current <- readme[at[1L]:at[2L]]
same_block <- identical(current, block)
same_figure <- file.exists(figure_file) &&
  identical(readBin(figure_file, "raw", file.size(figure_file)),
            readBin(figure, "raw", file.size(figure)))
if (check) {
  if (!same_block) {
    cat("FAIL: the README's example block differs from what the code prints now:\n")
    shown <- tempfile()
    writeLines(block, shown)
    old <- tempfile()
    writeLines(current, old)
    system2("diff", c("-u", old, shown))
  }
  if (!same_figure) cat("FAIL:", figure_file, "differs from the plot the example draws now\n")
  if (!same_block || !same_figure) {
    cat("Rewrite both with: Rscript tools/readme-example.R\n")
    quit(status = 1)
  }
  cat("ok: the README's example block and", figure_file, "are what the code gives\n")
} else {
  writeLines(c(readme[seq_len(at[1L] - 1L)], block, readme[-seq_len(at[2L])]), readme_file)
  file.copy(figure, figure_file, overwrite = TRUE)
  cat(if (same_block) "unchanged:" else "rewritten:", readme_file, "example block;",
      if (same_figure) "unchanged:" else "rewritten:", figure_file, "\n")
}
