#!/usr/bin/env bash
# Builds the Debian package of every program into BUILD_DIR (default: build-pkg)
# and checks it with lintian. Prints the package's path on its last line.
# An existing build directory is reused as it is configured (CI packages its test build).
# Each step is told on standard error as it starts, with the time the one before took.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-pkg}
started=$SECONDS
step() {
  local took=$((SECONDS - started))
  started=$SECONDS
  [ -z "${current:-}" ] || echo "package.sh: $current: ${took} s" >&2
  current=$1
  [ -z "$current" ] || echo "package.sh: $current…" >&2
}
step "checking the Debian packages needed (scripts/deps.sh)"
bash scripts/deps.sh >&2
# Debian's hardening, as dpkg-buildflags gives it to every package (stack protector,
# fortified functions, read-only relocations, immediate binding); a build directory
# configured without them is rebuilt with them.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
# Every program is C++: CXXFLAGS and LDFLAGS are all there is to pass.
hardening=(-DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)"
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(flags LDFLAGS)"
  -DCMAKE_MODULE_LINKER_FLAGS="$(flags LDFLAGS)")
step "configuring $BUILD_DIR with Debian's hardening flags"
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAD_BUILD_BENCH=OFF "${hardening[@]}" >/dev/null
else
  cmake -S . -B "$BUILD_DIR" "${hardening[@]}" >/dev/null
fi
step "building $BUILD_DIR with $(nproc) jobs (a first build takes minutes)"
cmake --build "$BUILD_DIR" --parallel "$(nproc)" >/dev/null
step "making the package with CPack"
rm -f "$BUILD_DIR"/oris-radon_*.deb
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
deb=$(ls "$BUILD_DIR"/oris-radon_*.deb)
step "checking $deb with lintian --pedantic"
# Errors fail, and so do a missing hardening or English manual page; the other
# tags kept are listed, with their reasons, in the README.
report=$(lintian --pedantic --fail-on error "$deb") || {
  echo "$report" >&2
  echo "lintian rejects $deb" >&2
  exit 1
}
[ -z "$report" ] || echo "$report" >&2
if grep -E 'hardening-|no-english-manual-page' <<<"$report" >&2; then
  echo "lintian: $deb lacks hardening or an English manual page" >&2
  exit 1
fi
step ""
echo "$deb"
