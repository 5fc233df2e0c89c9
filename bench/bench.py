"""qdxpack against gzip and compress, on one corpus, in one run.

Builds the corpus from bench/corpus.list, prepares every compressed form,
checks that each decodes back to the corpus, then times every command
several times and keeps the median. Writes build/bench/results.txt (the
table, also printed), results.json (the same figures) and ratios.png.
Timings are printed, never asserted.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SOURCES = {
    "wine": "/usr/lib/i386-linux-gnu/wine/i386-windows",
    "text": "/usr/share/common-licenses",
    "share": "/usr/share/wine",
}
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read_corpus_list():
    rows = []
    with open(os.path.join(ROOT, "bench", "corpus.list")) as listing:
        for line in listing:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            kind, name = line.split(None, 1)
            rows.append((kind, name))
    return rows


def build_corpus(folder):
    """Copies the listed files into folder/<kind>/; returns the total bytes."""
    total = 0
    missing = []
    for kind, name in read_corpus_list():
        source = os.path.join(SOURCES[kind], name)
        target = os.path.join(folder, kind, name)
        if not os.path.exists(source):
            missing.append(source)
            continue
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if not os.path.exists(target) or os.path.getsize(target) != os.path.getsize(source):
            shutil.copyfile(source, target)
        total += os.path.getsize(target)
    if missing:
        sys.exit("bench: corpus files missing (run make deps): " + ", ".join(missing[:5]))
    return total


# A child of this process inherits its peak resident size: the kernel keeps
# the larger of the peaks before and after exec, and Python is bigger than
# the tools measured. GNU time starts the command from its own small process
# and reports that command's peak alone.
GNU_TIME = "/usr/bin/time"


def run(argv, stdout=None, cwd=None):
    """Runs argv once. Returns (wall seconds, cpu seconds, peak resident KiB)."""
    out = open(stdout, "wb") if stdout else subprocess.DEVNULL
    with tempfile.TemporaryFile() as errors, tempfile.NamedTemporaryFile(mode="r") as peak:
        try:
            start = time.perf_counter()
            child = subprocess.Popen([GNU_TIME, "-f", "%M", "-o", peak.name] + argv, stdout=out, stderr=errors,
                                     cwd=cwd)
            # The usage of time's process includes the command's, which it waited for.
            _, status, usage = os.wait4(child.pid, 0)
            wall = time.perf_counter() - start
            child.returncode = os.waitstatus_to_exitcode(status)
        finally:
            if stdout:
                out.close()
        if child.returncode != 0:
            errors.seek(0)
            sys.exit("bench: %s failed (%d): %s" % (" ".join(argv), child.returncode,
                                                    errors.read().decode(errors="replace").strip()))
        kib = int(peak.read().split()[-1])
    return wall, usage.ru_utime + usage.ru_stime, kib


def timed(argv, runs, stdout=None, before=None):
    """Median wall and cpu seconds over runs, and the largest peak RSS."""
    walls, cpus, peaks = [], [], []
    for _ in range(runs):
        if before:
            before()
        wall, cpu, peak = run(argv, stdout)
        walls.append(wall)
        cpus.append(cpu)
        peaks.append(peak)
    return {"wall": statistics.median(walls), "cpu": statistics.median(cpus), "peak_kib": max(peaks),
            "runs": runs}


def fresh(folder):
    def make():
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    return make


def same_file(a, b):
    return subprocess.run(["cmp", "-s", a, b]).returncode == 0


def same_tree(a, b):
    return subprocess.run(["diff", "-r", "-q", a, b], stdout=subprocess.DEVNULL).returncode == 0


def under_valgrind(tool, argv, scratch, stdout=None):
    """Runs argv under valgrind's tool (a list: the tool and its options);
    the path of the profile it wrote, or None without valgrind or on a
    failure."""
    if shutil.which("valgrind") is None:
        return None
    profile = os.path.join(scratch, "valgrind.out")
    command = ["valgrind"] + tool + ["--%s-out-file=%s" % (tool[0].split("=")[1], profile)] + argv
    out = open(stdout, "wb") if stdout else subprocess.DEVNULL
    try:
        result = subprocess.run(command, stdout=out, stderr=subprocess.PIPE)
    finally:
        if stdout:
            out.close()
    return profile if result.returncode == 0 else None


def callgrind_instructions(argv, scratch, stdout=None):
    """Instructions executed by argv (callgrind's Ir), or None without valgrind."""
    profile = under_valgrind(["--tool=callgrind"], argv, scratch, stdout)
    if profile is None:
        return None
    with open(profile) as data:
        for line in data:
            if line.startswith("summary:") or line.startswith("totals:"):
                return int(line.split()[1])
    return None


def cachegrind_costs(argv, scratch, stdout=None):
    """Where argv spends its work, under cachegrind's cache and branch
    simulation: the totals and the rows by function and source file (an
    inlined part counts under its own file), each a dict of instructions,
    level-1 and last-level data misses and mispredicted branches. None
    without valgrind."""
    profile = under_valgrind(["--tool=cachegrind", "--cache-sim=yes", "--branch-sim=yes"], argv, scratch, stdout)
    if profile is None:
        return None
    events, rows, place = [], {}, ["?", "?", "?"]  # fl, fn, file of the lines (fi/fe)
    with open(profile) as data:
        for line in data:
            key, _, rest = line.rstrip("\n").partition("=")
            if line.startswith("events:"):
                events = line.split()[1:]
            elif key == "fl":
                place[0] = place[2] = rest
            elif key in ("fi", "fe"):
                place[2] = rest
            elif key == "fn":
                place[1], place[2] = rest, place[0]
            elif line[:1].isdigit():
                counts = dict(zip(events, (int(v) for v in line.split()[1:])))
                row = rows.setdefault((place[1], os.path.basename(place[2])), dict.fromkeys(events, 0))
                for name, value in counts.items():
                    row[name] += value

    def kinds(c):
        return {"instructions": c.get("Ir", 0), "d1_misses": c.get("D1mr", 0) + c.get("D1mw", 0),
                "ll_misses": c.get("DLmr", 0) + c.get("DLmw", 0), "branch_misses": c.get("Bcm", 0) + c.get("Bim", 0)}

    totals = dict.fromkeys(events, 0)
    for counts in rows.values():
        for name, value in counts.items():
            totals[name] += value
    by_part = sorted(({"function": fn.split("(")[0], "file": file, **kinds(c)} for (fn, file), c in rows.items()),
                     key=lambda r: -r["instructions"])
    return {"totals": kinds(totals), "parts": by_part[:8]}


def launcher_bench(qdx, corpus, scratch, runs):
    """The launcher's whole run under Wine with a pack of 100 MB or more:
    with an empty digest slot, and vouching for the pack (read once more to
    hash it). A run with a pack of the installer alone gives the time that
    is not unpacking (Wine's start, the installer, the removal)."""
    setup = os.path.join(ROOT, "build", "win32", "setup.exe")
    installer = os.path.join(ROOT, "build", "win32", "tests", "unit", "installer", "fixture", "Installer.exe")
    if not (os.path.exists(setup) and os.path.exists(installer) and shutil.which("wine")):
        print("bench: no launcher figures: build/win32 (make build) and wine are needed", flush=True)
        return None
    print("bench: the launcher under Wine, with and without a digest check", flush=True)
    payload = os.path.join(scratch, "launcher_payload")
    if not os.path.isdir(payload):
        for copy in range(5):
            shutil.copytree(corpus, os.path.join(payload, "copy%d" % copy))
        shutil.copy(installer, os.path.join(payload, "Installer.exe"))
    tiny = os.path.join(scratch, "launcher_tiny_payload")
    fresh(tiny)()
    shutil.copy(installer, os.path.join(tiny, "Installer.exe"))
    folders = {name: os.path.join(scratch, "launcher_" + name) for name in ("vouched", "plain", "tiny")}
    for folder in folders.values():
        shutil.rmtree(folder, ignore_errors=True)
    run([qdx, "ship", "-q", "--fast", "--launcher", setup, payload, folders["vouched"]])
    os.makedirs(folders["plain"])
    os.link(os.path.join(folders["vouched"], "Pack.qdx"), os.path.join(folders["plain"], "Pack.qdx"))
    shutil.copy(setup, folders["plain"])
    os.makedirs(folders["tiny"])
    run([qdx, "create", "-q", tiny, os.path.join(folders["tiny"], "Pack.qdx")])
    shutil.copy(setup, folders["tiny"])

    reports = os.path.join(scratch, "launcher_reports")
    fresh(reports)()
    # The stand-in installer writes its report and ends with 0 at once.
    os.environ["QDX_INSTALLER_REPORTS"] = "Z:" + reports.replace("/", "\\")
    os.environ["QDX_INSTALLER_MODE"] = "readonly"
    wine_run = os.path.join(ROOT, "scripts", "wine_run.sh")
    subprocess.run(["bash", wine_run, "--prefix-only"], check=True)
    figures = {"pack_bytes": os.path.getsize(os.path.join(folders["vouched"], "Pack.qdx")),
               "payload_bytes": 5 * sum(os.path.getsize(os.path.join(d, f))
                                        for d, _, fs in os.walk(corpus) for f in fs)}
    for name, folder in folders.items():
        figures[name] = timed(["bash", wine_run, os.path.join(folder, "setup.exe")], runs)
    for name in ("QDX_INSTALLER_REPORTS", "QDX_INSTALLER_MODE"):
        del os.environ[name]
    return figures


def has_option(qdxpack, command, option):
    text = subprocess.run([qdxpack, "help", command], stdout=subprocess.PIPE).stdout.decode()
    return option in text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qdxpack", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--runs", type=int, default=int(os.environ.get("BENCH_RUNS", "5")))
    parser.add_argument("--callgrind", type=int, default=int(os.environ.get("BENCH_CALLGRIND", "1")))
    args = parser.parse_args()
    qdx = os.path.abspath(args.qdxpack)
    out = os.path.abspath(args.out)
    runs = args.runs
    scratch = os.path.join(out, "scratch")
    os.makedirs(scratch, exist_ok=True)
    env_tmp = os.path.join(scratch, "tmp")
    os.makedirs(env_tmp, exist_ok=True)
    os.environ["TMPDIR"] = env_tmp  # extract stages its copies there

    def at(name):
        return os.path.join(scratch, name)

    # The corpus as a tree, as one file (an uncompressed tar), and four times over.
    corpus = os.path.join(out, "corpus")
    corpus_bytes = build_corpus(corpus)
    tar_file = at("corpus.tar")
    tar_flags = ["--sort=name", "--mtime=@0", "--owner=0", "--group=0", "--numeric-owner"]
    subprocess.run(["tar", "-cf", tar_file] + tar_flags + ["-C", corpus, "."], check=True)
    big = os.path.join(out, "corpus4")
    if not os.path.isdir(big):
        for copy in range(4):
            shutil.copytree(corpus, os.path.join(big, "copy%d" % copy))
    print("bench: corpus %d files, %.1f MB; %d runs per figure" % (len(read_corpus_list()), corpus_bytes / 1e6, runs),
          flush=True)

    results = {"corpus_bytes": corpus_bytes, "tar_bytes": os.path.getsize(tar_file), "runs": runs}
    fast = has_option(qdx, "create", "--fast")
    best = has_option(qdx, "create", "--best")

    # Packing (also makes the files every later step reads).
    print("bench: packing", flush=True)
    pack = {}
    pack["qdx_create"] = timed([qdx, "create", corpus, at("corpus.qdx")], runs)
    jobs = has_option(qdx, "create", "-j")
    if jobs:
        # One file after the other, and two at once: the same pack, sooner.
        pack["qdx_create_j1"] = timed([qdx, "create", "-j", "1", corpus, at("corpus_j1.qdx")], runs)
        pack["qdx_create_j2"] = timed([qdx, "create", "-j", "2", corpus, at("corpus_j2.qdx")], runs)
    if fast:
        pack["qdx_create_fast"] = timed([qdx, "create", "--fast", corpus, at("corpus_fast.qdx")], runs)
    if best:
        # Eight plans of every block: about a minute of CPU, so packed once, on one core.
        pack["qdx_create_best"] = timed([qdx, "create", "--best", "-j", "1", corpus, at("corpus_best.qdx")], 1)
    pack["qdx_compress"] = timed([qdx, "compress", tar_file, at("corpus.tar.qz")], runs)
    pack["gzip_9"] = timed(["gzip", "-9", "-c", tar_file], runs, stdout=at("corpus.tar.gz"))
    pack["compress"] = timed(["compress", "-c", tar_file], runs, stdout=at("corpus.tar.Z"))
    # What users would pick elsewhere; slow to pack, so packed once.
    pack["xz_9"] = timed(["xz", "-9", "-c", tar_file], 1, stdout=at("corpus.tar.xz"))
    pack["zstd_19"] = timed(["zstd", "-19", "-q", "-c", tar_file], 1, stdout=at("corpus.tar.zst"))
    results["pack"] = pack
    subprocess.run("tar -cf - %s -C '%s' . | gzip -9 > '%s'" % (" ".join(tar_flags), corpus, at("corpus.tgz")),
                   shell=True, check=True)
    run([qdx, "create", big, at("corpus4.qdx")])

    sizes = {
        "qdx_pack": os.path.getsize(at("corpus.qdx")),
        "qdx_compress": os.path.getsize(at("corpus.tar.qz")),
        "gzip_9": os.path.getsize(at("corpus.tar.gz")),
        "compress": os.path.getsize(at("corpus.tar.Z")),
        "xz_9": os.path.getsize(at("corpus.tar.xz")),
        "zstd_19": os.path.getsize(at("corpus.tar.zst")),
        "tar_gz": os.path.getsize(at("corpus.tgz")),
    }
    if fast:
        sizes["qdx_pack_fast"] = os.path.getsize(at("corpus_fast.qdx"))
    if best:
        sizes["qdx_pack_best"] = os.path.getsize(at("corpus_best.qdx"))
    results["sizes"] = sizes

    # Decoding one file; each output is checked against the tar first.
    print("bench: decoding", flush=True)
    decoded = at("decoded")
    run([qdx, "decompress", at("corpus.tar.qz"), decoded])
    checks = {"qdx_decompress": same_file(decoded, tar_file)}
    if jobs:
        checks["create_j1_j2_default"] = (same_file(at("corpus_j1.qdx"), at("corpus_j2.qdx")) and
                                          same_file(at("corpus_j1.qdx"), at("corpus.qdx")))
    run(["gzip", "-dc", at("corpus.tar.gz")], stdout=decoded)
    checks["gzip_dc"] = same_file(decoded, tar_file)
    run(["compress", "-dc", at("corpus.tar.Z")], stdout=decoded)
    checks["compress_dc"] = same_file(decoded, tar_file)
    run(["xz", "-dc", at("corpus.tar.xz")], stdout=decoded)
    checks["xz_dc"] = same_file(decoded, tar_file)
    run(["zstd", "-dc", "-q", at("corpus.tar.zst")], stdout=decoded)
    checks["zstd_dc"] = same_file(decoded, tar_file)
    decode = {
        "qdx_decompress": timed([qdx, "decompress", at("corpus.tar.qz"), decoded], runs),
        "gzip_dc": timed(["gzip", "-dc", at("corpus.tar.gz")], runs, stdout=decoded),
        "compress_dc": timed(["compress", "-dc", at("corpus.tar.Z")], runs, stdout=decoded),
        "xz_dc": timed(["xz", "-dc", at("corpus.tar.xz")], runs, stdout=decoded),
        "zstd_dc": timed(["zstd", "-dc", "-q", at("corpus.tar.zst")], runs, stdout=decoded),
    }
    results["decode"] = decode

    # Unpacking the tree.
    print("bench: unpacking", flush=True)
    dest = at("unpacked")
    fresh(dest)()
    run([qdx, "extract", at("corpus.qdx"), dest])
    checks["qdx_extract"] = same_tree(dest, corpus)
    if fast:
        fresh(dest)()
        run([qdx, "extract", at("corpus_fast.qdx"), dest])
        checks["qdx_extract_fast"] = same_tree(dest, corpus)
    if best:
        fresh(dest)()
        run([qdx, "extract", at("corpus_best.qdx"), dest])
        checks["qdx_extract_best"] = same_tree(dest, corpus)
    fresh(dest)()
    run(["tar", "-xzf", at("corpus.tgz"), "-C", dest])
    checks["tar_xzf"] = same_tree(dest, corpus)
    extract = {
        "qdx_extract": timed([qdx, "extract", at("corpus.qdx"), dest], runs, before=fresh(dest)),
        "tar_xzf": timed(["tar", "-xzf", at("corpus.tgz"), "-C", dest], runs, before=fresh(dest)),
    }
    results["extract"] = extract

    # Peak memory of extract: it must not grow with the pack.
    print("bench: memory", flush=True)
    fresh(dest)()
    _, _, peak_small = run([qdx, "extract", at("corpus.qdx"), dest])
    fresh(dest)()
    _, _, peak_big = run([qdx, "extract", at("corpus4.qdx"), dest])
    checks["qdx_extract_4x"] = same_tree(dest, big)
    shutil.rmtree(dest, ignore_errors=True)
    results["memory_kib"] = {"extract": peak_small, "extract_4x": peak_big,
                             "pack_bytes": sizes["qdx_pack"], "pack_4x_bytes": os.path.getsize(at("corpus4.qdx"))}
    results["checks"] = checks

    setup = os.path.join(ROOT, "build", "win32", "setup.exe")
    results["setup_exe_bytes"] = os.path.getsize(setup) if os.path.exists(setup) else None
    results["launcher"] = launcher_bench(qdx, corpus, scratch, runs)

    if args.callgrind:
        print("bench: instruction counts under callgrind (BENCH_CALLGRIND=0 skips)", flush=True)
        results["instructions"] = {
            "qdx_decompress": callgrind_instructions([qdx, "decompress", at("corpus.tar.qz"), decoded], scratch),
            "compress_dc": callgrind_instructions(["compress", "-dc", at("corpus.tar.Z")], scratch, stdout=decoded),
            "gzip_dc": callgrind_instructions(["gzip", "-dc", at("corpus.tar.gz")], scratch, stdout=decoded),
        }
        print("bench: where decoding spends its work, under cachegrind", flush=True)
        results["costs"] = {
            "qdx_decompress": cachegrind_costs([qdx, "decompress", "-q", at("corpus.tar.qz"), decoded], scratch),
            "compress_dc": cachegrind_costs(["compress", "-dc", at("corpus.tar.Z")], scratch, stdout=decoded),
        }

    text = format_table(results, fast)
    print(text)
    with open(os.path.join(out, "results.txt"), "w") as table:
        table.write(text)
    with open(os.path.join(out, "results.json"), "w") as data:
        json.dump(results, data, indent=2, sort_keys=True)
    draw_chart(results, os.path.join(out, "ratios.png"))
    print("bench: wrote %s/results.txt, results.json, ratios.png" % out)
    if not all(checks.values()):
        sys.exit("bench: an output differs from the corpus: %s" % [k for k, v in checks.items() if not v])


