#!/usr/bin/env python3
"""The directory fixture's computers, as LDIF for ldbadd and as the lists a
test expects.

    computers.py COUNT LOCAL_NAME OUT_DIR

writes OUT_DIR/computers.ldif and OUT_DIR/expected.json. A quarter are
servers in OU=Servers, the rest workstations in OU=Workstations; every 10th
is disabled, every 7th has no lastLogonTimestamp, every 5th of the others
last logged on 400 days ago, the rest a day ago. LOCAL_NAME is one more
workstation (the sweep's one reachable computer), and "LAB PC" one whose
name is not a computer name.
"""
import json
import os
import sys
import time

BASE = "DC=corp,DC=example,DC=test"
OUS = {"Servers": "Windows Server 2022", "Workstations": "Windows 11 Pro"}


def filetime(unix_seconds):
    return int((unix_seconds + 11644473600) * 10_000_000)


def computers(count, local):
    now = time.time()
    out = []
    for i in range(1, count + 1):
        server = i <= count // 4
        c = {"name": f"SRV{i:04d}" if server else f"WS{i:05d}", "ou": "Servers" if server else "Workstations",
             "disabled": i % 10 == 0}
        if i % 7 != 0:
            c["lastLogon"] = filetime(now - (400 if i % 5 == 0 else 1) * 86400)
        out.append(c)
    out.append({"name": local, "ou": "Workstations", "disabled": False, "lastLogon": filetime(now - 3600)})
    out.append({"name": "LAB PC", "ou": "Workstations", "disabled": False, "lastLogon": filetime(now - 3600)})
    return out


def ldif(cs):
    parts = []
    for ou in OUS:
        parts.append(f"dn: OU={ou},{BASE}\nobjectClass: organizationalUnit\nou: {ou}\n")
    for c in cs:
        lines = [f"dn: CN={c['name']},OU={c['ou']},{BASE}", "objectClass: computer",
                 f"sAMAccountName: {c['name'].replace(' ', '')}$",
                 f"userAccountControl: {4098 if c['disabled'] else 4096}",
                 f"dNSHostName: {c['name'].replace(' ', '').lower()}.corp.example.test",
                 f"operatingSystem: {OUS[c['ou']]}"]
        if "lastLogon" in c:
            lines.append(f"lastLogonTimestamp: {c['lastLogon']}")
        parts.append("\n".join(lines) + "\n")
    return "\n".join(parts)


if __name__ == "__main__":
    count, local, out_dir = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    cs = computers(count, local)
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "computers.ldif"), "w") as f:
        f.write(ldif(cs))
    with open(os.path.join(out_dir, "expected.json"), "w") as f:
        json.dump({"base": BASE, "computers": cs}, f)
