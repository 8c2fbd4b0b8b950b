#!/usr/bin/env bash
# quorvel-report.exe against Wine's own wmic, for the same computer and classes.
#   report-vs-wmic.sh PATH/TO/quorvel-report.exe
# Runs under the Wine environment it is given (scripts/wine-exec picks the
# prefix). Prints one line per failed check and exits non-zero if any failed.
set -uo pipefail

REPORT="$1"
WINE_EXEC="$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-exec"
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The report's lines without their CR LF, into the array named by $1; the
# rest of the arguments go to quorvel-report. Fails when a line is not ended
# by CR LF or the exit status is not $EXPECT_STATUS (default 0). Standard
# error goes to report_stderr.
report_stderr=""
run_report() {
  local -n out=$1
  shift
  local raw errors status
  raw="$(mktemp)"
  errors="$(mktemp)"
  "$WINE_EXEC" "$REPORT" "$@" >"$raw" 2>"$errors"
  status=$?
  # Wine's "Read access denied for device" lines are noise; stderr is text mode.
  report_stderr="$(grep -v "Read access denied" "$errors" | tr -d '\r')"
  rm -f "$errors"
  [ "$status" = "${EXPECT_STATUS:-0}" ] || fail "quorvel-report $* exited with $status"
  # Every LF must follow a CR, and the output must end with CR LF.
  if [ -s "$raw" ]; then
    if [ "$(tail -c 2 "$raw" | od -An -tx1 | tr -d ' \n')" != "0d0a" ]; then
      fail "quorvel-report $*: output does not end with CR LF"
    fi
    if [ "$(tr -cd '\n' <"$raw" | wc -c)" != "$(grep -c $'\r$' "$raw")" ]; then
      fail "quorvel-report $*: a line is not ended by CR LF"
    fi
  fi
  mapfile -t out < <(sed 's/\r$//' "$raw")
  rm -f "$raw"
}

# The values of one property of every instance, one per line, as wmic prints
# them: UTF-16 with a BOM, a header line, then one padded line per instance.
# wmic is what the report is checked against, not what is tested: one that
# prints nothing (it has, once in a while, on a busy machine) is asked again,
# twice at most; what it said on standard error last is in $wmic_errors.
wmic_errors="$(mktemp)"
trap 'rm -f "$wmic_errors"' EXIT
wmic_values() {
  local values attempt
  for attempt in 1 2 3; do
    values="$("$WINE_EXEC" wmic "$1" get "$2" 2>"$wmic_errors" | iconv -f UTF-16 -t UTF-8 | tr -d '\r' |
      tail -n +2 | sed 's/ *$//' | sed '/^$/d')"
    [ -n "$values" ] && break
  done
  [ -z "$values" ] || printf '%s\n' "$values"
}

