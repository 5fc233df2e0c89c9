#!/usr/bin/env bash
# scripts/sign.sh with each kind of key and its options: a throwaway PEM
# certificate and a PKCS#12 file made from it sign copies of setup.exe that
# osslsigncode verifies, with the product name as the signature's description
# unless --description gives another; what must be refused is refused with
# the program left as it was; a token's and a time-stamp server's options
# reach osslsigncode's command (--dry-run; no token and no network here).
# Usage: sign_options.sh SETUP.EXE OTHER.EXE PRODUCT_NAME OUTPUT_FOLDER
#   OTHER.EXE   a program without version information (qdxpack.exe)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
setup="$(realpath -- "$1")"
other="$(realpath -- "$2")"
product="$3"
out="$4"
sign=(bash "$here/scripts/sign.sh")

rm -rf "$out"
mkdir -p "$out"
cd "$out"
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=QDX throwaway test signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout key.pem -out cert.pem 2>openssl.txt \
  || { cat openssl.txt >&2; exit 1; }
openssl pkcs12 -export -inkey key.pem -in cert.pem -passout pass:pfx-secret -out bundle.pfx
cp bundle.pfx bundle.p12
printf 'pfx-secret\n' >pfx-password.txt
printf 'wrong\n' >wrong-password.txt

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# sign_with PASSWORD ARGUMENTS COPY: runs sign.sh with ARGUMENTS (words
# separated by ';', FILE standing for COPY) and QDX_SIGN_PASSWORD set to
# PASSWORD ("-": unset), COPY a fresh copy of setup.exe. Its output in `said`.
sign_with() {
  local password="$1" copy="$3" word words run=()
  IFS=';' read -ra words <<<"$2"
  for word in "${words[@]}"; do
    if [ "$word" = FILE ]; then run+=("$copy"); else run+=("$word"); fi
  done
  local environment=(env -u QDX_SIGN_PASSWORD)
  [ "$password" = "-" ] || environment+=("QDX_SIGN_PASSWORD=$password")
  cp "$setup" "$copy"
  said="$("${environment[@]}" "${sign[@]}" "${run[@]}" 2>&1)"
}

# case | QDX_SIGN_PASSWORD ("-" unset) | sign.sh's arguments | the description expected
cases=(
  "PEM|-|FILE;cert.pem;key.pem|$product"
  "PEM by options, --description|-|--description;Acme Widgets 2;--certs;cert.pem;--key;key.pem;FILE|Acme Widgets 2"
  "PKCS#12 .pfx, --password-file|-|--pkcs12;bundle.pfx;--password-file;pfx-password.txt;FILE|$product"
  "PKCS#12 .p12, QDX_SIGN_PASSWORD, --description|pfx-secret|--pkcs12;bundle.p12;--description;Acme Widgets;FILE|Acme Widgets"
)
number=0
for row in "${cases[@]}"; do
  IFS='|' read -r name password arguments expected <<<"$row"
  number=$((number + 1))
  copy="signed$number.exe"
  echo "== $name"
  if ! sign_with "$password" "$arguments" "$copy"; then
    fail "$name: $said"
    continue
  fi
  echo "   $said"
  ! cmp -s "$setup" "$copy" || fail "$name: the program is unchanged"
  verified="$(osslsigncode verify -CAfile cert.pem -in "$copy" 2>&1)" || true
  grep -qx "Signature verification: ok" <<<"$verified" || fail "$name: osslsigncode verify: $verified"
  described="$(sed -n 's/^[[:space:]]*Text description: //p' <<<"$verified")"
  [ "$described" = "$expected" ] || fail "$name: the signature's description is '$described', not '$expected'"
  echo "   verified; description '$described'"
done

# A program without version information is described by its file name, and says so.
echo "== a program without version information"
cp "$other" plain.exe
if said="$("${sign[@]}" plain.exe cert.pem key.pem 2>&1)"; then
  echo "   $said"
  grep -q "has no ProductName" <<<"$said" || fail "no ProductName: not said: $said"
  described="$(osslsigncode verify -CAfile cert.pem -in plain.exe 2>&1 | sed -n 's/^[[:space:]]*Text description: //p')"
  [ "$described" = "plain.exe" ] || fail "without ProductName the description is '$described'"
else
  fail "a program without version information: $said"
fi

