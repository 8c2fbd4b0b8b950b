#!/usr/bin/env python3
"""quorvel-report.exe --out under Wine, on the real platform: the local
computer (named once: Wine's WMI is not safe for several connections to it
at once) and a few names that do not exist, from the command line, a
computers file and the browse list.

    sweep-under-wine.py WINE_EXEC QUORVEL_REPORT_EXE WORK_DIR

The local computer's report file must equal the one-computer report in
every line that does not change between two readings; the CSV must read
back with a CSV parser; exit status and summary line as the contract says.
"""
import csv
import io
import os
import re
import shutil
import subprocess
import sys

WINE_EXEC, REPORT, WORK = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def windows(path):
    return "Z:" + path.replace("/", "\\")


def run(*args):
    p = subprocess.run([WINE_EXEC, REPORT, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    err = [l for l in p.stderr.decode("cp1252").replace("\r", "").splitlines() if "Read access denied" not in l]
    return p.returncode, p.stdout, err


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)

status, directory, _ = run("--directory")
local = directory.split(b"\r\n")[0].decode("cp1252").removeprefix("Local Computer: ")
check(local != "", f"no local computer name in {directory[:60]!r}")

out_dir = os.path.join(WORK, "reports", "tonight")
computers_file = os.path.join(WORK, "computers.txt")
with open(computers_file, "wb") as f:
    f.write(b"\xef\xbb\xbf# the office\r\nQUORVEL-NO-SUCH-1\r\n\r\n  QUORVEL-NO-SUCH-2  \r\n" +
            local.lower().encode() + b"\r\nquorvel-no-such-1\r\n")
csv_path = os.path.join(WORK, "summary.csv")


def sweep():
    return run("--out", windows(out_dir), "--csv", windows(csv_path), "--jobs", "8", "--timeout", "60",
               "--computers", windows(computers_file), "--browse-list", "QUORVEL-NO-SUCH-0", "BAD/NAME")


# The one-computer report read just before and just after the sweep: the
# lines the same in both readings are the ones that do not change. Other
# programs change the disks' free space meanwhile now and then: three tries.
for attempt in range(3):
    status, first, _ = run()
    check(status == 0, f"one-computer report: status {status}")
    status, out, err = sweep()
    _, second, _ = run()
    first_lines, second_lines = first.split(b"\r\n"), second.split(b"\r\n")
    with open(os.path.join(out_dir, local.lower() + ".TXT"), "rb") as f:
        report = f.read()
    report_lines = report.split(b"\r\n")
    stable = [i for i, (a, b) in enumerate(zip(first_lines, second_lines)) if a == b]
    differing = [i for i in stable if i >= len(report_lines) or report_lines[i] != first_lines[i]]
    if not differing:
        break
for i in differing:
    check(False, f"sweep: line {i + 1} {report_lines[i] if i < len(report_lines) else None!r}, not {first_lines[i]!r}")
check(report.endswith(b"\r\n") and report.count(b"\n") == report.count(b"\r\n"), "sweep: a line not ended by CR LF")
check(len(report_lines) == len(first_lines) == len(second_lines),
      f"sweep: {len(report_lines)} lines, the one-computer report {len(first_lines)} and {len(second_lines)}")
check(len(stable) > len(first_lines) // 2, f"only {len(stable)} of {len(first_lines)} lines stay the same")

computers = ["QUORVEL-NO-SUCH-0", "BAD/NAME", "QUORVEL-NO-SUCH-1", "QUORVEL-NO-SUCH-2", local.lower()]
check(status == 1, f"sweep: status {status}")
check(out == b"", f"sweep: standard output {out!r}")
check(len(err) == len(computers) + 1, f"sweep: standard error {err!r}")
ended = {}
for k, line in enumerate(err[:-1], start=1):
    m = re.fullmatch(r"quorvel-report: \[(\d+)/(\d+)\] (.*): (ok|partial|unreachable|timed out)(: .*)?", line)
    check(m is not None and int(m.group(1)) == k and int(m.group(2)) == len(computers), f"sweep: line {line!r}")
    if m:
        ended[m.group(3)] = m.group(4)
check(ended == {c: ("ok" if c == local.lower() else "unreachable") for c in computers}, f"sweep: statuses {ended!r}")
check(err[-1:] == [f"quorvel-report: {len(computers)} computers: 1 ok, 0 partial, 4 unreachable, 0 timed out"],
      f"sweep: summary {err[-1:]!r}")

# Only the local computer's file.
check(os.listdir(out_dir) == [local.lower() + ".TXT"], f"sweep: files {os.listdir(out_dir)!r}")

# The CSV reads back.
with open(csv_path, "rb") as f:
    raw = f.read()
check(raw.startswith(b"\xef\xbb\xbf") and raw.count(b"\n") == raw.count(b"\r\n"), "csv: BOM or CR LF missing")
rows = list(csv.reader(io.StringIO(raw[3:].decode("utf-8"), newline="")))
check(len(rows) == len(computers) + 1 and all(len(r) == 40 for r in rows), f"csv: shape {[len(r) for r in rows]}")
check([r[0] for r in rows[1:]] == computers, f"csv: computers {[r[0] for r in rows[1:]]!r}")
header = rows[0]
by_name = {r[0]: dict(zip(header, r)) for r in rows[1:]}
mine = by_name.get(local.lower(), {})
check(mine.get("Status") == "ok" and mine.get("PlatformId") == "NT Platform", f"csv: local row {mine!r}")
check(mine.get("Version") and mine.get("Caption"), f"csv: local Version/Caption {mine!r}")
check(mine.get("LogicalDisks", "0") != "0", f"csv: local disks {mine.get('LogicalDisks')!r}")
for name in computers[:-1]:
    row = by_name.get(name, {})
    check(row.get("Status") == "unreachable" and re.fullmatch(r"\d+\.\d", row.get("Seconds", "")) is not None,
          f"csv: row {name} {row!r}")

# Every computer answered: status 0.
status, _, err = run("--out", windows(os.path.join(WORK, "one")), local)
check(status == 0 and err[-1:] == [f"quorvel-report: 1 computer: 1 ok, 0 partial, 0 unreachable, 0 timed out"],
      f"local only: {status} {err!r}")

# The Windows build has no substitute world to read.
status, out, err = run("--world", "world.json", "--out", windows(os.path.join(WORK, "never")), local)
check(status == 2 and out == b"" and err[:1] == ["quorvel-report: unknown option '--world'"] and
      not os.path.exists(os.path.join(WORK, "never")), f"--world: {status} {err[:1]!r}")

if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
print("the sweep under Wine agrees")
