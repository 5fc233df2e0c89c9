#!/usr/bin/env bash
# Signs a copy of setup.exe with a throwaway self-signed certificate and has
# osslsigncode verify it. Usage: sign_setup.sh SETUP.EXE OUTPUT_FOLDER
# Leaves OUTPUT_FOLDER/setup.exe signed, for the end-to-end run under Wine.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
setup="$1"
out="$2"
rm -rf "$out"
mkdir -p "$out/keys"
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=QDX throwaway test signer" \
  -addext "extendedKeyUsage=codeSigning" \
  -keyout "$out/keys/key.pem" -out "$out/keys/cert.pem" 2>/dev/null
cp "$setup" "$out/setup.exe"
bash "$here/scripts/sign.sh" "$out/setup.exe" "$out/keys/cert.pem" "$out/keys/key.pem"
osslsigncode verify -CAfile "$out/keys/cert.pem" -in "$out/setup.exe" | grep -E "Signature verification|Message digest" 
if cmp -s "$setup" "$out/setup.exe"; then
  echo "the signed program is unchanged" >&2
  exit 1
fi
