#!/bin/sh
# Builds the package's web site with pkgdown (Debian's r-cran-pkgdown),
# offline, into OUT (default build/site), outside the package's sources:
#   - the package folder is copied to build/site-work and installed into a
#     library there (pkgdown runs the help pages' examples and the articles);
#   - the home page is the README's part for users (up to the mark "the web
#     site's home page ends here"), with its example and figure; links to
#     the repository's docs/ become plain text, except the calibration's,
#     which goes to the article "How the test is calibrated";
#   - the reference is grouped, and the articles and NEWS are listed, by
#     compareCurves/_pkgdown.yml; its templates load nothing from a network:
#     Font Awesome and MathJax are copied into the site from Debian's
#     fonts-font-awesome and libjs-mathjax (tools/deps/site.txt).
# Usage: tools/build-site.sh [OUT]
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
out=${1:-build/site}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work="$root/build/site-work"
rm -rf "$work" "$out"
mkdir -p "$work/library" "$out"

git ls-files -z --cached --others --exclude-standard compareCurves |
  xargs -0 cp --parents -t "$work"
pkg="$work/compareCurves"
tools/install-r-package.sh "$work/library" >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  exit 1
}

# the home page: the README's part for users
mark="<!-- the web site's home page ends here (tools/build-site.sh) -->"
grep -qxF "$mark" README.md || { echo "README.md lacks the mark: $mark" >&2; exit 1; }
# (the figure as an asset, which pkgdown copies to the site's root first)
mkdir -p "$pkg/pkgdown/assets"
cp docs/three_groups.png "$pkg/pkgdown/assets/"
awk -v mark="$mark" '$0 == mark { exit } { print }' README.md |
  sed -e 's|\[docs/calibration\.md\](docs/calibration\.md)|[How the test is calibrated](articles/calibration.html)|g' \
      -e 's|(docs/three_groups\.png)|(three_groups.png)|g' \
      -e 's|\[\([^]]*\)\](docs/[^)]*)|\1|g' >"$pkg/index.md"

# pkgdown asks CRAN for the package's metadata unless told it is offline
R_LIBS="$work/library" Rscript -e '
  options(pkgdown.internet = FALSE)
  args <- commandArgs(TRUE)
  pkgdown::build_site(args[1], override = list(destination = args[2]),
                      preview = FALSE, install = FALSE, new_process = FALSE)' \
  "$pkg" "$out" >"$work/pkgdown.log" 2>&1 || {
  cat "$work/pkgdown.log"
  exit 1
}
if grep -qi 'warning' "$work/pkgdown.log"; then
  cat "$work/pkgdown.log"
  echo "FAIL: pkgdown warned" >&2
  exit 1
fi

# Font Awesome 4 and MathJax 2 (its CommonHTML output with its TeX fonts:
# the parts the pages load) from Debian's packages
mkdir -p "$out/font-awesome"
cp -RL /usr/share/fonts-font-awesome/css /usr/share/fonts-font-awesome/fonts "$out/font-awesome/"
mathjax=/usr/share/javascript/mathjax
for part in MathJax.js config/TeX-AMS_CHTML.js extensions jax/input/TeX jax/output/CommonHTML \
            jax/element fonts/HTML-CSS/TeX/otf; do
  mkdir -p "$out/mathjax/$(dirname "$part")"
  cp -RL "$mathjax/$part" "$out/mathjax/$part"
done
echo "$out"
