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

python3 "$HERE/samba/computers.py" 1200 "$local_name" "$WORK/data"
quorvel_samba_provision "$WORK/samba"
quorvel_samba_load "$WORK/samba" "$WORK/data/computers.ldif"
quorvel_samba_start "$WORK/samba"
# DsGetDcNameW asks Samba's DNS for the domain's DC and its address.
quorvel_in_private_dns samba-tool dns add 127.0.0.1 corp.example.test dc1 A 127.0.0.1 \
  -s "$WORK/samba/etc/smb.conf" -U "CORP\\Administrator%$QUORVEL_SAMBA_PASSWORD" --use-kerberos=off \
  >"$WORK/samba/log/dns-add.log" 2>&1 || true

# Kerberos asks for the realm's KDC here, never through DNS (which would
# wait on the dead forwarder before NTLM is tried).
cat >"$WORK/krb5.conf" <<KRB
[libdefaults]
	default_realm = CORP.EXAMPLE.TEST
	dns_lookup_kdc = false
	dns_lookup_realm = false
[realms]
	CORP.EXAMPLE.TEST = {
		kdc = 127.0.0.1
	}
	CORP = {
		kdc = 127.0.0.1
	}
KRB
export KRB5_CONFIG="$WORK/krb5.conf"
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
