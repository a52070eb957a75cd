#!/usr/bin/env bash
# Builds the fuzz preset and runs every libFuzzer target for the given number of seconds
# (default 60), seeded with the fixtures. Findings land in build/fuzz/findings/<target>/.
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

cmake --preset fuzz
cmake --build --preset fuzz -j"$(nproc)"

build="$root/build/fuzz"
seeds=()
for dir in "$build"/fixtures/*/; do
  [ -d "$dir" ] && seeds+=("$dir")
done

status=0
for fuzzer in $(find "$build/tests/fuzz" -maxdepth 1 -type f -name '*_fuzzer' -perm -u+x | sort); do
  name="$(basename "$fuzzer")"
  corpus="$build/corpus/$name"
  findings="$build/findings/$name"
  mkdir -p "$corpus" "$findings"
  echo "== $name for ${seconds}s"
  if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" "$corpus" "${seeds[@]}"; then
    echo "!! $name found a problem; see $findings" >&2
    status=1
  fi
done
exit "$status"
