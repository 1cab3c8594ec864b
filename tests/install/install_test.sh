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
metainfo=("$prefix"/share/metainfo/*.metainfo.xml)
[ ${#metainfo[@]} -eq 2 ] || fail "expected the metainfo of radplot and radcomm, found ${metainfo[*]}"
appstreamcli validate --no-net "${metainfo[@]}" >/dev/null || fail "metainfo rejected: $(appstreamcli validate --no-net "${metainfo[@]}")"
grep -q '<launchable type="desktop-id">radplot.desktop</launchable>' "$prefix"/share/metainfo/*.radplot.metainfo.xml \
  || fail "radplot's metainfo does not launch its desktop entry"
grep -q '<mediatype>application/x-oris-rad</mediatype>' "$prefix"/share/metainfo/*.radplot.metainfo.xml \
  || fail "radplot's metainfo does not name the type it opens"
update-mime-database "$prefix/share/mime" >/dev/null 2>&1 || fail "MIME database not built"
grep -q 'application/x-oris-rad:\*\.rad' "$prefix/share/mime/globs2" || fail "*.rad not in the MIME globs"
for f in "$prefix"/bin/*; do
  [ -s "$prefix/share/man/ru/man1/$(basename "$f").1.gz" ] || fail "$(basename "$f") has no manual page"
done
# The installed programs run from their new home.
"$prefix/bin/radreport" --help >/dev/null || fail "installed radreport does not run"
echo "install layout ok in $prefix"
