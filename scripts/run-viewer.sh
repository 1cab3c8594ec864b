#!/usr/bin/env bash
# Fresh machine to a running viewer: install what is missing, build, start radplot.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec ./build/bin/radplot "$@"
