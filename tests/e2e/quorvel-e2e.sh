#!/usr/bin/env bash
# End to end: Quorvel.exe under Wine, worked from outside through its window
# by quorvel-e2e-driver.exe as a user would, with CUPS' cups-pdf queue as the
# default printer. Checks the window, the computer list, Execute against
# quorvel-report.exe, Print against the PDF's text, Save against the file's
# bytes, Save then Cancel, and Esc ending the program with status 0.
#
# usage: quorvel-e2e.sh QUORVEL_EXE QUORVEL_REPORT_EXE DRIVER_EXE WORK_DIR
# Uses the caller's display and CUPS when there are (scripts/test starts
# them), else starts its own and stops them again.
set -uo pipefail

quorvel_exe="$1"
report_exe="$2"
driver_exe="$3"
work="$4"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../scripts/lib/env.sh"
source "$here/../../scripts/lib/cups.sh"
quorvel_wine_env

quorvel_pid=""
cleanup() {
  if [ -n "$quorvel_pid" ] && kill -0 "$quorvel_pid" 2>/dev/null; then
    kill "$quorvel_pid" 2>/dev/null
    wait "$quorvel_pid" 2>/dev/null
  fi
  quorvel_stop_services
}
trap cleanup EXIT

step() { echo "e2e: $*"; }
fail() {
  echo "e2e: FAIL: $*" >&2
  if [ -s "${work:-/nonexistent}/quorvel.log" ]; then
    echo "e2e: Quorvel.exe's output (last lines):" >&2
    tail -n 5 "$work/quorvel.log" >&2
  fi
  exit 1
}

for f in "$quorvel_exe" "$report_exe" "$driver_exe"; do
  [ -f "$f" ] || fail "$(basename "$f") is not built"
done
command -v pdftotext >/dev/null || fail "pdftotext (poppler-utils) is missing"

[ -n "${DISPLAY:-}" ] || quorvel_start_xvfb || fail "no display"
if [ -z "${QUORVEL_PDF_DIR:-}" ] || ! quorvel_cups_ready; then
  quorvel_start_cups || fail "CUPS with the PDF queue could not be started"
fi

rm -rf "$work"
mkdir -p "$work"
winwork="$(winepath -w "$work" 2>/dev/null)"
[ -n "$winwork" ] || fail "winepath failed"

drive() { wine "$driver_exe" "$@"; }
# Squeezed text: every kind of white space removed.
squeeze() { tr -d ' \t\r\n\f\v'; }

# --- start: the window, its controls and what start-up put in them -----------
step "starting Quorvel.exe"
drive wait-window 1 2>/dev/null && fail "a window titled Quorvel is already open"
wine "$quorvel_exe" >"$work/quorvel.log" 2>&1 &
quorvel_pid=$!
drive wait-window 90000 || fail "the Quorvel window did not appear"

drive controls >"$work/controls.txt" || fail "could not read the controls"
for caption in "Logon Domain:" "Computers:" "&Execute" "Machine Information:" "&Print" "&Save" "Exit"; do
  cut -f3 "$work/controls.txt" | tr -d '\r' | grep -Fxq -- "$caption" ||
    fail "no control captioned \"$caption\" (controls: $(cut -f2,3 "$work/controls.txt" | tr '\t\n' ' |'))"
done

expected_domain="$(drive workgroup | tr -d '\r')"
shown_domain="$(drive domain | tr -d '\r')"
[ -n "$expected_domain" ] || fail "the workstation's workgroup is empty"
[ "$shown_domain" = "$expected_domain" ] ||
  fail "logon domain shows \"$shown_domain\", the workgroup is \"$expected_domain\""

drive list computers >"$work/computers.txt" || fail "could not read the computer list"
first="$(sed -n '1s/^item\t//p' "$work/computers.txt" | tr -d '\r')"
[ "$first" = "[Local Computer]" ] || fail "the computer list begins with \"$first\""
grep -q "^count	0" "$work/computers.txt" && fail "the computer list is empty"
drive list report | grep -q "^count	0" || fail "the report list is not empty at start"