def ratio(a, b):
    return a / b if b else float("nan")


def format_table(r, fast):
    lines = []
    mb = r["corpus_bytes"] / 1e6
    tar_mb = r["tar_bytes"] / 1e6

    def row(label, figure, size):
        lines.append("  %-30s %8.3f s wall %8.3f s cpu %7.1f MB/s" % (label, figure["wall"], figure["cpu"],
                                                                   size / figure["wall"]))

    def against(label, figure, peer):
        lines.append("  %-30s x%.2f cpu, x%.2f wall" % (label, ratio(figure["cpu"], peer["cpu"]),
                                                        ratio(figure["wall"], peer["wall"])))

    lines.append("qdxpack benchmark: corpus %.1f MB (tar %.1f MB), medians of %d runs" % (mb, tar_mb, r["runs"]))
    d = r["decode"]
    lines.append("decoding one file (ratios: qdxpack over the peer)")
    row("gzip -dc", d["gzip_dc"], size=tar_mb)
    row("compress -dc", d["compress_dc"], size=tar_mb)
    for label, key in (("xz -dc", "xz_dc"), ("zstd -dc", "zstd_dc")):
        if key in d:
            row(label, d[key], size=tar_mb)
    row("qdxpack decompress", d["qdx_decompress"], size=tar_mb)
    against("qdxpack / compress -dc", d["qdx_decompress"], d["compress_dc"])
    against("qdxpack / gzip -dc", d["qdx_decompress"], d["gzip_dc"])
    e = r["extract"]
    lines.append("unpacking the tree")
    row("tar -xzf", e["tar_xzf"], size=mb)
    row("qdxpack extract", e["qdx_extract"], size=mb)
    against("qdxpack / tar -xzf", e["qdx_extract"], e["tar_xzf"])
    p = r["pack"]
    lines.append("packing (MB/s of input)")
    row("gzip -9", p["gzip_9"], size=tar_mb)
    row("compress", p["compress"], size=tar_mb)
    for label, key in (("xz -9 (once)", "xz_9"), ("zstd -19 (once)", "zstd_19")):
        if key in p:
            row(label, p[key], size=tar_mb)
    row("qdxpack create", p["qdx_create"], size=mb)
    if "qdx_create_j1" in p:
        row("qdxpack create -j 1", p["qdx_create_j1"], size=mb)
        row("qdxpack create -j 2", p["qdx_create_j2"], size=mb)
        lines.append("  %-30s x%.2f wall of -j 1; peak memory -j 1 %d KiB, -j 2 %d KiB" %
                     ("create -j 2", ratio(p["qdx_create_j2"]["wall"], p["qdx_create_j1"]["wall"]),
                      p["qdx_create_j1"]["peak_kib"], p["qdx_create_j2"]["peak_kib"]))
    if fast:
        row("qdxpack create --fast", p["qdx_create_fast"], size=mb)
    if "qdx_create_best" in p:
        row("qdxpack create --best -j 1", p["qdx_create_best"], size=mb)
        lines.append("  %-30s peak memory %d KiB" % ("create --best -j 1", p["qdx_create_best"]["peak_kib"]))
    row("qdxpack compress (tar)", p["qdx_compress"], size=tar_mb)
    against("create / gzip -9", p["qdx_create"], p["gzip_9"])
    against("create / compress", p["qdx_create"], p["compress"])
    s = r["sizes"]
    lines.append("size (ratios: qdxpack over the peer)")
    for label, key in (("gzip -9 (tar)", "gzip_9"), ("tar.gz -9", "tar_gz"), ("compress (tar)", "compress"),
                       ("xz -9 (tar)", "xz_9"), ("zstd -19 (tar)", "zstd_19"),
                       ("qdxpack compress (tar)", "qdx_compress"), ("qdxpack pack", "qdx_pack"),
                       ("qdxpack pack --fast", "qdx_pack_fast"), ("qdxpack pack --best", "qdx_pack_best")):
        if key in s:
            lines.append("  %-30s %12d bytes %6.2f%% of input" % (label, s[key], 100.0 * s[key] / r["corpus_bytes"]))
    lines.append("  pack against gzip -9: x%.3f, against compress: x%.3f" %
                 (ratio(s["qdx_pack"], s["gzip_9"]), ratio(s["qdx_pack"], s["compress"])))
    if "qdx_pack_fast" in s:
        lines.append("  pack against --fast (greedy): %.2f%% smaller" % (100.0 * (1 - ratio(s["qdx_pack"], s["qdx_pack_fast"]))))
    if "qdx_pack_best" in s:
        lines.append("  --best against the default: %.2f%% smaller" % (100.0 * (1 - ratio(s["qdx_pack_best"], s["qdx_pack"]))))
    m = r["memory_kib"]
    lines.append("memory (peak resident)")
    lines.append("  qdxpack extract, corpus       %8d KiB  (pack %d bytes)" % (m["extract"], m["pack_bytes"]))
    lines.append("  qdxpack extract, 4x corpus    %8d KiB  (pack %d bytes)" % (m["extract_4x"], m["pack_4x_bytes"]))
    lines.append("setup.exe: %s" % ("%d bytes" % r["setup_exe_bytes"] if r["setup_exe_bytes"] else "not built"))
    l = r.get("launcher")
    if l:
        lines.append("the launcher under Wine: pack %.1f MB, unpacking to %.1f MB (wall)" %
                     (l["pack_bytes"] / 1e6, l["payload_bytes"] / 1e6))
        lines.append("  %-30s %8.3f s" % ("pack of the installer alone", l["tiny"]["wall"]))
        lines.append("  %-30s %8.3f s" % ("empty digest slot", l["plain"]["wall"]))
        lines.append("  %-30s %8.3f s" % ("slot vouching for the pack", l["vouched"]["wall"]))
        unpack = l["plain"]["wall"] - l["tiny"]["wall"]
        added = l["vouched"]["wall"] - l["plain"]["wall"]
        lines.append("  unpacking alone %.3f s; the digest check adds %.3f s, x%.3f of the unpack" %
                     (unpack, added, ratio(added, unpack)))
    if "instructions" in r:
        i = r["instructions"]
        lines.append("instructions (callgrind) decoding one file")
        for label, key in (("gzip -dc", "gzip_dc"), ("compress -dc", "compress_dc"), ("qdxpack decompress", "qdx_decompress")):
            if i.get(key):
                lines.append("  %-30s %14d  (%.1f per output byte)" % (label, i[key], i[key] / r["tar_bytes"]))
        if i.get("qdx_decompress") and i.get("compress_dc"):
            lines.append("  qdxpack against compress -dc: x%.2f" % ratio(i["qdx_decompress"], i["compress_dc"]))
    costs = r.get("costs") or {}
    if costs.get("qdx_decompress") and costs.get("compress_dc"):
        per = r["tar_bytes"]
        lines.append("where decoding goes, per output byte (cachegrind: its simulated 32 KiB level-1 cache, "
                     "its branch predictor)")
        lines.append("  %-50s %8s %8s %8s %8s" % ("", "instr", "L1 miss", "LL miss", "br miss"))

        def cost_line(label, c):
            lines.append("  %-50s %8.1f %8.2f %8.3f %8.2f" % (label, c["instructions"] / per, c["d1_misses"] / per,
                                                              c["ll_misses"] / per, c["branch_misses"] / per))

        cost_line("compress -dc, all", costs["compress_dc"]["totals"])
        cost_line("qdxpack decompress, all", costs["qdx_decompress"]["totals"])
        for part in costs["qdx_decompress"]["parts"]:
            if part["instructions"] >= 0.01 * costs["qdx_decompress"]["totals"]["instructions"]:
                what = DECODER_PARTS.get(part["file"], part["function"][:24])
                cost_line("  %s (%s)" % (what, part["file"]), part)
    lines.extend(targets(r))
    lines.append("checks: " + ", ".join("%s %s" % (k, "same" if v else "DIFFERENT") for k, v in sorted(r["checks"].items())))
    return "\n".join(lines) + "\n"


