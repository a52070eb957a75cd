#!/usr/bin/env bash
# The whole road in one command: installs what is needed, builds the release preset, then for each
# binary named (or, without names, a sample Android aarch64 library and a sample Windows ARM64 DLL
# built here with clang/lld):
#   bndb-create -> bndb-analysis-update -> bndb-analysis-dump (and a diff of the two dumps),
# with the JNI type library built from the machine's jni.h where the JNI pass finds it, and the
# DWARF export of one updated database through bnrun, checked by llvm-dwarfdump --verify.
# Ends with a summary per file and the place of every output file; exits 1 when any file or step
# failed.
#
#   scripts/analyze.sh [FILE...]
#   OUT_DIR=<folder> scripts/analyze.sh ...   (default: ./zuvo-analysis)
#   JOBS=<n> scripts/analyze.sh ...           (parallel build jobs; default: all cores)
#   BUILD_DIR=<build folder> scripts/analyze.sh ...
#                                             (use the programs already built there, e.g.
#                                              build/default; nothing is installed or built)
#
# Each run writes only into a new folder of its own, OUT_DIR/run-<date>-<time>, and points the link
# OUT_DIR/latest at it (unless "latest" is something else than such a link). Nothing else in OUT_DIR
# is written or removed.
set -uo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"

start_time=$SECONDS
step_start=0
say() { printf '[%4ds] %s\n' "$((SECONDS - start_time))" "$*"; }
begin() { step_start=$SECONDS; say "$*"; }
took() { printf '         ... %s (%ds)\n' "$1" "$((SECONDS - step_start))"; }
die() { say "error: $*"; exit 1; }
# "1 function", "2 functions".
plural() { if [ "$1" = 1 ]; then echo "$1 $2"; else echo "$1 $2s"; fi; }
# Why a step failed: its exit status, and the last line it logged.
why() {
  local status=$1 log=$2
  if [ "$status" -gt 128 ]; then
    echo "crashed with signal $((status - 128)), see $log"
  else
    echo "exit code $status: $(tail -n 1 "$log")"
  fi
}
# Why the path cannot be analysed; nothing when it can.
unusable() {
  if [ -d "$1" ]; then
    echo "is a folder, not a file"
  elif [ -L "$1" ] && [ ! -e "$1" ]; then
    echo "is a link to nothing"
  elif [ ! -e "$1" ]; then
    echo "no such file"
  elif [ ! -f "$1" ]; then
    echo "not a regular file"
  elif [ ! -r "$1" ]; then
    echo "not readable"
  fi
}

# This run's own folder.
out_root="${OUT_DIR:-$PWD/zuvo-analysis}"
mkdir -p "$out_root" && out_root="$(cd "$out_root" && pwd)" || die "cannot create the output folder $out_root"
stamp="run-$(date +%Y%m%d-%H%M%S)"
out="$out_root/$stamp"
attempt=1
until mkdir "$out" 2> /dev/null; do
  attempt=$((attempt + 1))
  [ $attempt -le 100 ] || die "cannot create a run folder in $out_root"
  out="$out_root/$stamp-$attempt"
done
if [ -L "$out_root/latest" ] || [ ! -e "$out_root/latest" ]; then
  ln -sfn "$(basename "$out")" "$out_root/latest"
fi
user_dir="$out/user"
logs="$out/logs"
mkdir -p "$logs"
say "Outputs of this run: $out"

# Arguments first: relative names are taken against the caller's directory. A path that cannot be
# analysed is reported now and in the summary; the others still run.
inputs=()
reasons=()
failed=0
for f in "$@"; do
  reason="$(unusable "$f")"
  if [ -n "$reason" ]; then
    say "not analysed: $f: $reason"
    inputs+=("$f")
    failed=$((failed + 1))
  else
    inputs+=("$(cd "$(dirname "$f")" && pwd)/$(basename "$f")")
  fi
  reasons+=("$reason")
done

if [ -n "${BUILD_DIR:-}" ]; then
  build="$(cd "$BUILD_DIR" 2> /dev/null && pwd)" || die "no build folder $BUILD_DIR"
  say "Using the programs built in $build"
else
  build="$repo/build/release"
  begin "Installing what is needed (scripts/setup.sh)"
  "$repo/scripts/setup.sh" > "$logs/setup.log" 2>&1 || die "setup failed, see $logs/setup.log"
  took "done"

  begin "Building the release preset (log: $logs/build.log)"
  cmake --preset release -S "$repo" > "$logs/build.log" 2>&1 || die "configure failed, see $logs/build.log"
  targets=(bnrun bndb-create bndb-analysis-update bndb-analysis-dump jni-typelib-builder analysis-summary)
  for plugin in zuvo-analysis-plugin-linux-x86_64 zuvo-dwarf-plugin; do
    grep -q "^build $plugin:" "$build/build.ninja" 2> /dev/null && targets+=("$plugin")
  done
  cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]}" 2>&1 | tee -a "$logs/build.log" |
    "$repo/scripts/build-progress.sh"
  build_status=${PIPESTATUS[0]}
  [ "$build_status" -eq 0 ] || die "build failed, see $logs/build.log"
  took "built"
fi
bin="$build/platform/host/runner"
summary_tool="$build/tools/analysis-summary/analysis-summary"
for program in "$bin/bnrun" "$bin/bndb-create" "$bin/bndb-analysis-update" "$bin/bndb-analysis-dump" \
               "$bin/jni-typelib-builder" "$summary_tool"; do
  [ -x "$program" ] || die "$program is not built"
done

