#!/usr/bin/env bash
# make dist: the archives users download, in DIST, named for the project's
# version (project() in CMakeLists.txt):
#   qdxpack-VERSION-linux-x86_64.tar.gz  qdxpack, sign.sh, LICENSE, README
#   qdxpack-VERSION-windows.zip          qdxpack.exe, setup.exe, LICENSE.txt, README.txt (CRLF)
# each under a folder of the archive's own name. The files are those make
# install puts in place (cmake --install RELEASE_BUILD --strip), so the
# archives hold what an installed qdxpack is.
# Two runs give the same bytes: every entry has the time SOURCE_DATE_EPOCH
# gives, or else that of the last commit; names are sorted; owner and group
# are 0; modes are set here, whatever the umask; gzip records no name or
# time (-n); zip no owner or extra times (-X), with its local times in UTC.
# Usage: dist.sh RELEASE_BUILD DIST
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: dist.sh RELEASE_BUILD DIST" >&2
  exit 2
fi
release="$1"
dist="$2"
source="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

version="$(sed -n 's/^project(qdx VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$source/CMakeLists.txt")"
[ -n "$version" ] || { echo "dist.sh: no version in $source/CMakeLists.txt" >&2; exit 1; }
epoch="${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null || true)}"
if ! [[ "$epoch" =~ ^[0-9]+$ ]]; then
  echo "dist.sh: no time for the archives' entries: set SOURCE_DATE_EPOCH (outside a git checkout)" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/qdx-dist-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cmake --install "$release" --prefix "$work/install" --strip >/dev/null
installed="$work/install"
for file in bin/qdxpack share/qdxpack/sign.sh share/qdxpack/windows/qdxpack.exe share/qdxpack/windows/setup.exe; do
  [ -f "$installed/$file" ] || { echo "dist.sh: $release installs no $file" >&2; exit 1; }
done
built="$("$installed/bin/qdxpack" --version)"
if [ "$built" != "qdxpack $version" ]; then
  echo "dist.sh: $release holds '$built', not qdxpack $version: make release first" >&2
  exit 1
fi

linux="qdxpack-$version-linux-$(uname -m)"
windows="qdxpack-$version-windows"
mkdir -p "$work/linux/$linux" "$work/windows/$windows"

cp "$installed/bin/qdxpack" "$installed/share/qdxpack/sign.sh" "$work/linux/$linux/"
cp "$source/LICENSE" "$work/linux/$linux/LICENSE"
cat >"$work/linux/$linux/README" <<EOF
qdxpack $version for Linux

qdxpack builds, lists, checks and unpacks the packs of the QDX setup
launcher, a setup.exe for 32-bit Windows, and lays out a launcher folder
ready to ship. The launcher is built into qdxpack: ship writes it beside
the pack and its picture.

  ./qdxpack ship --splash my-picture.bmp --codepage 1252 payload/ shipped/
  ./sign.sh --timestamp http://timestamp.example.com shipped/setup.exe my-cert.pem my-key.pem
  ./qdxpack check shipped/

payload/ holds Installer.exe and its files; shipped/ then holds setup.exe,
setup.bmp and Pack.qdx. sign.sh signs setup.exe in place with osslsigncode
(apt-get install osslsigncode python3-pefile); sign.sh --help gives its
ways of signing. qdxpack --help and qdxpack COMMAND --help describe each
command.

MIT licensed: see LICENSE.
EOF

cp "$installed/share/qdxpack/windows/qdxpack.exe" "$installed/share/qdxpack/windows/setup.exe" \
  "$work/windows/$windows/"
sed 's/$/\r/' "$source/LICENSE" >"$work/windows/$windows/LICENSE.txt"
sed 's/$/\r/' >"$work/windows/$windows/README.txt" <<EOF
qdxpack $version for Windows

setup.exe    the QDX setup launcher, a 32-bit program for Windows Vista to
             11: it unpacks Pack.qdx beside it, starts Installer.exe from it
             and ends with the installer's exit code
qdxpack.exe  builds, lists, checks and unpacks packs, and lays out a
             launcher folder ready to ship; the same setup.exe is built in

  qdxpack.exe ship --splash my-picture.bmp --codepage 1252 payload shipped
  qdxpack.exe check shipped

payload holds Installer.exe and its files; shipped then holds setup.exe,
setup.bmp and Pack.qdx. Sign shipped\\setup.exe (signtool or any
Authenticode signer) after ship: ship writes into it the digests of
Pack.qdx and setup.bmp that it checks before it unpacks. qdxpack.exe --help
and qdxpack.exe COMMAND --help describe each command.

MIT licensed: see LICENSE.txt.
EOF

chmod 0755 "$work/linux/$linux" "$work/windows/$windows" "$work/linux/$linux/qdxpack" "$work/linux/$linux/sign.sh" \
  "$work/windows/$windows/qdxpack.exe" "$work/windows/$windows/setup.exe"
chmod 0644 "$work/linux/$linux/LICENSE" "$work/linux/$linux/README" "$work/windows/$windows/LICENSE.txt" \
  "$work/windows/$windows/README.txt"
find "$work/linux" -exec touch -h -d "@$epoch" {} +
# A zip entry's time counts in two-second steps, and zip rounds an odd second
# up: the second below it is given, so that the zip says the source's time.
find "$work/windows" -exec touch -h -d "@$((epoch - epoch % 2))" {} +

tar -C "$work/linux" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$epoch" -cf - "$linux" |
  gzip -9n >"$work/$linux.tar.gz"
(cd "$work/windows" && find "$windows" | LC_ALL=C sort | TZ=UTC zip -X -9 -q "$work/$windows.zip" -@)

mkdir -p "$dist"
for archive in "$linux.tar.gz" "$windows.zip"; do
  cp "$work/$archive" "$dist/.$archive.part"
  mv -f "$dist/.$archive.part" "$dist/$archive"
  echo "dist: $dist/$archive"
done
