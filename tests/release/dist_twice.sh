#!/usr/bin/env bash
# make dist run twice, the second time with another umask and time zone,
# gives the same bytes, and the archives hold what they should: exactly the
# listed entries in sorted order, owner and group 0, every time the source's
# (SOURCE_DATE_EPOCH, else the last commit's), nothing of the run in the gzip
# header or the zip's extra fields, the Windows programs of this build, the
# installed qdxpack with this build's launcher inside, the sign script and
# the licence.
# Usage: dist_twice.sh SOURCE WIN32_BUILD RELEASE_BUILD
#   RELEASE_BUILD  the folder make release builds into (RELEASE=)
set -euo pipefail
source="$1"
win32="$2"
release="$3"
work="$(mktemp -d "${TMPDIR:-/tmp}/qdx-dist-test-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# As a user runs it; not as part of the make that runs the tests.
make_dist() {
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory -C "$source" dist WIN32="$win32" \
    RELEASE="$release" DIST="$1"
}
make_dist "$work/first"
(
  umask 077
  TZ=XYZ-13 make_dist "$work/second"
)

failed=0
for archive in "$work"/first/*; do
  name="$(basename "$archive")"
  if cmp "$archive" "$work/second/$name"; then
    echo "same bytes: $name ($(stat -c %s "$archive") bytes)"
  else
    echo "differs: $name"
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1

epoch="${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct)}"
/usr/bin/python3 - "$source" "$win32" "$work/first" "$epoch" "$work/unpacked" <<'PY'
import os, platform, re, subprocess, sys, tarfile, time, zipfile

source, win32, dist, epoch, unpacked = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
project = open(os.path.join(source, "CMakeLists.txt")).read()
version = re.search(r"^project\(qdx VERSION ([0-9.]+)[ )]", project, re.M)[1]
linux = "qdxpack-%s-linux-%s" % (version, platform.machine())
windows = "qdxpack-%s-windows" % version
problems = []

def expect(condition, what):
    if not condition:
        problems.append(what)

def read(*path):
    return open(os.path.join(*path), "rb").read()

names = sorted(os.listdir(dist))
expect(names == sorted([linux + ".tar.gz", windows + ".zip"]), "dist holds %s" % names)

tar_path = os.path.join(dist, linux + ".tar.gz")
header = read(tar_path)[:10]
expect(header[3] & 0x08 == 0, "the gzip header names a file")
expect(header[4:8] == b"\0\0\0\0", "the gzip header holds a time")
with tarfile.open(tar_path, "r:gz") as archive:
    members = archive.getmembers()
    expected = [linux] + [linux + "/" + n for n in ("LICENSE", "README", "qdxpack", "sign.sh")]
    expect([m.name for m in members] == expected, "the tar holds %s" % [m.name for m in members])
    modes = {linux: 0o755, linux + "/qdxpack": 0o755, linux + "/sign.sh": 0o755}
    for m in members:
        expect((m.uid, m.gid, m.uname, m.gname) == (0, 0, "", ""),
               "%s: owner %d:%d (%r, %r)" % (m.name, m.uid, m.gid, m.uname, m.gname))
        expect(m.mtime == epoch, "%s: time %d, not %d" % (m.name, m.mtime, epoch))
        expect(m.mode == modes.get(m.name, 0o644), "%s: mode %o" % (m.name, m.mode))
    archive.extractall(unpacked)
folder = os.path.join(unpacked, linux)
expect(read(folder, "sign.sh") == read(source, "scripts", "sign.sh"), "sign.sh is not the project's")
expect(read(folder, "LICENSE") == read(source, "LICENSE"), "LICENSE is not the project's")
expect(("qdxpack %s for Linux" % version).encode() in read(folder, "README"), "README names no version")
tool = read(folder, "qdxpack")
printed = subprocess.run([os.path.join(folder, "qdxpack"), "--version"], capture_output=True, text=True).stdout
expect(printed.strip() == "qdxpack " + version, "qdxpack --version printed %r" % printed)
expect(b"__asan_init" not in tool, "qdxpack is the sanitizer build")
expect(read(win32, "setup.exe") in tool, "qdxpack does not hold this build's setup.exe")

with zipfile.ZipFile(os.path.join(dist, windows + ".zip")) as archive:
    entries = archive.infolist()
    expected = [windows + "/"] + [windows + "/" + n for n in ("LICENSE.txt", "README.txt", "qdxpack.exe", "setup.exe")]
    expect([e.filename for e in entries] == expected, "the zip holds %s" % [e.filename for e in entries])
    stamp = time.gmtime(epoch - epoch % 2)[:6]
    for e in entries:
        expect(e.date_time == stamp, "%s: time %s, not %s" % (e.filename, e.date_time, stamp))
        expect(e.extra == b"", "%s: extra fields %r" % (e.filename, e.extra))
        mode = 0o40755 if e.is_dir() else 0o100755 if e.filename.endswith(".exe") else 0o100644
        expect(e.external_attr >> 16 == mode, "%s: mode %o" % (e.filename, e.external_attr >> 16))
    for program in ("qdxpack.exe", "setup.exe"):
        expect(archive.read(windows + "/" + program) == read(win32, program), "%s is not this build's" % program)
    crlf = read(source, "LICENSE").replace(b"\n", b"\r\n")
    expect(archive.read(windows + "/LICENSE.txt") == crlf, "LICENSE.txt is not the project's, with CRLF")
    readme = archive.read(windows + "/README.txt")
    expect(readme.count(b"\n") == readme.count(b"\r\n") > 0, "README.txt has lines without CR")
    expect(("qdxpack %s for Windows" % version).encode() in readme, "README.txt names no version")

for problem in problems:
    print("FAILED:", problem)
if problems:
    sys.exit(1)
print("%s.tar.gz and %s.zip hold what they should" % (linux, windows))
PY
