#!/usr/bin/env bash
# scripts/wine_run.sh runs in the project's own prefixes whatever WINEPREFIX
# and WINEARCH the caller's environment holds: a foreign prefix (a 64-bit one,
# as a user's ~/.wine often is, or an empty folder) is set aside and left
# untouched, and build/wineprefix64 is still chosen when named.
# Usage: wine_prefix_test.sh PROJECT_ROOT SCRATCH_FOLDER
set -euo pipefail
root="$(cd "$1" && pwd)"
scratch="$2"
wine_run="$root/scripts/wine_run.sh"
prefix32="$root/build/wineprefix"
prefix64="$root/build/wineprefix64"

rm -rf "$scratch"
mkdir -p "$scratch/foreign64" "$scratch/empty"
# What Wine reads of a prefix's architecture: a 64-bit prefix's registry head.
# A 32-bit run refuses it ("is a 64-bit installation").
printf 'WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n' \
  >"$scratch/foreign64/system.reg"
snapshot() { (cd "$scratch" && find foreign64 empty -printf '%p %s %T@\n' | sort); }
before="$(snapshot)"

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# case name | WINEPREFIX ("-" unset) | WINEARCH ("-" unset) | the prefix the program must run in
cases=(
  "foreign 64-bit prefix|$scratch/foreign64|-|$prefix32"
  "foreign 64-bit prefix, WINEARCH=win64|$scratch/foreign64|win64|$prefix32"
  "foreign 64-bit prefix, WINEARCH=win32|$scratch/foreign64|win32|$prefix32"
  "foreign empty folder, WINEARCH=win32|$scratch/empty|win32|$prefix32"
  "no WINEPREFIX, WINEARCH=win64|-|win64|$prefix32"
  "the project's 32-bit prefix, WINEARCH=win64|$prefix32|win64|$prefix32"
  "the project's 64-bit prefix by another spelling, WINEARCH=win32|$root/build/./wineprefix64/|win32|$prefix64"
)
number=0
for row in "${cases[@]}"; do
  IFS='|' read -r name prefix arch expected <<<"$row"
  number=$((number + 1))
  probe="qdx-prefix-probe-$$-$number.txt"
  environment=(env -u WINEPREFIX -u WINEARCH)
  [ "$prefix" = "-" ] || environment+=("WINEPREFIX=$prefix")
  [ "$arch" = "-" ] || environment+=("WINEARCH=$arch")
  echo "== $name"
  if ! output="$("${environment[@]}" bash "$wine_run" cmd /c "echo case $number here> C:\\$probe" 2>&1)"; then
    fail "$name: wine_run.sh failed: $output"
    continue
  fi
  if [ ! -f "$expected/drive_c/$probe" ] || [ "$(tr -d '\r' <"$expected/drive_c/$probe")" != "case $number here" ]; then
    fail "$name: the program wrote nothing in $expected"
  fi
  for other in "$prefix32" "$prefix64"; do
    if [ "$other" != "$expected" ] && [ -e "$other/drive_c/$probe" ]; then
      fail "$name: the program ran in $other"
    fi
  done
  rm -f "$prefix32/drive_c/$probe" "$prefix64/drive_c/$probe"
  which="$("${environment[@]}" bash "$wine_run" --which-prefix)"
  case "$expected" in
    "$prefix64") [ "$which" = "$prefix64 win64" ] || fail "$name: --which-prefix says '$which'" ;;
    *) [ "$which" = "$prefix32 win32" ] || fail "$name: --which-prefix says '$which'" ;;
  esac
  echo "   ran in $expected"
done

after="$(snapshot)"
if [ "$before" != "$after" ]; then
  fail "the foreign prefixes changed:"
  diff <(echo "$before") <(echo "$after") >&2 || true
fi
if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "every run stayed in the project's prefixes"
