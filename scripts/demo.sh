#!/usr/bin/env bash
# Builds the project, lays out the demo product home under ./demo (the same
# layout `cmake --install` gives any prefix) and builds and runs a program
# through it: `zelkor cc -g -o hello hello.c` with VELL_IS_VERBOSE set.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-deps.sh
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DVELL_TESTS=OFF >/dev/null
cmake --build build-demo -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
rm -rf demo
cmake --install build-demo --prefix "$root/demo" >/dev/null
mkdir -p demo/work
cat > demo/work/hello.c <<'HELLO'
#include <stdio.h>

int main(void) {
  printf("hello, world\n");
  return 0;
}
HELLO
cd demo/work
export PATH="$root/demo/bin:$PATH"
echo "\$ zelkor cc -g -o hello hello.c"
VELL_IS_VERBOSE=1 zelkor cc -g -o hello hello.c
echo "\$ ./hello"
./hello
