#!/usr/bin/env bash
# The qdxpack users install: make install into a scratch prefix, then a
# launcher folder made and signed with the installed files alone, run whole
# under Wine. Checks the installed layout (the Windows programs are this
# build's own; the tool is the one without sanitizers and gives the project's
# version), that the installed qdxpack ships with the launcher built into it,
# that the installed sign.sh signs from its installed place, and that the
# shipped setup.exe unpacks the payload, starts Installer.exe and ends with
# its exit code.
# Usage: install_and_ship.sh SOURCE WIN32_BUILD RELEASE_BUILD INSTALLER.EXE
#   RELEASE_BUILD  the folder make release builds into (RELEASE=)
set -euo pipefail
source="$1"
win32="$2"
release="$3"
installer="$4"
work="$(mktemp -d "${TMPDIR:-/tmp}/qdx-install-XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# As a user runs it; not as part of the make that runs the tests.
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory -C "$source" install PREFIX="$work/prefix" \
  WIN32="$win32" RELEASE="$release"

prefix="$work/prefix"
for program in bin/qdxpack share/qdxpack/sign.sh share/qdxpack/windows/qdxpack.exe share/qdxpack/windows/setup.exe; do
  [ -x "$prefix/$program" ] || fail "no program $program in the prefix"
done
cmp "$win32/setup.exe" "$prefix/share/qdxpack/windows/setup.exe"
cmp "$win32/qdxpack.exe" "$prefix/share/qdxpack/windows/qdxpack.exe"
cmp "$source/scripts/sign.sh" "$prefix/share/qdxpack/sign.sh"
cmp "$source/LICENSE" "$prefix/share/doc/qdxpack/LICENSE"
if grep -q __asan_init "$prefix/bin/qdxpack"; then fail "the installed qdxpack is the sanitizer build"; fi
version="$(sed -n 's/^project(qdx VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$source/CMakeLists.txt")"
[ "$("$prefix/bin/qdxpack" --version)" = "qdxpack $version" ] || fail "the installed qdxpack is not version $version"

# From a folder of its own, with nothing of the source or build trees on the PATH.
mkdir -p "$work/vendor/payload/data" "$work/vendor/keys" "$work/reports"
cd "$work/vendor"
cp "$installer" payload/Installer.exe
printf 'installed and shipped' >payload/readme.txt
printf 'ababbaabab' >payload/data/held.txt
/usr/bin/python3 - <<'PY'
import struct
width, height = 8, 4
row = (width * 3 + 3) & ~3
pixels = bytes((x * 31 + y * 17) & 0xFF for y in range(height) for x in range(row))
header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 0, 0, 0, 0)
open("picture.bmp", "wb").write(header + info + pixels)
PY
PATH=/usr/bin:/bin "$prefix/bin/qdxpack" ship -q --splash picture.bmp payload shipped
laid_out="$(cd shipped && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')"
[ "$laid_out" = "Pack.qdx setup.bmp setup.exe " ] || fail "shipped holds: $laid_out"
if cmp -s "$win32/setup.exe" shipped/setup.exe; then fail "ship left the launcher's digest slot empty"; fi

openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=QDX throwaway test signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout keys/key.pem -out keys/cert.pem 2>/dev/null
PATH=/usr/bin:/bin "$prefix/share/qdxpack/sign.sh" shipped/setup.exe keys/cert.pem keys/key.pem
osslsigncode verify -CAfile keys/cert.pem -in shipped/setup.exe | grep "Signature verification: ok"
"$prefix/bin/qdxpack" check shipped | tee check.txt
grep -q "setup.exe (signed) vouches for Pack.qdx and setup.bmp, and both match" check.txt ||
  fail "check does not vouch for the shipped folder"

# The installer reports what it saw into a folder named in Windows form.
reports="Z:${work//\//\\}\\reports"
status=0
QDX_INSTALLER_REPORTS="$reports" QDX_INSTALLER_EXIT=77 bash "$source/scripts/wine_run.sh" shipped/setup.exe ||
  status=$?
echo "setup.exe exit code: $status"
[ "$status" -eq 77 ] || fail "setup.exe ended with $status, not the installer's 77"
shopt -s nullglob
found=("$work"/reports/ZoQalInst*.txt)
[ "${#found[@]}" -eq 1 ] || fail "${#found[@]} installer reports, not 1"
cat "${found[0]}"
grep -qx "beside=Installer.exe|data|readme.txt" "${found[0]}" || fail "the installer did not find the payload beside it"
echo "installed, shipped, signed and run: exit code $status"
