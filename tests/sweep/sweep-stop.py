#!/usr/bin/env python3
"""A sweep of the native quorvel-report asked to stop, and one whose standard
error is closed early.

    sweep-stop.py PATH/TO/quorvel-report WORLDS_DIR WORK_DIR
"""
import os
import shutil
import signal
import subprocess
import sys
import time

REPORT, WORLDS, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
WORLD = os.path.join(WORLDS, "network.json")
# What a busy machine may add: starting the program, noticing the signal.
SLACK = 3.0
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)

# SIGINT or SIGTERM while OLDBOX hangs (its timeout an hour away): ADMIN01 has
# ended and its report stays; the run ends at once with "stopped", no CSV.
for sig in (signal.SIGINT, signal.SIGTERM):
    name = signal.Signals(sig).name
    out_dir = os.path.join(WORK, name, "reports")
    csv_path = os.path.join(WORK, name, "summary.csv")
    p = subprocess.Popen([REPORT, "--world", WORLD, "--out", out_dir, "--csv", csv_path, "--jobs", "2",
                          "--timeout", "3600", "OLDBOX", "ADMIN01"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    first = p.stderr.readline().decode("utf-8")
    check(first == "quorvel-report: [1/2] ADMIN01: ok\n", f"{name}: first line {first!r}")
    sent = time.monotonic()
    p.send_signal(sig)
    try:
        out, rest = p.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        p.kill()
        out, rest = p.communicate()
    took = time.monotonic() - sent
    lines = (first + rest.decode("utf-8")).splitlines()
    check(p.returncode == 1, f"{name}: exit status {p.returncode}")
    check(took < SLACK, f"{name}: took {took:.1f} s to stop")
    check(lines[-1:] == ["quorvel-report: stopped"], f"{name}: standard error {lines!r}")
    check(out == b"", f"{name}: standard output {out!r}")
    check(not os.path.exists(csv_path), f"{name}: a CSV was written")
    check(os.path.exists(os.path.join(out_dir, "ADMIN01.TXT")), f"{name}: the report already made is gone")
    check(sorted(os.listdir(out_dir)) == ["ADMIN01.TXT"], f"{name}: files left {os.listdir(out_dir)!r}")

# A closed standard error (as `| head -1` leaves it) ends nothing: the run
# goes on to its reports and its exit status.
out_dir = os.path.join(WORK, "closed", "reports")
read_end, write_end = os.pipe()
os.close(read_end)
p = subprocess.run([REPORT, "--world", WORLD, "--out", out_dir, "--timeout", "1", "ADMIN01", "con", "OLDBOX"],
                   stdout=subprocess.PIPE, stderr=write_end)
os.close(write_end)
check(p.returncode == 1, f"closed standard error: exit status {p.returncode} (a timed-out computer gives 1)")
check(sorted(os.listdir(out_dir)) == ["ADMIN01.TXT", "_con.TXT"],
      f"closed standard error: reports {sorted(os.listdir(out_dir))!r}")

if failures:
    print(f"{len(failures)} failed")
    sys.exit(1)
print("sweep-stop: all passed")
