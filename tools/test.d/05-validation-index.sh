# validation/README.md lists every script under validation/ by its path
# there (in the first column of its tables), and lists none that is gone,
# so that the index keeps up with the scripts.
set -eu
index=validation/README.md
scripts=$(cd validation && find . -type f \( -name '*.R' -o -name '*.sh' \) | sed 's|^\./||' | sort)
missing=""
listed=$(awk -F'|' '/^\| `/ { print $2 }' "$index" | grep -o '`[^`]*`' | tr -d '`' | sort -u)
for s in $scripts; do
  printf '%s\n' $listed | grep -qxF "$s" || missing="$missing $s"
done
gone=""
for s in $listed; do
  [ -f "validation/$s" ] || gone="$gone $s"
done
[ -z "$missing" ] || echo "FAIL: $index does not list:$missing"
[ -z "$gone" ] || echo "FAIL: $index lists scripts that are not there:$gone"
[ -z "$missing$gone" ] || exit 1
echo "ok: $index lists all $(printf '%s\n' $scripts | wc -l) scripts of validation/"
