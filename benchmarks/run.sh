#!/usr/bin/env bash
# Times the command-line road against an outside tool doing comparable work on the same input, in
# the same run, and prints for each figure both times, their ratio and both peak memories:
#   1. bndb-create + bndb-analysis-update on a generated Android aarch64 object with 200,000 packed
#      relocations, against llvm-readobj --relocs on it;
#   2. the DWARF export (bnrun "ZUVO\Export as DWARF") of a database with 50,000 named types,
#      20,000 functions and 50,000 data variables, against llvm-dwarfdump --verify on its output;
#   3. bndb-create on the machine's libc, against llvm-objdump -d on it.
# Targets: ratio <= 5 (1), <= 1 (2, 3); peak memory <= 4 x input size + 64 MiB.
#
# Each command runs RUNS times (3 by default), ours and the outside tool's taking turns; a figure
# shows the median time with the fastest and slowest run, so that a busy machine shows as a wide
# spread rather than as a verdict. The ratio is of the medians; the peak memory is the highest of
# the runs.
#
#   benchmarks/run.sh       RUNS=<n>; JOBS=<n> for the build; WORK_DIR=<folder> for the inputs;
#                           BUILD_DIR=<folder>: time that release build as it is (say, one made
#                           before a change) instead of building this checkout's.
set -uo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$repo/build/release}"
bin="$build/platform/host/runner"
runs="${RUNS:-3}"
work="${WORK_DIR:-$build/benchmark-run}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
logs="$work/logs"
mkdir -p "$logs"

die() { echo "error: $*" >&2; exit 1; }
note() { echo "-- $*" >&2; }

[[ "$runs" =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive number"
"$repo/scripts/setup.sh" > "$logs/setup.log" 2>&1 || die "setup failed, see $logs/setup.log"
[ -x /usr/bin/time ] || die "/usr/bin/time is missing (Debian package: time)"

if [ -z "${BUILD_DIR:-}" ]; then
  note "building the release preset (log: $logs/build.log)"
  cmake --preset release -S "$repo" > "$logs/build.log" 2>&1 || die "configure failed, see $logs/build.log"
  cmake --build "$build" -j "${JOBS:-$(nproc)}" --target bnrun bndb-create bndb-analysis-update \
    zuvo-dwarf-plugin dwarf_view_generator packed_relocations_object >> "$logs/build.log" 2>&1 ||
    die "build failed, see $logs/build.log"
fi

# Only the DWARF plug-in in the user folder, so that start-up costs the same in every figure.
export BN_USER_DIRECTORY="$work/user"
rm -rf "$BN_USER_DIRECTORY"
mkdir -p "$BN_USER_DIRECTORY/plugins"
ln -s "$build"/plugins/zuvo-dwarf-plugin-*.so "$BN_USER_DIRECTORY/plugins/"

# measure NAME COMMAND...: runs the command once under /usr/bin/time; sets SECS and KB (peak RSS).
measure() {
  local name=$1
  shift
  /usr/bin/time -f '%e %M' -o "$work/$name.time" "$@" > "$logs/$name.log" 2>&1 ||
    die "$name failed, see $logs/$name.log"
  read -r SECS KB < "$work/$name.time"
}

# spread SECONDS...: prints "MEDIAN MIN MAX".
spread() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
    printf "%s %s %s\n", m, v[1], v[NR] }'
}

# Per figure, filled by the runs: our and the outside tool's seconds and highest peak (KiB).
ours=() theirs=() ours_kb=0 theirs_kb=0
reset_runs() { ours=() theirs=() ours_kb=0 theirs_kb=0; }
# add_ours SECONDS KB / add_theirs SECONDS KB
add_ours() { ours+=("$1"); ours_kb=$((ours_kb > $2 ? ours_kb : $2)); }
add_theirs() { theirs+=("$1"); theirs_kb=$((theirs_kb > $2 ? theirs_kb : $2)); }

rows=()
# figure NAME INPUT RATIO_TARGET: one row from the runs collected since reset_runs.
figure() {
  local name=$1 input=$2 target=$3
  local size limit_kb o o_min o_max t t_min t_max
  size=$(stat -c %s "$input")
  limit_kb=$(((4 * size) / 1024 + 64 * 1024))
  read -r o o_min o_max <<< "$(spread "${ours[@]}")"
  read -r t t_min t_max <<< "$(spread "${theirs[@]}")"
  rows+=("$(awk -v n="$name" -v o="$o" -v omin="$o_min" -v omax="$o_max" -v t="$t" -v tmin="$t_min" \
      -v tmax="$t_max" -v okb="$ours_kb" -v tkb="$theirs_kb" -v tg="$target" -v lim="$limit_kb" 'BEGIN {
    r = (t > 0) ? o / t : 0;
    printf "%-36s %6.2fs [%5.2f-%5.2f] %6.2fs [%5.2f-%5.2f] %6.2f <= %-2s %-4s %7.1f <= %6.1f %-4s %7.1f\n",
      n, o, omin, omax, t, tmin, tmax, r, tg, (t > 0 && r <= tg) ? "ok" : "MISS",
      okb / 1024, lim / 1024, (okb <= lim) ? "ok" : "MISS", tkb / 1024 }')")
}

