#!/usr/bin/env bash
# Runs a Windows program under Wine in one of the project's own prefixes:
#   build/wineprefix     32-bit Windows (WINEARCH=win32), the default
#   build/wineprefix64   64-bit Windows, where a 32-bit program runs under
#                        WoW64 (WINEARCH=win64)
# whatever the caller's environment holds. A WINEPREFIX that names one of
# these two chooses it (the tests that also run on 64-bit Windows set
# build/wineprefix64); any other WINEPREFIX, such as a user's own ~/.wine, is
# set aside for build/wineprefix, and WINEARCH always follows the prefix
# chosen: Wine refuses a prefix made for the other architecture, and a
# prefix of the user's is not this project's to change.
# A prefix's first start takes a few seconds and is serialised with a lock so
# that parallel test runs share one prefix.
#   wine_run.sh PROGRAM ARGS...   runs the program
#   wine_run.sh --prefix-only     only makes sure the prefix exists
#   wine_run.sh --which-prefix    prints the prefix and architecture it would use
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
prefix32="$here/build/wineprefix"
prefix64="$here/build/wineprefix64"
asked="$(realpath -m -- "${WINEPREFIX:-$prefix32}")"
if [ "$asked" = "$(realpath -m -- "$prefix64")" ]; then
  export WINEPREFIX="$prefix64" WINEARCH=win64
else
  export WINEPREFIX="$prefix32" WINEARCH=win32
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ "${1:-}" = "--which-prefix" ]; then
  echo "$WINEPREFIX $WINEARCH"
  exit 0
fi
# The prefix counts as made only once wineboot has finished and its server
# has gone: wineboot writes system.reg early, and a program started while
# that server shuts down loses its connection to it.
ready="$WINEPREFIX/.qdx-prefix-ready"
if [ ! -f "$ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$ready" ]; then
      booted="$(mktemp)"
      if ! wineboot -i >"$booted" 2>&1 || ! wineserver -w >>"$booted" 2>&1; then
        echo "wine_run.sh: could not make the Wine prefix $WINEPREFIX ($WINEARCH); wineboot said:" >&2
        cat "$booted" >&2
        rm -f "$booted"
        exit 1
      fi
      rm -f "$booted"
      touch "$ready"
    fi
  ) 9>"$WINEPREFIX.lock" || exit 1
fi
if [ "${1:-}" = "--prefix-only" ]; then exit 0; fi
# A program started in the instant the prefix's server shuts down (no Wine
# program ran for its few seconds of grace) loses its connection before it
# runs at all: "wine client error:0: recvmsg: Connection reset by peer".
# Such a start is tried again, up to twice, once the old server has had a
# moment to go; a program that ran for longer keeps its outcome. Wine's and
# the program's standard error are passed on after it ends.
errors="$(mktemp)"
trap 'rm -f "$errors"' EXIT
for _ in 1 2 3; do
  started=$SECONDS
  wine "$@" 2>"$errors"
  status=$?
  if [ "$status" -eq 0 ] || [ $((SECONDS - started)) -gt 5 ] || ! grep -q "^wine client error" "$errors"; then
    break
  fi
  echo "wine_run.sh: Wine's server went away as $1 started; starting it again" >&2
  sleep 1
done
cat "$errors" >&2
exit "$status"
