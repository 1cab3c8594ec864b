#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang, replays every committed corpus file,
# then fuzzes each harness for SECONDS (default 60). Exits non-zero on any finding
# (crash, broken property, leak, timeout, undefined behaviour).
#   scripts/fuzz.sh [SECONDS]
# Inputs found while fuzzing stay in a temporary directory; a finding is copied to
# FUZZ_ARTIFACTS (default build-fuzz/artifacts) for a look and for the corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
BUILD_DIR=${BUILD_DIR:-build-fuzz}
ARTIFACTS=${FUZZ_ARTIFACTS:-$BUILD_DIR/artifacts}
CORPUS=tests/fuzz/corpus
HARNESSES=(rad_file graph reply download)
# The graph harness reads measurement files too: it shares their corpus.
declare -A SEEDS=([rad_file]=rad_file [graph]=rad_file [reply]=reply [download]=download)
declare -A MAX_LEN=([rad_file]=9000 [graph]=9000 [reply]=12000 [download]=10000)

bash scripts/deps.sh
CXX_CLANG=$(command -v clang++ || command -v clang++-14)
# The whole tree with RAD_FUZZ: the harnesses link the libraries themselves, every one
# compiled with the fuzzer's coverage and the sanitizers. A build folder made when the
# harnesses were a project of their own is configured afresh.
if grep -qs "^CMAKE_HOME_DIRECTORY:INTERNAL=.*/tests/fuzz$" "$BUILD_DIR/CMakeCache.txt"; then
  rm -rf "$BUILD_DIR/CMakeCache.txt" "$BUILD_DIR/CMakeFiles"
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_CXX_COMPILER="$CXX_CLANG" -DCMAKE_BUILD_TYPE=Debug -DRAD_FUZZ=ON \
  -DRAD_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target "${HARNESSES[@]/#/fuzz_}"
BIN=$BUILD_DIR/bin

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:malloc_context_size=10
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$ARTIFACTS"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

failed=0
echo "== replaying the committed corpus"
for h in "${HARNESSES[@]}"; do
  files=("$CORPUS/${SEEDS[$h]}"/*)
  if "$BIN/fuzz_$h" -timeout=10 "${files[@]}" >"$WORK/replay-$h.log" 2>&1; then
    echo "fuzz_$h: ${#files[@]} inputs replayed, clean"
  else
    echo "fuzz_$h: FAILED on the committed corpus"; tail -40 "$WORK/replay-$h.log"; failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1

for h in "${HARNESSES[@]}"; do
  echo "== fuzzing fuzz_$h for ${SECONDS_EACH}s"
  mkdir -p "$WORK/$h"
  cp "$CORPUS/${SEEDS[$h]}"/* "$WORK/$h/"
  log="$WORK/fuzz-$h.log"
  if "$BIN/fuzz_$h" "$WORK/$h" -max_total_time="$SECONDS_EACH" -max_len="${MAX_LEN[$h]}" \
       -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$ARTIFACTS/$h-" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz_$h: clean, $runs runs in ${SECONDS_EACH}s ($(( runs / SECONDS_EACH )) per second), corpus $(ls "$WORK/$h" | wc -l) inputs"
  else
    echo "fuzz_$h: FINDING (inputs in $ARTIFACTS)"; grep -v -E '^#[0-9]+' "$log" | tail -60; failed=1
  fi
done
exit "$failed"
