#!/usr/bin/env python3
"""quorvel-report.exe --ad under Wine against the fixture's Samba DC (see
directory-under-wine.sh): the listing, --ad-base, --ad-filter,
--inactive-days, and the failures, each one line and exit 1.

    directory-under-wine.py QUORVEL_REPORT_EXE EXPECTED_JSON WORK_DIR
"""
import json
import subprocess
import sys
import time

REPORT, EXPECTED, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
PASSWORD = "Quorvel-Test-1"
USER = "CORP\\Administrator"
SERVERS = "OU=Servers,DC=corp,DC=example,DC=test"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(*args, password=PASSWORD):
    p = subprocess.run(["wine", REPORT, *args], input=(password + "\r\n").encode(), stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=240)
    err = [l for l in p.stderr.decode("cp1252").replace("\r", "").splitlines() if "Read access denied" not in l]
    return p.returncode, p.stdout, err


def listing(names):
    return "".join(n + "\r\n" for n in sorted(set(names), key=lambda n: (n.upper(), n))).encode()


computers = json.load(open(EXPECTED))["computers"]
enabled = [c for c in computers if not c["disabled"]]
named = [c["name"] for c in enabled if " " not in c["name"]] + ["DC1"]
account = ["--dc", "127.0.0.1", "--user", USER, "--password-stdin"]

status, out, err = run("--ad", *account)
check(status == 0, f"--ad: exit {status}, {err}")
check(out == listing(named), f"--ad: {len(out.splitlines())} names, expected {len(named)}")
check(any("LAB PC" in l and "not a computer name" in l for l in err), f"--ad: LAB PC not named: {err}")

cutoff = (time.time() - 30 * 86400 + 11644473600) * 10_000_000
cases = [
    (["--ad-base", SERVERS], [c["name"] for c in enabled if c["ou"] == "Servers"]),
    (["--ad-filter", "(operatingSystem=Windows Server*)"], [c["name"] for c in enabled if c["ou"] == "Servers"]),
    (["--inactive-days", "30"], [n for n in named if n == "DC1" or
                                 next(c for c in enabled if c["name"] == n).get("lastLogon", cutoff) >= cutoff]),
]
for extra, names in cases:
    status, out, err = run("--ad", *account, *extra)
    check(status == 0 and out == listing(names), f"--ad {extra}: exit {status}, {len(out.splitlines())} names "
                                                 f"(expected {len(names)}), {err[:3]}")

failing = [
    (account, "wrong", lambda l: USER in l and "127.0.0.1" in l and "49" in l),
    (["--dc", "127.0.0.2:1", "--user", USER, "--password-stdin"], PASSWORD, lambda l: "81" in l),
    (account + ["--ad-base", "OU=Nowhere,DC=corp,DC=example,DC=test"], PASSWORD, lambda l: "32" in l),
    (["--user", USER, "--password-stdin"], PASSWORD,
     lambda l: l == "quorvel-report: no domain controller found; name one with --dc"),
]
for args, password, says in failing:
    status, out, err = run("--ad", *args, password=password)
    check(status == 1 and out == b"" and len(err) == 1 and says(err[0]),
          f"--ad {args} with {password!r}: exit {status}, out {out[:40]!r}, err {err}")
    check(all(PASSWORD not in l for l in err), "the password shown")

print(f"{len(failures)} failed" if failures else "directory under Wine: all passed")
sys.exit(1 if failures else 0)
