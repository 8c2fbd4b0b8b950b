#!/usr/bin/env python3
"""quorvel-report.exe --history under Wine: two sweeps of the local computer
and a name that does not exist into one SQLite file, then --changes; a third
sweep without --history for comparison.

    history-under-wine.py WINE_EXEC QUORVEL_REPORT_EXE WORK_DIR

The file is made with its folder and each run adds to it; the changes CSV has
its header and a row only for a value that really changed between the two
answers (never one of those that change by themselves); the report files and
the CSV are those of a run without --history.
"""
import os
import shutil
import sqlite3
import sys
from contextlib import closing

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from winereport import Wine, check, csv_records, finish, read_csv, statuses, windows  # noqa: E402

WINE_EXEC, REPORT, WORK = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
wine = Wine(WINE_EXEC, REPORT)
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)

local = wine.local_name()
check(local != "", "no local computer name")
computers = [local, "QUORVEL-NO-SUCH-H"]
db = os.path.join(WORK, "inventory", "nightly", "history.db")

# Values that change by themselves: never compared, and allowed to differ
# between two sweeps. In the report files, the rows made from them.
NEVER_COMPARED = {"FreePhysicalMemory", "FreeVirtualMemory", "FreeSpaceInPagingFiles", "NumberOfProcesses",
                  "NumberOfUsers", "UserName"}
VOLATILE_LINES = ("Free Physical Memory: ", "Free Virtual Memory: ", "Free Space in Paging File(s): ",
                  "Number of Processes: ", "Number of Users: ", "Current User Name: ", "\tFree Space: ")


def sweep(n, with_history):
    out, csv_path = os.path.join(WORK, f"reports{n}"), os.path.join(WORK, f"summary{n}.csv")
    args = ["--out", windows(out), "--csv", windows(csv_path), "--jobs", "2", *computers]
    if with_history:
        args[:0] = ["--history", windows(db)]
    status, stdout, err = wine.run(*args)
    ends = statuses(err)
    check(status == 1 and stdout == b"" and ends.get(local) == ("ok", None) and
          ends.get(computers[1], ("",))[0] == "unreachable" and
          err[-1:] == ["quorvel-report: 2 computers: 1 ok, 0 partial, 1 unreachable, 0 timed out"],
          f"sweep {n}: {status} {err!r}")
    return out, csv_path


def stored():
    """(runs, [(computer, status, problems, started)]) as the file holds them."""
    with closing(sqlite3.connect(f"file:{db}?mode=ro", uri=True)) as c:
        runs = c.execute("SELECT COUNT(*) FROM runs").fetchone()[0]
        answers = c.execute("SELECT computer, status, problems, started FROM computer_runs ORDER BY answer_id")
        return runs, [tuple(a) for a in answers]


def answers_of(csv_path):
    _, rows = csv_records(csv_path)
    return [(c, rows[c]["Status"], rows[c]["Problems"], rows[c]["Started"]) for c in computers if c in rows]


# --- Two runs into one file ---------------------------------------------------
out1, csv1 = sweep(1, True)
check(os.path.isfile(db), "the history file is not made")
with open(db, "rb") as f:
    head = f.read(20)
check(head[:16] == b"SQLite format 3\x00", "the history is not an SQLite file")
# The file format's read and write versions: 2 for a write-ahead log.
check(head[18:20] == b"\x02\x02", f"the history is not in WAL mode: {head[18:20]!r}")
size1 = os.path.getsize(db)
# What the program leaves beside the file (before this script opens it).
beside = sorted(n for n in os.listdir(os.path.dirname(db)) if n != "history.db")
runs, answers = stored()
first = answers_of(csv1)
check(runs == 1 and answers == first, f"after one run: {runs} runs, {answers!r}; the CSV says {first!r}")

out2, csv2 = sweep(2, True)
runs, answers = stored()
second = answers_of(csv2)
check(runs == 2 and answers == first + second, f"after two runs: {runs} runs, {answers!r}")
with closing(sqlite3.connect(f"file:{db}?mode=ro", uri=True)) as c:
    check(c.execute("PRAGMA integrity_check").fetchone()[0] == "ok", "the history fails its integrity check")
print(f"history: {size1} bytes after one run, {os.path.getsize(db)} after two; beside it after the first: {beside}")

# --- What changed ---------------------------------------------------------------
changes = os.path.join(WORK, "changes", "changes.csv")
status, stdout, err = wine.run("--history", windows(db), "--changes", windows(changes))
check(status == 0 and stdout == b"" and err == [], f"--changes: {status} {stdout[:80]!r} {err!r}")
rows = read_csv(changes) or [[]]
check(rows[0] == ["Computer", "Previous", "Latest", "Change", "Section", "Item", "Property", "Old", "New"],
      f"--changes: header {rows[0]!r}")
_, before = csv_records(csv1)
_, after = csv_records(csv2)
a, l = before.get(local, {}), after.get(local, {})
# Every stable value of the computer's own that differs between the two
# answers, and nothing else: the workstation texts and the fixed block.
header, _ = csv_records(csv1)
own = header[5:35]
expected = [[local, a.get("Started"), l.get("Started"), "changed", "Computer", "", p, a[p], l[p]]
            for p in own if p not in NEVER_COMPARED and a.get(p) != l.get(p)]
check([r for r in rows[1:] if r[4:5] == ["Computer"]] == expected,
      f"--changes: the computer's own rows {rows[1:]!r}, expected {expected!r}")
for r in rows[1:]:
    # The name that never answered has no earlier answer: no rows.
    check(len(r) == 9 and r[0] == local and r[1:3] == [a.get("Started"), l.get("Started")],
          f"--changes: row {r!r}")
    if len(r) == 9 and r[4] != "Computer":
        check(r[3] in ("changed", "added", "removed") and r[6] != "FreeSpace" and
              (r[3] != "changed" or r[7] != r[8]), f"--changes: block row {r!r}")

# --- The same files as without --history ------------------------------------------
out3, csv3 = sweep(3, False)
check(sorted(os.listdir(out2)) == sorted(os.listdir(out3)) == [local + ".TXT"],
      f"report files {os.listdir(out2)!r} and without --history {os.listdir(out3)!r}")
with open(os.path.join(out2, local + ".TXT"), "rb") as f:
    with_lines = f.read().split(b"\r\n")
with open(os.path.join(out3, local + ".TXT"), "rb") as f:
    without_lines = f.read().split(b"\r\n")
check(len(with_lines) == len(without_lines), f"{len(with_lines)} report lines, without --history {len(without_lines)}")
for x, y in zip(with_lines, without_lines):
    check(x == y or x.decode("cp1252").startswith(VOLATILE_LINES),
          f"report line {x!r}, without --history {y!r}")
header2, with_rows = csv_records(csv2)
header3, without_rows = csv_records(csv3)
check(header2 == header3 and list(with_rows) == list(without_rows), "the CSV's header or computers differ")
for name, row in with_rows.items():
    other = without_rows.get(name, {})
    differing = {k for k in row if row[k] != other.get(k)} - NEVER_COMPARED - {"Started", "Seconds"}
    check(not differing, f"csv: {name}: {sorted(differing)} differ from the run without --history")

finish("the history under Wine agrees")
