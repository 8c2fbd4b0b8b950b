#!/usr/bin/env python3
"""Whole runs of the native quorvel-report against world files: the usage
errors, report files, what stays on disk, the CSV, progress lines, the
summary line and exit statuses.

    sweep-runs.py PATH/TO/quorvel-report WORLDS_DIR WORK_DIR

A computer that never answers without --out is timed out by the command's
own test (tests/tools/ReportCommandTest.cpp), with a short deadline.
"""
import csv
import json
import io
import os
import re
import shutil
import subprocess
import sys
import time

REPORT, WORLDS, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
WORLD = os.path.join(WORLDS, "network.json")
# What a busy machine may add to a run's time: starting the program, noticing
# a deadline, waking a thread.
SLACK = 3.0
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(*args, stdout=subprocess.PIPE):
    started = time.monotonic()
    # A run that blocks (on a pipe, say) fails here rather than hanging the test.
    p = subprocess.run([REPORT, "--world", WORLD, *args], cwd=WORK, stdout=stdout, stderr=subprocess.PIPE,
                       timeout=90)
    return p.returncode, p.stdout or b"", p.stderr.decode("utf-8"), time.monotonic() - started


def fresh(name):
    path = os.path.join(WORK, name)
    shutil.rmtree(path, ignore_errors=True)
    return path


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)

write(os.path.join(WORK, "only-comments.txt"), b"\xef\xbb\xbf# nothing here\r\n\r\n   \r\n")
os.makedirs(os.path.join(WORK, "a-folder"))
os.mkfifo(os.path.join(WORK, "a-pipe"))
with open(os.path.join(WORK, "too-large.txt"), "wb") as f:
    f.truncate(64 * 1024 * 1024 + 1)  # sparse: costs no disk
write(os.path.join(WORK, "bad-text.txt"), b"ADMIN01\r\ncon\xff\r\n")
write(os.path.join(WORK, "a-nul.txt"), b"ADMIN01\ncon\x00x\n")

