# Every relative link of the repository's Markdown files (README.md, docs/,
# validation/, native/, compareCurves/) names a file that exists and, with
# a #fragment into a Markdown file, one of its headings (as the repository's
# web view makes anchors of them: lower case, punctuation dropped, spaces as
# hyphens, a repeated heading numbered -1, -2, ...). Links inside code
# blocks and to other sites are not checked.
set -eu
git ls-files --cached --others --exclude-standard '*.md' | Rscript -e '
  con <- file("stdin")
  files <- readLines(con)
  close(con)
  lines_of <- function(f) {
    x <- readLines(f, warn = FALSE, encoding = "UTF-8")
    fence <- cumsum(grepl("^```", x)) %% 2 == 1 | grepl("^```", x)
    x[fence] <- ""
    x
  }
  anchors <- function(f) {
    h <- grep("^#+ ", lines_of(f), value = TRUE)
    s <- gsub(" ", "-", gsub("(*UCP)[^\\w\\- ]", "", tolower(trimws(sub("^#+ ", "", h))), perl = TRUE))
    for (i in seq_along(s)) {
      k <- sum(s[seq_len(i - 1L)] == s[i])
      if (k) s[i] <- paste0(s[i], "-", k)
    }
    s
  }
  bad <- character()
  n <- 0L
  for (f in files) {
    x <- lines_of(f)
    for (i in seq_along(x)) {
      for (t in regmatches(x[i], gregexpr("\\]\\([^) ]+\\)", x[i]))[[1L]]) {
        t <- substr(t, 3L, nchar(t) - 1L)
        if (grepl("^[a-z]+:", t)) next
        n <- n + 1L
        path <- sub("#.*", "", t)
        frag <- if (grepl("#", t)) sub("^[^#]*#", "", t) else ""
        target <- if (nzchar(path)) file.path(dirname(f), path) else f
        where <- sprintf("%s:%d: %s", f, i, t)
        if (!file.exists(target)) bad <- c(bad, paste(where, "(no such file)"))
        else if (nzchar(frag) && grepl("\\.md$", target) && !frag %in% anchors(target))
          bad <- c(bad, paste(where, "(no such heading)"))
      }
    }
  }
  if (length(bad)) {
    writeLines(c("FAIL: broken links:", bad))
    quit(status = 1)
  }
  cat(sprintf("ok: %d relative links of %d Markdown files lead to a file and heading\n", n, length(files)))
'
