#!/usr/bin/env python3
"""quorvel-report.exe --csv under Wine against Wine's own wmic: the local
computer's plain values are the raw values wmic prints for the same
properties (a WMI date as ISO 8601 with its offset), and the section counts
are the blocks of the report file.

    csv-vs-wmic.py WINE_EXEC QUORVEL_REPORT_EXE WORK_DIR
"""
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from winereport import Wine, check, csv_records, finish, windows  # noqa: E402

WINE_EXEC, REPORT, WORK = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
wine = Wine(WINE_EXEC, REPORT)
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)

local = wine.local_name()
check(local != "", "no local computer name")
out, summary = os.path.join(WORK, "reports"), os.path.join(WORK, "summary.csv")
status, stdout, err = wine.run("--out", windows(out), "--csv", windows(summary), local)
check(status == 0 and stdout == b"", f"sweep: {status} {err!r}")
header, rows = csv_records(summary)
row = rows.get(local, {})
check(row.get("Status") == "ok", f"csv: the local row {row!r}")


def wmi_date(raw):
    """yyyymmddHHMMSS.mmmmmm+UUU (minutes east) as YYYY-MM-DDTHH:MM:SS+HH:MM."""
    m = re.fullmatch(r"(\d{4})(\d\d)(\d\d)(\d\d)(\d\d)(\d\d)\.\d{6}([+-])(\d{3})", raw)
    if not m:
        return raw
    east = int(m.group(8))
    return (f"{m.group(1)}-{m.group(2)}-{m.group(3)}T{m.group(4)}:{m.group(5)}:{m.group(6)}"
            f"{m.group(7)}{east // 60:02d}:{east % 60:02d}")


def as_read(raw):
    return raw


# The CSV's column, wmic's alias for the class, and what the plain value is
# made of the raw one. Values that change by themselves are left out: wmic
# reads them at another moment.
PROPERTIES = [
    ("TotalPhysicalMemory", "computersystem", as_read),  # bytes, given as text
    ("TotalVirtualMemorySize", "os", as_read),
    ("TotalVisibleMemorySize", "os", as_read),
    ("SizeStoredInPagingFiles", "os", as_read),
    ("CodeSet", "os", as_read),
    ("CountryCode", "os", as_read),
    ("Locale", "os", as_read),
    ("InstallDate", "os", wmi_date),
    ("LastBootUpTime", "os", wmi_date),
    ("Organization", "os", as_read),
    ("Version", "os", as_read),
    ("SystemType", "computersystem", as_read),
    ("Domain", "computersystem", as_read),
    ("WindowsDirectory", "os", as_read),
    ("SystemDirectory", "os", as_read),
    ("NumberOfProcessors", "computersystem", as_read),
    ("RegisteredUser", "os", as_read),
    ("PrimaryOwnerName", "computersystem", as_read),
    ("BuildType", "os", as_read),
    ("Caption", "os", as_read),
    ("Description", "computersystem", as_read),
    ("EnableDaylightSavingsTime", "computersystem", lambda raw: {"TRUE": "True", "FALSE": "False"}.get(raw, raw)),
]
check(set(p for p, _, _ in PROPERTIES) <= set(header), "csv: a column missing")
for prop, cls, plain in PROPERTIES:
    values = wine.wmic(cls, prop)
    expected = plain(values[0]) if values else ""
    check(row.get(prop) == expected, f"csv: {prop} {row.get(prop)!r}, wmic's {values[:1]!r} is {expected!r}")

# Those wmic has a value for, as WMI gives them: digits, a date with its
# offset, the build Wine names.
check(re.fullmatch(r"\d+", row.get("TotalVisibleMemorySize", "")) and re.fullmatch(r"\d+", row.get("NumberOfProcessors", "")),
      f"csv: counts {row.get('TotalVisibleMemorySize')!r} {row.get('NumberOfProcessors')!r}")
check(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d", row.get("InstallDate", "")) is not None,
      f"csv: InstallDate {row.get('InstallDate')!r}")

# The section counts are the blocks of the report file: one head line each.
with open(os.path.join(out, local + ".TXT"), "rb") as f:
    lines = f.read().decode("cp1252").split("\r\n")
HEADS = {"LogicalDisks": "Drive Letter: ", "Printers": "Net Printer Name: ", "Shares": "Share Name: ",
         "RunningServices": "Service Display Name: ", "NetworkAdapters": "NIC Name: "}
for column, head in HEADS.items():
    blocks = sum(1 for l in lines if l.startswith(head))
    check(row.get(column) == str(blocks), f"csv: {column} {row.get(column)!r}, the report has {blocks}")
disks = wine.wmic("logicaldisk", "Name")
check(disks != [] and row.get("LogicalDisks") == str(len(disks)), f"csv: LogicalDisks {row.get('LogicalDisks')!r}, "
      f"wmic lists {disks!r}")

finish("the CSV agrees with wmic")