# --- Execute ---------------------------------------------------------------
step "Execute on [Local Computer]"
drive select "[Local Computer]" || fail "could not select [Local Computer]"
drive click "&Execute" >"$work/execute.txt" || fail "Execute failed"
wine "$report_exe" >"$work/report-expected.bin" 2>"$work/report-expected.err" ||
  fail "quorvel-report.exe failed: $(cat "$work/report-expected.err")"
drive dump-report "$winwork\\report-shown.bin" || fail "could not read the report list"
drive list report >"$work/report-utf8.txt" || fail "could not read the report list"

# Same lines, labels and order; the same values but for the figures that move
# from one moment to the next.
awk '
  BEGIN {
    moving["Free Physical Memory"] = 1; moving["Free Virtual Memory"] = 1
    moving["Size Stored in Paging File(s)"] = 1; moving["Free Space in Paging File(s)"] = 1
    moving["Number of Processes"] = 1; moving["\tFree Space"] = 1
  }
  { sub(/\r$/, "") }
  FNR == NR { want[++n] = $0; next }
  { got[++m] = $0 }
  END {
    if (n != m) { printf "the report has %d lines, quorvel-report.exe printed %d\n", m, n; bad = 1 }
    for (i = 1; i <= (n < m ? n : m); i++) {
      w = want[i]; g = got[i]
      cw = index(w, ": "); cg = index(g, ": ")
      lw = cw ? substr(w, 1, cw - 1) : w; lg = cg ? substr(g, 1, cg - 1) : g
      if (lw != lg) { printf "line %d: label \"%s\", expected \"%s\"\n", i, lg, lw; bad = 1; continue }
      if (!(lw in moving) && w != g) { printf "line %d: \"%s\", expected \"%s\"\n", i, g, w; bad = 1 }
    }
    exit bad
  }' "$work/report-expected.bin" "$work/report-shown.bin" >"$work/report-diff.txt" ||
  fail "the report differs from quorvel-report.exe: $(head -20 "$work/report-diff.txt")"
head -1 "$work/report-shown.bin" | grep -q "^Platform ID: NT Platform" || fail "line 1 is not the platform line"
sed -n 2p "$work/report-shown.bin" | grep -q "^Workstation Comments: " || fail "line 2 is not the comment line"
step "report: $(grep -c '' "$work/report-shown.bin") lines, as quorvel-report.exe prints them"

# Lines longer than the page, as a service's path or a long caption can be
# (Wine's own report has none): Print must keep every word of them on the page.
step "adding report lines longer than the page"
for line in \
  'Path Name: C:\Program Files\Common Files\Microsoft Shared\Web Server Extensions\12\BIN\OWSTIMER.EXE -service -k netsvcs' \
  '\tDescription: Collects the inventory of every computer of the domain for the administrator, with a description longer than a line' \
  'Caption: HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\LanmanServer\Parameters\NullSessionPipesAndSharesAndMoreStill'; do
  drive add-report "$line" || fail "could not add a line to the report list"
done
drive list report >"$work/report-utf8.txt" || fail "could not read the report list"

# --- Ctrl+C ------------------------------------------------------------------
step "Ctrl+C in the report list and in the computer list"
drive list computers >"$work/computers-before-copy.txt" || fail "could not read the computer list"
drive copy report "$winwork\\copied-report.txt" || fail "Ctrl+C in the report list failed"
sed -n 's/^item\t//p' "$work/report-utf8.txt" | tr -d '\r' | awk '{ printf "%s\r\n", $0 }' >"$work/copied-expected.txt"
cmp -s "$work/copied-report.txt" "$work/copied-expected.txt" ||
  fail "the clipboard does not hold the report's lines each ended by CR LF: $(head -c 300 "$work/copied-report.txt")"
