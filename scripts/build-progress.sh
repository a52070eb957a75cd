#!/usr/bin/env bash
# Shows how far a ninja build has come, from the build's output on standard input: the step count
# "[n/N]" of its latest step line. On a terminal one line is updated in place; otherwise (a log
# file, a pipe, CI) a line is printed at most every PROGRESS_SECONDS seconds (default 5), and the
# first and the last step count are always printed. Each line starts with PROGRESS_INDENT.
#
#   cmake --build ... 2>&1 | tee build.log | scripts/build-progress.sh
set -uo pipefail

interval="${PROGRESS_SECONDS:-5}"
indent="${PROGRESS_INDENT-         }"
terminal=false
[ -t 1 ] && terminal=true

latest=""
printed=""
printed_at=""
while IFS= read -r line; do
  case "$line" in
    \[[0-9]*/[0-9]*\]*) latest="${line%%]*}]" ;;
    *) continue ;;
  esac
  if $terminal; then
    printf '\r%s%s' "$indent" "$latest"
  elif [ -z "$printed_at" ] || [ $((SECONDS - printed_at)) -ge "$interval" ]; then
    printf '%s%s\n' "$indent" "$latest"
    printed="$latest"
    printed_at=$SECONDS
  fi
done

if $terminal; then
  [ -n "$latest" ] && printf '\n'
elif [ -n "$latest" ] && [ "$latest" != "$printed" ]; then
  printf '%s%s\n' "$indent" "$latest"
fi
exit 0
