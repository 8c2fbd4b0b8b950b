# A Samba domain controller on the loopback address for the directory's
# tests: provisioned into a folder of build/, loaded offline with computers,
# started and stopped by its PID. Samba and every program that talks to it
# run in a private mount namespace whose resolv.conf names 127.0.0.1 only,
# and Samba forwards to a dead loopback port: no name query leaves the machine.
#
# Source after env.sh. quorvel_samba_stop is called by quorvel_stop_services.
QUORVEL_SAMBA_REALM=CORP.EXAMPLE.TEST
QUORVEL_SAMBA_DOMAIN=CORP
QUORVEL_SAMBA_PASSWORD='Quorvel-Test-1'
QUORVEL_SAMBA_PID=""
QUORVEL_SAMBA_HOLD_PID=""

# "${QUORVEL_PRIVATE_DNS[@]}" CMD...: CMD with /etc/resolv.conf naming
# 127.0.0.1 (it becomes CMD: its PID is CMD's).
QUORVEL_PRIVATE_DNS=(unshare -m --propagation private sh -c
  'mount --bind "$0" /etc/resolv.conf && exec "$@"' "$BUILD/samba-resolv.conf")
quorvel_in_private_dns() {
  mkdir -p "$BUILD"
  echo 'nameserver 127.0.0.1' >"$BUILD/samba-resolv.conf"
  "${QUORVEL_PRIVATE_DNS[@]}" "$@"
}

# quorvel_samba_provision DIR: a new domain in DIR (what was there is removed).
quorvel_samba_provision() {
  local d="$1"
  rm -rf "${d:?}"
  mkdir -p "$d/log" "$d/run" "$d/ntp_signd"
  chmod 0750 "$d/ntp_signd"
  # The DC is DC1, not the machine's own name: a fixture computer carries that.
  if ! quorvel_in_private_dns samba-tool domain provision --targetdir="$d" --realm="$QUORVEL_SAMBA_REALM" \
      --domain="$QUORVEL_SAMBA_DOMAIN" --server-role=dc --dns-backend=SAMBA_INTERNAL \
      --host-name=DC1 --host-ip=127.0.0.1 --adminpass="$QUORVEL_SAMBA_PASSWORD" \
      --option='interfaces=lo' --option='bind interfaces only=yes' >"$d/log/provision.log" 2>&1; then
    echo "samba: provisioning failed (see $d/log/provision.log)" >&2
    tail -n 20 "$d/log/provision.log" >&2
    return 1
  fi
  sed -i "/^\[global\]/a\\
	log file = $d/log/log.%m\\
	pid directory = $d/run\\
	ncalrpc dir = $d/run/ncalrpc\\
	winbindd socket directory = $d/run/winbindd\\
	ntp signd socket directory = $d/ntp_signd\\
	dns forwarder = 127.0.0.1:5399" "$d/etc/smb.conf"
}

