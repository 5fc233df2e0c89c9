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
# A key kept under a passphrase, given as QDX_SIGN_PASSWORD: a copy beside.
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=QDX throwaway test signer" \
  -addext "extendedKeyUsage=codeSigning" -passout pass:throwaway-passphrase \
  -keyout "$out/keys/locked-key.pem" -out "$out/keys/locked-cert.pem" 2>/dev/null
grep -q "ENCRYPTED PRIVATE KEY" "$out/keys/locked-key.pem"
cp "$setup" "$out/keys/locked-setup.exe"
QDX_SIGN_PASSWORD=throwaway-passphrase \
  bash "$here/scripts/sign.sh" "$out/keys/locked-setup.exe" "$out/keys/locked-cert.pem" "$out/keys/locked-key.pem"
osslsigncode verify -CAfile "$out/keys/locked-cert.pem" -in "$out/keys/locked-setup.exe" | grep "Signature verification: ok"
# A wrong passphrase signs nothing and leaves the program as it was.
cp "$setup" "$out/keys/wrong-setup.exe"
if QDX_SIGN_PASSWORD=wrong bash "$here/scripts/sign.sh" "$out/keys/wrong-setup.exe" "$out/keys/locked-cert.pem" \
  "$out/keys/locked-key.pem" 2>/dev/null; then
  echo "a wrong passphrase signed the program" >&2
  exit 1
fi
cmp "$setup" "$out/keys/wrong-setup.exe"
