"""What the ODBC tests share: a PostgreSQL of their own (scripts/lib/postgres.sh)
and unixODBC configured by files in the test's folder, never /etc (the
packages' own driver entries write a log per process to /tmp)."""
import glob
import os
import socket
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
POSTGRES_SH = os.path.join(HERE, "..", "..", "scripts", "lib", "postgres.sh")
DRIVER = "PostgreSQL Unicode"


def odbc_environment(work):
    """The environment under which the driver manager reads only WORK/odbc."""
    drivers = sorted(glob.glob("/usr/lib/*/odbc/psqlodbcw.so"))
    if not drivers:
        sys.exit("odbc: no psqlODBC driver (Debian package odbc-postgresql); scripts/setup installs it")
    folder = os.path.join(work, "odbc")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "odbcinst.ini"), "w") as f:
        f.write("[%s]\nDriver=%s\nDebug=0\nCommLog=0\n" % (DRIVER, drivers[-1]))
    open(os.path.join(folder, "odbc.ini"), "w").close()
    env = dict(os.environ)
    env["ODBCSYSINI"] = folder
    env["ODBCINI"] = os.path.join(folder, "odbc.ini")
    suppressions = "suppressions=" + os.path.join(HERE, "odbc-driver.supp")
    env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS"), suppressions]))
    return env


def connection(port, user="postgres", database="postgres", extra=""):
    return "Driver={%s};Server=127.0.0.1;Port=%s;Database=%s;Uid=%s;%s" % (DRIVER, port, database, user, extra)


def free_port():
    """A port of 127.0.0.1 that nothing listens on (for now)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    def __init__(self, work):
        self.folder = os.path.join(work, "server")
        self.start()

    def start(self):
        """Starts it (again: on another port)."""
        self._shell("quorvel_start_postgres")
        self.port = open(os.path.join(self.folder, "port")).read().strip()

    def _shell(self, command):
        subprocess.run(["bash", "-c", 'source "$1"; %s "$2"' % command, "postgres", POSTGRES_SH, self.folder],
                       check=True)

    def stop(self):
        self._shell("quorvel_stop_postgres")

    def psql(self, sql, database="postgres"):
        result = subprocess.run(
            ["psql", "-h", "127.0.0.1", "-p", self.port, "-U", "postgres", "-d", database, "-X", "-q",
             "-v", "ON_ERROR_STOP=1", "-A", "-t", "-F", "|"], input=sql, capture_output=True, text=True)
        if result.returncode != 0:
            sys.exit("odbc: psql failed:\n" + result.stderr)
        return result.stdout

    def add_password_user(self, user, password):
        """A role that must give its password (every other connects trusted)."""
        self.psql("CREATE ROLE %s LOGIN PASSWORD '%s'; GRANT ALL ON SCHEMA public TO %s;" % (user, password, user))
        hba = os.path.join(self.folder, "data", "pg_hba.conf")
        lines = open(hba).read()
        with open(hba, "w") as f:
            f.write("host all %s 127.0.0.1/32 scram-sha-256\n" % user + lines)
        self.psql("SELECT pg_reload_conf();")
