#!/usr/bin/env python3
"""A database server that accepts the connection and never answers: the
connect gives up after 30 s, for a run (exit 1, the report files written all
the same) and for --changes alike; both at once, so the test takes 30 s.

    history-odbc-silent.py QUORVEL_REPORT WORLDS_DIR WORK_DIR
"""
import os
import shutil
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import odbc_server  # noqa: E402

REPORT, WORLDS, WORK = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
WORLD = os.path.join(WORLDS, "network.json")
TIMEOUT = 30.0
# What a busy machine may add: starting the program, the driver's own steps.
SLACK = 15.0

shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
env = odbc_server.odbc_environment(WORK)
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
held = []


def accept():
    while True:
        try:
            held.append(listener.accept()[0])  # kept open, never read nor written
        except OSError:
            return


threading.Thread(target=accept, daemon=True).start()
db = "odbc:" + odbc_server.connection(listener.getsockname()[1], extra="PWD=never-shown;")
started = time.monotonic()
runs = {
    "run": subprocess.Popen([REPORT, "--world", WORLD, "--out", os.path.join(WORK, "out"), "--history", db, "ADMIN01"],
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True),
    "changes": subprocess.Popen([REPORT, "--history", db, "--changes", os.path.join(WORK, "changes.csv")],
                                env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True),
}
failures = []
for name, p in runs.items():
    _, err = p.communicate(timeout=TIMEOUT * 4)
    elapsed = time.monotonic() - started
    print("%s: %.1f s: %s" % (name, elapsed, err.strip()))
    if p.returncode != 1 or "never-shown" in err or "PWD=***;" not in err:
        failures.append("%s: exit %d, %r" % (name, p.returncode, err))
    if not TIMEOUT - 1 <= elapsed <= TIMEOUT + SLACK:
        failures.append("%s: gave up after %.1f s, not %d s" % (name, elapsed, TIMEOUT))
if not held:
    failures.append("nothing connected to the silent server")
if not os.path.exists(os.path.join(WORK, "out", "ADMIN01.TXT")) or os.path.exists(os.path.join(WORK, "changes.csv")):
    failures.append("the run's report file missing, or a --changes file written")
listener.close()
if failures:
    sys.exit("\n".join(failures))
print("history-odbc-silent: passed")
