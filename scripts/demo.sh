#!/usr/bin/env bash
# Builds the project, installs it under ./demo (the layout `cmake --install`
# gives any prefix), puts demo/bin on PATH and builds programs through the
# memory checker as a user would: one compile command with VELL_IS_VERBOSE
# set, then a small project with make CC="zelkor cc".
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-deps.sh
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DVELL_TESTS=OFF >/dev/null
cmake --build build-demo -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
rm -rf demo
cmake --install build-demo --prefix "$root/demo" >/dev/null
mkdir -p demo/work
cd demo/work
cat > hello.c <<'HELLO'
#include <stdio.h>

int main(void) {
  printf("hello, world\n");
  return 0;
}
HELLO
cat > greet.c <<'GREET'
#include <stdio.h>

void greet(const char *who) {
  printf("hello, %s\n", who);
}
GREET
cat > main.c <<'MAIN'
void greet(const char *who);

int main(void) {
  greet("make");
  return 0;
}
MAIN
printf 'greet: main.o greet.o\n\t$(CC) -o $@ main.o greet.o\n' > Makefile
export PATH="$root/demo/bin:$PATH"
echo "\$ zelkor -version"
zelkor -version
echo "\$ VELL_IS_VERBOSE=1 zelkor cc -g -o hello hello.c"
VELL_IS_VERBOSE=1 zelkor cc -g -o hello hello.c
echo "\$ ./hello"
./hello
echo "\$ make CC=\"zelkor cc\""
make CC="zelkor cc"
echo "\$ ./greet"
./greet