# 1. Packed relocations: the generated object of the release build.
packed="$build/benchmarks/packed_relocations/packed_relocations_object.so"
[ -f "$packed" ] || die "missing $packed"
note "figure 1: $(llvm-readobj --relocs "$packed" | grep -c R_AARCH64) relocations in $packed"
cp "$packed" "$work/packed.so"
reset_runs
for ((i = 1; i <= runs; ++i)); do
  measure create_packed "$bin/bndb-create" "$work/packed.so" "$work/packed.bndb"
  create_secs=$SECS create_kb=$KB
  measure update_packed "$bin/bndb-analysis-update" "$work/packed.bndb"
  add_ours "$(awk -v a="$create_secs" -v b="$SECS" 'BEGIN { print a + b }')" $((create_kb > KB ? create_kb : KB))
  measure readobj_packed llvm-readobj --relocs "$work/packed.so"
  add_theirs "$SECS" "$KB"
done
figure "1 create+update, 200k packed relocs" "$work/packed.so" 5

# 2. DWARF export: a generated library with 20,000 functions and 50,000 data records, given
# 50,000 named types by the generator, saved as a database.
note "figure 2: generating the DWARF input"
awk 'BEGIN {
  print "struct R { int id; long value; char name[16]; void* next; };";
  for (i = 0; i < 50000; ++i) printf "struct R g_%d = {%d, %d};\n", i, i + 1, i * 3;
  for (i = 0; i < 20000; ++i) printf "int f_%d(int a) { return a * %d + g_%d.id; }\n", i, i + 1, (i * 7) % 50000;
}' > "$work/dwarf_input.c"
clang --target=x86_64-linux-gnu -O1 -fPIC -shared -nostdlib -fuse-ld=lld -o "$work/dwarf_input.so" \
  "$work/dwarf_input.c" > "$logs/dwarf_input_build.log" 2>&1 || die "see $logs/dwarf_input_build.log"
"$build/benchmarks/generators/dwarf_view_generator" "$work/dwarf_input.so" "$work/dwarf_input.bndb" 50000 \
  > "$logs/dwarf_generator.log" 2>&1 || die "generator failed, see $logs/dwarf_generator.log"
note "figure 2: $(tail -n 1 "$logs/dwarf_generator.log")"
reset_runs
for ((i = 1; i <= runs; ++i)); do
  rm -f "$work/dwarf_input.dwarf"
  measure export_dwarf "$bin/bnrun" --no-analysis --answer-save "$work/dwarf_input.dwarf" \
    --run "ZUVO\\Export as DWARF" "$work/dwarf_input.bndb"
  add_ours "$SECS" "$KB"
  [ -s "$work/dwarf_input.dwarf" ] || die "the export wrote nothing, see $logs/export_dwarf.log"
  measure verify_dwarf llvm-dwarfdump --verify "$work/dwarf_input.dwarf"
  add_theirs "$SECS" "$KB"
done
figure "2 DWARF export (50k/20k/50k)" "$work/dwarf_input.bndb" 1

# 3. The machine's libc.
libc="$(readlink -f /lib/x86_64-linux-gnu/libc.so.6 2>/dev/null || true)"
[ -f "$libc" ] || libc="$(readlink -f "$(gcc -print-file-name=libc.so.6)")"
note "figure 3: $libc"
reset_runs
for ((i = 1; i <= runs; ++i)); do
  measure create_libc "$bin/bndb-create" "$libc" "$work/libc.bndb"
  add_ours "$SECS" "$KB"
  measure objdump_libc llvm-objdump -d "$libc"
  add_theirs "$SECS" "$KB"
done
figure "3 bndb-create on libc" "$libc" 1

echo
printf '%-36s %-21s %-21s %-17s %-23s %7s\n' "figure ($runs runs)" "ours [min-max]" "outside [min-max]" \
  "ratio" "peak MiB (ours)" "outside"
for row in "${rows[@]}"; do echo "$row"; done
echo
echo "outside tools: 1 llvm-readobj --relocs, 2 llvm-dwarfdump --verify (on the file we wrote), 3 llvm-objdump -d"
echo "times are medians of the runs; figure 2 includes opening the database in bnrun; logs and inputs: $work"
