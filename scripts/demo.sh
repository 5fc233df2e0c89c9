#!/usr/bin/env bash
# The launcher's whole job under Wine on a (virtual) display, made the
# recommended way: builds the example payload, lays out a launcher folder
# with `qdxpack ship` (setup.exe vouching for its Pack.qdx and setup.bmp),
# signs setup.exe with scripts/sign.sh and a throwaway certificate made on
# the spot, has osslsigncode verify the signature and `qdxpack check` the
# folder, then runs setup.exe, takes screenshots while the splash picture
# and while the installer's window are up, and tells what happened. Run by
# `make demo` under xvfb-run after the build.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

NATIVE=${QDX_NATIVE_BUILD:-build/native}
WIN32=${QDX_WIN32_BUILD:-build/win32}
DEMO=build/demo
LAUNCHER=$DEMO/launcher
SIGNER=$DEMO/throwaway-signer
LOGS=$DEMO/logs
WINE=(bash "$PWD/scripts/wine_run.sh")
# Where the splash (480 by 280, centred) shows its title band, and the example
# installer (at 232,254, 560 by 260) its background, on a 1024 by 768 screen.
SPLASH_POINT="292,274"
SPLASH_COLOUR="srgb(31,78,121)"
INSTALLER_POINT="240,500"
INSTALLER_COLOUR="srgb(255,242,204)"

# Every step names itself; whatever fails stops the demo with the step's name,
# the command and its exit code (the ERR trap), and the commands run through
# run_logged or run also with all they said. run_logged LOG COMMAND... keeps
# the output in LOG (standard error in LOG.stderr); run COMMAND... shows
# both, indented.
step_name="getting ready"
step() {
  step_name="$1"
  echo "== $1"
}
trap 'status=$?; echo "demo: FAILED in step \"$step_name\": \"$BASH_COMMAND\" ended with exit code $status (line $LINENO)" >&2; exit "$status"' ERR
run_logged() {
  local log="$1"
  shift
  local status=0
  "$@" >"$log" 2>"$log.stderr" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "demo: FAILED in step \"$step_name\": $* ended with exit code $status; it said:" >&2
    cat "$log" "$log.stderr" | sed 's/^/   | /' >&2
    exit "$status"
  fi
}
run() {
  run_logged "$LOGS/last.txt" "$@"
  cat "$LOGS/last.txt" "$LOGS/last.txt.stderr" | sed 's/^/   /'
}

if [ -z "${DISPLAY:-}" ]; then
  echo "demo: no display; run it as 'make demo', which starts a virtual one" >&2
  exit 1
fi
for tool in "$NATIVE/qdxpack" "$WIN32/setup.exe" "$WIN32/examples/Installer.exe"; do
  [ -e "$tool" ] || { echo "demo: $tool is missing; run 'make build' first" >&2; exit 1; }
done
for command in osslsigncode openssl import convert wine; do
  command -v "$command" >/dev/null || { echo "demo: $command is missing; run 'make deps' first" >&2; exit 1; }
done

# The project's own 32-bit prefix, whatever the caller's environment names:
# Wine refuses a 64-bit prefix (a user's ~/.wine, often) for a 32-bit run.
prefix="$PWD/build/wineprefix"
if { [ -n "${WINEPREFIX:-}" ] && [ "$(realpath -m -- "$WINEPREFIX")" != "$(realpath -m -- "$prefix")" ]; } \
  || { [ -n "${WINEARCH:-}" ] && [ "$WINEARCH" != win32 ]; }; then
  echo "note: WINEPREFIX=${WINEPREFIX:-(unset)} WINEARCH=${WINEARCH:-(unset)} from your environment are set aside;"
  echo "      the demo runs in the project's own prefix $prefix (win32)"
fi
export WINEPREFIX="$prefix" WINEARCH=win32

rm -rf "$DEMO"
mkdir -p "$DEMO/payload" "$DEMO/run" "$DEMO/frames" "$LOGS" "$SIGNER"

step "payload: examples/payload, the example Installer.exe, a generated manual"
cp -R examples/payload/. "$DEMO/payload/"
mkdir -p "$DEMO/payload/empty"
cp "$WIN32/examples/Installer.exe" "$DEMO/payload/Installer.exe"
python3 examples/make_manual.py "$DEMO/payload/manual.txt" 6
python3 examples/make_splash.py "$DEMO/setup.bmp"