# --- Usage errors: one line naming the problem, the usage, status 2,
# nothing on standard output, no folder made. ---------------------------------
USAGE_ERRORS = [
    ("option given twice", ["--out", "made", "--out", "made", "A"]),
    ("--browse-list twice", ["--out", "made", "--browse-list", "--browse-list"]),
    ("unknown option", ["--out", "made", "--bogus", "A"]),
    ("unknown short option", ["-x", "A"]),
    ("--out without its value", ["A", "--out"]),
    ("--csv without its value", ["--out", "made", "A", "--csv"]),
    ("a value that is an option", ["--out", "made", "--jobs", "--timeout", "5", "A"]),
    ("empty --out", ["--out", "", "A"]),
    ("--jobs 0", ["--out", "made", "--jobs", "0", "A"]),
    ("--jobs 257", ["--out", "made", "--jobs", "257", "A"]),
    ("--jobs negative", ["--out", "made", "--jobs", "-4", "A"]),
    ("--jobs not whole", ["--out", "made", "--jobs", "1.5", "A"]),
    ("--jobs not a number", ["--out", "made", "--jobs", "many", "A"]),
    ("--jobs with a sign", ["--out", "made", "--jobs", "+4", "A"]),
    ("--timeout 0", ["--out", "made", "--timeout", "0", "A"]),
    ("--timeout 3601", ["--out", "made", "--timeout", "3601", "A"]),
    ("--timeout huge", ["--out", "made", "--timeout", "99999999999999999999", "A"]),
    ("blank computer name", ["--out", "made", "A", "   "]),
    ("empty computer name", ["--out", "made", ""]),
    ("blank computer name after --", ["--out", "made", "--", "\t"]),
    ("blank single computer", [" "]),
    ("--csv needs --out", ["--csv", "made.csv", "A"]),
    ("--jobs needs --out", ["--jobs", "4", "A"]),
    ("--timeout needs --out", ["--timeout", "4", "A"]),
    ("--computers needs --out", ["--computers", "only-comments.txt"]),
    ("--browse-list needs --out", ["--browse-list"]),
    ("two computers without --out", ["A", "B"]),
    ("computers file missing", ["--out", "made", "--computers", "no-such-file.txt"]),
    ("computers file is a folder", ["--out", "made", "--computers", "a-folder"]),
    ("no computer at all", ["--out", "made"]),
    ("a computers file without names", ["--out", "made", "--computers", "only-comments.txt"]),
    ("--directory with a computer", ["--directory", "A"]),
    ("--directory with --out", ["--directory", "--out", "made"]),
    ("--directory with --user", ["--directory", "--user", "CORP\\admin"]),
    ("an option pasted with an em dash", ["--out", "made", "\u2014jobs", "4", "A"]),
    ("an option pasted with a minus sign", ["\u2212\u2212out", "made", "A"]),
    ("an argument that is not UTF-8", ["--out", "made", b"A\xff"]),
    ("--jobs= without its value", ["--out", "made", "--jobs=", "A"]),
    ("a flag with a value", ["--out", "made", "--browse-list=yes"]),
    ("--csv is a report file of the run", ["--out", "made", "--csv", "made/a.txt", "\\\\A"]),
    ("--log is the --csv", ["--out", "made", "--csv", "made.csv", "--log", "./made.csv", "A"]),
    ("--log needs --out", ["--log", "made.csv", "A"]),
    ("--history needs --out", ["--history", "made.csv", "A"]),
    ("computers file is a pipe", ["--out", "made", "--computers", "a-pipe"]),
    ("computers file is a device", ["--out", "made", "--computers", "/dev/zero"]),
    ("computers file larger than 64 MiB", ["--out", "made", "--computers", "too-large.txt"]),
    ("computers file not valid UTF-8", ["--out", "made", "--computers", "bad-text.txt"]),
    ("computers file with a NUL", ["--out", "made", "--computers", "a-nul.txt"]),
    ("--ad with a computer without --out", ["--ad", "A"]),
    ("--changes without --history", ["--changes", "made.csv"]),
    ("--changes with --out", ["--history", "h.db", "--changes", "made.csv", "--out", "made"]),
    ("--password-stdin without --user", ["--password-stdin", "A"]),
    ("--user not DOMAIN\\user", ["--user", "admin", "A"]),
    ("a directory option without --ad", ["--out", "made", "--dc", "dc01", "A"]),
    ("--ad-filter unbalanced", ["--ad", "--ad-filter", "(name=A"]),
    ("--inactive-days 0", ["--ad", "--inactive-days", "0"]),
]
for what, args in USAGE_ERRORS:
    status, out, err, _ = run(*args)
    lines = err.splitlines()
    check(status == 2, f"usage error '{what}': exit status {status}")
    check(out == b"", f"usage error '{what}': standard output {out!r}")
    check(len(lines) >= 2 and lines[0].startswith("quorvel-report: ") and lines[1].startswith("usage: "),
          f"usage error '{what}': standard error {err!r}")
    check(not os.path.exists(os.path.join(WORK, "made")) and not os.path.exists(os.path.join(WORK, "made.csv")),
          f"usage error '{what}': a file or folder was made")
    shutil.rmtree(os.path.join(WORK, "made"), ignore_errors=True)

# A bad computers file is named with its line.
for name, line in (("bad-text.txt", "line 2: the text is not valid UTF-8"),
                   ("a-nul.txt", "line 2: a name holds the control character U+0000")):
    _, _, err, _ = run("--out", "made", "--computers", name)
    check(err.splitlines()[:1] == [f"quorvel-report: {name}: {line}"], f"computers file {name}: {err!r}")

