#!/usr/bin/env bash
# A launcher folder made as a vendor makes one: qdxpack.exe ship (under
# Wine), then the signing script with a throwaway certificate. Checks that
# ship left a valid PE checksum, that osslsigncode accepts the signature,
# that check vouches for the folder, and that ship refuses to refill the
# signed setup.exe for another payload.
# Usage: ship_and_sign.sh QDXPACK.EXE INSTALLER.EXE OUTPUT_FOLDER
# Leaves OUTPUT_FOLDER/shipped (setup.exe signed, Pack.qdx, setup.bmp) for the
# end-to-end tests, and OUTPUT_FOLDER/other.qdx, another sound pack.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
qdxpack="$1"
installer="$2"
out="$3"
wine_run() { bash "$here/scripts/wine_run.sh" "$@"; }

rm -rf "$out"
mkdir -p "$out/payload/data" "$out/keys"
cd "$out"
cp "$installer" payload/Installer.exe
printf 'ababba' > payload/data/held.txt
printf 'A' > payload/readme.txt
# 4 MB that no coder shrinks, so that the splash stays up a while; the same every run.
/usr/bin/python3 - <<'PY'
import random, struct
random.seed(20261212)
open("payload/data/noise.bin", "wb").write(random.randbytes(4 << 20))
def bitmap(width, height, seed):
    random.seed(seed)
    row = (width * 3 + 3) & ~3
    pixels = random.randbytes(row * height)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 0, 0, 0, 0)
    return header + info + pixels
open("picture.bmp", "wb").write(bitmap(4, 2, 1))
open("other.bmp", "wb").write(bitmap(6, 3, 2))
PY

wine_run "$qdxpack" ship -q --splash picture.bmp payload shipped
/usr/bin/python3 - <<'PY'
import pefile
pe = pefile.PE("shipped/setup.exe")
stored, computed = pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum()
if stored != computed:
    raise SystemExit("setup.exe's PE checksum is %#x, not %#x" % (stored, computed))
print("PE checksum %#x matches" % stored)
PY

openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=QDX throwaway test signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout keys/key.pem -out keys/cert.pem 2>/dev/null
bash "$here/scripts/sign.sh" shipped/setup.exe keys/cert.pem keys/key.pem
osslsigncode verify -CAfile keys/cert.pem -in shipped/setup.exe | grep -E "Signature verification: ok"
wine_run "$qdxpack" check shipped | tee check.txt
grep -q "setup.exe (signed) vouches for Pack.qdx and setup.bmp, and both match" check.txt

# Another sound pack, for the tests that swap it in.
mkdir -p other
cp "$installer" other/Installer.exe
printf 'planted' > other/planted.txt
wine_run "$qdxpack" create -q other other.qdx

# The signed program cannot vouch for another payload.
printf 'changed' > payload/readme.txt
if wine_run "$qdxpack" ship -q --launcher shipped/setup.exe payload refused 2> refused.txt; then
  echo "ship refilled a signed setup.exe" >&2
  exit 1
fi
grep -q "is signed" refused.txt
echo "shipped and signed: $out/shipped"