# Refused: each says why and leaves the program as it was, with no part file.
# case | QDX_SIGN_PASSWORD | arguments | words of the message
refusals=(
  "a wrong PKCS#12 password|-|--pkcs12;bundle.pfx;--password-file;wrong-password.txt;FILE|could not sign"
  "a wrong PKCS#12 password in the environment|wrong|--pkcs12;bundle.pfx;FILE|could not sign"
  "no PKCS#12 password|-|--pkcs12;bundle.pfx;FILE|could not sign"
  "a time-stamp URL without a scheme|-|--timestamp;timestamp.example.com;FILE;cert.pem;key.pem|not a time-stamp server's URL"
  "a time-stamp URL of another scheme|-|FILE;cert.pem;key.pem;ftp://timestamp.example.com|not a time-stamp server's URL"
  "a time-stamp URL with a space|-|--timestamp;http://time stamp.example.com;FILE;cert.pem;key.pem|not a time-stamp server's URL"
  "a time-stamp URL without a host|-|--timestamp;https://;FILE;cert.pem;key.pem|not a time-stamp server's URL"
  "two keys|-|--pkcs12;bundle.pfx;FILE;cert.pem;key.pem|give one key"
  "a token without a key id|-|--pkcs11-module;/nowhere/module.so;--pkcs11-cert;01;FILE|--key-id"
  "a token without a certificate|-|--pkcs11-module;/nowhere/module.so;--key-id;01;FILE|--pkcs11-cert ID or --certs"
  "a token whose module is not there|-|--pkcs11-module;/nowhere/module.so;--key-id;01;--certs;cert.pem;FILE|could not sign"
  "a key without its certificate|-|--key;key.pem;FILE|needs its certificate"
  "a missing key file|-|FILE;cert.pem;missing.pem|missing.pem: no such file"
  "an unknown option|-|--sha1;FILE;cert.pem;key.pem|unknown option --sha1"
)
for row in "${refusals[@]}"; do
  IFS='|' read -r name password arguments expected <<<"$row"
  echo "== refused: $name"
  if sign_with "$password" "$arguments" refused.exe; then
    fail "$name: signed"
  elif ! grep -qF -- "$expected" <<<"$said"; then
    fail "$name: said '$said', without '$expected'"
  else
    echo "   $(grep -F -- "$expected" <<<"$said" | head -1)"
  fi
  cmp -s "$setup" refused.exe || fail "$name: the program changed"
  ! compgen -G '.refused.exe.signing*' >/dev/null || fail "$name: a part file was left"
done

# --dry-run: the command osslsigncode would run; the program unchanged and no passphrase shown.
product_quoted="$(printf '%q' "$product")"
# case | QDX_SIGN_PASSWORD | arguments | what the printed command must hold
dry_runs=(
  "--timestamp|-|--timestamp;http://timestamp.example.com;FILE;cert.pem;key.pem|-ts http://timestamp.example.com -in"
  "TIMESTAMP_URL after KEY|-|FILE;cert.pem;key.pem;https://ts.example.com:8080/rfc3161|-ts https://ts.example.com:8080/rfc3161 -in"
  "two time-stamp servers|-|--timestamp;http://a.example.com;--timestamp;http://b.example.com;FILE;cert.pem;key.pem|-ts http://a.example.com -ts http://b.example.com -in"
  "a token|-|--pkcs11-engine;/usr/lib/engines/pkcs11.so;--pkcs11-module;/usr/lib/token.so;--key-id;pkcs11:object=signer;--pkcs11-cert;pkcs11:object=signer-cert;FILE|-pkcs11engine /usr/lib/engines/pkcs11.so -pkcs11module /usr/lib/token.so -pkcs11cert pkcs11:object=signer-cert -key pkcs11:object=signer"
  "a token with a PEM certificate|-|--pkcs11-module;/usr/lib/token.so;--key-id;01;--certs;cert.pem;FILE|-pkcs11module /usr/lib/token.so -certs cert.pem -key 01"
  "a token's PIN in the environment|token-pin-1234|--pkcs11-module;/usr/lib/token.so;--key-id;01;--pkcs11-cert;02;FILE|-readpass -"
  "a password file|-|--pkcs12;bundle.pfx;--password-file;pfx-password.txt;FILE|-pkcs12 bundle.pfx -n $product_quoted -readpass pfx-password.txt"
)
for row in "${dry_runs[@]}"; do
  IFS='|' read -r name password arguments expected <<<"$row"
  echo "== dry run: $name"
  if ! sign_with "$password" "--dry-run;$arguments" dry.exe; then
    fail "$name: $said"
    continue
  fi
  echo "   $said"
  [[ "$said" == "osslsigncode sign -h sha256 "* ]] || fail "$name: not an osslsigncode command: $said"
  grep -qF -- "$expected" <<<"$said" || fail "$name: '$expected' not in: $said"
  [ "$password" = "-" ] || ! grep -qF -- "$password" <<<"$said" || fail "$name: the passphrase was printed"
  cmp -s "$setup" dry.exe || fail "$name: a dry run changed the program"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "every way of signing did what it says"
