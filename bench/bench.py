"""qdxpack against gzip and compress, on one corpus, in one run.

Builds the corpus from bench/corpus.list, prepares every compressed form,
checks that each decodes back to the corpus, then times every command
several times and keeps the median. Then payloads of many files (20,000
of a few KB, 200 of a few MB), 20 MB of zeros and 30 MB of byte runs,
generated from a fixed seed: create by jobs, against tar and zip, and
under Wine. Writes build/bench/results.txt (the table, also printed),
results.json (the same figures), ratios.png and many.png; --only many
runs those alone and writes many.txt, many.json and many.png.
Timings are printed, never asserted.
"""
import argparse
import array
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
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


def timed(argv, runs, stdout=None, before=None, cwd=None):
    """Median wall and cpu seconds over runs, and the largest peak RSS."""
    walls, cpus, peaks = [], [], []
    for _ in range(runs):
        if before:
            before()
        wall, cpu, peak = run(argv, stdout, cwd)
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


# Payloads of many files, and inputs of one byte value over and over: made
# here from MANY_SEED rather than copied, so that every run measures the same
# bytes. Each generator takes its own random.Random, seeded by a string of the
# seed and the file's place, so a tree of 2,000 files is the first 2,000 of
# the tree of 20,000. A tree is made once and kept beside its note of seed
# and count: after a change to a generator, a new seed makes them again.
MANY_SEED = 20250611
LONG_RUNS = 3            # at most this many runs of a measurement that takes minutes


def _words_and_bytes():
    """The vocabulary of text-like files (with Zipf-like weights, as
    cumulative weights for random.choices) and a table that skews random
    bytes towards the few values machine code and tables are full of."""
    rnd = random.Random("%d/vocabulary" % MANY_SEED)
    letters = "etaoinshrdlcumwfgypbvkjxqz"
    frequency = [12, 9, 8, 8, 7, 7, 6, 6, 4, 4, 3, 3, 3, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1]
    words = ["".join(rnd.choices(letters, weights=frequency, k=rnd.randint(2, 10))) for _ in range(3000)]
    words += ["\n", ".\n", ",", "the", "of", "=", "{", "}", "\n    "]
    weights = [1.0 / (rank + 8) for rank in range(len(words))]
    rnd.shuffle(weights)
    cumulative, total = [], 0.0
    for weight in weights:
        total += weight
        cumulative.append(total)
    common = [rnd.randrange(256) for _ in range(40)]
    skew = bytes(0 if v < 90 else 0xFF if v < 110 else 0x8B if v < 120 else common[v % 40] if v < 220 else v
                 for v in range(256))
    return words, cumulative, skew


WORDS, WORD_WEIGHTS, BYTE_SKEW = _words_and_bytes()


