#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*"; exit 1; }
for f in bin/radplot bin/radcomm bin/radcomm-passwd bin/radreport bin/orissim bin/radlink; do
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
grep -q '^Exec=radplot -- %f' "$prefix/share/applications/radplot.desktop" || fail "viewer does not take the file"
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
  [ -s "$prefix/share/man/ru/man1/$(basename "$f").1.gz" ] || fail "$(basename "$f") has no Russian manual page"
  [ -s "$prefix/share/man/man1/$(basename "$f").1.gz" ] || fail "$(basename "$f") has no English manual page"
done
# The unattended station's units name radlink where it was installed.
units="$prefix/share/systemd/user"
[ -s "$units/radlink-download.timer" ] || fail "radlink timer missing"
grep -q "exec \"$prefix/bin/radlink\" --port" "$units/radlink-download.service" || fail "service does not name the installed radlink"
# The central host's ingest names radarchive where it was installed.
grep -q "^ExecStart=$prefix/bin/radarchive ingest --follow" "$units/radarchive-ingest.service" \
  || fail "ingest service does not name the installed radarchive"
# The alerts' timer and service, naming the installed radarchive.
[ -s "$units/radarchive-alerts.timer" ] || fail "alerts timer missing"
grep -q "^ExecStart=$prefix/bin/radarchive alerts$" "$units/radarchive-alerts.service" \
  || fail "alerts service does not name the installed radarchive"
grep -q '^TimeoutStartSec=[1-9]' "$units/radarchive-alerts.service" || fail "alerts service has no start timeout"

# The hourly publish names it too, and has its timer.
grep -q "^ExecStart=$prefix/bin/radarchive publish --mqtt" "$units/radarchive-publish.service" \
  || fail "publish service does not name the installed radarchive"
[ -s "$units/radarchive-publish.timer" ] || fail "publish timer missing"
grep -q '^TimeoutStartSec=[1-9]' "$units/radarchive-publish.service" || fail "publish service has no start timeout"
# A oneshot waits for ever by default: a run that hung would block every later one.
grep -q '^TimeoutStartSec=[1-9]' "$units/radlink-download.service" || fail "service has no start timeout"
grep -q "^ExecStart=$prefix/bin/radarchive metrics --textfile" "$units/radarchive-metrics.service" \
  || fail "metrics service does not name the installed radarchive"
grep -q '^TimeoutStartSec=[1-9]' "$units/radarchive-metrics.service" || fail "metrics service has no start timeout"
[ -s "$units/radarchive-metrics.timer" ] || fail "metrics timer missing"
if command -v systemd-analyze >/dev/null; then
  # A runtime folder of its own: verify needs one, also where no user session runs.
  mkdir -m 700 "$prefix/run"
  XDG_RUNTIME_DIR="$prefix/run" systemd-analyze verify --user \
    "$units/radlink-download.timer" "$units/radlink-download.service" "$units/radarchive-ingest.service" \
    "$units/radarchive-alerts.timer" "$units/radarchive-alerts.service" \
    "$units/radarchive-metrics.timer" "$units/radarchive-metrics.service" \
    "$units/radarchive-publish.service" "$units/radarchive-publish.timer" \
    || fail "systemd rejects the radlink or radarchive units"
fi
"$prefix/bin/radlink" --help | grep -q 'sync-time' || fail "installed radlink does not run"
# The installed programs run from their new home.
"$prefix/bin/radreport" --help >/dev/null || fail "installed radreport does not run"
echo "install layout ok in $prefix"