# The bounds themselves are accepted.
status, _, err, _ = run("--out", fresh("bounds"), "--jobs", "256", "--timeout", "3600", "ADMIN01")
check(status == 0, f"--jobs 256 --timeout 3600: status {status}, {err!r}")
status, _, err, _ = run("--out", fresh("bounds"), "--jobs", "1", "--timeout", "1", "--", "ADMIN01")
check(status == 0, f"--jobs 1 --timeout 1: status {status}, {err!r}")
# Values after '=', and \\NAME as admins write it.
status, _, err, _ = run("--out=" + fresh("bounds"), "--jobs=2", "--timeout=5", "\\\\ADMIN01")
check(status == 0 and os.listdir(os.path.join(WORK, "bounds")) == ["ADMIN01.TXT"], f"--out=DIR \\\\ADMIN01: {status} {err!r}")

# A names file as PowerShell's '>' writes it: UTF-16 LE with a mark, CR LF;
# names in other letter cases and with \\ are the same computers.
names_file = os.path.join(WORK, "utf16.txt")
write(names_file, "\ufeff# from PowerShell\r\nADMIN01, con\r\n\\\\admin01\tCON # again\r\n".encode("utf-16-le"))
status, _, err, _ = run("--out", fresh("utf16"), "--computers", names_file)
check(status == 0 and sorted(os.listdir(os.path.join(WORK, "utf16"))) == ["ADMIN01.TXT", "_con.TXT"] and
      err.splitlines()[-1:] == ["quorvel-report: 2 computers: 2 ok, 0 partial, 0 unreachable, 0 timed out"],
      f"UTF-16 names file: {status} {err!r}")

# A browse list that yields no computer: a run of none, not a usage error.
empty_world = os.path.join(WORK, "no-network.json")
write(empty_world, b'{"localComputerName": null}')
p = subprocess.run([REPORT, "--world", empty_world, "--out", fresh("none"), "--computers", "only-comments.txt",
                    "--browse-list"], cwd=WORK, capture_output=True, timeout=90)
check(p.returncode == 0 and p.stdout == b"" and p.stderr.decode().splitlines() ==
      ["quorvel-report: 0 computers: 0 ok, 0 partial, 0 unreachable, 0 timed out"],
      f"empty browse list: {p.returncode} {p.stderr!r}")

# --version: one line, whatever else is given.
for args in (["--version"], ["--bogus", "A", "B", "--version"]):
    status, out, err, _ = run(*args)
    check(status == 0 and re.fullmatch(rb"quorvel-report \d+\.\d+\.\d+\n", out) is not None and err == "",
          f"{args}: {status} {out!r} {err!r}")

# --help: the usage on standard output, over anything else; one that cannot
# be written fails.
for args in (["--help"], ["\u2014jobs", "A", "B", "-h"]):
    status, out, err, _ = run(*args)
    check(status == 0 and out.startswith(b"usage: quorvel-report") and b"1 to 256" in out and err == "",
          f"{args}: {status} {out!r} {err!r}")
with open("/dev/full", "wb") as full:
    status, _, err, _ = run("--help", stdout=full)
check(status == 1, f"--help to a full device: status {status}")

# --- A whole sweep -----------------------------------------------------------
out_dir = fresh("reports")
# Last night's reports of the computers that will not answer stay as they are.
write(os.path.join(out_dir, "OLDBOX.TXT"), b"OLDBOX last night\r\n")
write(os.path.join(out_dir, "DOWN.TXT"), b"DOWN last night\r\n")
write(os.path.join(out_dir, "FILES.TXT"), b"to be replaced\r\n")
computers_file = os.path.join(WORK, "computers.txt")
write(computers_file, b"\xef\xbb\xbf# servers\r\nFILES\r\n  web:1  \r\n\r\n\tWEB*1\r\n# FILES again, other case\r\nfiles\r\ncon\r\nDOWN")
csv_path = os.path.join(WORK, "summary.csv")
status, out, err, took = run("--out", out_dir, "--csv", csv_path, "--jobs", "3", "--timeout", "2",
                             "--computers", computers_file, "--browse-list", "a\\b", "ADMIN01")