drive copy computers "$winwork\\copied-computer.txt" || fail "Ctrl+C in the computer list failed"
[ "$(cat "$work/copied-computer.txt")" = "[Local Computer]" ] ||
  fail "the clipboard holds \"$(cat "$work/copied-computer.txt")\", not the selected computer"
drive list report | tr -d '\r' | cmp -s - <(tr -d '\r' <"$work/report-utf8.txt") || fail "Ctrl+C changed the report list"
drive list computers | tr -d '\r' | cmp -s - <(tr -d '\r' <"$work/computers-before-copy.txt") ||
  fail "Ctrl+C changed the computer list or its selection"
grep -q "^selected	0" "$work/computers-before-copy.txt" || fail "[Local Computer] is not selected after Execute"

# --- Print -------------------------------------------------------------------
step "Print"
pdf_dir="$QUORVEL_PDF_DIR"
mkdir -p "$pdf_dir"
ls -1 "$pdf_dir" 2>/dev/null | sort >"$work/pdf-before.txt"
drive click "&Print" >/dev/null || fail "Print failed"
pdf=""
for _ in $(seq 1 900); do
  new="$(ls -1 "$pdf_dir" 2>/dev/null | sort | comm -13 "$work/pdf-before.txt" - | grep '\.pdf$' | head -1)"
  if [ -n "$new" ]; then
    size1="$(stat -c %s "$pdf_dir/$new" 2>/dev/null || echo 0)"
    sleep 0.3
    size2="$(stat -c %s "$pdf_dir/$new" 2>/dev/null || echo 0)"
    if [ "$size1" = "$size2" ] && [ "$size1" -gt 0 ] && pdftotext -layout "$pdf_dir/$new" "$work/printed.txt" 2>/dev/null; then
      pdf="$pdf_dir/$new"
      break
    fi
  fi
  sleep 0.1
done
[ -n "$pdf" ] || fail "no PDF appeared in $pdf_dir"
cp "$pdf" "$work/printed.pdf" && rm -f "$pdf"
pdf="$work/printed.pdf"
# The whole title first (in pieces on several lines if the page is narrower
# than it), then every report line, in list order (tabs print as spaces).
title="$(printf 'Information for Computer, [Local Computer]' | squeeze)"
printed="$(squeeze <"$work/printed.txt")"
case "$printed" in
  "$title"*) ;;
  *) fail "the printed text does not begin with the whole title: \"$(printf '%s' "$printed" | head -c 60)\"" ;;
esac
sed -n 's/^item\t//p' "$work/report-utf8.txt" | tr -d '\r' |
  while IFS= read -r line; do printf '%s\n' "$line" | squeeze; echo; done >"$work/print-expected.txt"
PRINTED="${printed:${#title}}" awk '
  length($0) == 0 { next }
  { at = index(substr(ENVIRON["PRINTED"], pos + 1), $0)
    if (at == 0) { printf "not printed (in order): %s\n", $0; bad = 1; exit }
    pos += at + length($0) - 1 }
  END { exit bad }' "$work/print-expected.txt" >"$work/print-diff.txt" ||
  fail "$(cat "$work/print-diff.txt")"