step "ship: qdxpack ship --splash setup.bmp payload launcher"
run "$NATIVE/qdxpack" ship --splash "$DEMO/setup.bmp" "$DEMO/payload" "$LAUNCHER"
run "$NATIVE/qdxpack" list "$LAUNCHER/Pack.qdx"
run ls -l "$LAUNCHER"

step "check: qdxpack check launcher, before signing"
run "$NATIVE/qdxpack" check "$LAUNCHER"

step "certificate: a THROWAWAY one, made now with openssl"
run_logged "$LOGS/openssl.txt" openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 \
  -subj "/CN=QDX demo throwaway signer (not for release)" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$SIGNER/key.pem" -out "$SIGNER/cert.pem"
echo "   THROWAWAY certificate, for this demo only: self-signed, valid for 2 days,"
echo "   its key unprotected in $SIGNER/."
echo "   No Windows trusts it: its prompt would still say \"Unknown publisher\"."
echo "   Sign what you ship with your own certificate: scripts/sign.sh --help"
echo "   (PEM, PKCS#12 or a PKCS#11 token, and a time-stamp server)."
run openssl x509 -in "$SIGNER/cert.pem" -noout -subject -enddate

step "sign: scripts/sign.sh launcher/setup.exe, after ship"
run bash scripts/sign.sh "$LAUNCHER/setup.exe" "$SIGNER/cert.pem" "$SIGNER/key.pem"

step "verify: osslsigncode verify launcher/setup.exe (trusting the throwaway certificate)"
run_logged "$LOGS/verify.txt" osslsigncode verify -CAfile "$SIGNER/cert.pem" -in "$LAUNCHER/setup.exe"
grep -E "Subject:|Text description:|Message digest algorithm  :|Signature verification:" "$LOGS/verify.txt" \
  | awk '!seen[$0]++' | sed 's/^[[:space:]]*/   /'
if ! grep -qx "Signature verification: ok" "$LOGS/verify.txt"; then
  echo "demo: FAILED in step \"$step_name\": osslsigncode never said \"Signature verification: ok\"; it said:" >&2
  sed 's/^/   | /' "$LOGS/verify.txt" >&2
  exit 1
fi

step "check: qdxpack check launcher, signed (the digest slot, the signature, the vouching)"
run "$NATIVE/qdxpack" check "$LAUNCHER"

step "Wine: the prefix and its temporary folder"
# The user's temporary folder inside the Wine prefix, as Windows and Linux name it.
run_logged "$LOGS/temp-windows.txt" "${WINE[@]}" cmd /c echo %TEMP%
temp_windows=$(tr -d '\r' <"$LOGS/temp-windows.txt")
run_logged "$LOGS/temp-unix.txt" "${WINE[@]}" winepath -u "$temp_windows"
temp_unix=$(tr -d '\r' <"$LOGS/temp-unix.txt")
temp_unix=${temp_unix%/}
[ -d "$temp_unix" ] || { echo "demo: FAILED in step \"$step_name\": $temp_windows is no folder at $temp_unix" >&2; exit 1; }
echo "   prefix $WINEPREFIX ($WINEARCH), temporary folder $temp_windows"
ours() { find "$temp_unix" -maxdepth 1 \( -name 'ZoQalInst*' -o -name 'latmp*.tmp' \) -printf '%f\n' | sort; }
before=$(ours)

# Watches the temporary folder: the fullest listing of the new install
# folder is what was unpacked. The launcher removes the folder at its end, so
# a late listing may meet it half gone (and find's complaints about entries
# that went meanwhile are dropped): a listing shorter than the one kept
# replaces nothing.
watch_install_folders() {
  local kept=0 lines
  while [ ! -e "$DEMO/run/.done" ]; do
    for folder in "$temp_unix"/ZoQalInst*; do
      [ -d "$folder" ] || continue
      name=$(basename "$folder")
      grep -qx "$name" <<<"$before" && continue
      echo "$name" >"$DEMO/install-folder.txt"
      find "$folder" -mindepth 1 -printf '%y %P %s\n' 2>/dev/null | sort -k2 >"$DEMO/unpacked.new" || true
      lines=$(wc -l <"$DEMO/unpacked.new")
      if [ "$lines" -gt 0 ] && [ "$lines" -ge "$kept" ]; then
        mv "$DEMO/unpacked.new" "$DEMO/unpacked.txt"
        kept=$lines
      fi
    done
    sleep 0.05
  done
}