computers = ["a\\b", "ADMIN01", "FILES", "web:1", "WEB*1", "con", "DOWN", "OLDBOX"]
expected_status = {"a\\b": "unreachable", "ADMIN01": "ok", "FILES": "partial", "web:1": "ok", "WEB*1": "ok",
                   "con": "ok", "DOWN": "unreachable", "OLDBOX": "timed out"}
problems = {"a\\b": "not a computer name",
            "FILES": "Win32_Share: 0x80041010 Invalid class; Win32_Service: 0x80041001 Generic failure",
            "DOWN": "connect: 0x800706BA The RPC server is unavailable.", "OLDBOX": "waiting for connect"}
check(status == 1, f"sweep: exit status {status}")
check(out == b"", f"sweep: standard output {out!r}")
check(took < 2 + SLACK, f"sweep: took {took:.1f} s; the end waited for the hanging computer")

# Progress lines in the order the computers ended, then the summary.
lines = err.splitlines()
check(len(lines) == len(computers) + 1, f"sweep: standard error {lines!r}")
seen = []
for k, line in enumerate(lines[:-1], start=1):
    m = re.fullmatch(r"quorvel-report: \[(\d+)/(\d+)\] (.*?): (ok|partial|unreachable|timed out)(: (.*))?", line)
    check(m is not None, f"sweep: progress line {line!r}")
    if not m:
        continue
    name = m.group(3)
    seen.append(name)
    check(int(m.group(1)) == k and int(m.group(2)) == len(computers), f"sweep: counts in {line!r}")
    check(m.group(4) == expected_status.get(name), f"sweep: status in {line!r}")
    check((m.group(6) or "") == problems.get(name, ""), f"sweep: problems in {line!r}")
check(sorted(seen) == sorted(computers), f"sweep: computers in progress lines {seen!r}")
check(seen[-1:] == ["OLDBOX"], f"sweep: the hanging computer ends last: {seen!r}")
check(lines[-1] == "quorvel-report: 8 computers: 4 ok, 1 partial, 2 unreachable, 1 timed out",
      f"sweep: summary line {lines[-1]!r}")

# One file per computer that answered, named safely; the others' files kept.
files = {"ADMIN01": "ADMIN01.TXT", "FILES": "FILES.TXT", "web:1": "web_1.TXT", "WEB*1": "WEB_1 (2).TXT",
         "con": "_con.TXT"}
check(sorted(os.listdir(out_dir)) == sorted(list(files.values()) + ["OLDBOX.TXT", "DOWN.TXT"]),
      f"sweep: files {sorted(os.listdir(out_dir))!r}")
check(read(os.path.join(out_dir, "OLDBOX.TXT")) == b"OLDBOX last night\r\n", "sweep: OLDBOX's old file changed")
check(read(os.path.join(out_dir, "DOWN.TXT")) == b"DOWN last night\r\n", "sweep: DOWN's old file changed")
# Each file holds the bytes of the one-computer report, which are the bytes Save writes.
for computer, name in files.items():
    s, single, _, _ = run("--", computer)
    check(s == 0, f"one-computer report of {computer}: status {s}")
    check(read(os.path.join(out_dir, name)) == single, f"sweep: {name} differs from the one-computer report")
admin = read(os.path.join(out_dir, "ADMIN01.TXT")).split(b"\r\n")
check(admin[:2] == [b"Platform ID: NT Platform", b'Workstation Comments: Admin, "main" desk'],
      f"sweep: ADMIN01's workstation lines {admin[:2]!r}")
# The report in Windows-1252, as Save writes it; the CSV keeps the text in UTF-8.
check(b"Organization: M\xfcller & S\xf6hne, \x84IT\x93" in admin, f"sweep: ADMIN01's organization {admin!r}")

