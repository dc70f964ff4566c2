# Installs the libraries that Makevars built, those of LIBRARIES in
# common/libraries.mk, into the package's libs/ folder of this architecture, where
# the package loads them from; with them, when R asks for it, the table of
# the symbols of their objects that R CMD check reads.
manifest <- grep("^LIBRARIES *=", readLines(file.path("common", "libraries.mk")), value = TRUE)
libraries <- strsplit(trimws(sub("^LIBRARIES *=", "", manifest)), "[[:space:]]+")[[1L]]
files <- paste0(libraries, SHLIB_EXT)
built <- file.exists(files)
if (length(manifest) != 1L || !length(files) || !all(built))
  stop("libraries not built: ", paste(files[!built], collapse = ", "), call. = FALSE)
dest <- file.path(R_PACKAGE_DIR, paste0("libs", R_ARCH))
dir.create(dest, recursive = TRUE, showWarnings = FALSE)
if (!all(file.copy(files, dest, overwrite = TRUE)))
  stop("cannot copy the libraries to ", dest, call. = FALSE)
if (toupper(Sys.getenv("_R_SHLIB_BUILD_OBJECTS_SYMBOL_TABLES_")) %in% c("TRUE", "YES", "1")) {
  objects <- Sys.glob("*/*.o")
  tables <- lapply(objects, tools:::read_symbols_from_object_file)
  names(tables) <- objects
  saveRDS(tables, file.path(dest, "symbols.rds"), version = 2)
}
