#!/usr/bin/env bash
# The same sources built in another folder give byte-identical programs.
# Usage: check_reproducible.sh SOURCE BUILD [-DNAME=VALUE...]
# Copies SOURCE (without build/ and .git/) to a fresh folder of another name,
# builds setup.exe and qdxpack.exe there with the same toolchain and settings,
# and compares them with those in BUILD. Exits 1 when any byte differs.
set -euo pipefail
source="$1"
build="$2"
shift 2
work="$(mktemp -d "${TMPDIR:-/tmp}/qdx-reproduce-XXXXXX")"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/elsewhere/source"
tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/elsewhere/source" -xf -
cmake -S "$work/elsewhere/source" -B "$work/elsewhere/other-build" \
  -DCMAKE_TOOLCHAIN_FILE="$work/elsewhere/source/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DQDX_TESTS=OFF "$@" >/dev/null
cmake --build "$work/elsewhere/other-build" -j2 --target setup qdxpack >/dev/null

failed=0
for program in setup.exe qdxpack.exe; do
  if cmp "$build/$program" "$work/elsewhere/other-build/$program"; then
    echo "same bytes: $program ($(stat -c %s "$build/$program") bytes)"
  else
    echo "differs: $program"
    failed=1
  fi
done
exit $failed