# The CSV: BOM, CR LF, RFC 4180; rows in computer order.
raw = read(csv_path)
check(raw.startswith(b"\xef\xbb\xbf"), "csv: no byte-order mark")
check(raw.endswith(b"\r\n") and raw.count(b"\n") == raw.count(b"\r\n"), "csv: a line end is not CR LF")
check(b'"Admin, ""main"" desk"' in raw, "csv: the comment with a comma and quotes is not quoted as RFC 4180 says")
rows = list(csv.reader(io.StringIO(raw[3:].decode("utf-8"), newline="")))
header = rows[0]
check(len(header) == 40 and header[:7] == ["Computer", "Status", "Problems", "Started", "Seconds", "PlatformId",
                                           "WorkstationComments"], f"csv: header {header[:7]!r}")
check(header[7] == "TotalPhysicalMemory" and header[34] == "UserName" and header[35:] ==
      ["LogicalDisks", "Printers", "Shares", "RunningServices", "NetworkAdapters"], f"csv: header {header!r}")
check([r[0] for r in rows[1:]] == computers, f"csv: computers {[r[0] for r in rows[1:]]!r}")
by_name = {r[0]: dict(zip(header, r)) for r in rows[1:]}
for computer in computers:
    row = by_name.get(computer, {})
    check(row.get("Status") == expected_status[computer], f"csv: {computer} status {row.get('Status')!r}")
    check(row.get("Problems") == problems.get(computer, ""), f"csv: {computer} problems {row.get('Problems')!r}")
    check(re.fullmatch(r"\d+\.\d", row.get("Seconds", "")) is not None, f"csv: {computer} seconds {row.get('Seconds')!r}")
    check(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", row.get("Started", "")) is not None,
          f"csv: {computer} started {row.get('Started')!r}")
    if expected_status[computer] not in ("ok", "partial"):
        check(all(row[c] == "" for c in header[7:]), f"csv: {computer} has inventory columns")
check(2.0 <= float(by_name["OLDBOX"]["Seconds"]) < 2 + SLACK, f"csv: OLDBOX seconds {by_name['OLDBOX']['Seconds']}")
check(float(by_name["FILES"]["Seconds"]) >= 9 * 0.15 - 0.05, f"csv: FILES seconds {by_name['FILES']['Seconds']}")
admin_row = by_name["ADMIN01"]
check(admin_row["PlatformId"] == "NT Platform" and admin_row["WorkstationComments"] == 'Admin, "main" desk',
      f"csv: ADMIN01 workstation columns {admin_row['PlatformId']!r} {admin_row['WorkstationComments']!r}")
check(admin_row["Organization"] == "M\u00fcller & S\u00f6hne, \u201eIT\u201c", f"csv: {admin_row['Organization']!r}")
# Values for machines: the plain values the rows were made from, not the texts.
check(admin_row["Caption"] == "Windows 2000" and admin_row["UserName"] == "CORP\\admin" and
      admin_row["FreePhysicalMemory"] == "262144" and admin_row["TotalPhysicalMemory"] == "536870912" and
      admin_row["NumberOfProcesses"] == "42" and admin_row["NumberOfProcessors"] == "2",
      f"csv: ADMIN01 values {admin_row!r}")
check([admin_row[c] for c in header[35:]] == ["1", "0", "1", "2", "0"], f"csv: ADMIN01 counts {admin_row!r}")
check([by_name["FILES"][c] for c in header[35:]] == ["1", "0", "0", "1", "0"], "csv: FILES counts")
check(by_name["DOWN"]["PlatformId"] == "NT Platform" and by_name["DOWN"]["WorkstationComments"] == "off at night",
      "csv: DOWN's workstation columns")
check(by_name["OLDBOX"]["PlatformId"] == "", "csv: OLDBOX has no workstation information")

