#!/usr/bin/env python3
"""quorvel-report.exe under Wine with the history in PostgreSQL: Wine's
odbc32 loads unixODBC and psqlODBC ("PostgreSQL Unicode"), configured by
files in the test's folder. The local computer twice, then --changes.

    history-odbc-wine.py WINE_EXEC QUORVEL_REPORT_EXE WORK_DIR
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import odbc_server  # noqa: E402

WINE_EXEC, REPORT, WORK = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def windows(path):
    return "Z:" + path.replace("/", "\\")


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
env = odbc_server.odbc_environment(WORK)


def run(*args):
    p = subprocess.run([WINE_EXEC, REPORT, *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=240)
    err = [l for l in p.stderr.decode("utf-8", "replace").replace("\r", "").splitlines()
           if "Read access denied" not in l]
    return p.returncode, p.stdout, err


server = odbc_server.Server(WORK)
try:
    status, directory, _ = run("--directory")
    local = directory.split(b"\r\n")[0].decode("cp1252").removeprefix("Local Computer: ")
    check(local != "", f"no local computer name in {directory[:60]!r}")
    db = "odbc:" + odbc_server.connection(server.port, extra="PWD=not-needed;")
    for night in ("1", "2"):
        status, _, err = run("--out", windows(os.path.join(WORK, "night" + night)), "--history", db, local)
        check(status == 0 and not [l for l in err if "cannot be" in l], f"night {night}: {status} {err!r}")
        check(all("not-needed" not in l for l in err), f"night {night}: the password shown {err!r}")
    counts = server.psql("SELECT (SELECT count(*) FROM runs), (SELECT count(*) FROM computer_runs WHERE "
                         "state_id IS NOT NULL), (SELECT count(*) FROM states), (SELECT count(*) FROM state_values);").strip()
    print("runs|answers|states|values:", counts)
    check(counts.split("|")[:2] == ["2", "2"] and int(counts.split("|")[3]) > 20, f"the rows in the server: {counts}")
    changes = os.path.join(WORK, "out", "changes.csv")
    status, out, err = run("--history", db, "--changes", windows(changes))
    check(status == 0 and err == [] and out == b"", f"--changes: {status} {err!r}")
    raw = open(changes, "rb").read() if os.path.exists(changes) else b""
    check(raw.startswith(b"\xef\xbb\xbfComputer,Previous,Latest,Change,Section,Item,Property,Old,New\r\n"),
          f"--changes: {raw[:120]!r}")
    # Between two readings something may change (a service): only the local computer's rows.
    rows = raw.decode("utf-8", "replace").split("\r\n")[1:-1]
    check(all(r.upper().startswith(local.upper() + ",") for r in rows), f"--changes: rows {rows!r}")
finally:
    server.stop()
if failures:
    sys.exit("%d failed" % len(failures))
print("history-odbc-wine: passed")