pixel() { convert "$1" -format "%[pixel:p{$2}]" info: 2>>"$LOGS/convert.txt" || true; }

step "running setup.exe under Wine (working folder $DEMO/run)"
watch_install_folders &
watcher=$!
start=$(date +%s%N)
(
  cd "$DEMO/run"
  status=0
  "${WINE[@]}" ../launcher/setup.exe || status=$?
  echo "$status" >.exit
) &
launcher=$!

# A screenshot fails now and then while a window is made or goes; the errors
# are kept and shown only when no screenshot at all was taken.
frame=0
while kill -0 "$launcher" 2>/dev/null; do
  shot=$(printf '%s/frames/frame%03d.png' "$DEMO" "$frame")
  import -window root "$shot" 2>>"$LOGS/import.txt" || { sleep 0.1; continue; }
  frame=$((frame + 1))
  if [ ! -e "$DEMO/splash.png" ] && [ "$(pixel "$shot" "$SPLASH_POINT")" = "$SPLASH_COLOUR" ]; then
    cp "$shot" "$DEMO/splash.png"
  elif [ ! -e "$DEMO/installer.png" ] && [ "$(pixel "$shot" "$INSTALLER_POINT")" = "$INSTALLER_COLOUR" ]; then
    cp "$shot" "$DEMO/installer.png"
  fi
done
wait "$launcher" || true
finish=$(date +%s%N)
touch "$DEMO/run/.done"
wait "$watcher" || true
rm -f "$DEMO/run/.done"

exit_code=unknown
[ ! -s "$DEMO/run/.exit" ] || exit_code=$(cat "$DEMO/run/.exit")
after=$(ours)
install_name=""
[ ! -s "$DEMO/install-folder.txt" ] || install_name=$(cat "$DEMO/install-folder.txt")

echo
elapsed=$(((finish - start) / 100000000))
echo "== what happened (setup.exe ran $((elapsed / 10)).$((elapsed % 10)) s; $frame screenshots taken)"
failed=0
echo "launcher folder:  $LAUNCHER, made by qdxpack ship; setup.exe signed with a throwaway certificate"
if [ -n "$install_name" ]; then
  echo "install folder:   $temp_windows\\$install_name"
  echo "                  ($temp_unix/$install_name)"
else
  echo "install folder:   never seen"
  failed=1
fi
echo "unpacked:"
if [ -s "$DEMO/unpacked.txt" ]; then
  awk '{ kind = ($1 == "d") ? "folder" : "file  "; size = ($1 == "d") ? "" : $3 " bytes"; printf "   %s %-26s %s\n", kind, $2, size }' "$DEMO/unpacked.txt"
else
  echo "   nothing seen"
  failed=1
fi
log="$DEMO/run/installer-log.txt"
if [ -f "$log" ] && grep -q '^started:' "$log" && grep -q '^ended:' "$log"; then
  echo "installer:        ran and ended; its own log (in the launcher's working folder):"
  sed 's/^/   /' "$log"
else
  echo "installer:        no sign that it ran and ended"
  failed=1
fi
left=$(comm -13 <(echo "$before") <(echo "$after") | sed '/^$/d')
if [ -z "$left" ]; then
  echo "folders removed:  yes, no new ZoQalInst* or latmp*.tmp in $temp_windows"
else
  echo "folders removed:  NO, left behind: $left"
  failed=1
fi
echo "exit code:        $exit_code"
[ "$exit_code" = "0" ] || failed=1
for shot in splash installer; do
  if [ -e "$DEMO/$shot.png" ]; then
    echo "screenshot:       $DEMO/$shot.png"
  else
    echo "screenshot:       no frame showed the $shot window"
    failed=1
  fi
done
if [ "$frame" -eq 0 ] && [ -s "$LOGS/import.txt" ]; then
  echo "screenshots failed; import said:"
  sort -u "$LOGS/import.txt" | sed 's/^/   | /'
fi
rm -rf "$DEMO/frames"
[ "$failed" -eq 0 ] || echo "demo: the run did not do all of its job (see above)" >&2
exit $failed
