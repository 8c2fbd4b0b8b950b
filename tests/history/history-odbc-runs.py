#!/usr/bin/env python3
"""Whole runs with the history in PostgreSQL over ODBC: two nights of the
native quorvel-report give the same --changes as into a file; several
writers at once all succeed; a wrong password, a closed port and a server
stopped part-way are one line on standard error (no password in it), exit 1,
the report files written all the same, and the next run is fine.

    history-odbc-runs.py QUORVEL_REPORT HISTORY_TOOL WORLDS_DIR WORK_DIR
"""
import json
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import odbc_server  # noqa: E402

REPORT, TOOL, WORLDS, WORK = sys.argv[1], sys.argv[2], sys.argv[3], os.path.abspath(sys.argv[4])
WORLD = os.path.join(WORLDS, "network.json")
COMPUTERS = ["ADMIN01", "FILES", "DOWN"]
PASSWORD = "Pa55-w0rd;not-this"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(env, *args, world=WORLD):
    p = subprocess.run([REPORT, "--world", world, *args], cwd=WORK, env=env, capture_output=True, timeout=120)
    return p.returncode, p.stdout, p.stderr.decode("utf-8")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def every_file(folder):
    for root, _, files in os.walk(folder):
        for name in files:
            yield os.path.join(root, name)


