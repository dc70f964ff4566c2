# The package's web site, built offline by tools/build-site.sh into
# build/site, then opened in headless Chromium (Debian's chromium) from the
# files, with no network. For the home page, the reference index,
# multiscale_test's page and the calibration article it:
#   - keeps a screenshot (build/site-check/*.png, 1280 x 2000, the home page
#     1280 x 3000);
#   - fails on any message in the browser's console (script errors, and the
#     pages themselves log nothing);
#   - fails unless the page is styled (every style sheet loaded, Bootstrap's
#     fixed navigation bar, container and font applied), every image loads,
#     and no formula is left as raw TeX; the home page must show the
#     example's figure, multiscale_test's page and the article typeset
#     formulas with the site's own MathJax, and the reference index must be
#     grouped as compareCurves/_pkgdown.yml says.
# Every style sheet and script the pages load is a file of the site.
set -eu
root=$(pwd)
site="$root/build/site"
check="$root/build/site-check"
rm -rf "$check"
mkdir -p "$check"
tools/build-site.sh "$site" >"$check/build.log" 2>&1 || { cat "$check/build.log"; exit 1; }
echo "built the site in $site"

# no asset from a network: the src of scripts and images, the href of style sheets
remote=$(grep -rhoE '<(script|img)[^>]* src="(https?:)?//[^"]*"|<link[^>]* href="(https?:)?//[^"]*"' \
           "$site" --include='*.html' | sort -u || true)
[ -z "$remote" ] || { echo "FAIL: the site loads from a network:"; echo "$remote"; exit 1; }

cp tools/site-check/probe.html "$site/probe.html"
trap 'rm -f "$site/probe.html"' EXIT
browser() {
  profile=$(mktemp -d)
  sandbox=""
  [ "$(id -u)" -ne 0 ] || sandbox="--no-sandbox"
  timeout 120 chromium --headless $sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$profile" --enable-logging=stderr --v=0 "$@"
  status=$?
  rm -rf "$profile"
  return $status
}

failed=0
# page, screenshot name, what its probe must show beyond styling
for entry in "index.html home images:1:3000" "reference/index.html reference-index groups" \
             "reference/multiscale_test.html multiscale_test math" \
             "articles/calibration.html calibration-article math"; do
  set -- $entry
  page=$1 name=$2 want=$3
  # the home page's screenshot is taller, to reach the example's figure
  height=2000
  case "$want" in images:*:*) height=${want##*:}; want=${want%:*} ;; esac
  browser --screenshot="$check/$name.png" --window-size=1280,$height --virtual-time-budget=15000 \
    "file://$site/$page" >"$check/$name.log" 2>&1 || { cat "$check/$name.log"; exit 1; }
  [ -s "$check/$name.png" ] || { echo "FAIL: no screenshot of $page"; exit 1; }
  browser --allow-file-access-from-files --virtual-time-budget=15000 --dump-dom \
    "file://$site/probe.html?$page" >"$check/$name.probe.html" 2>"$check/$name.probe.log" || {
    cat "$check/$name.probe.log"; exit 1; }
  sed -n '/<pre id="result">/,/<\/pre>/p' "$check/$name.probe.html" |
    sed -e 's/<[^>]*>//g' >"$check/$name.probe.txt"
  value() { sed -n "s/^$1 //p" "$check/$name.probe.txt"; }
  problems=""
  console=$(grep -h 'CONSOLE' "$check/$name.log" "$check/$name.probe.log" | grep -v 'probe.html' || true)
  [ -z "$console" ] || problems="$problems; console: $console"
  [ "$(value unloaded)" = none ] || problems="$problems; style sheets not loaded: $(value unloaded)"
  [ "$(value stylesheets)" -ge 2 ] 2>/dev/null || problems="$problems; style sheets: $(value stylesheets)"
  [ "$(value navbar_position)" = fixed ] || problems="$problems; navigation bar not styled"
  case "$(value container_max_width)" in *px) ;; *) problems="$problems; no layout container" ;; esac
  case "$(value body_font)" in system-ui,*) ;; *) problems="$problems; default font: $(value body_font)" ;; esac
  [ "$(value raw_tex)" = 0 ] || problems="$problems; $(value raw_tex) formulas left as raw TeX"
  case "$(value images)" in *" broken 0") ;; *) problems="$problems; images: $(value images)" ;; esac
  case "$want" in
    images:*) [ "$(value images | cut -d' ' -f1)" -ge "${want#images:}" ] ||
                problems="$problems; no figure (images: $(value images))" ;;
    math) [ "$(value typeset)" -gt 0 ] || problems="$problems; no formula typeset" ;;
    groups)
      # the titles of the reference section (pkgdown typesets ' as a curly quote)
      expected=$(awk '/^[a-z]/ { in_ref = ($0 == "reference:") } in_ref && sub(/^- title: /, "")' \
                   compareCurves/_pkgdown.yml | tr '\n' '|' | sed 's/|$//')
      [ "$(value headings | sed "s/’/'/g")" = "$expected" ] ||
        problems="$problems; reference groups [$(value headings)], _pkgdown.yml has [$expected]" ;;
  esac
  if [ -n "$problems" ]; then
    echo "FAIL: $page${problems}"
    failed=1
  else
    echo "ok: $page styled, $(value typeset) formulas typeset, images $(value images); screenshot $check/$name.png"
  fi
done
exit $failed
