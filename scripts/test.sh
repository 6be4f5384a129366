#!/usr/bin/env bash
# Builds everything and runs every test twice: a normal build with warnings as
# errors, then an AddressSanitizer + UndefinedBehaviorSanitizer build. Installs
# what a fresh machine lacks first. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
bash scripts/install-deps.sh

echo "== format check"
git ls-files -co --exclude-standard -- '*.cc' '*.h' '*.c' | xargs -r clang-format --dry-run -Werror

run_suite() {
  local dir=$1; shift
  echo "== build $dir"
  cmake -S . -B "$dir" -DVELL_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== test $dir"
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 300)
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1 run_suite build-asan -DVELL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