# 1234567.5 -> 1,234,567.50 (the "Standard" format of an en-US locale).
standard() {
  local fixed int frac grouped=""
  fixed="$(awk -v v="$1" 'BEGIN { printf "%.2f", v }')"
  int="${fixed%.*}"
  frac="${fixed#*.}"
  while [ ${#int} -gt 3 ]; do
    grouped=",${int: -3}$grouped"
    int="${int:0:${#int}-3}"
  done
  echo "$int$grouped.$frac"
}

# --- The local computer's report --------------------------------------------
run_report lines
if [ "${#lines[@]}" -lt 30 ]; then
  fail "the local report has ${#lines[@]} lines, fewer than the 2 workstation lines and 28 inventory rows"
  echo "$failures check(s) failed"
  exit 1
fi

# Wine's NetWkstaGetInfo answers for the local computer: both workstation lines
# come first; the browse list is empty, so the comment is too.
[ "${lines[0]}" = "Platform ID: NT Platform" ] || fail "line 1 is '${lines[0]}'"
[ "${lines[1]}" = "Workstation Comments: " ] || fail "line 2 is '${lines[1]}'"
inventory=("${lines[@]:2}")

# Fixed-block rows as read, against wmic.
check_row() {
  local row=$1 label=$2 class=$3 property=$4 expected
  expected="$(wmic_values "$class" "$property" | head -n 1)"
  [ -n "$expected" ] || fail "wmic gives no $class.$property"
  [ "${inventory[$row]}" = "$label: $expected" ] ||
    fail "row $row is '${inventory[$row]}', wmic says '$label: $expected'"
}
check_row 7 "Code Set" os CodeSet
check_row 13 "Version" os Version
check_row 16 "Windows Directory" os WindowsDirectory
check_row 17 "System Directory" os SystemDirectory
check_row 23 "Build Type" os BuildType
check_row 24 "Caption" os Caption

# Row 0: the physical memory in kilobytes.
memory="$(wmic_values computersystem TotalPhysicalMemory | head -n 1)"
if [[ "$memory" =~ ^[0-9]+$ ]]; then
  expected="Total Physical Memory: $(standard "$(awk -v m="$memory" 'BEGIN { printf "%.10f", m / 1024 }')") K"
  [ "${inventory[0]}" = "$expected" ] || fail "row 0 is '${inventory[0]}', expected '$expected'"
else
  fail "wmic gives TotalPhysicalMemory '$memory'"
fi

# One group of 7 rows per logical disk with a name, in wmic's order, right
# after the fixed block: the head row, then six rows that begin with a tab
# (or are empty, for a property the disk lacks).
mapfile -t disks < <(wmic_values logicaldisk Name)
mapfile -t filesystems < <("$WINE_EXEC" wmic logicaldisk get Name,FileSystem 2>/dev/null |
  iconv -f UTF-16 -t UTF-8 | tr -d '\r' | tail -n +2 | sed '/^ *$/d' | awk '{ print $1 }')
[ "${#disks[@]}" -ge 1 ] || fail "wmic lists no logical disk (it said: '$(grep -v "Read access denied" "$wmic_errors" | tr -d '\r' | head -n 5)')"
row=28
for i in "${!disks[@]}"; do
  [ "${inventory[$row]:-<none>}" = "Drive Letter: ${disks[$i]}" ] ||
    fail "row $row is '${inventory[$row]:-<none>}', expected 'Drive Letter: ${disks[$i]}'"
  for k in 1 2 3 4 5 6; do
    line="${inventory[$((row + k))]:-<none>}"
    [ "${line:0:1}" = $'\t' ] || [ "$line" = ": " ] || fail "row $((row + k)) of disk ${disks[$i]} is '$line'"
  done
  [ "${inventory[$((row + 1))]:-}" = $'\t'"FileSystem: ${filesystems[$i]:-}" ] ||
    fail "disk ${disks[$i]}: '${inventory[$((row + 1))]:-}', wmic's file system is '${filesystems[$i]:-}'"
  row=$((row + 7))
done
heads="$(printf '%s\n' "${inventory[@]}" | grep -c '^Drive Letter: ')"
[ "$heads" = "${#disks[@]}" ] || fail "$heads disk groups, wmic lists ${#disks[@]} disks"

# --- Computers that cannot be reached ----------------------------------------
# No workstation lines and exactly 28 rows ": ", one line on standard error
# and exit status 1. A name with '\' or '/' would reach another namespace: it
# is refused as a connection.
local_name="$(wmic_values computersystem Name | head -n 1)"
# The line says why: the connect's HRESULT (and the platform's text for it),
# or that the name is not one computer's.
for name in "QUORVEL-NO-SUCH-HOST" "$local_name\\root\\default" "$local_name/root"; do
  EXPECT_STATUS=1 run_report unreachable "$name"
  case "$name" in
    *[/\\]*) why_pattern="not a computer name" ;;
    *) why_pattern="connect: 0x[0-9A-F]{8}( .+)?" ;;
  esac
  printf '%s\n' "$report_stderr" | grep -Eqx "quorvel-report: $(printf '%s' "$name" | sed 's/[\\/.]/\\&/g'): unreachable: $why_pattern" ||
    fail "'$name': standard error '$report_stderr'"
  [ "${#unreachable[@]}" = 28 ] || fail "'$name' gives ${#unreachable[@]} lines, not 28"
  others="$(printf '%s\n' "${unreachable[@]}" | grep -vcx ': ')"
  [ "$others" = 0 ] || fail "'$name' gives $others lines other than ': '"
done

# --- The directory ------------------------------------------------------------
# Wine: the langroup is the computer's own name, no domain controller, no
# browse list.
run_report directory --directory
expected_directory=(
  "Local Computer: $local_name"
  "Logon Domain: $local_name"
  "Platform: NT Platform"
  "Domain Controller: "
  "Computers: 0"
)
[ "${directory[*]}" = "${expected_directory[*]}" ] ||
  fail "--directory gives '$(printf '%s|' "${directory[@]}")'"

# --- Arguments ----------------------------------------------------------------
for args in "A B" "--bogus" "--directory A"; do
  # shellcheck disable=SC2086
  out="$("$WINE_EXEC" "$REPORT" $args 2>/dev/null)"
  status=$?
  [ "$status" = 2 ] || fail "quorvel-report $args exited with $status, not 2"
  [ -z "$out" ] || fail "quorvel-report $args wrote to standard output"
done

if [ "$failures" != 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "quorvel-report agrees with wmic"
