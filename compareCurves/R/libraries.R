# The three compiled libraries: where they are, loading them on first use and
# looking their entry routines up by name. The package has no compiled code of
# its own and no registration table; every call goes through .C with the
# routine found by its symbol name in the loaded library.

# The library that holds each entry routine.
entry_library <- c(multiscale_stat = "curve_contrast",
                   cov_matrix = "gauss_field",
                   resample_stat = "resample_stat",
                   peak_draw = "peak_draw")

# The paths of the libraries this package has loaded, to unload them again.
loaded <- new.env(parent = emptyenv())

# The folder that holds the libraries: the option compareCurves.libdir, else
# the environment variable COMPARECURVES_LIBDIR, else the folder native/ of the
# installed package, where tools/install-r-package.sh puts them.
library_dir <- function() {
  dir <- getOption("compareCurves.libdir", Sys.getenv("COMPARECURVES_LIBDIR"))
  if (!is.character(dir) || length(dir) != 1L || is.na(dir))
    stop("option `compareCurves.libdir` must be a single folder name", call. = FALSE)
  if (nzchar(dir)) dir else system.file("native", package = "compareCurves")
}

# The absolute path of each named library, with the host's shared-library
# suffix (.so on Linux and macOS, .dll on Windows). An error says where the
# package looked when a file is missing.
library_path <- function(name = unname(entry_library)) {
  unknown <- setdiff(name, entry_library)
  if (length(unknown))
    stop("unknown library: ", paste(unknown, collapse = ", "), call. = FALSE)
  dir <- library_dir()
  if (!nzchar(dir))
    stop("the compiled libraries were not installed with compareCurves: install the ",
         "package with tools/install-r-package.sh, or set option compareCurves.libdir ",
         "to the folder that holds them", call. = FALSE)
  path <- file.path(dir, paste0(name, .Platform$dynlib.ext))
  missing <- !file.exists(path)
  if (any(missing))
    stop("library not found: ", paste(path[missing], collapse = ", "), call. = FALSE)
  stats::setNames(normalizePath(path, winslash = "/"), name)
}

# The DLLInfo of a library, loading it unless a library of that path is
# loaded already. Looked up on every call, so that a library unloaded or
# reloaded behind the package's back is never called through a stale address.
library_info <- function(name) {
  path <- library_path(name)
  for (dll in getLoadedDLLs())
    if (identical(normalizePath(dll[["path"]], winslash = "/", mustWork = FALSE), path))
      return(dll)
  info <- dyn.load(path)
  assign(name, path, envir = loaded)
  info
}

# The native symbol of an entry routine, found by name in its library.
entry_routine <- function(routine) {
  getNativeSymbolInfo(routine, PACKAGE = library_info(entry_library[[routine]]))
}

.onUnload <- function(libpath) {
  for (name in ls(loaded)) {
    path <- get(name, envir = loaded)
    still <- vapply(getLoadedDLLs(), function(dll)
      identical(normalizePath(dll[["path"]], winslash = "/", mustWork = FALSE), path),
      logical(1))
    if (any(still)) try(dyn.unload(path), silent = TRUE)
  }
  rm(list = ls(loaded), envir = loaded)
}