# Every word inside its page (to the PDF's rounding of positions).
pdftotext -bbox "$pdf" "$work/printed-words.html" 2>/dev/null || fail "pdftotext -bbox failed"
awk '
  function attr(name,   v) {
    if (!match($0, name "=\"-?[0-9.]+\"")) return ""
    v = substr($0, RSTART + length(name) + 2, RLENGTH - length(name) - 3)
    return v + 0
  }
  /<page / { width = attr("width"); height = attr("height"); pages++ }
  /<word / {
    words++
    w = $0; sub(/^.*">/, "", w); sub(/<\/word>.*$/, "", w)
    if (attr("xMin") < -0.1 || attr("xMax") > width + 0.1 || attr("yMin") < -0.1 || attr("yMax") > height + 0.1) {
      printf "\"%s\" on page %d runs off the page (%.2f to %.2f pt of %.2f)\n", w, pages, attr("xMin"), attr("xMax"), width
      bad = 1
    }
  }
  END { if (words == 0) { print "no words in the PDF"; bad = 1 }; exit bad }' \
  "$work/printed-words.html" >"$work/print-words.txt" || fail "$(head -5 "$work/print-words.txt")"
# Where the lines start: the title 4000 twips (200 pt) from the left of the
# printable area, which Wine's driver puts at the page's edge, unless it would
# then run past the right edge: then it ends there. Report lines start 1000
# twips (50 pt) in, those beginning with a tab further right; a long line goes
# on below, also at 50 pt or further right.
pdftotext -bbox-layout "$pdf" "$work/printed-boxes.html" 2>/dev/null || fail "pdftotext -bbox-layout failed"
untabbed="$(sed -n 's/^item\t//p' "$work/report-utf8.txt" | grep -vc '^	')"
awk -v untabbed="$untabbed" '
  function attr(name,   v) {
    if (!match($0, name "=\"-?[0-9.]+\"")) return ""
    v = substr($0, RSTART + length(name) + 2, RLENGTH - length(name) - 3)
    return v + 0
  }
  /<page / { width = attr("width") }
  /<line / {
    x = attr("xMin"); right = attr("xMax")
    if (++n == 1) {
      if (x > 201 || (x < 199 && right < width - 2)) {
        printf "the title runs from %.1f to %.1f pt: neither at 200 nor ending at the edge (%.1f)\n", x, right, width
        bad = 1
      }
      next
    }
    if (x < 49) { printf "a line starts at %.1f pt, left of 50\n", x; bad = 1 }
    if (x <= 51) at50++
  }
  END {
    if (at50 < untabbed) { printf "%d lines start at 50 pt, %d report lines have no leading tab\n", at50, untabbed; bad = 1 }
    exit bad
  }' "$work/printed-boxes.html" >"$work/print-layout.txt" || fail "$(cat "$work/print-layout.txt")"
step "printed $new: title and every line"

# --- Save ----------------------------------------------------------------------
step "Save"
drive save "$winwork\\saved.txt" >"$work/save.txt" || fail "Save through the dialog failed"
proposed_name="$(sed -n 's/^proposed\t//p' "$work/save.txt" | tr -d '\r')"
case "$proposed_name" in
  *"[Local Computer].TXT") ;;
  *) fail "the dialog proposed \"$proposed_name\", not C:\\[Local Computer].TXT" ;;
esac
[ -f "$work/saved.txt" ] || fail "Save wrote no file"
drive dump-report "$winwork\\saved-expected.bin" || fail "could not read the report list"
cmp -s "$work/saved.txt" "$work/saved-expected.bin" ||
  fail "the saved file's bytes are not the report lines each ended by CR LF"

step "Save over the same file, confirming the replacement"
printf 'old content\r\n' >"$work/saved.txt"
drive save-replace "$winwork\\saved.txt" >/dev/null || fail "Save over an existing file failed"
cmp -s "$work/saved.txt" "$work/saved-expected.bin" || fail "the existing file was not replaced by the report"
ls -1A "$work" | grep -q '\.tmp$' && fail "a temporary file was left: $(ls -1A "$work" | grep '\.tmp$')"

step "Save, then Cancel"
proposed="$WINEPREFIX/drive_c/[Local Computer].TXT"
rm -f "$proposed"
drive save-cancel "$winwork\\cancelled.txt" >/dev/null || fail "Save then Cancel failed"
[ -e "$work/cancelled.txt" ] && fail "Cancel left a file"
[ -e "$proposed" ] && fail "Cancel wrote the proposed file"

# --- Esc -----------------------------------------------------------------------
step "Esc"
drive esc || fail "could not press Esc"
for _ in $(seq 1 300); do
  kill -0 "$quorvel_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$quorvel_pid" 2>/dev/null && fail "Esc did not end the program"
wait "$quorvel_pid"
status=$?
quorvel_pid=""
[ "$status" = 0 ] || fail "Quorvel.exe ended with status $status"
step "passed"
