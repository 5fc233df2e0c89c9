#!/usr/bin/env bash
# Signs a Windows program (Authenticode, SHA-256) with osslsigncode.
# Usage: sign.sh FILE CERT KEY [TIMESTAMP_URL]
#   FILE            the program, signed in place (through a temporary file beside it)
#   CERT            the signing certificate with its chain, PEM
#   KEY             its private key, PEM; a passphrase is read from QDX_SIGN_PASSWORD if set
#   TIMESTAMP_URL   an RFC 3161 time-stamp server, so the signature outlives the certificate
set -euo pipefail
if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  echo "usage: sign.sh FILE CERT KEY [TIMESTAMP_URL]" >&2
  exit 2
fi
file="$1"; cert="$2"; key="$3"; timestamp="${4:-}"
for input in "$file" "$cert" "$key"; do
  [ -f "$input" ] || { echo "sign.sh: $input: no such file" >&2; exit 1; }
done
command -v osslsigncode >/dev/null || { echo "sign.sh: osslsigncode is missing (apt-get install osslsigncode)" >&2; exit 1; }

options=(-h sha256 -certs "$cert" -key "$key" -n "$(basename "$file")")
# The passphrase goes through a pipe, never on a command line that every
# user of the machine can list.
[ -n "${QDX_SIGN_PASSWORD:-}" ] && options+=(-readpass -)
[ -n "$timestamp" ] && options+=(-ts "$timestamp")

# osslsigncode writes only a new file: a name of its own beside FILE.
signed="$(dirname "$file")/.$(basename "$file").signing-$$"
rm -f "$signed"
trap 'rm -f "$signed"' EXIT
printf '%s' "${QDX_SIGN_PASSWORD:-}" | osslsigncode sign "${options[@]}" -in "$file" -out "$signed" >/dev/null
chmod --reference="$file" "$signed"
mv -f "$signed" "$file"
trap - EXIT
echo "signed: $file"
