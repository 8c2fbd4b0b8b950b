#!/usr/bin/env python3
"""quorvel-report.exe under Wine with another account and a log: --user with
--password-stdin over the local computer and names that do not exist, one
computer and a sweep, and --log over two runs.

    account-log-under-wine.py WINE_EXEC QUORVEL_REPORT_EXE WORK_DIR

The local computer is inventoried as the user who runs the program (Windows
refuses credentials on a local connection; Wine accepts them, so here its
being ok shows only that the account spoils nothing), the others are
unreachable with the connect's HRESULT; the password is in no output and no
file. The log
holds the console's lines with the local time and its offset after the run
line, the second run appended to the first.
"""
import calendar
import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from winereport import LOCAL_TIME, Wine, check, csv_records, finish, statuses, windows  # noqa: E402

WINE_EXEC, REPORT, WORK = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
wine = Wine(WINE_EXEC, REPORT)
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)

# Distinctive, and not all ASCII: it is looked for as UTF-8, UTF-16 and its
# ASCII part alone.
PASSWORD = "Zq7-hunter2-Ωmega"

local = wine.local_name()
check(local != "", "no local computer name")
CONNECT = r"connect: 0x[0-9A-F]{8}( \S.*)?"

# --- A sweep as CORP\someone -------------------------------------------------
reports = os.path.join(WORK, "reports")
summary = os.path.join(WORK, "summary.csv")
log = os.path.join(WORK, "logs", "nightly", "quorvel.log")
history = os.path.join(WORK, "history.db")
computers = [local, "QUORVEL-NO-SUCH-U1", "QUORVEL-NO-SUCH-U2"]
sweep_args = ["--out", windows(reports), "--csv", windows(summary), "--log", windows(log),
              "--history", windows(history), "--jobs", "2", "--user", "CORP\\someone", "--password-stdin",
              *computers]
started = time.time()
status, out, err = wine.run(*sweep_args, stdin=(PASSWORD + "\r\n").encode())
ended = time.time()
first_err = err
check(status == 1 and out == b"", f"sweep as CORP\\someone: status {status}, standard output {out[:80]!r}")
ends = statuses(err)
check(ends.get(local) == ("ok", None), f"sweep as CORP\\someone: the local computer {ends.get(local)!r}")
for name in computers[1:]:
    st, problems = ends.get(name, (None, None))
    check(st == "unreachable" and re.fullmatch(CONNECT, problems or "") is not None,
          f"sweep as CORP\\someone: {name} {st!r} {problems!r}")
check(err[-1:] == ["quorvel-report: 3 computers: 1 ok, 0 partial, 2 unreachable, 0 timed out"] and len(err) == 4,
      f"sweep as CORP\\someone: standard error {err!r}")
check(sorted(os.listdir(reports)) == [local + ".TXT"], f"sweep as CORP\\someone: files {os.listdir(reports)!r}")
_, rows = csv_records(summary)
check(list(rows) == computers, f"csv: computers {list(rows)!r}")
for name in computers:
    want = ends.get(name, (None, None))
    got = rows.get(name, {})
    check((got.get("Status"), got.get("Problems") or None) == want, f"csv: {name} {got.get('Status')!r} "
          f"{got.get('Problems')!r}, the progress line says {want!r}")

# --- One computer, user@domain -----------------------------------------------
# The password's line end may be LF or none at all.
status, out, err = wine.run("--user", "someone@corp.example.test", "--password-stdin", stdin=(PASSWORD + "\n").encode())
lines = out.split(b"\r\n")
check(status == 0 and err == [] and lines[0] == b"Platform ID: NT Platform" and len(lines) > 30,
      f"the local computer as someone@corp.example.test: {status} {err!r} {lines[:2]!r}")
status, out, err = wine.run("--user", "CORP\\someone", "--password-stdin", "QUORVEL-NO-SUCH-U3",
                            stdin=PASSWORD.encode())
check(status == 1 and len(err) == 1 and
      re.fullmatch("quorvel-report: QUORVEL-NO-SUCH-U3: unreachable: " + CONNECT, err[0]) is not None,
      f"QUORVEL-NO-SUCH-U3 as CORP\\someone: {status} {err!r}")
check(out == b": \r\n" * 28, f"QUORVEL-NO-SUCH-U3 as CORP\\someone: report {out[:80]!r}")

