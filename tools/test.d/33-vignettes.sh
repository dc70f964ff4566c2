# The vignettes after every way the README installs the package: the source
# tarball (R CMD INSTALL of what tools/build-r-package.sh makes), the package
# folder (R CMD INSTALL compareCurves and remotes::install_local("compareCurves"),
# in a copy of the repository's files) and tools/run.sh. After each, vignette() must list every vignette of
# compareCurves/vignettes and find its HTML. The folder gets them from
# inst/doc, which must be what R CMD build makes now (tools/build-vignettes.sh
# --check).
set -eu
root=$(pwd)
out="$root/build/vignettes"
rm -rf "$out"
mkdir -p "$out/tarball-library" "$out/folder-library" "$out/remotes-library"
tools/build-vignettes.sh --check

# every vignette, found by vignette() with its HTML, in library $1
found() {
  R_LIBS="$1" Rscript -e '
    wanted <- sub("[.]Rmd$", "", list.files(commandArgs(TRUE)[1], pattern = "[.]Rmd$"))
    v <- vignette(package = "compareCurves")$results
    for (name in wanted) {
      if (!name %in% v[, "Item"]) stop("vignette ", name, " is not installed")
      html <- file.path(v[v[, "Item"] == name, "LibPath"], "compareCurves", "doc",
                        paste0(name, ".html"))
      if (!file.exists(html) || file.size(html) < 10000) stop("no HTML for vignette ", name)
      vignette(name, package = "compareCurves")  # the lookup a user makes
    }
    cat("ok:", length(wanted), "vignettes:", paste(v[, "Title"], collapse = "; "), "\n")' \
    "$root/compareCurves/vignettes"
}

tarball=$(tools/build-r-package.sh "$out" 2>"$out/build.log")
R CMD INSTALL -l "$out/tarball-library" "$tarball" >"$out/tarball-install.log" 2>&1 || {
  cat "$out/tarball-install.log"
  exit 1
}
printf 'the tarball: '
found "$out/tarball-library"

mkdir -p "$out/clone"
git ls-files -z --cached --others --exclude-standard compareCurves |
  xargs -0 cp --parents -t "$out/clone"
(cd "$out/clone" && R CMD INSTALL -l "$out/folder-library" compareCurves) \
  >"$out/folder-install.log" 2>&1 || {
  cat "$out/folder-install.log"
  exit 1
}
printf 'R CMD INSTALL compareCurves: '
found "$out/folder-library"

(cd "$out/clone" && Rscript -e 'remotes::install_local("compareCurves", lib = commandArgs(TRUE)[1],
                                                 upgrade = "never", quiet = TRUE)' \
  "$out/remotes-library") >"$out/remotes-install.log" 2>&1 || {
  cat "$out/remotes-install.log"
  exit 1
}
printf 'remotes::install_local("compareCurves"): '
found "$out/remotes-library"

tools/run.sh >"$out/run.log" 2>&1 || {
  cat "$out/run.log"
  exit 1
}
printf 'tools/run.sh: '
found "$root/build/R-library"
