#!/usr/bin/env bash
# Checks a built package as a user gets it: unpacked into a scratch root, every
# program answers --version without a display, its manual pages render in every
# locale without a warning or a lost word, radreport from the package gives
# the build's bytes for every sample, the download timer runs the packaged radlink,
# desktop entries and metainfo validate.
# Usage: scripts/check-package.sh PACKAGE.deb BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$1 build=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
status=0
fail() { echo "FAIL: $*"; status=1; }
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

depends=$(dpkg-deb -f "$deb" Depends)
for need in fonts-liberation2 qt6-translations-l10n libqt6widgets6 libqt6serialport6 libqt6svg6 libsodium23 libsqlite3-0 libpq5; do
  [[ "$depends" == *"$need"* ]] || fail "Depends lacks $need: $depends"
done

for name in radplot radcomm radlink radcomm-passwd radreport radarchive orissim; do
  [ -x "$root/usr/bin/$name" ] || fail "$name missing from the package"
done
# radarchive draws --plot with the module beside the programs' folder.
[ -s "$root/usr/lib/oris-radon/modules/radarchive-picture.so" ] || fail "radarchive's picture module missing from the package"
# The daily download runs the packaged radlink, wherever the build was installed from.
units=$root/usr/share/systemd/user
grep -qF 'exec "/usr/bin/radlink"' "$units/radlink-download.service" 2>/dev/null \
  || fail "radlink-download.service does not run /usr/bin/radlink"
[ -s "$units/radlink-download.timer" ] || fail "radlink-download.timer missing from the package"
grep -qF 'ExecStart=/usr/bin/radarchive ingest --follow' "$units/radarchive-ingest.service" 2>/dev/null \
  || fail "radarchive-ingest.service does not run /usr/bin/radarchive"
grep -qF 'ExecStart=/usr/bin/radarchive alerts' "$units/radarchive-alerts.service" 2>/dev/null \
  || fail "radarchive-alerts.service does not run /usr/bin/radarchive"
[ -s "$units/radarchive-alerts.timer" ] || fail "radarchive-alerts.timer missing from the package"
grep -qF 'ExecStart=/usr/bin/radarchive publish --mqtt' "$units/radarchive-publish.service" 2>/dev/null \
  || fail "radarchive-publish.service does not run /usr/bin/radarchive"
[ -s "$units/radarchive-publish.timer" ] || fail "radarchive-publish.timer missing from the package"
grep -qF 'ExecStart=/usr/bin/radarchive metrics --textfile' "$units/radarchive-metrics.service" 2>/dev/null \
  || fail "radarchive-metrics.service does not run /usr/bin/radarchive"
[ -s "$units/radarchive-metrics.timer" ] || fail "radarchive-metrics.timer missing from the package"

programs=0
for prog in "$root"/usr/bin/*; do
  name=$(basename "$prog")
  programs=$((programs + 1))
  [ -s "$root/usr/share/man/ru/man1/$name.1.gz" ] || fail "$name has no Russian manual page"
  # An administrator's first `man NAME` on a machine with no Russian locale.
  page=$(LC_ALL=C MANPATH="$root/usr/share/man" man -w "$name" 2>/dev/null) || page=""
  [ "$page" = "$root/usr/share/man/man1/$name.1.gz" ] || fail "man $name in the C locale finds '$page'"
  out=$("${nodisplay[@]}" "$prog" --version 2>&1) || fail "$name --version exits $?: $out"
  [[ "$out" =~ ^$name\ [0-9] ]] || fail "$name --version printed '$out'"
done

# The packaged pages as `man` shows them in C, C.UTF-8 and ru_RU.UTF-8, both languages.
python3 man/check_man_render.py "$root/usr/share/man" man/ascii-fallback.roff \
  || fail "the packaged manual pages do not render cleanly"

# The packaged radreport against the build's: lists, tables, reports, CSV and graphs.
packaged=$root/usr/bin/radreport built=$build/bin/radreport
out=$(mktemp -d)
trap 'rm -rf "$root" "$out"' EXIT
compared=0
same() {  # label, then the arguments after the program
  local label=$1
  shift
  local a=0 b=0
  "${nodisplay[@]}" "$packaged" "${@//@OUT@/$out/p}" >"$out/p.stdout" 2>"$out/p.stderr" || a=$?
  "${nodisplay[@]}" "$built" "${@//@OUT@/$out/b}" >"$out/b.stdout" 2>"$out/b.stderr" || b=$?
  [ "$a" -eq "$b" ] || fail "$label: exit $a from the package, $b from the build"
  for f in stdout stderr; do cmp -s "$out/p.$f" "$out/b.$f" || fail "$label: $f differs"; done
  for suffix in .txt .csv .png .svg .pdf; do
    [ -e "$out/b$suffix" ] || continue
    cmp -s "$out/p$suffix" "$out/b$suffix" || fail "$label: $suffix differs"
    rm -f "$out/p$suffix" "$out/b$suffix"
  done
  compared=$((compared + 1))
}
for sample in samples/*.rad; do
  same "$sample" "$sample"
  count=$("$built" "$sample" | wc -l)
  for k in $(seq 1 "$count"); do
    same "$sample series $k" "$sample" --series "$k"
    same "$sample series $k files" "$sample" --series "$k" --report @OUT@.txt --csv @OUT@.csv --plot @OUT@.png
  done
done
same "picture of sample 1" samples/one-series.rad --series 1 --plot @OUT@.svg --size 400x300
[ "$compared" -gt 10 ] || fail "only $compared radreport runs compared"

desktop-file-validate "$root"/usr/share/applications/*.desktop || fail "desktop entries rejected"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >/dev/null \
  || fail "metainfo rejected: $(appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml)"

[ $status -eq 0 ] && echo "package $deb: $programs programs, $compared radreport runs identical, entries valid"
exit $status
