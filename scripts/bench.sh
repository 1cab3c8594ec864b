#!/usr/bin/env bash
# Builds the benchmarks optimised (Release, into build-bench/) and runs every one of
# them, printing all figures in one go. `scripts/bench.sh startup peer` runs only those.
# RAD_BENCH_RUNS sets the runs of the whole-process timings (default 21).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}

bash scripts/deps.sh
# The peers of the side-by-side runs, only the benchmarks need them: gnuplot, the
# sqlite3 and psql shells, and Qt SQL's SQLite driver (beside the bare C API).
missing=()
for need in gnuplot:gnuplot-nox sqlite3:sqlite3 psql:postgresql-client; do
  command -v "${need%%:*}" >/dev/null 2>&1 || missing+=("${need#*:}")
done
dpkg-query -W -f='${Status}' libqt6sql6-sqlite 2>/dev/null | grep -q "install ok installed" || missing+=(libqt6sql6-sqlite)
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing for the side-by-side benchmarks: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for d in bench/*/; do
    [ -f "$d/CMakeLists.txt" ] && names+=("$(basename "$d")")
  done
fi
targets=()
for n in "${names[@]}"; do targets+=("bench_$n"); done

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAD_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed=()
for t in "${targets[@]}"; do
  echo
  echo "=== $t ==="
  status=0
  if [ "$t" = bench_archive_peers ] || [ "$t" = bench_push ] || [ "$t" = bench_status ]; then
    # Their PostgreSQL side runs on a throwaway server, started and stopped around it.
    bash scripts/postgres.sh run "$BUILD_DIR/bin/$t" >"$log" 2>&1 || status=$?
  else
    "$BUILD_DIR/bin/$t" >"$log" 2>&1 || status=$?
  fi
  # Qt's notes about the headless platform are noise here.
  grep -v -e XDG_RUNTIME_DIR -e propagateSizeHints "$log" || true
  [ "$status" -eq 0 ] || failed+=("$t")
done
echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi
echo "all benchmarks ran: ${targets[*]}"