def night2_world():
    world = json.load(open(WORLD, encoding="utf-8"))
    for prop in world["wmi"]["ADMIN01"]["Win32_OperatingSystem"][0]:
        if prop[0] == "Version":
            prop[1] = "5.0.2196 „neu“ Ελ"
    path = os.path.join(WORK, "night2.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(world, f)
    return path


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    server = odbc_server.Server(WORK)
    try:
        env = odbc_server.odbc_environment(WORK)
        server.psql("CREATE DATABASE nights; CREATE DATABASE writers; CREATE DATABASE stopped;")
        server.add_password_user("sweeper", PASSWORD)
        cases(server, env)
    finally:
        server.stop()


def cases(server, env):
    # --- Two nights into the server and into a file: the same --changes -----------
    night2 = night2_world()
    outputs = {}
    for kind, db in (("file", os.path.join(WORK, "file", "inventory.db")),
                     ("odbc", "odbc:" + odbc_server.connection(server.port, database="nights"))):
        statuses = []
        for n, world in (("1", WORLD), ("2", night2)):
            status, _, err = run(env, "--out", os.path.join(WORK, kind, "r" + n), "--history", db, *COMPUTERS,
                                 world=world)
            statuses.append((status, err.splitlines()[-1:]))
        changes = os.path.join(WORK, kind, "changes.csv")
        status, out, err = run(env, "--history", db, "--changes", changes)
        check(status == 0 and out == b"" and err == "", f"{kind}: --changes {status} {err!r}")
        # The runs' own times (the clock's) aside, byte for byte.
        raw = read(changes) if os.path.exists(changes) else b""
        outputs[kind] = (statuses, re.sub(rb"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", b"TIME", raw))
    check(outputs["odbc"] == outputs["file"], f"odbc against file: {outputs['odbc']!r} != {outputs['file']!r}")
    check(outputs["odbc"][1].endswith(b"\r\nADMIN01,TIME,TIME,changed,Computer,,Version,5.0.2195,"
                                      b"5.0.2196 \xe2\x80\x9eneu\xe2\x80\x9c \xce\x95\xce\xbb\r\n"),
          f"odbc: changes {outputs['odbc'][1]!r}")

    # --- Writers at once, into a database without tables yet: all succeed ---------
    db = "odbc:" + odbc_server.connection(server.port, database="writers")
    writers = [subprocess.Popen([TOOL, "night", db, "150", night], env=env, stderr=subprocess.PIPE, text=True)
               for night in ("1", "2", "3", "4")]
    results = [(w.wait(timeout=240), w.stderr.read()) for w in writers]
    check(all(status == 0 for status, _ in results), f"writers at once: {results!r}")
    counts = server.psql("SELECT (SELECT count(*) FROM runs), (SELECT count(DISTINCT run_id) FROM computer_runs), "
                         "(SELECT count(*) FROM computer_runs), (SELECT count(*) FROM computers);",
                         database="writers").strip()
    check(counts == "4|4|600|150", f"writers at once: runs|runs answered|answers|computers {counts}")

    # --- A wrong password: one line, the password nowhere ---------------------------
    wrong = "odbc:" + odbc_server.connection(server.port, user="sweeper", extra="PWD={%s};" % PASSWORD[::-1])
    out_dir = os.path.join(WORK, "wrong")
    log = os.path.join(WORK, "wrong.log")
    status, out, err = run(env, "--out", out_dir, "--log", log, "--history", wrong, "ADMIN01")
    lines = err.splitlines()
    shown = [l for l in lines if "cannot be written" in l]
    print("wrong password:", shown)
    check(status == 1 and len(shown) == 1 and "PWD=***;" in shown[0] and
          "password authentication failed" in shown[0], f"wrong password: {status} {err!r}")
    check(lines[-1:] == ["quorvel-report: 1 computer: 1 ok, 0 partial, 0 unreachable, 0 timed out"] and
          os.path.exists(os.path.join(out_dir, "ADMIN01.TXT")), f"wrong password: the run {err!r}")
    leaked = [p for p in [log, *every_file(out_dir)] if PASSWORD[::-1].encode() in read(p)]
    check(PASSWORD[::-1] not in err and not leaked, f"wrong password: the password in {leaked!r} or {err!r}")
    right = "odbc:" + odbc_server.connection(server.port, user="sweeper", extra="PWD={%s};" % PASSWORD)
    status, _, err = run(env, "--out", os.path.join(WORK, "right"), "--history", right, "ADMIN01")
    check(status == 0 and PASSWORD not in err, f"the right password: {status} {err!r}")

    # --- A closed port: at once, the same way ----------------------------------------
    closed = "odbc:" + odbc_server.connection(odbc_server.free_port())
    started = time.monotonic()
    status, _, err = run(env, "--out", os.path.join(WORK, "closed"), "--history", closed, "ADMIN01")
    check(status == 1 and "cannot be written" in err and "08001" in err and time.monotonic() - started < 20,
          f"closed port: {status} {err!r}")
    status, _, err = run(env, "--history", closed, "--changes", os.path.join(WORK, "closed.csv"))
    check(status == 1 and "cannot be read" in err and not os.path.exists(os.path.join(WORK, "closed.csv")),
          f"closed port, --changes: {status} {err!r}")

    # --- The server stopped part-way: nothing half written, the next run fine -------
    db = "odbc:" + odbc_server.connection(server.port, database="stopped")
    check(subprocess.run([TOOL, "night", db, "50", "1"], env=env).returncode == 0, "stopped: the first run")
    before = server.psql("SELECT count(*) FROM computer_runs;", database="stopped").strip()
    writer = subprocess.Popen([TOOL, "night", db, "3000", "2"], env=env, stderr=subprocess.PIPE, text=True)
    # Stopped while it writes: once its transaction holds rows.
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline and writer.poll() is None:
        writing = server.psql("SELECT count(*) FROM pg_stat_activity WHERE datname = 'stopped' AND "
                              "backend_xid IS NOT NULL;").strip()
        if writing != "0":
            break
        time.sleep(0.05)
    server.stop()
    status = writer.wait(timeout=120)
    err = writer.stderr.read()
    print("stopped:", err.strip())
    check(status == 1 and err.count("\n") == 1, f"stopped: the run {status} {err!r}")
    server.start()
    db = "odbc:" + odbc_server.connection(server.port, database="stopped")
    after = server.psql("SELECT count(*) FROM computer_runs;", database="stopped").strip()
    check(after == before, f"stopped: half written {before} -> {after}")
    check(subprocess.run([TOOL, "night", db, "50", "2"], env=env).returncode == 0, "stopped: the next run")


main()
if failures:
    sys.exit("%d failed" % len(failures))
print("history-odbc-runs: all passed")
