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
#   benchmarks/run.sh            (JOBS=<n> for the build; WORK_DIR=<folder> for the inputs)
set -uo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build/release"
bin="$build/platform/host/runner"
work="${WORK_DIR:-$build/benchmark-run}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
logs="$work/logs"
mkdir -p "$logs"

die() { echo "error: $*" >&2; exit 1; }
note() { echo "-- $*" >&2; }

"$repo/scripts/setup.sh" > "$logs/setup.log" 2>&1 || die "setup failed, see $logs/setup.log"
[ -x /usr/bin/time ] || die "/usr/bin/time is missing (Debian package: time)"

note "building the release preset (log: $logs/build.log)"
cmake --preset release -S "$repo" > "$logs/build.log" 2>&1 || die "configure failed, see $logs/build.log"
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target bnrun bndb-create bndb-analysis-update \
  zuvo-dwarf-plugin dwarf_view_generator packed_relocations_object >> "$logs/build.log" 2>&1 ||
  die "build failed, see $logs/build.log"

# Only the DWARF plug-in in the user folder, so that start-up costs the same in every figure.
export BN_USER_DIRECTORY="$work/user"
rm -rf "$BN_USER_DIRECTORY"
mkdir -p "$BN_USER_DIRECTORY/plugins"
ln -s "$build"/plugins/zuvo-dwarf-plugin-*.so "$BN_USER_DIRECTORY/plugins/"

# measure NAME COMMAND...: runs the command under /usr/bin/time; sets SECS and KB (peak RSS).
measure() {
  local name=$1
  shift
  /usr/bin/time -f '%e %M' -o "$work/$name.time" "$@" > "$logs/$name.log" 2>&1 ||
    die "$name failed, see $logs/$name.log"
  read -r SECS KB < "$work/$name.time"
}

rows=()
# figure NAME INPUT OUR_SECS OUR_KB THEIR_SECS THEIR_KB RATIO_TARGET
figure() {
  local name=$1 input=$2 ours=$3 ours_kb=$4 theirs=$5 theirs_kb=$6 target=$7
  local size limit_kb
  size=$(stat -c %s "$input")
  limit_kb=$(((4 * size) / 1024 + 64 * 1024))
  rows+=("$(awk -v n="$name" -v o="$ours" -v t="$theirs" -v ok="$ours_kb" -v tk="$theirs_kb" \
      -v tg="$target" -v lim="$limit_kb" -v sz="$size" 'BEGIN {
    r = (t > 0) ? o / t : 0;
    printf "%-34s %8.2fs %8.2fs %7.2f %5s %-4s %9.1f %9.1f %9.1f %-4s %8.1f\n", n, o, t, r, "<=" tg,
      (t > 0 && r <= tg) ? "ok" : "MISS", ok / 1024, tk / 1024, lim / 1024, (ok <= lim) ? "ok" : "MISS", sz / 1048576 }')")
}

# 1. Packed relocations: the generated object of the release build.
packed="$build/benchmarks/packed_relocations/pointers-aarch64.so"
[ -f "$packed" ] || die "missing $packed"
note "figure 1: $(llvm-readobj --relocs "$packed" | grep -c R_AARCH64) relocations in $packed"
cp "$packed" "$work/packed.so"
measure create_packed "$bin/bndb-create" "$work/packed.so" "$work/packed.bndb"
create_secs=$SECS create_kb=$KB
measure update_packed "$bin/bndb-analysis-update" "$work/packed.bndb"
ours=$(awk -v a="$create_secs" -v b="$SECS" 'BEGIN { print a + b }')
ours_kb=$((create_kb > KB ? create_kb : KB))
measure readobj_packed llvm-readobj --relocs "$work/packed.so"
figure "1 create+update, 200k packed relocs" "$work/packed.so" "$ours" "$ours_kb" "$SECS" "$KB" 5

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
rm -f "$work/dwarf_input.dwarf"
measure export_dwarf "$bin/bnrun" --no-analysis --answer-save "$work/dwarf_input.dwarf" \
  --run "ZUVO\\Export as DWARF" "$work/dwarf_input.bndb"
ours=$SECS ours_kb=$KB
[ -s "$work/dwarf_input.dwarf" ] || die "the export wrote nothing, see $logs/export_dwarf.log"
measure verify_dwarf llvm-dwarfdump --verify "$work/dwarf_input.dwarf"
figure "2 DWARF export (50k/20k/50k)" "$work/dwarf_input.bndb" "$ours" "$ours_kb" "$SECS" "$KB" 1

# 3. The machine's libc.
libc="$(readlink -f /lib/x86_64-linux-gnu/libc.so.6 2>/dev/null || true)"
[ -f "$libc" ] || libc="$(readlink -f "$(gcc -print-file-name=libc.so.6)")"
note "figure 3: $libc"
measure create_libc "$bin/bndb-create" "$libc" "$work/libc.bndb"
ours=$SECS ours_kb=$KB
measure objdump_libc llvm-objdump -d "$libc"
figure "3 bndb-create on libc" "$libc" "$ours" "$ours_kb" "$SECS" "$KB" 1

echo
printf '%-34s %9s %9s %7s %5s %-4s %9s %9s %9s %-4s %8s\n' figure ours outside ratio target "" \
  "ours MiB" "out MiB" "limit" "" "input MiB"
for row in "${rows[@]}"; do echo "$row"; done
echo
echo "outside tools: 1 llvm-readobj --relocs, 2 llvm-dwarfdump --verify (on the file we wrote), 3 llvm-objdump -d"
echo "figure 2 includes opening the database in bnrun; logs and inputs: $work"
