#!/usr/bin/env bash
# Signs a Windows program (Authenticode, SHA-256) in place with osslsigncode,
# with a key in PEM files, in a PKCS#12 file or on a PKCS#11 token. Run
# `sign.sh --help` for the options.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: sign.sh [OPTIONS] FILE CERT.pem KEY.pem [TIMESTAMP_URL]
       sign.sh [OPTIONS] --pkcs12 BUNDLE.pfx FILE
       sign.sh [OPTIONS] --pkcs11-module MODULE --key-id ID (--pkcs11-cert ID | --certs CERT.pem) FILE

Signs FILE (Authenticode, SHA-256) in place with osslsigncode: the signed
program is written beside under a name of its own and replaces FILE only
once complete, so a failed run leaves FILE as it was.

The key, one of:
  CERT.pem KEY.pem, or --certs CERT.pem --key KEY.pem
                          the certificate with its chain, and its private key, PEM
  --pkcs12 FILE           certificate, chain and key in one PKCS#12 file (.pfx, .p12)
  --pkcs11-module MODULE  a PKCS#11 token through this module (osslsigncode
                          -pkcs11module), with
    --key-id ID           the key on the token (-key: an id or a pkcs11: URI),
    --pkcs11-cert ID      its certificate on the token (-pkcs11cert), or --certs CERT.pem,
    --pkcs11-engine PATH  the OpenSSL engine that loads the module (-pkcs11engine),
                          when osslsigncode's own default does not serve

Passphrase (of a PEM key or a PKCS#12 file) or token PIN, when there is one:
  --password-file FILE    the text of FILE (a final line break ignored)
  QDX_SIGN_PASSWORD       or from this environment variable
  Either reaches osslsigncode through a file or a pipe, never on a command line
  that every user of the machine can list; --password-file wins over the variable.

Other options:
  --description TEXT      the program's name in the signature (osslsigncode -n),
                          which Windows shows in its prompt for administrator
                          rights; by default the ProductName of FILE's version
                          information (read with python3-pefile), else FILE's name
  --timestamp URL         an RFC 3161 time-stamp server (osslsigncode -ts), so that
                          the signature stays valid after the certificate expires;
                          http:// or https:// only; repeat it for servers to fall
                          back on. TIMESTAMP_URL after KEY.pem is the same.
  --dry-run               checks the arguments and prints the osslsigncode command
                          (never a passphrase); signs nothing
  -h, --help              this text
EOF
}

fail() {
  echo "sign.sh: $*" >&2
  exit 1
}
# Wrong arguments: the usage lines only, and the way to the rest.
misused() {
  echo "sign.sh: $*" >&2
  usage | sed -n '1,3p' >&2
  echo "sign.sh --help tells all" >&2
  exit 2
}
needs_value() {
  [ $# -ge 2 ] || misused "$1 needs a value"
}

certs="" key="" pkcs12="" module="" engine="" key_id="" token_cert="" password_file=""
description="" description_given=0 dry_run=0
timestamps=()
positional=()
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --certs) needs_value "$@"; certs="$2"; shift 2 ;;
    --key) needs_value "$@"; key="$2"; shift 2 ;;
    --pkcs12) needs_value "$@"; pkcs12="$2"; shift 2 ;;
    --pkcs11-module) needs_value "$@"; module="$2"; shift 2 ;;
    --pkcs11-engine) needs_value "$@"; engine="$2"; shift 2 ;;
    --key-id) needs_value "$@"; key_id="$2"; shift 2 ;;
    --pkcs11-cert) needs_value "$@"; token_cert="$2"; shift 2 ;;
    --password-file) needs_value "$@"; password_file="$2"; shift 2 ;;
    --description) needs_value "$@"; description="$2"; description_given=1; shift 2 ;;
    --timestamp) needs_value "$@"; timestamps+=("$2"); shift 2 ;;
    --dry-run) dry_run=1; shift ;;
    --) shift; positional+=("$@"); break ;;
    -*) misused "unknown option $1" ;;
    *) positional+=("$1"); shift ;;
  esac
done

