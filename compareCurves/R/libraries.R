# The package's compiled libraries, one per file in its libs/ folder. They are
# loaded once, when the package loads, and the native symbol of every entry
# routine is looked up then and kept, so that a call finds its routine
# without touching the file system. There is no registration table: each
# routine is found by its symbol name in its library and called through .C.

# The library that holds each entry routine.
entry_library <- c(multiscale_stat = "curve_contrast",
                   cov_matrix = "gauss_field",
                   resample_stat = "resample_stat",
                   fit_inflation = "resample_stat",
                   bootstrap_stat = "resample_stat",
                   global_stat = "resample_stat",
                   bootstrap_global = "resample_stat",
                   subject_noise = "resample_stat",
                   field_factor = "resample_stat",
                   field_draws = "resample_stat",
                   pilot_fit = "resample_stat",
                   field_normals = "resample_stat",
                   peak_draw = "peak_draw")

# What the package loaded: the folder, the DLLInfo of each library, the
# NativeSymbolInfo of each entry routine, whether the folder came from the
# developers' override, and the problem found while loading, if any.
native <- new.env(parent = emptyenv())

# The override of the libraries' folder, for developers: the option
# compareCurves.libdir, else the environment variable COMPARECURVES_LIBDIR;
# NULL when neither is set. Read when the package loads.
library_override <- function() {
  dir <- getOption("compareCurves.libdir", Sys.getenv("COMPARECURVES_LIBDIR"))
  if (!is.character(dir) || length(dir) != 1L || is.na(dir))
    stop("option `compareCurves.libdir` must be a single folder name", call. = FALSE)
  if (nzchar(dir)) dir else NULL
}

# The folder the package installs its libraries into (libs/, or libs/ARCH on
# a multi-architecture installation); for the package's source folder loaded
# as it is (devtools::load_all, which builds the libraries in src/), src/.
installed_library_dir <- function(pkgpath) {
  dir <- file.path(pkgpath, "libs")
  if (!dir.exists(dir) && file.exists(file.path(pkgpath, "src", "common", "libraries.mk")))
    return(file.path(pkgpath, "src"))
  if (nzchar(.Platform$r_arch)) file.path(dir, .Platform$r_arch) else dir
}

# Loads every library and looks up every entry routine. Never fails: a
# missing file, a file the loader refuses or a routine that is not there is
# recorded in native$problem, shown when the package is attached and given
# as the error of every call of an entry routine.
load_libraries <- function(pkgpath) {
  unload_libraries()
  native$problem <- NULL
  native$overridden <- FALSE
  dir <- tryCatch(library_override(), error = function(e) e)
  if (inherits(dir, "error")) {
    native$problem <- conditionMessage(dir)
    return(invisible())
  }
  native$overridden <- !is.null(dir)
  if (is.null(dir)) dir <- installed_library_dir(pkgpath)
  native$dir <- dir

  problems <- character()
  for (name in unique(entry_library)) {
    path <- file.path(dir, paste0(name, .Platform$dynlib.ext))
    if (!file.exists(path)) {
      problems <- c(problems, sprintf("%s is missing", basename(path)))
      next
    }
    dll <- tryCatch(dyn.load(path, local = TRUE, now = TRUE), error = function(e) e)
    if (inherits(dll, "error")) {
      problems <- c(problems, sprintf("%s cannot be loaded: %s", basename(path),
                                      conditionMessage(dll)))
      next
    }
    native$dlls[[name]] <- dll
  }
  for (routine in names(entry_library)) {
    dll <- native$dlls[[entry_library[[routine]]]]
    if (is.null(dll)) next
    symbol <- tryCatch(getNativeSymbolInfo(routine, PACKAGE = dll), error = function(e) NULL)
    if (is.null(symbol))
      problems <- c(problems, sprintf("%s%s does not export the routine %s",
                                      entry_library[[routine]], .Platform$dynlib.ext, routine))
    else
      native$routines[[routine]] <- symbol
  }
  if (length(problems)) {
    where <- if (native$overridden)
      sprintf("the folder %s (given by option compareCurves.libdir or COMPARECURVES_LIBDIR)", dir)
    else sprintf("the package's folder %s", dir)
    native$problem <- paste0(
      "compareCurves cannot use its compiled libraries in ", where, ": ",
      paste(problems, collapse = "; "), ". ",
      if (native$overridden) "Point the option or variable at a folder that holds all of them, or unset it."
      else "Reinstall the package from its source tarball (see the installation notes).")
  }
  invisible()
}

# The problem found while loading the libraries, or NULL when all are usable.
library_problem <- function() native$problem

# The native symbol of an entry routine, as looked up when the package loaded.
entry_routine <- function(routine) {
  symbol <- native$routines[[routine]]
  if (is.null(symbol)) {
    msg <- if (!is.null(native$problem)) native$problem
           else sprintf("no entry routine `%s`", routine)
    stop(errorCondition(msg, class = "compareCurves_library_error", call = NULL))
  }
  symbol
}

unload_libraries <- function() {
  for (dll in native$dlls) try(dyn.unload(dll[["path"]]), silent = TRUE)
  native$dlls <- list()
  native$routines <- list()
}

# The folder a cluster worker must take its libraries from: the override in
# use here, or NULL when the libraries are the installed package's own.
worker_library_dir <- function() if (isTRUE(native$overridden)) native$dir

# On a cluster worker, with the option compareCurves.libdir set to libdir
# when that is not NULL: reloads the libraries from there if they came from
# elsewhere (the package was loaded on the worker before), and returns the
# problem with them, or NULL.
worker_libraries <- function(libdir) {
  if (!is.null(libdir) && !identical(native$dir, libdir))
    load_libraries(system.file(package = "compareCurves"))
  library_problem()
}

.onLoad <- function(libname, pkgname) {
  load_libraries(file.path(libname, pkgname))
}

.onAttach <- function(libname, pkgname) {
  if (!is.null(native$problem)) packageStartupMessage(native$problem)
}

.onUnload <- function(libpath) unload_libraries()
