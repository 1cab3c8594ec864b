#!/usr/bin/env bash
# Builds the Debian package of every program into BUILD_DIR (default: build-pkg)
# and checks it with lintian. Prints the package's path on its last line.
# An existing build directory is reused as it is configured (CI packages its test build).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-pkg}
bash scripts/deps.sh
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAD_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$BUILD_DIR" --parallel "$(nproc)" >/dev/null
rm -f "$BUILD_DIR"/oris-radon_*.deb
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
deb=$(ls "$BUILD_DIR"/oris-radon_*.deb)
# Errors fail; the warnings kept are listed, with their reasons, in the README.
lintian --fail-on error "$deb" >&2 || {
  echo "lintian rejects $deb" >&2
  exit 1
}
echo "$deb"