# What each source file of the decoder does, for the cost breakdown.
DECODER_PARTS = {
    "decoder.cpp": "reading codes",
    "code_step.h": "width rule",
    "code_step_inline.h": "read-out, recency moves",
    "code_step.cpp": "read-out, recency moves",
    "dictionary_update.h": "update: per-byte test",
    "dictionary.h": "update: new entries, reuse",
}


# This round's targets: (label, figure, limit, how the figure is read).
DECODE_TARGET = 1.5      # CPU of qdxpack decompress over compress -dc
BEST_TARGET = 0.90       # size of a --best pack over the --fast one
BEST_SPEED = 0.5         # MB/s per core of create --best
DEFAULT_SPEED = 5.0      # MB/s per core of the default create
DEFAULT_PACK_BYTES = 23196353  # the default pack of the corpus before this round (45.90% of input)
JOBS_TARGET = 0.6        # wall of create -j 2 over -j 1


def targets(r):
    d, p, s = r["decode"], r["pack"], r["sizes"]
    mb = r["corpus_bytes"] / 1e6
    lines = ["targets"]

    def line(label, figure, limit, met):
        lines.append("  %-44s %8.2f  target <= %.2f  %s" % (label, figure, limit, "met" if met else "MISSED"))

    decode = ratio(d["qdx_decompress"]["cpu"], d["compress_dc"]["cpu"])
    line("decode CPU over compress -dc", decode, DECODE_TARGET, decode <= DECODE_TARGET)
    if decode > DECODE_TARGET:
        lines.append("    why: each code walks its string moving every entry to the list's end, then adds the entries "
                     "its bytes lack; about two branches a code go either way (the ends of the walk and of the update), "
                     "and each step waits on links the step before read or wrote (see the breakdown above)")
    default_size = 100.0 * s["qdx_pack"] / r["corpus_bytes"]
    before = 100.0 * DEFAULT_PACK_BYTES / r["corpus_bytes"]
    line("default pack, % of input (no larger than before)", default_size, before,
         s["qdx_pack"] <= DEFAULT_PACK_BYTES)
    if "qdx_create_j1" in p:
        speed = mb / p["qdx_create_j1"]["cpu"]
        lines.append("  %-44s %8.2f MB/s  target >= %.2f MB/s  %s" % ("default create, per core", speed, DEFAULT_SPEED,
                                                                       "met" if speed >= DEFAULT_SPEED else "MISSED"))
        jobs = ratio(p["qdx_create_j2"]["wall"], p["qdx_create_j1"]["wall"])
        line("create -j 2 wall over -j 1", jobs, JOBS_TARGET, jobs <= JOBS_TARGET)
    if "qdx_pack_best" in s and "qdx_pack_fast" in s:
        best = ratio(s["qdx_pack_best"], s["qdx_pack_fast"])
        line("--best pack over --fast", best, BEST_TARGET, best <= BEST_TARGET)
        if best > BEST_TARGET:
            lines.append("    why: the dictionary forgets: each code adds one or two entries, most are reused before "
                         "they are named, so it reaches back about 5 KB and no parse finds much more to name; "
                         "--best is %.2f%% below the default, which is %.3f of --fast. README, "
                         "'Where decoding goes, and how small a pack can get'" %
                         (100.0 * (1 - ratio(s["qdx_pack_best"], s["qdx_pack"])),
                          ratio(s["qdx_pack"], s["qdx_pack_fast"])))
        speed = mb / p["qdx_create_best"]["cpu"]
        lines.append("  %-44s %8.2f MB/s  target >= %.2f MB/s  %s" % ("--best create, per core", speed, BEST_SPEED,
                                                                       "met" if speed >= BEST_SPEED else "MISSED"))
    else:
        lines.append("  %-44s not measured (this qdxpack has no --best or --fast)" % "--best pack over --fast")
    return lines


