#!/bin/sh
# Stand-in for a product script (a home's <name>.sh). The driver starts it
# with the layout below; a real product would instrument the program it
# builds. This one runs the compile command it was handed, with the compiler
# pointed at the product's linker directory, so that the link goes through
# the product's linker and from there through CallLinker to the real linker.
#
#   $1 name  $2 display name  $3 OS version  $4 home  $5 product linker dir
#   $6 collector dir  $7 real linker  $8 real collector  $9 preemptive option
#   $10 "1" when debugging  $11 compiler path  $12 compiler base name
#   $13 $14 "dummyarg"  $15... the compile command, compiler word first
name=$1 display=$2 os_version=$3 linker_dir=$5 preemptive=$9
debug=${10} compiler_path=${11} compiler_base=${12}
shift 14

if [ -n "$preemptive" ]; then
  case "$preemptive" in
    *version*) echo "$display demo product on $os_version" ;;
    *) echo "$display: $preemptive: the demo product offers nothing for this option." ;;
  esac
  exit 0
fi
if [ $# -eq 0 ]; then
  echo "$display: no compile command was given." >&2
  exit 1
fi
shift

# The product linker hands the link to the real linker named here; an empty
# value would mean a linker path this machine does not have.
if [ -z "$VELL_LINKER" ]; then
  VELL_LINKER=$(command -v ld) || { echo "$display: no linker on PATH." >&2; exit 1; }
fi
NLD_PRODUCT=$name
export VELL_LINKER NLD_PRODUCT

case "$compiler_base" in
  ld) set -- "$linker_dir/ld" "$@" ;;
  *) set -- "$compiler_path" -B"$linker_dir/" "$@" ;;
esac
if [ -n "$VELL_IS_VERBOSE" ] || [ -n "$debug" ]; then
  echo "$display: $*" >&2
fi
exec "$@"
