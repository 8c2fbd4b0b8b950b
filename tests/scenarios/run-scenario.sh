#!/usr/bin/env bash
# run-scenario.sh SIM SCENARIO WORK
# Runs quorvel-sim on SCENARIO/world.json and SCENARIO/script in a fresh
# working folder WORK/files (seeded from SCENARIO/before/ when present) and
# checks, in a scenario folder:
#   transcript  standard output, exactly
#   status      the exit status (0 when absent)
#   stderr      an extended regular expression for the one line on standard
#               error; without it, standard error must be empty for status 0
#               and one "quorvel-sim: " line otherwise
#   after/      the working folder's files afterwards, byte for byte (without
#               it: as before/, or empty) - so no temporary file may be left
set -u
sim="$1"
scenario="$2"
work="$3"

rm -rf "$work"
mkdir -p "$work/files"
if [ -d "$scenario/before" ]; then
  cp -a "$scenario/before/." "$work/files/"
fi

status=0
(cd "$work/files" && "$sim" "$scenario/world.json" "$scenario/script") >"$work/stdout" 2>"$work/stderr" || status=$?

failed=0
fail() { echo "FAIL: $*"; failed=1; }

expected_status=0
[ -f "$scenario/status" ] && expected_status="$(tr -d ' \r\n' <"$scenario/status")"
[ "$status" = "$expected_status" ] || fail "exit status $status, expected $expected_status"

if ! diff -u "$scenario/transcript" "$work/stdout" >"$work/transcript.diff"; then
  fail "transcript differs:"
  cat "$work/transcript.diff"
fi

stderr_lines="$(wc -l <"$work/stderr")"
if [ -f "$scenario/stderr" ]; then
  pattern="$(head -n 1 "$scenario/stderr")"
  if [ "$stderr_lines" != 1 ] || ! grep -Eq -- "$pattern" "$work/stderr"; then
    fail "standard error does not match /$pattern/:"
    cat "$work/stderr"
  fi
elif [ "$expected_status" = 0 ]; then
  [ -s "$work/stderr" ] && { fail "unexpected standard error:"; cat "$work/stderr"; }
else
  if [ "$stderr_lines" != 1 ] || ! grep -q '^quorvel-sim: ' "$work/stderr"; then
    fail "expected one 'quorvel-sim: ' line on standard error:"
    cat "$work/stderr"
  fi
fi

expected_files="$scenario/after"
[ -d "$expected_files" ] || expected_files="$scenario/before"
mkdir -p "$work/none"
[ -d "$expected_files" ] || expected_files="$work/none"
if ! diff -r "$expected_files" "$work/files" >"$work/files.diff" 2>&1; then
  fail "files on disk differ:"
  cat "$work/files.diff"
fi

exit "$failed"
