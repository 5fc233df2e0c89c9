#!/usr/bin/env bash
# A drive letter of a Wine prefix, for tests of a temporary folder at the root
# of a drive. Wine takes a drive from a link in the prefix's dosdevices.
#   wine_drive.sh map PREFIX ARCH LETTER TARGET   makes LETTER: the folder TARGET,
#                                                 with TARGET/drive-mapped as a marker
#   wine_drive.sh unmap PREFIX LETTER             removes the link again
set -eu
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
action="$1"
prefix="$2"
case "$action" in
  map)
    arch="$3"; letter="$4"; target="$5"
    WINEPREFIX="$prefix" WINEARCH="$arch" bash "$here/scripts/wine_run.sh" --prefix-only
    mkdir -p "$target"
    ln -sfn "$target" "$prefix/dosdevices/${letter}:"
    echo "drive ${letter}: of $prefix" > "$target/drive-mapped"
    echo "wine drive: ${letter}: is $target in $prefix"
    ;;
  unmap)
    letter="$3"
    rm -f "$prefix/dosdevices/${letter}:"
    echo "wine drive: ${letter}: removed from $prefix"
    ;;
esac
