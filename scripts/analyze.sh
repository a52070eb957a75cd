#!/usr/bin/env bash
# The whole road in one command: installs what is needed, builds the release preset, then for each
# binary named (or, without names, a sample Android aarch64 library and a sample Windows ARM64 DLL
# built here with clang/lld):
#   bndb-create -> bndb-analysis-update -> bndb-analysis-dump (and a diff of the two dumps),
# with the JNI type library built from the machine's jni.h where the JNI pass finds it, and the
# DWARF export of one updated database through bnrun, checked by llvm-dwarfdump --verify.
# Ends with a summary per file and the place of every output file.
#
#   scripts/analyze.sh [FILE...]
#   OUT_DIR=<folder> scripts/analyze.sh ...   (default: ./zuvo-analysis)
#   JOBS=<n> scripts/analyze.sh ...           (parallel build jobs; default: all cores)
set -uo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "${OUT_DIR:-$PWD/zuvo-analysis}" && cd "${OUT_DIR:-$PWD/zuvo-analysis}" && pwd)"
user_dir="$out/user"
logs="$out/logs"
build="$repo/build/release"
bin="$build/platform/host/runner"

start_time=$SECONDS
step_start=0
say() { printf '[%4ds] %s\n' "$((SECONDS - start_time))" "$*"; }
begin() { step_start=$SECONDS; say "$*"; }
took() { printf '         ... %s (%ds)\n' "$1" "$((SECONDS - step_start))"; }
die() { say "error: $*"; exit 1; }
# Why a step failed: its exit status, and the last line it logged.
why() {
  local status=$1 log=$2
  if [ "$status" -gt 128 ]; then
    echo "crashed with signal $((status - 128)), see $log"
  else
    echo "exit code $status: $(tail -n 1 "$log")"
  fi
}

# Arguments first: relative names are taken against the caller's directory.
inputs=()
for f in "$@"; do
  [ -f "$f" ] || die "no such file: $f"
  inputs+=("$(cd "$(dirname "$f")" && pwd)/$(basename "$f")")
done

# Outputs of an earlier run in the same folder would mix with this one's.
rm -rf "$logs" "$out/samples"
rm -f "$out"/*.bndb "$out"/*.before.txt "$out"/*.after.txt "$out"/*.diff "$out"/*.dwarf

begin "Installing what is needed (scripts/setup.sh)"
"$repo/scripts/setup.sh" > "$out/setup.log" 2>&1 || die "setup failed, see $out/setup.log"
took "done"

begin "Building the release preset (log: $out/build.log)"
mkdir -p "$logs"
cmake --preset release -S "$repo" > "$out/build.log" 2>&1 || die "configure failed, see $out/build.log"
targets=(bnrun bndb-create bndb-analysis-update bndb-analysis-dump jni-typelib-builder analysis-summary)
for plugin in zuvo-analysis-plugin-linux-x86_64 zuvo-dwarf-plugin; do
  grep -q "^build $plugin:" "$build/build.ninja" 2>/dev/null && targets+=("$plugin")
done
# Ninja prints "[n/N]" lines: on a terminal the latest one stands as progress.
progress=false
[ -t 1 ] && progress=true
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]}" 2>&1 | tee -a "$out/build.log" |
  while IFS= read -r line; do
    case "$line" in \[*/*\]*) $progress && printf '\r         %s' "${line%% *}" ;; esac
  done
build_status=${PIPESTATUS[0]}
$progress && printf '\n'
[ "$build_status" -eq 0 ] || die "build failed, see $out/build.log"
took "built"

# The host's user folder: plug-ins, and the JNI type library where the JNI pass looks for it.
export BN_USER_DIRECTORY="$user_dir"
mkdir -p "$user_dir/plugins" "$user_dir/aarch64"
for so in "$build"/plugins/*.so; do
  [ -e "$so" ] && ln -sf "$so" "$user_dir/plugins/$(basename "$so")"
done

# Samples when no file is named.
if [ ${#inputs[@]} -eq 0 ]; then
  begin "Building the samples with clang/lld"
  samples="$out/samples"
  mkdir -p "$samples"
  src="$repo/tests/fixtures/tools"
  clang --target=aarch64-linux-android29 -O1 -fPIC -shared -nostdlib -fuse-ld=lld \
    -Wl,--pack-dyn-relocs=android -o "$samples/libsample-android-aarch64.so" "$src/jni_native.c" \
    > "$logs/samples.log" 2>&1 || die "sample build failed, see $logs/samples.log"
  clang --target=aarch64-pc-windows-msvc -O2 -shared -nostdlib -fuse-ld=lld -Wl,/noentry \
    -o "$samples/sample-windows-arm64.dll" "$src/arm64_library.c" \
    >> "$logs/samples.log" 2>&1 || die "sample build failed, see $logs/samples.log"
  inputs=("$samples/libsample-android-aarch64.so" "$samples/sample-windows-arm64.dll")
  took "2 samples in $samples"
fi

begin "Building the JNI type library from the machine's jni.h"
typelib="$user_dir/aarch64/android-jni.bntl"
jni_header=""
for h in /usr/lib/jvm/java-17-openjdk-amd64/include/jni.h /usr/lib/jvm/*/include/jni.h; do
  [ -f "$h" ] && { jni_header="$h"; break; }
