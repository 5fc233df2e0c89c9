#!/usr/bin/env bash
# Runs every fuzz target with clang's libFuzzer and prints, for each, the
# seconds, executions, executions per second, coverage (cov: edges, ft:
# features) and this run's findings. Starts from the checked-in corpus; new
# interesting inputs stay in build/fuzz/corpus/<target>; crashing inputs land
# in build/fuzz/findings/<target> and make the run fail.
#   FUZZ_SECONDS  seconds per target (60 by default)
#   FUZZ_JOBS     targets run at once, one core each (1 by default; fuzz-long uses 2)
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
seconds="${FUZZ_SECONDS:-60}"
jobs="${FUZZ_JOBS:-1}"
targets=(decoder round_trip pack_reader check names)

CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -DQDX_FUZZ=ON -DQDX_TESTS=ON -DQDX_SANITIZE=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build build/fuzz -j2 --target $(printf 'fuzz_%s ' "${targets[@]}") >/dev/null || exit 1

# One target: fuzzes it, then writes its row of the table to build/fuzz/<target>.row.
fuzz_one() {
  local target="$1"
  local corpus="build/fuzz/corpus/$target" findings="build/fuzz/findings/$target"
  local log="build/fuzz/$target.log" stamp="build/fuzz/$target.started"
  mkdir -p "$corpus" "$findings"
  cp -n tests/fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null
  touch "$stamp"
  local start end status
  start=$(date +%s)
  build/fuzz/tests/fuzz/fuzz_"$target" "$corpus" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$findings/" -timeout=20 -rss_limit_mb=2048 >"$log" 2>&1
  status=$?
  end=$(date +%s)
  local execs rate cov ft found
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  cov=$(grep -o ' cov: [0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  ft=$(grep -o ' ft: [0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  # Only what this run found: findings of earlier runs stay where they are.
  found=$(find "$findings" -type f -newer "$stamp" | wc -l)
  printf '%-12s %8s %11s %8s %7s %7s %s\n' "$target" "$((end - start))" "${execs:-?}" "${rate:-?}" "${cov:-?}" \
    "${ft:-?}" "$found" >"build/fuzz/$target.row"
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    echo "  $target: see $log and $findings/" >&2
    return 1
  fi
  return 0
}

failed=0
running=()
for target in "${targets[@]}"; do
  fuzz_one "$target" &
  running+=($!)
  if [ "${#running[@]}" -ge "$jobs" ]; then
    wait "${running[0]}" || failed=1
    running=("${running[@]:1}")
  fi
done
for pid in "${running[@]}"; do wait "$pid" || failed=1; done

printf '%-12s %8s %11s %8s %7s %7s %s\n' target seconds runs "runs/s" cov ft findings
for target in "${targets[@]}"; do cat "build/fuzz/$target.row"; done
exit $failed
