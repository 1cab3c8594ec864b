#!/usr/bin/env bash
# The tree follows .clang-format: lists each C++ file that clang-format would change
# and fails if there is one. `--fix` rewrites them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
FORMAT=$(command -v clang-format || command -v clang-format-14 || true)
[ -n "$FORMAT" ] || { echo "clang-format is not installed (scripts/deps.sh installs it)" >&2; exit 1; }
if [ -d .git ] || git rev-parse --git-dir >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t sources < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
if [ "${1:-}" = "--fix" ]; then
  "$FORMAT" -i "${sources[@]}"
  exit 0
fi
# One run over every file: a process per file costs a minute on a busy machine.
if ! report=$("$FORMAT" --dry-run --Werror "${sources[@]}" 2>&1); then
  printf 'Not formatted by .clang-format (scripts/check-format.sh --fix):\n' >&2
  grep -o '^[^:]*:[0-9]*:[0-9]*: error' <<<"$report" | cut -d: -f1 | sort -u | sed 's/^/  /' >&2
  exit 1
fi
echo "${#sources[@]} files follow .clang-format"
