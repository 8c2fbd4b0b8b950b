#!/usr/bin/env python3
"""Two processes storing a run into one new history file at the same time:
both succeed, the file holds both runs whole and passes SQLite's integrity
check, and --changes reads it. Then three small runs making one new file at
once, many times over (the switch of a new file to WAL is where they meet).

    history-two-writers.py HISTORY_TOOL WORK_DIR
"""
import os
import shutil
import sqlite3
import subprocess
import sys

TOOL, WORK = sys.argv[1], os.path.abspath(sys.argv[2])
COMPUTERS = 400

shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
db = os.path.join(WORK, "nested", "history.db")
writers = [subprocess.Popen([TOOL, "night", db, str(COMPUTERS), night], stderr=subprocess.PIPE, text=True)
           for night in ("1", "2")]
for w in writers:
    _, err = w.communicate(timeout=150)
    if w.returncode != 0:
        sys.exit("history-two-writers: a writer failed (%d): %s" % (w.returncode, err))

lite = sqlite3.connect(db)
check = lite.execute("PRAGMA integrity_check").fetchone()[0]
runs = lite.execute("SELECT run_id, started FROM runs ORDER BY run_id").fetchall()
per_run = lite.execute("SELECT run_id, count(*) FROM computer_runs GROUP BY run_id ORDER BY run_id").fetchall()
mode = lite.execute("PRAGMA journal_mode").fetchone()[0]
lite.close()
if check != "ok" or len(runs) != 2 or [n for _, n in per_run] != [COMPUTERS, COMPUTERS] or mode != "wal":
    sys.exit("history-two-writers: integrity %s, journal %s, runs %s, computers a run %s" % (check, mode, runs, per_run))

out = os.path.join(WORK, "changes.csv")
subprocess.run([TOOL, "changes", db, out], check=True)
data = open(out, "rb").read()
if not data.startswith(b"\xef\xbb\xbfComputer,Previous,Latest,Change,Section,Item,Property,Old,New\r\n"):
    sys.exit("history-two-writers: the changes file begins %r" % data[:80])
print("two writers: %d runs of %d computers each, %d bytes of changes" % (len(runs), COMPUTERS, len(data)))

ROUNDS = 25
for round in range(ROUNDS):
    db = os.path.join(WORK, "race", "history.db")
    shutil.rmtree(os.path.dirname(db), ignore_errors=True)
    writers = [subprocess.Popen([TOOL, "night", db, "1", night], stderr=subprocess.PIPE, text=True)
               for night in ("1", "2", "3")]
    for w in writers:
        _, err = w.communicate(timeout=150)
        if w.returncode != 0:
            sys.exit("history-two-writers: round %d: a writer of a new file failed (%d): %s" % (round, w.returncode, err))
    lite = sqlite3.connect(db)
    runs = lite.execute("SELECT count(*) FROM runs").fetchone()[0]
    lite.close()
    if runs != 3:
        sys.exit("history-two-writers: round %d: %d runs in the new file" % (round, runs))
print("three writers of a new file: %d rounds, every run stored" % ROUNDS)
