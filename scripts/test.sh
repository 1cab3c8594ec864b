#!/usr/bin/env bash
# Fresh machine to a full test run: install what is missing, build, run every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
BUILD_DIR=${BUILD_DIR:-build} bash scripts/build.sh
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure --timeout 600 -j "$(nproc)"