# The host's user folder: plug-ins, and the JNI type library where the JNI pass looks for it.
export BN_USER_DIRECTORY="$user_dir"
mkdir -p "$user_dir/plugins" "$user_dir/aarch64"
for so in "$build"/plugins/*.so; do
  [ -e "$so" ] && ln -s "$so" "$user_dir/plugins/$(basename "$so")"
done

# Samples when no file is named.
if [ $# -eq 0 ]; then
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
  reasons=("" "")
  took "2 samples in $samples"
fi

# Steps beside the files that failed: each a line of the summary.
problems=()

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
  problems+=("the JNI type library: $typelib_status")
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
    failed=$((failed + 1))
    took "$tool failed"
    return 1
  fi
  took "$done"
  step_start=$SECONDS
}

# One file through create, update and dump; one result line per file.
names=()
results=()
dwarf_source=""
for index in "${!inputs[@]}"; do
  input="${inputs[$index]}"
  number=$((index + 1))
  name="$number-$(basename "$input")"
  db="$out/$name.bndb"
  updated="$out/updated_$name.bndb"
  names+=("$name")
  begin "[$number/${#inputs[@]}] $input"
  if [ -n "${reasons[$index]}" ]; then
    results+=("not analysed: $input: ${reasons[$index]}")
    took "skipped: ${reasons[$index]}"
    continue
  fi
  analysis_step "$logs/$name.create.log" "database $db" bndb-create "$input" "$db" || continue
  analysis_step "$logs/$name.update.log" "updated database $updated" bndb-analysis-update "$db" || continue
  dump_note=""
  if "$bin/bndb-analysis-dump" "$db" "$out/$name.before.txt" "$out/$name.after.txt" \
       > "$logs/$name.dump.log" 2>&1; then
    diff -u --label before --label after "$out/$name.before.txt" "$out/$name.after.txt" > "$out/$name.diff"
    took "dumps and their diff $out/$name.diff ($(plural "$(grep -c '^[-+][^-+]' "$out/$name.diff")" "changed line"))"
  else
    dump_note="; the dump failed, see $logs/$name.dump.log"
    took "bndb-analysis-dump failed, see $logs/$name.dump.log"
  fi
  counts="$("$summary_tool" "$db" "$updated" 2> "$logs/$name.summary.log")"
  if [ -n "$counts" ]; then
    # "functions=N data_variables=N relocated_slots=N"
    read -r functions data_variables relocated_slots <<< "$(sed 's/[a-z_]*=//g' <<< "$counts")"
    result="$(plural "$functions" function), $(plural "$data_variables" "typed data variable"),"
    result+=" $(plural "$relocated_slots" "applied relocation")$dump_note"
  else
    result="analysed; counting failed, see $logs/$name.summary.log$dump_note"
  fi
  if [ -n "$dump_note" ] || [ -z "$counts" ]; then
    result="FAILED: $result"
    failed=$((failed + 1))
  fi
  results+=("$result")
  [ -z "$dwarf_source" ] && dwarf_source="$updated"
done

# DWARF export of the first updated database, through the plug-in as a user runs it. bnrun reports
# the host's user interface, so the plug-ins log into the host log, where bnrun sees their errors
# and fails the run.
dwarf_status="no updated database"
if [ -n "$dwarf_source" ]; then
  begin "DWARF export of $(basename "$dwarf_source") through bnrun"
  dwarf_file="${dwarf_source%.bndb}.dwarf"
  if ! ls "$user_dir/plugins/"zuvo-dwarf-plugin* > /dev/null 2>&1; then
    dwarf_status="skipped: the DWARF plug-in is not part of this build"
  else
    "$bin/bnrun" --answer-save "$dwarf_file" --run "ZUVO\\Export as DWARF" "$dwarf_source" \
      > "$logs/dwarf-export.log" 2>&1
    export_status=$?
    if [ ! -f "$dwarf_file" ]; then
      dwarf_status="export failed ($(why $export_status "$logs/dwarf-export.log"))"
      problems+=("the DWARF export: $dwarf_status")
    else
      if [ $export_status -ne 0 ]; then
        problems+=("the DWARF export logged errors, see $logs/dwarf-export.log")
      fi
      if llvm-dwarfdump --verify "$dwarf_file" > "$logs/dwarf-verify.log" 2>&1; then
        dwarf_status="$dwarf_file (llvm-dwarfdump --verify: no errors)"
      else
        dwarf_status="$dwarf_file FAILS llvm-dwarfdump --verify, see $logs/dwarf-verify.log"
        problems+=("the DWARF file fails llvm-dwarfdump --verify, see $logs/dwarf-verify.log")
      fi
    fi
  fi
  took "$dwarf_status"
fi

echo
echo "Summary ($((SECONDS - start_time))s)"
echo "  what the analysis added, per file:"
for i in "${!names[@]}"; do
  printf '    %-40s %s\n' "${names[$i]}" "${results[$i]}"
done
echo "  outputs, all in $out (also $out_root/latest):"
echo "    databases (original, updated_*):  $out/*.bndb"
echo "    dumps before/after and diffs:      $out/*.before.txt, *.after.txt, *.diff"
echo "    JNI type library:                  $typelib_status"
echo "    DWARF file:                        $dwarf_status"
echo "    logs of every step:                $logs"
if [ $failed -eq 0 ] && [ ${#problems[@]} -eq 0 ]; then
  echo "  all $(plural ${#inputs[@]} file) analysed"
  exit 0
fi
[ $failed -eq 0 ] || echo "  FAILED: $failed of $(plural ${#inputs[@]} file) failed, see above"
for problem in "${problems[@]}"; do
  echo "  FAILED: $problem"
done
exit 1