# --- Every computer answers: status 0 ------------------------------------------
status, _, err, _ = run("--out", fresh("good"), "ADMIN01", "con")
check(status == 0, f"all answered: status {status}")
check(err.splitlines()[-1:] == ["quorvel-report: 2 computers: 2 ok, 0 partial, 0 unreachable, 0 timed out"],
      f"all answered: {err!r}")

# --- A report file that cannot be replaced: named, status 1 -------------------------
out_dir = fresh("blocked")
os.makedirs(os.path.join(out_dir, "ADMIN01.TXT"))  # a folder where the file would go
write(os.path.join(out_dir, "ADMIN01.TXT", "inside"), b"kept")
status, _, err, _ = run("--out", out_dir, "ADMIN01", "con")
check(status == 1, f"blocked report: status {status}")
check(any(l.startswith("quorvel-report: ") and "ADMIN01.TXT: cannot be written" in l for l in err.splitlines()),
      f"blocked report: not named: {err!r}")
check(read(os.path.join(out_dir, "ADMIN01.TXT", "inside")) == b"kept", "blocked report: the old one changed")
check(sorted(os.listdir(out_dir)) == ["ADMIN01.TXT", "_con.TXT"], f"blocked report: files {os.listdir(out_dir)!r}")
check(err.splitlines()[-1] == "quorvel-report: 2 computers: 2 ok, 0 partial, 0 unreachable, 0 timed out",
      f"blocked report: summary {err!r}")

# --- An output folder that cannot be made ------------------------------------------
write(os.path.join(WORK, "plain-file"), b"")
status, _, err, _ = run("--out", os.path.join(WORK, "plain-file", "sub"), "--csv", os.path.join(WORK, "x.csv"), "ADMIN01")
check(status == 1, f"folder that cannot be made: status {status}")
check(len(err.splitlines()) == 1 and "plain-file/sub: the folder cannot be made" in err, f"folder: {err!r}")
check(not os.path.exists(os.path.join(WORK, "x.csv")), "folder that cannot be made: a CSV was written")

# --- One computer without --out ----------------------------------------------------
status, out, err, _ = run("DOWN")
check(status == 1, f"one unreachable computer: status {status}")
check(err == "quorvel-report: DOWN: unreachable: connect: 0x800706BA The RPC server is unavailable.\n",
      f"one unreachable computer: {err!r}")
check(out == b"Platform ID: NT Platform\r\nWorkstation Comments: off at night\r\n" + b": \r\n" * 28,
      f"one unreachable computer: output {out!r}")
status, out, err, _ = run("FILES")
check(status == 0 and err == "", f"one partial computer: {status} {err!r}")
status, out, err, _ = run()
check(status == 0 and out.startswith(b"Platform ID: NT Platform\r\nWorkstation Comments: Admin"),
      f"the local computer: {status} {out[:80]!r}")

# --- The log: the same lines, each with the local time, after the run line ------------
log_path = os.path.join(fresh("logged"), "logs", "nightly.log")
write(log_path, b"2026-12-23T23:00:00+01:00 an earlier night\r\n")
status, _, err, _ = run("--out", os.path.join(WORK, "logged", "out"), "--log", log_path,
                        "--history", "odbc:Driver={X};Server=db;PWD=s3cret;UID=u", "--timeout", "2", "ADMIN01", "DOWN")
logged = read(log_path)
check(logged.startswith(b"2026-12-23T23:00:00+01:00 an earlier night\r\n"), f"log: not appended to {logged[:80]!r}")
check(not logged.startswith(b"\xef\xbb\xbf") and logged.endswith(b"\r\n") and
      logged.count(b"\n") == logged.count(b"\r\n"), "log: UTF-8 without a byte-order mark, CR LF")
check(b"s3cret" not in logged, "log: the connection string's password is in the log")
log_lines = logged.decode("utf-8").split("\r\n")[1:-1]
stamp = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d "
check(all(re.match(stamp, l) for l in log_lines), f"log: a line without its time {log_lines!r}")
texts = [re.sub(stamp, "", l, count=1) for l in log_lines]
check(texts[:1] and texts[0].startswith("run: ") and "--log" in texts[0] and "PWD=***;UID=u" in texts[0],
      f"log: run line {texts[:1]!r}")
