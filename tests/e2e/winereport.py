"""What the end-to-end scripts under Wine share: running quorvel-report.exe
through scripts/wine-exec, Windows paths for Linux ones, the checks, the CSV
files the program writes, and wmic's raw values."""
import csv
import io
import os
import re
import subprocess
import sys

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)
    return ok


def finish(agreed):
    if failures:
        print(f"{len(failures)} check(s) failed")
        sys.exit(1)
    print(agreed)


def windows(path):
    return "Z:" + path.replace("/", "\\")


class Wine:
    def __init__(self, wine_exec, report):
        self.wine_exec, self.report = wine_exec, report
        root = os.path.dirname(os.path.dirname(os.path.abspath(wine_exec)))
        self.prefix = os.environ.get("QUORVEL_WINEPREFIX") or os.path.join(root, "build", "wineprefix")
        self.outputs = []  # the bytes of every run's standard output and error

    def run(self, *args, stdin=b"", env=None):
        """(exit status, standard output bytes, standard error lines) of one
        run; Wine's harmless "Read access denied" lines left out."""
        p = subprocess.run([self.wine_exec, self.report, *args], input=stdin, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, env=None if env is None else {**os.environ, **env})
        self.outputs += [p.stdout, p.stderr]
        err = [l for l in p.stderr.decode("cp1252", errors="replace").replace("\r", "").splitlines()
               if "Read access denied" not in l]
        return p.returncode, p.stdout, err

    def local_name(self):
        _, directory, _ = self.run("--directory")
        return directory.split(b"\r\n")[0].decode("cp1252").removeprefix("Local Computer: ")

    def wmic(self, cls, prop):
        """The values of one property of every instance as wmic prints them
        (UTF-16, a header line, one padded line each). wmic is the yardstick,
        not what is tested: one that prints nothing, as it now and then does
        on a busy machine, is asked again, twice at most. A header without
        values is a property that is null, or a class without instances."""
        values = []
        for _ in range(3):
            p = subprocess.run([self.wine_exec, "wmic", cls, "get", prop], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
            text = p.stdout.decode("utf-16", errors="replace").replace("\r", "")
            values = [l.rstrip(" ") for l in text.split("\n")[1:] if l.strip(" ")]
            if values or text.split("\n")[0].strip(" ") == prop:
                break
        return values


def read_csv(path):
    """The rows of a CSV the program writes, after checking its byte-order
    mark and CR LF line ends; None when those are wrong."""
    with open(path, "rb") as f:
        raw = f.read()
    if not check(raw.startswith(b"\xef\xbb\xbf") and raw.endswith(b"\r\n") and
                 raw.count(b"\n") == raw.count(b"\r\n"), f"{path}: byte-order mark or CR LF missing"):
        return None
    return list(csv.reader(io.StringIO(raw[3:].decode("utf-8"), newline="")))


def csv_records(path):
    """The header and one dict per row, by Computer."""
    rows = read_csv(path) or [[]]
    return rows[0], {r[0]: dict(zip(rows[0], r)) for r in rows[1:]}


PROGRESS = re.compile(r"quorvel-report: \[(\d+)/(\d+)\] (.*): (ok|partial|unreachable|timed out)(?:: (.*))?")
LOCAL_TIME = re.compile(r"(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)([+-])(\d\d):(\d\d) ")


def statuses(err):
    """NAME -> (status, problems) from the progress lines of a sweep."""
    ended = {}
    for line in err:
        if m := PROGRESS.fullmatch(line):
            ended[m.group(3)] = (m.group(4), m.group(5))
    return ended
