#!/usr/bin/env bash
# The Windows programs under a second real locale: a Wine prefix of its own
# (build/wineprefix-de), made and run with LANG=de_DE.UTF-8, first with the
# locale's own pictures, then with the user's short date set to
# "dddd, d. MMMM yyyy" and long time to "HH:mm:ss 'Uhr'" in
# HKCU\Control Panel\International.
#   german-locale.sh GERMAN-LOCALE-TESTS.exe quorvel-report.exe
# Starts the prefix's own wineserver and stops it; the main prefix is not
# touched. Prints one line per failed check and exits non-zero if any failed.
set -uo pipefail

TESTS="$1"
REPORT="$2"
source "$(dirname "$0")/../../scripts/lib/env.sh"
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! locale -a 2>/dev/null | grep -qx 'de_DE\.utf8'; then
  echo "FAIL: the Linux locale de_DE.UTF-8 is missing (scripts/setup generates it)"
  exit 1
fi

export LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8
export QUORVEL_WINEPREFIX="$BUILD/wineprefix-de"
trap quorvel_stop_services EXIT
quorvel_start_wine

INTL='HKCU\Control Panel\International'
# set_picture NAME VALUE; without VALUE the user has the locale's own picture
# again (also after an earlier run that stopped half-way).
set_picture() {
  if [ -n "${2:-}" ]; then
    wine reg add "$INTL" /v "$1" /d "$2" /f >/dev/null 2>&1 || fail "reg add $1 '$2'"
  else
    wine reg delete "$INTL" /v "$1" /f >/dev/null 2>&1
  fi
}

run_tests() {
  local out
  if ! out="$(wine "$TESTS" --gtest_filter="$1" --gtest_brief=1 2>&1)"; then
    printf '%s\n' "$out" | tr -d '\r'
    fail "$(basename "$TESTS") --gtest_filter=$1"
  fi
}

# The report's rows as UTF-8 lines (it writes the system's code page, 1252).
report_lines() {
  wine "$REPORT" 2>/dev/null | iconv -f CP1252 -t UTF-8 | tr -d '\r'
}

expect_line() {
  local lines="$1" pattern="$2"
  grep -qE "$pattern" <<<"$lines" || fail "no report line matches '$pattern'"
}

# --- The locale's own pictures -----------------------------------------------
set_picture sShortDate
set_picture sTimeFormat
run_tests 'GermanLocale.*:German/*'
lines="$(report_lines)"
# Memory in the locale's separators (this machine has more than 1.000 K).
expect_line "$lines" '^Total Physical Memory: [0-9]{1,3}(\.[0-9]{3})+,[0-9]{2} K$'
expect_line "$lines" '^Free Virtual Memory: [0-9]{1,3}(\.[0-9]{3})*,[0-9]{2} K$'
expect_line "$lines" '^OS Installation Date: 1\.1\.2014 -- 00:00:00$'
expect_line "$lines" '^Last Boot-up Time: [0-9]{1,2}\.[0-9]{1,2}\.[0-9]{4} -- [0-9]{2}:[0-9]{2}:[0-9]{2}$'

# --- The user's own short date and long time ---------------------------------
set_picture sShortDate 'dddd, d. MMMM yyyy'
set_picture sTimeFormat "HH:mm:ss 'Uhr'"
run_tests 'GermanCustomPictures.*:German/*'
lines="$(report_lines)"
expect_line "$lines" '^OS Installation Date: Mittwoch, 1\. Januar 2014 -- 00:00:00 Uhr$'
expect_line "$lines" '^Last Boot-up Time: [A-Z][a-z]+, [0-9]{1,2}\. [[:alpha:]]+ [0-9]{4} -- [0-9]{2}:[0-9]{2}:[0-9]{2} Uhr$'
set_picture sShortDate
set_picture sTimeFormat

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