# quorvel_samba_load DIR LDIF: adds the entries offline (Samba stopped), in
# transactions of 1,000: ldbadd's one transaction over the whole file grows
# slower with its size (10,000 computers: 195 s in one, 72 s in
# pieces of 1,000).
quorvel_samba_load() {
  local d="$1" f
  rm -rf "$d/load"
  mkdir -p "$d/load"
  awk -v dir="$d/load" 'BEGIN { RS = ""; ORS = "\n\n" } {
    f = sprintf("%s/%05d.ldif", dir, int((NR - 1) / 1000))
    if (f != last) { if (last != "") close(last); last = f }
    print > f
  }' "$2"
  : >"$d/log/ldbadd.log"
  for f in "$d"/load/*.ldif; do
    ldbadd -H "$d/private/sam.ldb" --nosync "$f" >>"$d/log/ldbadd.log" 2>&1 || {
      echo "samba: ldbadd failed (see $d/log/ldbadd.log)" >&2
      tail -n 20 "$d/log/ldbadd.log" >&2
      return 1
    }
  done
  rm -rf "$d/load"
}

# quorvel_samba_start DIR: starts the DC and waits until LDAP answers.
quorvel_samba_start() {
  local d="$1" i
  # samba -i ends with its standard input: a named pipe held open by a sleeper.
  rm -f "$d/run/stdin"
  mkfifo "$d/run/stdin"
  sleep infinity >"$d/run/stdin" &
  QUORVEL_SAMBA_HOLD_PID=$!
  echo 'nameserver 127.0.0.1' >"$BUILD/samba-resolv.conf"
  "${QUORVEL_PRIVATE_DNS[@]}" samba -s "$d/etc/smb.conf" -i -l "$d/log" \
    --option="server services = -s3fs -winbindd -dnsupdate" <"$d/run/stdin" >"$d/log/samba.out" 2>&1 &
  QUORVEL_SAMBA_PID=$!
  for i in $(seq 1 300); do
    if ldapsearch -x -H ldap://127.0.0.1 -s base -b '' defaultNamingContext >/dev/null 2>&1; then
      return 0
    fi
    kill -0 "$QUORVEL_SAMBA_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "samba: the DC did not answer (see $d/log/samba.out)" >&2
  tail -n 20 "$d/log/samba.out" >&2
  quorvel_samba_stop
  return 1
}

# Stops what quorvel_samba_start started, waiting for the DC to end.
quorvel_samba_stop() {
  local i
  if [ -n "$QUORVEL_SAMBA_PID" ]; then
    kill "$QUORVEL_SAMBA_PID" 2>/dev/null || true
    for i in $(seq 1 100); do
      kill -0 "$QUORVEL_SAMBA_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$QUORVEL_SAMBA_PID" 2>/dev/null || true
    wait "$QUORVEL_SAMBA_PID" 2>/dev/null || true
    QUORVEL_SAMBA_PID=""
  fi
  if [ -n "$QUORVEL_SAMBA_HOLD_PID" ]; then
    kill "$QUORVEL_SAMBA_HOLD_PID" 2>/dev/null || true
    wait "$QUORVEL_SAMBA_HOLD_PID" 2>/dev/null || true
    QUORVEL_SAMBA_HOLD_PID=""
  fi
}

# quorvel_samba_fixture DIR COUNT LOCAL_NAME: the directory of the tests and
# the benchmark in DIR, running. COUNT computers from tests/e2e/samba/computers.py
# (DIR/data: computers.ldif, expected.json) and LOCAL_NAME, provisioned and
# loaded offline, started, the DC's A record in Samba's DNS (DsGetDcNameW
# asks there), and DIR/krb5.conf, exported as KRB5_CONFIG: Kerberos finds the
# realm's KDC from it, never through DNS (which would wait on the dead
# forwarder before NTLM is tried).
quorvel_samba_fixture() {
  local d="$1" count="$2" local_name="$3"
  mkdir -p "$d"
  python3 "$ROOT/tests/e2e/samba/computers.py" "$count" "$local_name" "$d/data" || return 1
  quorvel_samba_provision "$d/samba" || return 1
  quorvel_samba_load "$d/samba" "$d/data/computers.ldif" || return 1
  quorvel_samba_start "$d/samba" || return 1
  quorvel_in_private_dns samba-tool dns add 127.0.0.1 corp.example.test dc1 A 127.0.0.1 \
    -s "$d/samba/etc/smb.conf" -U "$QUORVEL_SAMBA_DOMAIN\\Administrator%$QUORVEL_SAMBA_PASSWORD" --use-kerberos=off \
    >"$d/samba/log/dns-add.log" 2>&1 || true
  cat >"$d/krb5.conf" <<KRB
[libdefaults]
	default_realm = $QUORVEL_SAMBA_REALM
	dns_lookup_kdc = false
	dns_lookup_realm = false
[realms]
	$QUORVEL_SAMBA_REALM = {
		kdc = 127.0.0.1
	}
	$QUORVEL_SAMBA_DOMAIN = {
		kdc = 127.0.0.1
	}
KRB
  export KRB5_CONFIG="$d/krb5.conf"
}
