#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's own prefix.
# The prefix lives in build/wineprefix (32-bit Windows); its first start takes
# a few seconds and is serialised with a lock so that parallel test runs share
# one prefix. WINEPREFIX and WINEARCH, when set, choose another: the tests
# that also run on 64-bit Windows use build/wineprefix64 with WINEARCH=win64.
#   wine_run.sh PROGRAM ARGS...   runs the program
#   wine_run.sh --prefix-only     only makes sure the prefix exists
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$here/build/wineprefix}"
export WINEARCH="${WINEARCH:-win32}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# The prefix counts as made only once wineboot has finished and its server
# has gone: wineboot writes system.reg early, and a program started while
# that server shuts down loses its connection to it.
ready="$WINEPREFIX/.qdx-prefix-ready"
if [ ! -f "$ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$ready" ]; then
      wineboot -i >/dev/null 2>&1
      wineserver -w
      touch "$ready"
    fi
  ) 9>"$WINEPREFIX.lock"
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
for attempt in 1 2 3; do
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
