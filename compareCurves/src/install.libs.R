# Installs the libraries that Makevars built, one per folder of src/ with
# sources, into the package's libs/ folder of this architecture, where
# the package loads them from.
libraries <- sort(unique(basename(dirname(Sys.glob("*/*.cpp")))))
files <- paste0(libraries, SHLIB_EXT)
built <- file.exists(files)
if (!length(files) || !all(built))
  stop("libraries not built: ", paste(files[!built], collapse = ", "), call. = FALSE)
dest <- file.path(R_PACKAGE_DIR, paste0("libs", R_ARCH))
dir.create(dest, recursive = TRUE, showWarnings = FALSE)
if (!all(file.copy(files, dest, overwrite = TRUE)))
  stop("cannot copy the libraries to ", dest, call. = FALSE)