def text_bytes(rnd, size):
    """size bytes of words and lines, as in sources and documents."""
    return " ".join(rnd.choices(WORDS, cum_weights=WORD_WEIGHTS, k=size // 4 + 8)).encode()[:size]


def binary_bytes(rnd, size):
    """size bytes as in programs and data files: stretches of skewed bytes,
    tables of counting numbers, copies of earlier stretches."""
    out = bytearray()
    while len(out) < size:
        kind, length = rnd.random(), rnd.randint(64, 4096)
        if kind < 0.4:
            out += rnd.randbytes(length).translate(BYTE_SKEW)
        elif kind < 0.7:
            start, step = rnd.randrange(1 << 24), rnd.choice((1, 4, 16, 4096))
            out += array.array("I", range(start, start + step * (length // 4), step)).tobytes()
        elif len(out) > 64:
            at = rnd.randrange(len(out) - 32)
            out += out[at:at + length]
        else:
            out += bytes(length)
    return bytes(out[:size])


def write_file(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def write_installer(tree):
    write_file(os.path.join(tree, "Installer.exe"),
               binary_bytes(random.Random("%d/installer" % MANY_SEED), 48 * 1024))


def make_small_tree(tree, count):
    """count files of 1 to 6 KB, text or binary, a hundred to a folder, and
    Installer.exe at the top."""
    write_installer(tree)
    for index in range(count):
        rnd = random.Random("%d/small/%d" % (MANY_SEED, index))
        size = rnd.randint(1024, 6 * 1024)
        if rnd.random() < 0.5:
            name, data = "f%05d.txt" % index, text_bytes(rnd, size)
        else:
            name, data = "f%05d.bin" % index, binary_bytes(rnd, size)
        write_file(os.path.join(tree, "d%03d" % (index // 100), name), data)


def make_big_tree(tree, count):
    """count files of 2 to 4 MB, each of text and binary stretches of 16 to
    256 KB, fifty to a folder, and Installer.exe at the top."""
    write_installer(tree)
    for index in range(count):
        rnd = random.Random("%d/big/%d" % (MANY_SEED, index))
        size = rnd.randint(2 << 20, 4 << 20)
        pieces, made = [], 0
        while made < size:
            length = min(rnd.randint(16 << 10, 256 << 10), size - made)
            pieces.append((text_bytes if rnd.random() < 0.5 else binary_bytes)(rnd, length))
            made += length
        write_file(os.path.join(tree, "set%d" % (index // 50), "data%03d.dat" % index), b"".join(pieces))


def generated(folder, name, count, make):
    """folder/name (a tree or a file), made by make(path, count) unless a
    complete one of the same seed and count is there: the note beside it is
    written last."""
    path = os.path.join(folder, name)
    note = path + ".made"
    stamp = "seed %d, count %d\n" % (MANY_SEED, count)
    if os.path.exists(path) and os.path.exists(note) and open(note).read() == stamp:
        return path
    print("bench: generating %s (seed %d)" % (path, MANY_SEED), flush=True)
    if os.path.isdir(path):
        shutil.rmtree(path)
    make(path, count)
    with open(note, "w") as f:
        f.write(stamp)
    return path


def tree_bytes(tree):
    return sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(tree) for f in fs)


def peak_open_files(argv, every=0.002):
    """The most file descriptors argv held at once (its standard three
    included), from /proc/PID/fd every few milliseconds while it runs: a
    peak shorter than that can fall between two samples."""
    with tempfile.TemporaryFile() as errors:
        child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=errors)
        folder = "/proc/%d/fd" % child.pid
        peak = [0]
        done = threading.Event()

        def sample():
            while not done.is_set():
                try:
                    peak[0] = max(peak[0], len(os.listdir(folder)))
                except OSError:  # it has ended (Popen returns once it has started)
                    pass
                done.wait(every)

        watcher = threading.Thread(target=sample)
        watcher.start()
        code = child.wait()
        done.set()
        watcher.join()
        if code != 0:
            errors.seek(0)
            sys.exit("bench: %s failed (%d): %s" % (" ".join(argv), code,
                                                    errors.read().decode(errors="replace").strip()))
    return peak[0]


def busy_seconds():
    """CPU seconds the whole machine has spent busy (steal included: time
    this machine's processors were given to another), from /proc/stat."""
    with open("/proc/stat") as stat:
        user, nice, system, idle, iowait, irq, softirq, steal = (int(v) for v in stat.readline().split()[1:9])
    return (user + nice + system + irq + softirq + steal) / os.sysconf("SC_CLK_TCK")


def with_others_load(measure):
    """measure() and the processors' worth of CPU that everything but this
    process and its children took meanwhile: with two processors, a second
    job has no core of its own when that is near 1."""
    busy, wall, mine = busy_seconds(), time.perf_counter(), sum(os.times()[:4])
    result = measure()
    wall = time.perf_counter() - wall
    others = (busy_seconds() - busy) - (sum(os.times()[:4]) - mine)
    return result, max(0.0, others / wall)


def create_by_jobs(qdx, tree, scratch, name, runs, checks):
    """create -q of tree with -j1 and -j2: wall, cpu, peak memory (timed)
    and peak open files (one run more, watched). The two packs must be the
    same bytes; when they are not, the bench stops."""
    figures = {"tree_bytes": tree_bytes(tree), "files": sum(len(fs) for _, _, fs in os.walk(tree))}
    packs = {}
    for jobs in (1, 2):
        key = "j%d" % jobs
        packs[key] = os.path.join(scratch, "%s_%s.qdx" % (name, key))
        argv = [qdx, "create", "-q", "-j%d" % jobs, tree, packs[key]]
        figures[key], others = with_others_load(lambda: timed(argv, runs))
        figures[key]["others_load"] = others
        figures[key]["open_files"] = peak_open_files(argv)
    figures["pack_bytes"] = os.path.getsize(packs["j1"])
    figures["same_packs"] = checks["%s_create_j1_j2" % name] = same_file(packs["j1"], packs["j2"])
    if not figures["same_packs"]:
        sys.exit("bench: create -j1 and -j2 of %s gave different packs: %s, %s" % (tree, packs["j1"], packs["j2"]))
    print("bench: %s: the packs of -j1 and -j2 are byte-identical" % name, flush=True)
    return figures


def tree_peers(qdx, tree, pack, scratch, runs, checks):
    """list, check and extract of pack (made from tree) against tar -cf /
    -tf / -xf and zip -qr / unzip -l / -tq / -q of the same tree, wall
    times. Each unpacked tree is compared with the original once."""
    dest = os.path.join(scratch, "many_unpacked")
    tar_file, zip_file = os.path.join(scratch, "many.tar"), os.path.join(scratch, "many.zip")
    figures = {
        "qdx_list": timed([qdx, "list", pack], runs),
        "qdx_check": timed([qdx, "check", pack], runs),
        "qdx_extract": timed([qdx, "extract", pack, dest], runs, before=fresh(dest)),
    }
    checks["many_qdx_extract"] = same_tree(dest, tree)
    figures["tar_cf"] = timed(["tar", "-cf", tar_file, "-C", tree, "."], runs)
    figures["tar_tf"] = timed(["tar", "-tf", tar_file], runs)
    figures["tar_xf"] = timed(["tar", "-xf", tar_file, "-C", dest], runs, before=fresh(dest))
    checks["many_tar_xf"] = same_tree(dest, tree)
    if shutil.which("zip") and shutil.which("unzip"):
        def no_zip():
            if os.path.exists(zip_file):
                os.remove(zip_file)  # zip -r adds to an archive that is there
        figures["zip_qr"] = timed(["zip", "-qr", zip_file, "."], runs, before=no_zip, cwd=tree)
        figures["unzip_l"] = timed(["unzip", "-l", zip_file], runs)
        figures["unzip_tq"] = timed(["unzip", "-tq", zip_file], runs)
        figures["unzip_q"] = timed(["unzip", "-q", zip_file, "-d", dest], runs, before=fresh(dest))
        checks["many_unzip_q"] = same_tree(dest, tree)
    else:
        print("bench: no zip or unzip (make deps installs them): their figures are left out", flush=True)
    shutil.rmtree(dest, ignore_errors=True)
    return figures


def make_zeros(path, size):
    write_file(path, bytes(size))


def make_byte_runs(path, size):
    """Runs of one random byte, each of 1 to 300 bytes."""
    rnd = random.Random("%d/runs" % MANY_SEED)
    pieces, made = [], 0
    while made < size:
        length = rnd.randint(1, 300)
        pieces.append(bytes([rnd.randrange(256)]) * length)
        made += length
    write_file(path, b"".join(pieces)[:size])


def one_value_inputs(qdx, folder, scratch, runs, checks):
    """qdxpack compress, default parse and --fast, of 20 MB of zeros and
    30 MB of byte runs: time and size; each output decodes back."""
    figures = {}
    for name, size, make in (("zeros", 20 * 1000 * 1000, make_zeros), ("runs", 30 * 1000 * 1000, make_byte_runs)):
        source = generated(folder, name, size, make)
        decoded = os.path.join(scratch, name + ".decoded")
        figures[name] = {"bytes": size}
        for parse, options in (("default", []), ("fast", ["--fast"])):
            packed = os.path.join(scratch, "%s_%s.qz" % (name, parse))
            figures[name][parse] = timed([qdx, "compress", "-q"] + options + [source, packed], runs)
            figures[name][parse]["packed_bytes"] = os.path.getsize(packed)
            run([qdx, "decompress", "-q", packed, decoded])
            checks["%s_%s_decompress" % (name, parse)] = same_file(decoded, source)
        os.remove(decoded)
    return figures


def windows_exe(name):
    found = [os.path.join(d, name) for d, _, fs in os.walk(os.path.join(ROOT, "build", "win32")) if name in fs]
    return sorted(found, key=len)[0] if found else None


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


def wine_create(qdx, tree, scratch, runs, checks):
    """qdxpack.exe create of tree under Wine with -j 1 and with its default
    job count, wall times; beside them the native -j1, whose pack both must
    equal."""
    exe = windows_exe("qdxpack.exe")
    if not (exe and shutil.which("wine")):
        print("bench: no qdxpack.exe figures under Wine: build/win32 (make build) and wine are needed", flush=True)
        return None
    print("bench: qdxpack.exe create under Wine, %s" % exe, flush=True)
    wine_run = os.path.join(ROOT, "scripts", "wine_run.sh")
    subprocess.run(["bash", wine_run, "--prefix-only"], check=True)
    packs = {key: os.path.join(scratch, "wine_%s.qdx" % key) for key in ("j1", "default", "native")}
    figures = {"files": sum(len(fs) for _, _, fs in os.walk(tree)), "exe": os.path.relpath(exe, ROOT)}
    figures["j1"] = timed(["bash", wine_run, exe, "create", "-q", "-j", "1", wine_path(tree), wine_path(packs["j1"])],
                          runs)
    figures["default"] = timed(["bash", wine_run, exe, "create", "-q", wine_path(tree), wine_path(packs["default"])],
                               runs)
    figures["native_j1"] = timed([qdx, "create", "-q", "-j1", tree, packs["native"]], runs)
    checks["wine_create_j1_default_native"] = (same_file(packs["j1"], packs["default"]) and
                                               same_file(packs["j1"], packs["native"]))
    return figures


def many_bench(qdx, out, scratch, runs, small_files, big_files, corpus_compress, checks):
    """Payloads of many files, and zeros and runs: every figure of the rows
    'many files' of the table."""
    long_runs = min(runs, LONG_RUNS)
    folder = os.path.join(out, "many")
    os.makedirs(folder, exist_ok=True)
    print("bench: many files: seed %d, %d small files, %d of a few MB; %d runs of the long measurements" %
          (MANY_SEED, small_files, big_files, long_runs), flush=True)
    tenth, wine_files = max(1, small_files // 10), min(3000, small_files)
    small = generated(folder, "small_%d" % small_files, small_files, make_small_tree)
    small_tenth = generated(folder, "small_%d" % tenth, tenth, make_small_tree)
    wine_tree = generated(folder, "small_%d" % wine_files, wine_files, make_small_tree)
    big = generated(folder, "big_%d" % big_files, big_files, make_big_tree)
    r = {"seed": MANY_SEED, "runs": runs, "long_runs": long_runs, "corpus_compress": corpus_compress}
    print("bench: many files: create by jobs", flush=True)
    r["small"] = create_by_jobs(qdx, small, scratch, "small", long_runs, checks)
    r["small_tenth"] = create_by_jobs(qdx, small_tenth, scratch, "small_tenth", runs, checks)
    r["big"] = create_by_jobs(qdx, big, scratch, "big", long_runs, checks)
    print("bench: many files: against tar and zip", flush=True)
    r["peers"] = tree_peers(qdx, small, os.path.join(scratch, "small_j1.qdx"), scratch, long_runs, checks)
    print("bench: zeros and byte runs", flush=True)
    r["one_value"] = one_value_inputs(qdx, folder, scratch, runs, checks)
    r["wine"] = wine_create(qdx, wine_tree, scratch, long_runs, checks)
    return r


def has_option(qdxpack, command, option):
    text = subprocess.run([qdxpack, "help", command], stdout=subprocess.PIPE).stdout.decode()
    return option in text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qdxpack", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--runs", type=int, default=int(os.environ.get("BENCH_RUNS", "5")))
    parser.add_argument("--callgrind", type=int, default=int(os.environ.get("BENCH_CALLGRIND", "1")))
    parser.add_argument("--only", choices=["many"], help="many: only the rows of many files, zeros and runs")
    parser.add_argument("--small-files", type=int, default=int(os.environ.get("BENCH_SMALL_FILES", "20000")))
    parser.add_argument("--big-files", type=int, default=int(os.environ.get("BENCH_BIG_FILES", "200")))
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
    if args.only == "many":
        return many_only(qdx, out, scratch, runs, args.small_files, args.big_files, tar_file)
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
    corpus_compress = dict(pack["qdx_compress"], bytes=results["tar_bytes"], packed_bytes=sizes["qdx_compress"])
    results["many"] = many_bench(qdx, out, scratch, runs, args.small_files, args.big_files, corpus_compress, checks)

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
    draw_many_chart(results["many"], os.path.join(out, "many.png"))
    print("bench: wrote %s/results.txt, results.json, ratios.png, many.png" % out)
    if not all(checks.values()):
        sys.exit("bench: an output differs from the corpus: %s" % [k for k, v in checks.items() if not v])


def many_only(qdx, out, scratch, runs, small_files, big_files, tar_file):
    """--only many: the rows of many files, zeros and runs alone, with the
    corpus tar's default-parse compress as the speed to compare with.
    Writes many.txt, many.json and many.png."""
    print("bench: the corpus tar's default-parse compress", flush=True)
    corpus_compress = timed([qdx, "compress", "-q", tar_file, os.path.join(scratch, "corpus.tar.qz")], runs)
    corpus_compress.update(bytes=os.path.getsize(tar_file),
                           packed_bytes=os.path.getsize(os.path.join(scratch, "corpus.tar.qz")))
    checks = {}
    results = {"many": many_bench(qdx, out, scratch, runs, small_files, big_files, corpus_compress, checks),
               "checks": checks}
    text = "\n".join(format_many(results["many"]) + targets(results) + [checks_line(checks)]) + "\n"
    print(text)
    with open(os.path.join(out, "many.txt"), "w") as table:
        table.write(text)
    with open(os.path.join(out, "many.json"), "w") as data:
        json.dump(results, data, indent=2, sort_keys=True)
    draw_many_chart(results["many"], os.path.join(out, "many.png"))
    print("bench: wrote %s/many.txt, many.json, many.png" % out)
    if not all(checks.values()):
        sys.exit("bench: an output differs from its input: %s" % [k for k, v in checks.items() if not v])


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
    if r.get("many"):
        lines.extend(format_many(r["many"]))
    lines.extend(targets(r))
    lines.append(checks_line(r["checks"]))
    return "\n".join(lines) + "\n"


def checks_line(checks):
    return "checks: " + ", ".join("%s %s" % (k, "same" if v else "DIFFERENT") for k, v in sorted(checks.items()))


def format_many(m):
    """The rows of payloads of many files, zeros and runs."""
    lines = []

    def row(label, figure, size=None):
        speed = " %7.1f MB/s" % (size / 1e6 / figure["wall"]) if size else ""
        lines.append("  %-30s %8.3f s wall %8.3f s cpu%s" % (label, figure["wall"], figure["cpu"], speed))

    lines.append("many files, generated from seed %d (medians of %d runs; of %d on the tree of a tenth, zeros and "
                 "runs)" % (m["seed"], m["long_runs"], m["runs"]))
    lines.append("  %-30s %8s %8s %8s %9s %10s %7s %7s" % ("create -q", "wall s", "MB/s", "cpu s", "peak KiB",
                                                            "open files", "pack %", "others"))
    for key, what in (("small_tenth", "small"), ("small", "small"), ("big", "few-MB")):
        c = m[key]
        for jobs in ("j1", "j2"):
            f = c[jobs]
            lines.append("  %-30s %8.3f %8.1f %8.3f %9d %10d %7.2f %7.2f" % (
                "%d %s files, -%s" % (c["files"], what, jobs), f["wall"], c["tree_bytes"] / 1e6 / f["wall"],
                f["cpu"], f["peak_kib"], f["open_files"], 100.0 * c["pack_bytes"] / c["tree_bytes"], f["others_load"]))
        lines.append("  %-30s x%.2f wall of -j1; the packs %s" % ("  -j2", ratio(c["j2"]["wall"], c["j1"]["wall"]),
                                                                "byte-identical" if c["same_packs"] else "DIFFERENT"))
    p, c = m["peers"], m["small"]
    lines.append("%d small files against tar and zip (%.1f MB)" % (c["files"], c["tree_bytes"] / 1e6))
    row("qdxpack create -j1", c["j1"], c["tree_bytes"])
    row("qdxpack create -j2", c["j2"], c["tree_bytes"])
    # MB/s of the tree where the command reads or writes all of it.
    for label, key, whole in (("tar -cf", "tar_cf", True), ("zip -qr", "zip_qr", True),
                              ("qdxpack list", "qdx_list", False), ("tar -tf", "tar_tf", False),
                              ("unzip -l", "unzip_l", False), ("qdxpack check", "qdx_check", True),
                              ("unzip -tq", "unzip_tq", True), ("qdxpack extract", "qdx_extract", True),
                              ("tar -xf", "tar_xf", True), ("unzip -q", "unzip_q", True)):
        if key in p:
            row(label, p[key], c["tree_bytes"] if whole else None)
    if "unzip_q" in p:
        lines.append("  %-30s x%.2f wall of unzip -q, x%.2f of tar -xf" % (
            "qdxpack extract", ratio(p["qdx_extract"]["wall"], p["unzip_q"]["wall"]),
            ratio(p["qdx_extract"]["wall"], p["tar_xf"]["wall"])))
        lines.append("  %-30s x%.2f wall of zip -qr (-j1), x%.2f (-j2)" % (
            "qdxpack create", ratio(c["j1"]["wall"], p["zip_qr"]["wall"]), ratio(c["j2"]["wall"], p["zip_qr"]["wall"])))
    else:
        lines.append("  zip and unzip not installed: not measured")
    o = m["one_value"]
    cc = m["corpus_compress"]
    lines.append("zeros and byte runs, qdxpack compress: default parse, --fast")
    for name, what in (("zeros", "zeros"), ("runs", "byte runs 1..300")):
        for parse, label in (("default", "default"), ("fast", "--fast")):
            f = o[name][parse]
            lines.append("  %-30s %10d bytes %8.4f%% %8.1f MB/s" % (
                "%s %.0f MB, %s" % (what, o[name]["bytes"] / 1e6, label), f["packed_bytes"],
                100.0 * f["packed_bytes"] / o[name]["bytes"], o[name]["bytes"] / 1e6 / f["wall"]))
    lines.append("  %-30s %10d bytes %8.4f%% %8.1f MB/s" % (
        "corpus tar %.0f MB, default" % (cc["bytes"] / 1e6), cc["packed_bytes"],
        100.0 * cc["packed_bytes"] / cc["bytes"], cc["bytes"] / 1e6 / cc["wall"]))
    w = m.get("wine")
    if w:
        lines.append("qdxpack.exe create under Wine, %d files (%s)" % (w["files"], w["exe"]))
        lines.append("  %-30s %8.3f s wall" % ("-j 1", w["j1"]["wall"]))
        lines.append("  %-30s %8.3f s wall  (x%.2f of -j 1)" % ("default jobs", w["default"]["wall"],
                                                                ratio(w["default"]["wall"], w["j1"]["wall"])))
        lines.append("  %-30s %8.3f s wall  (native, the same pack)" % ("qdxpack -j1 on Linux", w["native_j1"]["wall"]))
    else:
        lines.append("qdxpack.exe under Wine: not measured (no build/win32/qdxpack.exe or no wine)")
    return lines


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
SMALL_JOBS_TARGET = 1.0  # the same on files of a few KB
OPEN_FILES_BASE = 16     # open files of create at most, and 4 more for each job
OPEN_FILES_PER_JOB = 4
MANY_MEMORY_TARGET = 2.0  # peak memory of create on 20,000 small files over 2,000
MANY_EXTRACT_TARGET = 2.0  # wall of extract of 20,000 small files over unzip -q
OTHERS_NOTED = 0.25      # processors' worth of other work beside create that the targets point out


def many_targets(m):
    """(label, figure, limit, met, unit, note) of each target of the rows of
    many files, zeros and runs; a limit with unit 'MB/s' is a least, any
    other a most. The note, when there is one, says what the figure
    depended on besides the tool."""
    rows = []
    for key, limit, what in (("big", JOBS_TARGET, "few-MB files"), ("small", SMALL_JOBS_TARGET, "small files")):
        jobs = ratio(m[key]["j2"]["wall"], m[key]["j1"]["wall"])
        others = max(m[key][j]["others_load"] for j in ("j1", "j2"))
        note = None
        if others >= OTHERS_NOTED:
            note = ("other processes took up to %.2f of the %d processors meanwhile (column 'others' above): "
                    "-j2 had less than a core of its own" % (others, os.cpu_count()))
        rows.append(("create -j2 wall over -j1, %s" % what, jobs, limit, jobs <= limit, "", note))
    for key in ("small_tenth", "small", "big"):
        for jobs in (1, 2):
            files = m[key]["j%d" % jobs]["open_files"]
            limit = OPEN_FILES_BASE + OPEN_FILES_PER_JOB * jobs
            rows.append(("peak open files, %d files -j%d" % (m[key]["files"], jobs), files, limit, files <= limit,
                         "files", None))
    memory = ratio(m["small"]["j2"]["peak_kib"], m["small_tenth"]["j2"]["peak_kib"])
    rows.append(("create -j2 peak memory, %d files over %d" % (m["small"]["files"], m["small_tenth"]["files"]),
                 memory, MANY_MEMORY_TARGET, memory <= MANY_MEMORY_TARGET, "", None))
    p = m["peers"]
    if "unzip_q" in p:
        extract = ratio(p["qdx_extract"]["wall"], p["unzip_q"]["wall"])
        rows.append(("extract of %d files, wall over unzip -q" % m["small"]["files"], extract, MANY_EXTRACT_TARGET,
                     extract <= MANY_EXTRACT_TARGET, "", None))
    cc = m["corpus_compress"]
    corpus = cc["bytes"] / 1e6 / cc["wall"]
    for name in ("zeros", "runs"):
        o = m["one_value"][name]
        speed = o["bytes"] / 1e6 / o["default"]["wall"]
        rows.append(("default compress of %s, as fast as the corpus" % name, speed, corpus, speed >= corpus, "MB/s",
                     None))
    return rows


def targets(r):
    lines = ["targets"]

    def line(label, figure, limit, met):
        lines.append("  %-44s %8.2f  target <= %.2f  %s" % (label, figure, limit, "met" if met else "MISSED"))

    if "decode" in r:
        d, p, s = r["decode"], r["pack"], r["sizes"]
        mb = r["corpus_bytes"] / 1e6
        decode = ratio(d["qdx_decompress"]["cpu"], d["compress_dc"]["cpu"])
        line("decode CPU over compress -dc", decode, DECODE_TARGET, decode <= DECODE_TARGET)
        if decode > DECODE_TARGET:
            lines.append("    why: each code walks its string moving every entry to the list's end, then adds the "
                         "entries its bytes lack; about two branches a code go either way (the ends of the walk and "
                         "of the update), and each step waits on links the step before read or wrote (see the "
                         "breakdown above)")
        default_size = 100.0 * s["qdx_pack"] / r["corpus_bytes"]
        before = 100.0 * DEFAULT_PACK_BYTES / r["corpus_bytes"]
        line("default pack, % of input (no larger than before)", default_size, before,
             s["qdx_pack"] <= DEFAULT_PACK_BYTES)
        if "qdx_create_j1" in p:
            speed = mb / p["qdx_create_j1"]["cpu"]
            lines.append("  %-44s %8.2f MB/s  target >= %.2f MB/s  %s" % (
                "default create, per core", speed, DEFAULT_SPEED, "met" if speed >= DEFAULT_SPEED else "MISSED"))
            jobs = ratio(p["qdx_create_j2"]["wall"], p["qdx_create_j1"]["wall"])
            line("create -j 2 wall over -j 1", jobs, JOBS_TARGET, jobs <= JOBS_TARGET)
        if "qdx_pack_best" in s and "qdx_pack_fast" in s:
            best = ratio(s["qdx_pack_best"], s["qdx_pack_fast"])
            line("--best pack over --fast", best, BEST_TARGET, best <= BEST_TARGET)
            if best > BEST_TARGET:
                lines.append("    why: the dictionary forgets: each code adds one or two entries, most are reused "
                             "before they are named, so it reaches back about 5 KB and no parse finds much more to "
                             "name; --best is %.2f%% below the default, which is %.3f of --fast. docs/performance.md, "
                             "'Where decoding goes, and how small a pack can get'" %
                             (100.0 * (1 - ratio(s["qdx_pack_best"], s["qdx_pack"])),
                              ratio(s["qdx_pack"], s["qdx_pack_fast"])))
            speed = mb / p["qdx_create_best"]["cpu"]
            lines.append("  %-44s %8.2f MB/s  target >= %.2f MB/s  %s" % (
                "--best create, per core", speed, BEST_SPEED, "met" if speed >= BEST_SPEED else "MISSED"))
        else:
            lines.append("  %-44s not measured (this qdxpack has no --best or --fast)" % "--best pack over --fast")
    for label, figure, limit, met, unit, note in many_targets(r["many"]) if r.get("many") else ():
        if unit == "MB/s":
            lines.append("  %-44s %8.2f MB/s  target >= %.2f MB/s  %s" % (label, figure, limit,
                                                                           "met" if met else "MISSED"))
        elif unit == "files":
            lines.append("  %-44s %8d  target <= %d  %s" % (label, figure, limit, "met" if met else "MISSED"))
        else:
            line(label, figure, limit, met)
        if note:
            lines.append("    note: " + note)
    if r.get("many") and "unzip_q" not in r["many"]["peers"]:
        lines.append("  %-44s not measured (no zip or unzip)" % "extract of many files over unzip -q")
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


def draw_many_chart(m, path):
    """Each target of the rows of many files as its figure over its limit
    (a speed as the limit over the figure): at most 1 meets it."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("bench: no matplotlib (python3-matplotlib); chart not drawn")
        return
    rows = many_targets(m)
    labels = [label for label, *_ in rows][::-1]
    values = [ratio(limit, figure) if unit == "MB/s" else ratio(figure, limit)
              for _, figure, limit, _, unit, _ in rows][::-1]
    colours = ["#4a7ab5" if v <= 1.0 else "#c04040" for v in values]
    fig, axis = plt.subplots(figsize=(9, 0.4 * len(rows) + 1.5))
    axis.barh(labels, values, color=colours)
    for y, v in enumerate(values):
        axis.text(v, y, " %.2f" % v, va="center")
    axis.axvline(1.0, color="black", linewidth=0.8)
    axis.set_xlabel("figure over its target (a speed: the target over the figure); at most 1 meets it")
    axis.set_title("many files, zeros and runs (seed %d)" % m["seed"])
    axis.set_xlim(0, max(values + [1.0]) * 1.15)
    fig.tight_layout()
    fig.savefig(path, dpi=100)


if __name__ == "__main__":
    main()
