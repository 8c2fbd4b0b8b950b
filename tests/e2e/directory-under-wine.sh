#!/usr/bin/env bash
# The directory on the real platform: a Samba domain controller on loopback,
# provisioned once for this test into WORK_DIR, loaded with the fixture's
# computers (tests/e2e/samba/computers.py), then the directory's contract
# (wldap32, DsGetDcNameW) and quorvel-report.exe --ad against it. Samba and
# the Wine programs run where /etc/resolv.conf names 127.0.0.1 only.
#
#   directory-under-wine.sh CONTRACT_TESTS_EXE QUORVEL_REPORT_EXE WORK_DIR
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/../../scripts/lib/env.sh"
source "$HERE/../../scripts/lib/samba.sh"
CONTRACT="$1" REPORT="$2" WORK="$3"
quorvel_wine_env
trap quorvel_samba_stop EXIT

rm -rf "$WORK"
mkdir -p "$WORK"
# The local computer's name as Wine gives it: the fixture has a computer of that name.
local_name="$(wine "$REPORT" --directory 2>/dev/null </dev/null | head -n 1 | tr -d '\r' | sed 's/^Local Computer: //')"
[ -n "$local_name" ] || { echo "FAIL: no local computer name" >&2; exit 1; }

quorvel_samba_fixture "$WORK" 1200 "$local_name"
export QUORVEL_DC_USER='CORP\Administrator' QUORVEL_DC_PASSWORD="$QUORVEL_SAMBA_PASSWORD"
eval "$(python3 - "$WORK/data/expected.json" <<'PY'
import json, sys
cs = json.load(open(sys.argv[1]))["computers"]
# The DC's own account is an enabled computer too.
print(f"export QUORVEL_DC_COMPUTERS={len(cs) + 1}")
print(f"export QUORVEL_DC_ENABLED={sum(not c['disabled'] for c in cs) + 1}")
print(f"export QUORVEL_DC_SERVERS={sum(c['ou'] == 'Servers' for c in cs)}")
PY
)"
status=0
quorvel_in_private_dns wine "$CONTRACT" || status=1
quorvel_in_private_dns python3 "$HERE/directory-under-wine.py" "$REPORT" "$WORK/data/expected.json" "$WORK" || status=1
exit $status