done
if [ -z "$jni_header" ]; then
  typelib_status="no jni.h on this machine"
elif BN_INCLUDE_DIR="$(dirname "$jni_header")/linux" "$bin/jni-typelib-builder" "$jni_header" "$typelib" \
     > "$logs/jni-typelib-builder.log" 2>&1; then
  typelib_status="$typelib"
else
  typelib_status="failed, see $logs/jni-typelib-builder.log"
fi
took "$typelib_status"

# analysis_step LOG DONE TOOL ARGS...: runs one of our tools with its output in LOG and says DONE;
# when it fails, records the file as not analysed and returns 1.
analysis_step() {
  local log=$1 done=$2 tool=$3 status
  shift 3
  "$bin/$tool" "$@" > "$log" 2>&1
  status=$?
  if [ $status -ne 0 ]; then
    results+=("not analysed: $tool failed ($(why $status "$log"))")
    took "$tool failed"
    return 1
  fi
  took "$done"
  step_start=$SECONDS
}

# One file through create, update and dump; the result line goes to $out/<name>.summary.
declare -a names results
dwarf_source=""
index=0
for input in "${inputs[@]}"; do
  index=$((index + 1))
  name="$index-$(basename "$input")"
  db="$out/$name.bndb"
  updated="$out/updated_$name.bndb"
  names+=("$name")
  begin "[$index/${#inputs[@]}] $input"
  analysis_step "$logs/$name.create.log" "database $db" bndb-create "$input" "$db" || continue
  analysis_step "$logs/$name.update.log" "updated database $updated" bndb-analysis-update "$db" || continue
  if "$bin/bndb-analysis-dump" "$db" "$out/$name.before.txt" "$out/$name.after.txt" \
       > "$logs/$name.dump.log" 2>&1; then
    diff -u --label before --label after "$out/$name.before.txt" "$out/$name.after.txt" > "$out/$name.diff"
    took "dumps and their diff $out/$name.diff ($(grep -c '^[-+][^-+]' "$out/$name.diff") changed lines)"
  else
    took "bndb-analysis-dump failed, see $logs/$name.dump.log"
  fi
  counts="$("$build/tools/analysis-summary/analysis-summary" "$db" "$updated" 2> "$logs/$name.summary.log")"
  if [ -n "$counts" ]; then
    # "functions=N data_variables=N relocated_slots=N"
    read -r functions data_variables relocated_slots <<< "$(sed 's/[a-z_]*=//g' <<< "$counts")"
    results+=("$functions functions, $data_variables typed data variables, $relocated_slots applied relocations")
  else
    results+=("analysed; counting failed, see $logs/$name.summary.log")
  fi
  [ -z "$dwarf_source" ] && dwarf_source="$updated"
done

# DWARF export of the first updated database, through the plug-in as a user runs it.
dwarf_status="no updated database"
if [ -n "$dwarf_source" ]; then
  begin "DWARF export of $(basename "$dwarf_source") through bnrun"
  dwarf_file="${dwarf_source%.bndb}.dwarf"
  if ! ls "$user_dir/plugins/"zuvo-dwarf-plugin* > /dev/null 2>&1; then
    dwarf_status="skipped: the DWARF plug-in is not part of this build"
  elif ! "$bin/bnrun" --answer-save "$dwarf_file" --run "ZUVO\\Export as DWARF" "$dwarf_source" \
         > "$logs/dwarf-export.log" 2>&1; then
    dwarf_status="export failed, see $logs/dwarf-export.log"
  elif llvm-dwarfdump --verify "$dwarf_file" > "$logs/dwarf-verify.log" 2>&1; then
    dwarf_status="$dwarf_file (llvm-dwarfdump --verify: no errors)"
  else
    dwarf_status="$dwarf_file FAILS llvm-dwarfdump --verify, see $logs/dwarf-verify.log"
  fi
  took "$dwarf_status"
fi

echo
echo "Summary ($((SECONDS - start_time))s)"
echo "  what the analysis added, per file:"
for i in "${!names[@]}"; do
  printf '    %-40s %s\n' "${names[$i]}" "${results[$i]}"
done
echo "  outputs:"
echo "    databases (original, updated_*):  $out/*.bndb"
echo "    dumps before/after and diffs:      $out/*.before.txt, *.after.txt, *.diff"
echo "    JNI type library:                  $typelib_status"
echo "    DWARF file:                        $dwarf_status"
echo "    logs of every step:                $logs"
