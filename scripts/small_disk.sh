#!/usr/bin/env bash
# A small disk for tests of a full disk: a tmpfs of SIZE megabytes at DIR.
#   small_disk.sh mount DIR SIZE    mounts it and writes DIR/small-disk-mounted
#   small_disk.sh unmount DIR       unmounts it again
# Mounting needs root. Without it nothing is mounted, the marker is absent
# and the tests that need the disk say they skipped. Always exits 0.
set -u
action="$1"
dir="$2"

mounted() { mountpoint -q "$dir" 2>/dev/null; }

case "$action" in
  mount)
    mkdir -p "$dir"
    # A run killed before its clean-up may have left one mounted.
    if mounted; then umount "$dir" 2>/dev/null || true; fi
    if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o "size=${3}m" tmpfs "$dir" 2>/dev/null; then
      echo "small disk of ${3} MB at $dir" > "$dir/small-disk-mounted"
      echo "small disk: mounted ${3} MB at $dir"
    else
      echo "small disk: not mounted (needs root); tests of a full disk will skip"
    fi
    ;;
  unmount)
    if mounted; then umount "$dir" || umount -l "$dir"; fi
    echo "small disk: unmounted $dir"
    ;;
esac
exit 0