case ${#positional[@]} in
  1) ;;
  3 | 4)
    [ -z "$certs$key" ] || fail "give CERT and KEY either after FILE or as --certs and --key, not both"
    certs="${positional[1]}"
    key="${positional[2]}"
    [ ${#positional[@]} -eq 3 ] || timestamps+=("${positional[3]}")
    ;;
  *) misused "give FILE, and CERT.pem KEY.pem after it unless another key is named" ;;
esac
file="${positional[0]}"
[ -f "$file" ] || fail "$file: no such file"

# One source of the key, complete.
sources=0
[ -z "$key" ] || sources=$((sources + 1))
[ -z "$pkcs12" ] || sources=$((sources + 1))
[ -z "$module$key_id$token_cert$engine" ] || sources=$((sources + 1))
[ "$sources" -eq 1 ] || fail "give one key: CERT.pem KEY.pem, --pkcs12 FILE, or --pkcs11-module with --key-id"
options=(-h sha256)
if [ -n "$key" ]; then
  [ -n "$certs" ] || fail "--key $key needs its certificate: --certs CERT.pem"
  for input in "$certs" "$key"; do [ -f "$input" ] || fail "$input: no such file"; done
  options+=(-certs "$certs" -key "$key")
elif [ -n "$pkcs12" ]; then
  [ -z "$certs" ] || fail "--pkcs12 holds the certificates; --certs is not taken with it"
  [ -f "$pkcs12" ] || fail "$pkcs12: no such file"
  options+=(-pkcs12 "$pkcs12")
else
  [ -n "$module" ] || fail "a key on a token needs --pkcs11-module MODULE"
  [ -n "$key_id" ] || fail "a key on a token needs --key-id ID"
  [ -n "$token_cert$certs" ] || fail "a key on a token needs its certificate: --pkcs11-cert ID or --certs CERT.pem"
  [ -z "$token_cert" ] || [ -z "$certs" ] || fail "give the token's certificate once: --pkcs11-cert or --certs"
  [ -z "$engine" ] || options+=(-pkcs11engine "$engine")
  options+=(-pkcs11module "$module")
  if [ -n "$token_cert" ]; then
    options+=(-pkcs11cert "$token_cert")
  else
    [ -f "$certs" ] || fail "$certs: no such file"
    options+=(-certs "$certs")
  fi
  options+=(-key "$key_id")
fi

# The name in the signature is what Windows shows as the program asking for
# administrator rights: the product's, not the file's.
if [ "$description_given" -eq 0 ]; then
  python=""
  for candidate in python3 /usr/bin/python3; do
    if command -v "$candidate" >/dev/null && "$candidate" -c "import pefile" 2>/dev/null; then
      python="$candidate"
      break
    fi
  done
  [ -n "$python" ] || fail "cannot read $file's product name: python3-pefile is missing (apt-get install python3-pefile); or give --description TEXT"
  # Exit 0 with the ProductName, 3 when FILE has none, 1 when FILE is no program pefile reads.
  status=0
  description="$("$python" - "$file" <<'PY'
import sys

import pefile

try:
    pe = pefile.PE(sys.argv[1])
except pefile.PEFormatError as error:
    sys.exit("sign.sh: %s: not a Windows program: %s" % (sys.argv[1], error))
for info in getattr(pe, "FileInfo", []):
    for block in info:
        for table in getattr(block, "StringTable", []):
            name = table.entries.get(b"ProductName", b"").decode("utf-8", "replace").strip()
            if name:
                print(name)
                sys.exit(0)
sys.exit(3)
PY
)" || status=$?
  case "$status" in
    0) ;;
    3)
      description="$(basename "$file")"
      echo "sign.sh: $file has no ProductName in its version information; the signature names it \"$description\" (--description chooses)" >&2
      ;;
    *) exit 1 ;;
  esac
fi
[ -n "$description" ] || fail "--description is empty"
options+=(-n "$description")

for url in ${timestamps[@]+"${timestamps[@]}"}; do
  [[ "$url" =~ ^https?://([[:alnum:]]([[:alnum:].-]*[[:alnum:]])?|\[[[:xdigit:]:.]+\])(:[[:digit:]]{1,5})?(/[^[:space:][:cntrl:]]*)?$ ]] \
    || fail "$url: not a time-stamp server's URL (http://HOST[:PORT][/PATH] or https://...)"
  options+=(-ts "$url")
done

# The passphrase goes through a file or a pipe, never on a command line that
# every user of the machine can list.
if [ -n "$password_file" ]; then
  [ -f "$password_file" ] || fail "$password_file: no such file"
  options+=(-readpass "$password_file")
elif [ -n "${QDX_SIGN_PASSWORD:-}" ]; then
  options+=(-readpass -)
fi

# osslsigncode writes only a new file: a name of its own beside FILE.
signed="$(dirname "$file")/.$(basename "$file").signing-$$"
if [ "$dry_run" -eq 1 ]; then
  printf 'osslsigncode sign'
  printf ' %q' "${options[@]}" -in "$file" -out "$signed"
  printf '\n'
  exit 0
fi
command -v osslsigncode >/dev/null || fail "osslsigncode is missing (apt-get install osslsigncode)"
rm -f "$signed"
trap 'rm -f "$signed"' EXIT
sign() { osslsigncode sign "${options[@]}" -in "$file" -out "$signed" >/dev/null; }
if [ -z "$password_file" ] && [ -n "${QDX_SIGN_PASSWORD:-}" ]; then
  printf '%s' "$QDX_SIGN_PASSWORD" | sign || fail "osslsigncode could not sign $file; it is unchanged"
else
  sign </dev/null || fail "osslsigncode could not sign $file; it is unchanged"
fi
chmod --reference="$file" "$signed"
mv -f "$signed" "$file"
trap - EXIT
echo "signed: $file, as \"$description\""