check(texts[1:] == [l[len("quorvel-report: "):] for l in err.splitlines()], f"log: {texts[1:]!r} against {err!r}")

# A log that cannot be opened: named, nothing inventoried.
os.makedirs(os.path.join(WORK, "logged", "a-folder.log"), exist_ok=True)
status, _, err, _ = run("--out", os.path.join(WORK, "logged", "out2"), "--log",
                        os.path.join(WORK, "logged", "a-folder.log"), "ADMIN01")
check(status == 1 and len(err.splitlines()) == 1 and "a-folder.log: cannot be written" in err,
      f"log that cannot be opened: {status} {err!r}")
check(not os.path.exists(os.path.join(WORK, "logged", "out2", "ADMIN01.TXT")), "log that cannot be opened: inventoried")

# --- Another account: SECURE takes only CORP\admin; the local computer never
# carries the account (here it would be refused if it did: ADMIN01 too is
# listed as taking it, and a connect with no account fails there) -----------------
ACCOUNTS = os.path.join(WORLDS, "accounts.json")


def run_as(world, stdin, *args):
    p = subprocess.run([REPORT, "--world", world, *args], cwd=WORK, input=stdin, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=90)
    return p.returncode, p.stdout, p.stderr.decode("utf-8")


secret = "s3cret pass"
out_dir = fresh("account")
status, out, err = run_as(ACCOUNTS, (secret + "\r\n").encode(), "--out", out_dir, "--csv",
                          os.path.join(out_dir, "s.csv"), "--log", os.path.join(out_dir, "run.log"),
                          "--user", "CORP\\admin", "--password-stdin", "SECURE", "GONE")
check(status == 1, f"account: status {status} {err!r}")
check("SECURE: ok" in err and "GONE: unreachable: connect: 0x800706BE The remote procedure call failed." in err,
      f"account: {err!r}")
check(sorted(os.listdir(out_dir)) == ["SECURE.TXT", "run.log", "s.csv"], f"account: files {os.listdir(out_dir)!r}")
status, _, err = run_as(ACCOUNTS, b"wrong\n", "--out", fresh("account-wrong"), "--user", "CORP\\admin",
                        "--password-stdin", "SECURE")
check(status == 1 and "SECURE: unreachable: connect: 0x80070005 Access is denied." in err, f"wrong password: {err!r}")
status, _, err = run_as(ACCOUNTS, b"", "--out", fresh("account-none"), "SECURE", "ADMIN01")
check(status == 1 and "SECURE: unreachable: connect: 0x80070005" in err, f"no account: {err!r}")
# The local computer with --user: inventoried as the user running the program.
status, _, err = run_as(ACCOUNTS, (secret + "\n").encode(), "--out", fresh("account-local"), "--user",
                        "CORP\\admin", "--password-stdin", "ADMIN01")
check(status == 1 and "ADMIN01: unreachable: connect: 0x80070005" in err,
      f"local computer with --user: the account was sent {err!r}")
status, _, err = run_as(ACCOUNTS, b"", "--user", "CORP\\admin", "SECURE")
check(status == 2 and err.startswith("quorvel-report: --user needs --password-stdin"),
      f"--user without a console: {status} {err!r}")
# The password is written nowhere.
for root, _, names in os.walk(WORK):
    for name in names:
        path = os.path.join(root, name)
        if os.path.isfile(path) and not os.path.islink(path):  # not the FIFO of the usage errors
            check(secret.encode() not in read(path), f"the password is in {path}")