def draw_chart(r, path):
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("bench: no matplotlib (python3-matplotlib); chart not drawn")
        return
    d, e, p, s = r["decode"], r["extract"], r["pack"], r["sizes"]
    bars = [
        ("decode / compress -dc", ratio(d["qdx_decompress"]["cpu"], d["compress_dc"]["cpu"])),
        ("decode / gzip -dc", ratio(d["qdx_decompress"]["cpu"], d["gzip_dc"]["cpu"])),
        ("extract / tar -xzf", ratio(e["qdx_extract"]["cpu"], e["tar_xzf"]["cpu"])),
        ("create / compress", ratio(p["qdx_create"]["cpu"], p["compress"]["cpu"])),
        ("create / gzip -9", ratio(p["qdx_create"]["cpu"], p["gzip_9"]["cpu"])),
        ("pack size / compress", ratio(s["qdx_pack"], s["compress"])),
        ("pack size / gzip -9", ratio(s["qdx_pack"], s["gzip_9"])),
    ]
    if "qdx_pack_best" in s and "qdx_pack_fast" in s:
        bars.append(("--best size / --fast", ratio(s["qdx_pack_best"], s["qdx_pack_fast"])))
    fig, axis = plt.subplots(figsize=(8, 4.5))
    labels = [b[0] for b in bars][::-1]
    values = [b[1] for b in bars][::-1]
    colours = ["#4a7ab5" if "size" not in label else "#6aa56a" for label in labels]
    axis.barh(labels, values, color=colours)
    for y, v in enumerate(values):
        axis.text(v, y, " %.2f" % v, va="center")
    axis.axvline(1.0, color="black", linewidth=0.8)
    axis.axvline(DECODE_TARGET, color="#c04040", linewidth=0.8, linestyle="--", label="decode target %.1f" % DECODE_TARGET)
    axis.axvline(BEST_TARGET, color="#40a040", linewidth=0.8, linestyle=":", label="--best size target %.2f" % BEST_TARGET)
    axis.set_xlabel("qdxpack over the peer (CPU time, or bytes); below 1 is better")
    axis.set_title("qdxpack against gzip and compress, %.0f MB corpus" % (r["corpus_bytes"] / 1e6))
    axis.legend(loc="lower right")
    axis.set_xlim(0, max(values) * 1.15)
    fig.tight_layout()
    fig.savefig(path, dpi=100)


if __name__ == "__main__":
    main()
