#!/usr/bin/env bash
# Fuzzes every libFuzzer target (ASan + UBSan) for SECONDS each (default 60).
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# Builds only what fuzzing needs (the targets and their seeds: the fixtures, built by the same
# toolchain as the tests, plus generated databases, type libraries and raw data), then runs the
# targets side by side, FUZZ_JOBS at a time (default: one per core). Each target starts from its
# seeds, its kept findings (tests/fuzz/regressions/<target>) and its own corpus, which is kept in
# build/fuzz/corpus/<target> between runs. A finding (crash, hang over 10 s, more than 2 GiB)
# lands in build/fuzz/findings/<target>/; the log of each run is build/fuzz/logs/<target>.log.
# Prints per target the executions, the coverage reached and the findings of this run; exits
# non-zero when there is a finding.
set -euo pipefail

seconds="${1:-60}"
shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="${FUZZ_JOBS:-$(nproc)}"

cmake --preset fuzz > /dev/null
cmake --build --preset fuzz -j "$(nproc)" --target fuzzers fuzz_seeds

build="$root/build/fuzz"
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for list in "$build"/fuzz_seeds/*.dirs; do
    name="$(basename "$list" .dirs)"
    [ -x "$build/tests/fuzz/$name" ] && targets+=("$name")
  done
fi
if [ "${#targets[@]}" -eq 0 ]; then
  echo "no fuzz targets were built" >&2
  exit 1
fi

mkdir -p "$build/logs"
start_mark="$build/logs/.started"
touch "$start_mark"

run_target() {
  local name="$1"
  local corpus="$build/corpus/$name" findings="$build/findings/$name"
  local inputs=("$corpus")
  mkdir -p "$corpus" "$findings"
  while IFS= read -r dir; do
    [ -n "$dir" ] && inputs+=("$dir")
  done < "$build/fuzz_seeds/$name.dirs"
  [ -d "$root/tests/fuzz/regressions/$name" ] && inputs+=("$root/tests/fuzz/regressions/$name")
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$build/tests/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -malloc_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" "${inputs[@]}" \
      > "$build/logs/$name.log" 2>&1
}

echo "== fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  echo "-- $name"
  run_target "$name" &
  running=$((running + 1))
done
wait || true

# The summary: executions and coverage from libFuzzer's final statistics and last status line.
status=0
printf '%-22s %9s %12s %8s %8s %8s  %s\n' target seconds executions cov ft corpus findings
for name in "${targets[@]}"; do
  log="$build/logs/$name.log"
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  took="$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)"
  line="$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<< "$line")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<< "$line")"
  corp="$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<< "$line")"
  # Slow units (over 10 s once, often only a busy machine) are listed, not counted as findings.
  found="$(find "$build/findings/$name" -type f -newer "$start_mark" ! -name 'slow-unit-*' | sort)"
  slow="$(find "$build/findings/$name" -type f -newer "$start_mark" -name 'slow-unit-*' | sort)"
  if [ -n "$found" ]; then
    status=1
    findings="$(wc -l <<< "$found"): $(tr '\n' ' ' <<< "$found")"
  elif ! grep -q '^Done [0-9]* runs' "$log"; then
    status=1
    findings="stopped early, see $log"
  else
    findings=0
  fi
  [ -n "$slow" ] && findings="$findings; slow: $(tr '\n' ' ' <<< "$slow")"
  printf '%-22s %9s %12s %8s %8s %8s  %s\n' "$name" "${took:--}" "${execs:--}" "${cov:--}" "${ft:--}" \
    "${corp:--}" "$findings"
done
exit "$status"
