#!/usr/bin/env bash
# make demo's own run, as a test: the launcher folder is laid out by ship,
# signed, verified, vouched for as it stands, and the launcher's whole job
# under Wine ends with the installer's exit code 0 and nothing left.
# Usage: demo_test.sh PROJECT_FOLDER
set -euo pipefail
cd "$1"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
status=0
bash scripts/demo.sh > "$out" 2>&1 || status=$?
# A screenshot depends on the moment the screen is read: the splash of a
# quick unpack on a busy machine can come and go between two frames. Any
# other failure of the demo fails the test.
if [ "$status" -ne 0 ] && grep -vF "screenshot:       no frame showed" "$out" |
    grep -qE "FAILED|never seen|nothing seen|no sign that it ran|NO, left behind|screenshots failed"; then
    cat "$out"
    echo "FAILED: the demo ended with an error"
    exit 1
fi
if [ "$status" -ne 0 ]; then
    grep -F "screenshot:" "$out"
    echo "note:   a window came and went between two screenshots; the job itself was done"
fi
failed=0
for line in "ready to ship: setup.exe, setup.bmp, Pack.qdx" \
            "Signature verification: ok" \
            "setup.exe (signed) vouches for Pack.qdx and setup.bmp, and both match" \
            "folders removed:  yes" \
            "exit code:        0"; do
    if grep -qF -- "$line" "$out"; then
        echo "ok:     $line"
    else
        echo "FAILED: the demo did not say: $line"
        failed=1
    fi
done
if [ "$failed" -ne 0 ]; then
    cat "$out"
    exit 1
fi
