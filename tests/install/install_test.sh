#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*"; exit 1; }
for f in bin/radplot bin/radcomm bin/radcomm-passwd bin/radreport bin/orissim; do
  [ -x "$prefix/$f" ] || fail "$f missing or not executable"
done
for f in share/applications/radplot.desktop share/applications/radcomm.desktop \
         share/icons/hicolor/scalable/apps/radplot.svg share/icons/hicolor/scalable/apps/radcomm.svg \
         share/mime/packages/oris-rad.xml; do
  [ -s "$prefix/$f" ] || fail "$f missing"
done
desktop-file-validate "$prefix/share/applications/radplot.desktop" "$prefix/share/applications/radcomm.desktop" \
  || fail "desktop entries rejected"
grep -q '^MimeType=application/x-oris-rad;' "$prefix/share/applications/radplot.desktop" || fail "viewer not bound to the type"
grep -q '^Exec=radplot %f' "$prefix/share/applications/radplot.desktop" || fail "viewer does not take the file"
update-mime-database "$prefix/share/mime" >/dev/null 2>&1 || fail "MIME database not built"
grep -q 'application/x-oris-rad:\*\.rad' "$prefix/share/mime/globs2" || fail "*.rad not in the MIME globs"
# The installed programs run from their new home.
"$prefix/bin/radreport" --help >/dev/null || fail "installed radreport does not run"
echo "install layout ok in $prefix"
