#!/usr/bin/env bash
# make bench: an optimised qdxpack of its own (no sanitizers, no tests), then
# the measurements of bench/bench.py. Results go to build/bench/.
#   BENCH_RUNS=N        timed runs per measurement (median taken), default 5
#   BENCH_CALLGRIND=0   skip the instruction counts under callgrind
#   BENCH_SMALL_FILES=N files of a few KB in the tree of many files, default
#                       20000 (a tree of a tenth of them is measured too, and
#                       one of at most 3000 under Wine)
#   BENCH_BIG_FILES=N   files of a few MB in the other tree, default 200
#   bench/run.sh --only many   only those trees, zeros and byte runs
set -euo pipefail
cd "$(dirname "$0")/.."
RELEASE=build/release
# With debug information, which leaves the code as it is, so that the cost
# breakdown under cachegrind can name source files.
cmake -S . -B "$RELEASE" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DQDX_SANITIZE=OFF -DQDX_TESTS=OFF >/dev/null
cmake --build "$RELEASE" --target qdxpack -j"${JOBS:-2}" >/dev/null
# The system's python, which has matplotlib from Debian (scripts/install_deps.sh).
# The launcher's figures run it under Wine, on a virtual display of its own.
exec xvfb-run -a -s "-screen 0 1024x768x24" /usr/bin/python3 bench/bench.py --qdxpack "$RELEASE/qdxpack" --out build/bench "$@"
