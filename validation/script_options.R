# What the validation scripts share, sourced from the root of the
# repository (where each script is run): `option()` reads `--name=value`
# from the command line (the last one given wins; a numeric default makes
# the value numeric, a logical one makes `--name` a flag), and `script_dir` is the folder of the running script.
option <- function(name, default) {
  args <- commandArgs(trailingOnly = TRUE)
  hit <- grep(sprintf("^--%s(=|$)", name), args, value = TRUE)
  if (!length(hit)) return(default)
  value <- sub(sprintf("^--%s=?", name), "", hit[length(hit)])
  if (is.logical(default)) return(TRUE)
  if (is.numeric(default)) return(as.numeric(value))
  value
}
script_dir <- local({
  file <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
  if (length(file)) dirname(normalizePath(file[1L])) else getwd()
})
