#!/usr/bin/env bash
# Fails, naming the lines, when a library folder includes a program's header.
set -u
cd "$(dirname "$0")/.."
libraries=()
for dir in reports support options files pftable; do
  [ -d "$dir" ] && libraries+=("$dir")
done
hits=$(grep -rnE '#include "(driver|tools)/' "${libraries[@]}")
if [ -n "$hits" ]; then
  echo "library files include a program's header:"
  echo "$hits"
  exit 1
fi
