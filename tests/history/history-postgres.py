#!/usr/bin/env python3
"""The history's schema and two nights of it in a real PostgreSQL: the
schema's statements load unchanged, the rows copy over, and the README's
queries give the same answers there as in the SQLite file.

    history-postgres.py HISTORY_TOOL README.md WORK_DIR
"""
import os
import re
import shutil
import sqlite3
import subprocess
import sys

TOOL, README, WORK = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
POSTGRES_SH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib", "postgres.sh")
TABLES = ["runs", "computers", "states", "state_values", "computer_runs", "disk_free"]


def readme_queries():
    text = open(README, encoding="utf-8").read()
    queries = dict(re.findall(r"```sql\n-- query: (\S+)\n(.*?)```", text, re.S))
    if set(queries) != {"c-drive-under-10-percent", "last-answered"}:
        sys.exit("history-postgres: the README's queries not found: %s" % sorted(queries))
    return queries


def literal(value):
    if value is None:
        return "NULL"
    if isinstance(value, (int, float)):
        return repr(value)
    return "'" + value.replace("'", "''") + "'"


def postgres(command, folder):
    subprocess.run(["bash", "-c", 'source "$1"; %s "$2"' % command, "postgres", POSTGRES_SH, folder], check=True)


def psql(port, *args, sql=None):
    result = subprocess.run(
        ["psql", "-h", "127.0.0.1", "-p", port, "-U", "postgres", "-d", "postgres", "-X", "-q",
         "-v", "ON_ERROR_STOP=1", "-A", "-t", "-F", "|", *args],
        input=sql, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("history-postgres: psql failed:\n" + result.stderr)
    return result.stdout


def text_of(value):
    if value is None:
        return ""
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return str(value)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    db = os.path.join(WORK, "history.db")
    for night in ("1", "2"):
        subprocess.run([TOOL, "night", db, "60", night], check=True)
    schema = subprocess.run([TOOL, "schema"], check=True, capture_output=True, text=True).stdout
    queries = readme_queries()

    lite = sqlite3.connect(db)
    answers = {name: [[text_of(v) for v in row] for row in lite.execute(sql)] for name, sql in queries.items()}
    low = answers["c-drive-under-10-percent"]
    if not low or len(low) == 60:
        sys.exit("history-postgres: the fixture should have some computers with C: under 10 %%, not %d" % len(low))
    inserts = []
    for table in TABLES:
        columns = [c[1] for c in lite.execute("PRAGMA table_info(%s)" % table)]
        for row in lite.execute("SELECT * FROM %s" % table):
            inserts.append("INSERT INTO %s (%s) VALUES (%s);" % (table, ", ".join(columns), ", ".join(map(literal, row))))
    counts = {t: lite.execute("SELECT count(*) FROM %s" % t).fetchone()[0] for t in TABLES}
    lite.close()

    folder = os.path.join(WORK, "server")
    postgres("quorvel_start_postgres", folder)
    try:
        port = open(os.path.join(folder, "port")).read().strip()
        psql(port, sql=schema)
        psql(port, sql="BEGIN;\n" + "\n".join(inserts) + "\nCOMMIT;\n")
        for table in TABLES:
            got = int(psql(port, "-c", "SELECT count(*) FROM %s" % table).strip())
            if got != counts[table]:
                sys.exit("history-postgres: %s: %d rows in PostgreSQL, %d in SQLite" % (table, got, counts[table]))
        for name, sql in queries.items():
            rows = [line.split("|") for line in psql(port, sql=sql).splitlines() if line]
            if rows != answers[name]:
                sys.exit("history-postgres: %s differs:\nSQLite: %s\nPostgreSQL: %s" % (name, answers[name], rows))
            print("%s: %d rows, the same in both" % (name, len(rows)))
    finally:
        postgres("quorvel_stop_postgres", folder)


main()
