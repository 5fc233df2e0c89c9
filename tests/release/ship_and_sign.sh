#!/usr/bin/env bash
# A launcher folder made as a vendor makes one: qdxpack.exe ship (under
# Wine), then the signing script with a throwaway certificate. Checks that
# ship left a valid PE checksum, that osslsigncode accepts the signature,
# that check vouches for the folder, and that ship refuses to refill the
# signed setup.exe for another payload.
# Then the same payload as one file (ship --single), signed as well: the
# signature covers what it carries, so one changed byte of its pack fails
# verification, and list, check and extract read the pack it carries.
# Usage: ship_and_sign.sh QDXPACK.EXE INSTALLER.EXE OUTPUT_FOLDER
# Leaves OUTPUT_FOLDER/shipped (setup.exe signed, Pack.qdx, setup.bmp) and
# OUTPUT_FOLDER/single (setup.exe signed, carrying both) for the end-to-end
# tests, and OUTPUT_FOLDER/other.qdx, another sound pack.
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

# The PE checksum ship wrote into the program at $1 is the one its bytes give.
checksum_matches() {
  /usr/bin/python3 - "$1" <<'PY'
import pefile, sys
pe = pefile.PE(sys.argv[1])
stored, computed = pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum()
if stored != computed:
    raise SystemExit("%s: the PE checksum is %#x, not %#x" % (sys.argv[1], stored, computed))
print("%s: PE checksum %#x matches" % (sys.argv[1], stored))
PY
}

wine_run "$qdxpack" ship -q --splash picture.bmp payload shipped
checksum_matches shipped/setup.exe

openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=QDX throwaway test signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout keys/key.pem -out keys/cert.pem 2>/dev/null
bash "$here/scripts/sign.sh" shipped/setup.exe keys/cert.pem keys/key.pem
osslsigncode verify -CAfile keys/cert.pem -in shipped/setup.exe | grep -E "Signature verification: ok"
wine_run "$qdxpack" check shipped | tee check.txt
grep -q "setup.exe (signed) vouches for Pack.qdx and setup.bmp, and both match" check.txt

# One file: made by ship --single, checked, signed, verified; then read
# through by list, check and extract.
wine_run "$qdxpack" ship -q --single --splash picture.bmp payload single
[ "$(ls single)" = "setup.exe" ] || { echo "ship --single left more than setup.exe: $(ls single)" >&2; exit 1; }
checksum_matches single/setup.exe
/usr/bin/python3 - <<'PY'
pack = open("shipped/Pack.qdx", "rb").read()
if open("single/setup.exe", "rb").read().find(pack) < 0:
    raise SystemExit("the single setup.exe does not carry the pack ship --single makes of the same payload")
PY
bash "$here/scripts/sign.sh" single/setup.exe keys/cert.pem keys/key.pem
osslsigncode verify -CAfile keys/cert.pem -in single/setup.exe | grep -E "Signature verification: ok"
wine_run "$qdxpack" check single/setup.exe | tee check_single.txt
grep -q "setup.exe: signed, carries Pack.qdx and its picture and vouches for both, and both match" check_single.txt
wine_run "$qdxpack" list single/setup.exe > list_single.txt
wine_run "$qdxpack" list shipped/Pack.qdx > list_folder.txt
cmp list_single.txt list_folder.txt
wine_run "$qdxpack" extract -q single/setup.exe extracted_single
cmp extracted_single/data/noise.bin payload/data/noise.bin
cmp extracted_single/Installer.exe payload/Installer.exe
# One byte of the carried pack changed: the signature no longer verifies.
/usr/bin/python3 - <<'PY'
data = bytearray(open("single/setup.exe", "rb").read())
pack = open("shipped/Pack.qdx", "rb").read()
at = data.find(pack) + len(pack) // 2
data[at] ^= 0x01
open("tampered.exe", "wb").write(data)
PY
if osslsigncode verify -CAfile keys/cert.pem -in tampered.exe > tampered.txt 2>&1; then
  echo "a changed byte of the carried pack still verifies" >&2
  exit 1
fi
grep -q "MISMATCH" tampered.txt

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
