#!/usr/bin/env python3
"""The history's store in a real PostgreSQL over ODBC: starts the server and
runs the store's tests (OdbcTest.cpp) against it.

    history-odbc.py HISTORY_ODBC_TESTS WORK_DIR
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import odbc_server  # noqa: E402

TESTS, WORK = sys.argv[1], os.path.abspath(sys.argv[2])
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
server = odbc_server.Server(WORK)
try:
    env = odbc_server.odbc_environment(WORK)
    env["QUORVEL_TEST_ODBC"] = odbc_server.connection(server.port).split("Uid=")[0]
    status = subprocess.run([TESTS], env=env, timeout=280).returncode
finally:
    server.stop()
sys.exit(status)
