#!/usr/bin/env bash
# Every manual page here (Russian) and in en/ (English) belongs to a built program
# that answers --help and --version without a display, and names every option its
# --help lists; each program has a page in both languages; the pages as built render
# in every locale without a warning or a lost word (check_man_render.py).
# Usage: check_man_pages.sh SOURCE_DIR BIN_DIR BUILT_PAGES_DIR
set -euo pipefail
pages=$1 bin=$2 built=$3
fail() { echo "FAIL: $*"; status=1; }
status=0
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

check_program() {  # name
  local name=$1 out
  help=""  # a missing program leaves no --help of the one before
  [ -x "$bin/$name" ] || { fail "$name: no program for its page"; return; }
  out=$("${nodisplay[@]}" "$bin/$name" --version 2>&1) || fail "$name --version exits $?"
  [[ "$out" =~ ^$name\ [0-9]+\.[0-9]+ ]] || fail "$name --version printed '$out'"
  help=$("${nodisplay[@]}" "$bin/$name" --help 2>&1) || fail "$name --help exits $?"
  [ -n "$help" ] || fail "$name --help printed nothing"
}

for page in "$pages"/*.1 "$pages"/en/*.1; do
  name=$(basename "$page" .1)
  other="$pages/en/$name.1"
  [ "$(dirname "$page")" = "$pages/en" ] && other="$pages/$name.1"
  [ -f "$other" ] || fail "$name: no page beside $page in the other language ($other)"
  check_program "$name"
  # Options as the page writes them: \-\-name.
  for opt in $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -qF -- "${opt//-/\\-}" "$page" || fail "$name: $opt of --help missing from $page"
  done
done
# The built pages laid out as installed: copied, and below a folder named man, since
# man takes a page's language (its hyphenation) from the folders it really lies in.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/man
mkdir -p "$root/man1" "$root/ru/man1"
cp "$built"/en/*.1.gz "$root/man1/"
cp "$built"/ru/*.1.gz "$root/ru/man1/"
python3 "$pages/check_man_render.py" "$root" "$pages/ascii-fallback.roff" || status=1
# Programs that are built but not installed have no page, yet answer the same.
check_program radgen
[ $status -eq 0 ] && echo "manual pages and programs agree"
exit $status