# --- The password is nowhere -------------------------------------------------
needles = [PASSWORD.encode(), PASSWORD.encode("utf-16-le"), b"Zq7-hunter2", "Zq7-hunter2".encode("utf-16-le")]


def holds_password(data):
    return any(n in data for n in needles)


check(not any(holds_password(o) for o in wine.outputs), "the password is in a program's output")
# Every file the runs made, and the Wine prefix's users and temporary folders.
searched = 0
for top in (WORK, os.path.join(wine.prefix, "drive_c", "users"), os.path.join(wine.prefix, "drive_c", "windows", "temp")):
    for folder, _, files in os.walk(top):
        for name in files:
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                check(not holds_password(f.read()), f"the password is in {path}")
            searched += 1
check(searched >= 4, f"only {searched} files searched for the password")

# --- The log, over a second run in another time zone ---------------------------
# TZ in the form both Wine and the C runtime read: India, 5:30 east, no DST.
second_args = ["--out", windows(reports), "--log", windows(log), "--csv", windows(summary), "--jobs", "2",
               local, "QUORVEL-NO-SUCH-L"]
second_started = time.time()
status, out, err = wine.run(*second_args, env={"TZ": "IST-5:30"})
second_ended = time.time()
check(status == 1 and err[-1:] == ["quorvel-report: 2 computers: 1 ok, 0 partial, 1 unreachable, 0 timed out"],
      f"second run: {status} {err!r}")
second_err = err

with open(log, "rb") as f:
    raw = f.read()
check(not raw.startswith(b"\xef\xbb\xbf") and raw.endswith(b"\r\n") and raw.count(b"\n") == raw.count(b"\r\n"),
      f"log: a byte-order mark, or a line not ended by CR LF: {raw[:40]!r}")
runs = []
for line in raw.decode("utf-8").split("\r\n")[:-1]:
    m = LOCAL_TIME.match(line)
    if not check(m is not None, f"log: line without its local time {line!r}"):
        continue
    y, mo, d, h, mi, s, sign, oh, om = m.groups()
    offset = (1 if sign == "+" else -1) * (int(oh) * 3600 + int(om) * 60)
    utc = calendar.timegm((int(y), int(mo), int(d), int(h), int(mi), int(s))) - offset
    text = line[m.end():]
    if text.startswith("run: "):
        runs.append([])
    if check(runs != [], f"log: a line before the first run line {line!r}"):
        runs[-1].append((utc, sign + oh + ":" + om, text))


def quoted(args):
    return " ".join(f'"{a}"' if " " in a else a for a in args)


for k, (args, err, begin, end) in enumerate([(sweep_args, first_err, started, ended),
                                             (second_args, second_err, second_started, second_ended)]):
    entries = runs[k] if k < len(runs) else []
    texts = [t for _, _, t in entries]
    # The program's own name as Wine gives it, then the arguments as given.
    check(texts[:1] != [] and texts[0].startswith("run: ") and texts[0].endswith(" " + quoted(args)),
          f"log: run {k + 1}'s run line {texts[:1]!r}")
    check(texts[1:] == [l.removeprefix("quorvel-report: ") for l in err],
          f"log: run {k + 1}'s lines {texts[1:]!r}, standard error {err!r}")
    # Whole seconds: a second's slack either side.
    check(all(begin - 1 <= utc <= end + 1 for utc, _, _ in entries),
          f"log: run {k + 1}'s times {[e[:2] for e in entries]!r} outside {begin:.0f}..{end:.0f}")
check(len(runs) == 2, f"log: {len(runs)} runs, not 2")
check(all(o == "+05:30" for _, o, _ in (runs[1] if len(runs) > 1 else [])), "log: the second run is not at +05:30")

# In that zone too, the CSV's Started is UTC.
_, rows = csv_records(summary)
for name in (local, "QUORVEL-NO-SUCH-L"):
    s = rows.get(name, {}).get("Started", "")
    when = calendar.timegm(time.strptime(s, "%Y-%m-%dT%H:%M:%SZ")) if re.fullmatch(
        r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", s) else None
    check(when is not None and second_started - 1 <= when <= second_ended + 1,
          f"csv at +05:30: {name} Started {s!r}")

finish("another account and the log under Wine agree")