# --- The directory's computers ---------------------------------------------------
status, out, err = run_as(ACCOUNTS, (secret + "\n").encode(), "--ad", "--user", "CORP\\admin", "--password-stdin")
check(status == 0 and out == b"ADMIN01\r\nSECURE\r\n" and err == "", f"--ad: {status} {out!r} {err!r}")
status, out, err = run_as(ACCOUNTS, b"nope\n", "--ad", "--user", "CORP\\admin", "--password-stdin")
check(status == 1 and out == b"" and len(err.splitlines()) == 1 and "49" in err, f"--ad refused bind: {err!r}")
status, out, err = run_as(ACCOUNTS, (secret + "\n").encode(), "--out", fresh("ad-sweep"), "--ad", "--ad-base",
                          "OU=Servers,DC=corp,DC=example,DC=test", "--user", "CORP\\admin", "--password-stdin")
check(status == 0 and err.splitlines()[-1] == "quorvel-report: 1 computer: 1 ok, 0 partial, 0 unreachable, 0 timed out",
      f"--ad sweep: {status} {err!r}")
check(os.listdir(os.path.join(WORK, "ad-sweep")) == ["SECURE.TXT"], "--ad sweep: files")

# --- The history: two nights, then what changed ------------------------------------
db = os.path.join(fresh("history"), "db", "inventory.db")
night2 = json.load(open(WORLD, encoding="utf-8"))
for prop in night2["wmi"]["ADMIN01"]["Win32_OperatingSystem"][0]:
    if prop[0] == "Version":
        prop[1] = "5.0.2196"
    if prop[0] == "FreePhysicalMemory":
        prop[1] = "1"  # changes by itself: never a change
world2 = os.path.join(WORK, "history", "night2.json")
write(world2, json.dumps(night2).encode("utf-8"))
status, _, err, _ = run("--out", os.path.join(WORK, "history", "r1"), "--history", db, "ADMIN01", "DOWN")
check(status == 1 and os.path.exists(db), f"history night 1: {status} {err!r}")
p = subprocess.run([REPORT, "--world", world2, "--out", os.path.join(WORK, "history", "r2"), "--history", db,
                    "ADMIN01", "DOWN"], cwd=WORK, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=90)
check(p.returncode == 1, f"history night 2: {p.returncode} {p.stderr!r}")
changes = os.path.join(WORK, "history", "out", "changes.csv")
status, out, err, _ = run("--history", db, "--changes", changes)
check(status == 0 and out == b"" and err == "", f"changes: {status} {err!r}")
raw = read(changes) if os.path.exists(changes) else b""
check(raw.startswith(b"\xef\xbb\xbf") and raw.count(b"\n") == raw.count(b"\r\n"), f"changes: form {raw[:40]!r}")
rows = list(csv.reader(io.StringIO(raw[3:].decode("utf-8"), newline="")))
check(rows[:1] == [["Computer", "Previous", "Latest", "Change", "Section", "Item", "Property", "Old", "New"]] and
      [r[0] for r in rows[1:]] == ["ADMIN01"] and [r[3:] for r in rows[1:]] ==
      [["changed", "Computer", "", "Version", "5.0.2195", "5.0.2196"]], f"changes: rows {rows!r}")
status, _, err, _ = run("--history", os.path.join(WORK, "history", "none.db"), "--changes", changes + "2")
check(status == 1 and "none.db" in err and not os.path.exists(changes + "2"), f"changes of no history: {err!r}")
write(os.path.join(WORK, "history", "not-ours.db"), b"just text, not a database at all" * 100)
status, _, err, _ = run("--out", os.path.join(WORK, "history", "r3"), "--history",
                        os.path.join(WORK, "history", "not-ours.db"), "ADMIN01")
check(status == 1 and "not-ours.db: cannot be written" in err and
      os.path.exists(os.path.join(WORK, "history", "r3", "ADMIN01.TXT")) and
      err.splitlines()[-1].startswith("quorvel-report: 1 computer: "), f"a file that is no history: {err!r}")

if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
print("all checks passed")
