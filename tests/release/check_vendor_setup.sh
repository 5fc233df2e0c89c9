#!/usr/bin/env bash
# A setup.exe built with a vendor's own values carries them exactly.
# Usage: check_vendor_setup.sh SOURCE QDXPACK.EXE WINE_RUN
# Configures a second, small Windows build of SOURCE (the setup target only)
# with a company, a copyright with a letter outside ASCII, the asInvoker
# level and an icon of its own, then reads the resources back with
# check_setup_resources.py: the texts as given, the level, the very icon
# images, and the version qdxpack --version prints. Exits 1 on a mismatch.
set -euo pipefail
source="$1"
qdxpack="$2"
wine_run="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/qdx-vendor-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# One 16 by 16 image, 32 bits per pixel, in a colour the default icon lacks.
/usr/bin/python3 - "$work/vendor.ico" <<'PYTHON'
import struct, sys
size = 16
header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
pixels = b"".join(struct.pack("<BBBB", (x * 16) & 0xFF, 0x11, (y * 16) & 0xFF, 0xFF)
                  for y in range(size) for x in range(size))
mask = bytes(4 * size)
image = header + pixels + mask
icon = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22) + image
open(sys.argv[1], "wb").write(icon)
PYTHON

company="Acme \"Tools\" Ltd"
copyright_text="© 2026 Acme"
cmake -S "$source" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DQDX_TESTS=OFF -DQDX_EXECUTION_LEVEL=asInvoker \
  -DQDX_COMPANY_NAME="$company" -DQDX_LEGAL_COPYRIGHT="$copyright_text" -DQDX_ICON="$work/vendor.ico" >/dev/null
cmake --build "$work/build" -j2 --target setup >/dev/null

# "qdxpack 1.2.3", as the Windows tool prints it (with a carriage return).
printed="$("$wine_run" "$qdxpack" --version | tr -d '\r')"
version="${printed#qdxpack }"
echo "qdxpack --version: $printed"
if [ -z "$version" ] || [ "$version" = "$printed" ]; then
  echo "FAILED: no version from qdxpack --version"
  exit 1
fi
/usr/bin/python3 "$here/check_setup_resources.py" --icon "$work/vendor.ico" "$work/build/setup.exe" \
  asInvoker "$version" QDX "$company" "$copyright_text"
