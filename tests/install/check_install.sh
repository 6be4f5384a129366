#!/usr/bin/env bash
# Installs the build into a fresh prefix and uses it as a family program and a
# user would: pkg-config, find_package, and the product home through bin/.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# The program that includes every public header and calls into each module.
consumer=$here/../c_api/all_headers.c
cc -std=c11 -Wall -Wextra -Werror "$consumer" $(pkg-config --cflags --libs vell pftable pfstandin) \
  -o "$prefix/use_pc"
"$prefix/use_pc" >/dev/null

# pftable alone with the stand-in parameter-file library, as its README shows.
examples=$here/../../examples
cc -std=c11 -Wall -Wextra -Werror "$examples/pftable_demo.c" \
  $(pkg-config --cflags --libs pftable pfstandin) -o "$prefix/pftable_demo"
[ "$("$prefix/pftable_demo" "$examples/demo.par" | head -1)" = "iterations = 25" ] || {
  echo "the example built against the installed pftable does not work"; exit 1; }

cmake -S "$here" -B "$prefix/consumer" -DCMAKE_PREFIX_PATH="$prefix" -DCONSUMER="$consumer" >/dev/null
cmake --build "$prefix/consumer" >/dev/null
"$prefix/consumer/use_vell" >/dev/null

home=$("$prefix/bin/zelkor" -printhomedir)
[ "$(cd "$home" && pwd -P)" = "$(cd "$prefix/lib/vell/home" && pwd -P)" ] || {
  echo "the installed driver found the home $home"; exit 1; }
for name in zelkor tessvin drumbalt brastel grelmot fandrel; do
  [ -x "$prefix/lib/vell/home/$name.sh" ] || { echo "no script for $name"; exit 1; }
done
for stand_in in .thisisvellhome nld{32,64}/ld{,.bfd,.gold,.lld} bin32/corbant bin64/corbant zv dv; do
  [ -e "$prefix/lib/vell/home/$stand_in" ] || { echo "no $stand_in in the home"; exit 1; }
done
echo "install: libraries, headers, pkg-config, CMake package, pftable and product home work"
