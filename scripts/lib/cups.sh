# CUPS with the cups-pdf queue "PDF" as the default printer, for the Windows
# programs' printing under Wine. Sourced after env.sh; quorvel_stop_cups
# stops only a cupsd that quorvel_start_cups started.
QUORVEL_STARTED_CUPSD_PID=""
QUORVEL_CUPS_PPD="${QUORVEL_CUPS_PPD:-/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd}"

# Where cups-pdf puts the jobs of the current user: its "Out" setting with
# ${HOME} and ${USER} filled in (Debian's default is ${HOME}/PDF).
quorvel_cups_pdf_dir() {
  local user home out home_var='${HOME}' user_var='${USER}'
  user="$(id -un 2>/dev/null || echo root)"
  home="$(getent passwd "$user" 2>/dev/null | cut -d: -f6 || true)"
  home="${home:-${HOME:-/root}}"
  out="$(sed -n 's/^[[:space:]]*Out[[:space:]]\{1,\}//p' /etc/cups/cups-pdf.conf 2>/dev/null | tail -n 1 || true)"
  [ -n "$out" ] || out="$home_var/PDF"
  out="${out//"$home_var"/$home}"
  out="${out//"$user_var"/$user}"
  printf '%s\n' "$out"
}

quorvel_cups_ready() {
  lpstat -r 2>/dev/null | grep -q "is running"
}

quorvel_start_cups() {
  if ! quorvel_cups_ready; then
    # Start one; should another cupsd be starting at the same moment, ours
    # cannot bind and ends, and the other one serves.
    mkdir -p /run/cups /var/spool/cups /var/cache/cups /var/log/cups 2>/dev/null || true
    cupsd -f >/dev/null 2>&1 &
    QUORVEL_STARTED_CUPSD_PID=$!
    local i
    for i in $(seq 1 100); do
      quorvel_cups_ready && break
      sleep 0.1
    done
    kill -0 "$QUORVEL_STARTED_CUPSD_PID" 2>/dev/null || QUORVEL_STARTED_CUPSD_PID=""
    if ! quorvel_cups_ready; then
      echo "cups: cupsd did not start" >&2
      return 1
    fi
  fi

  if ! lpstat -p PDF >/dev/null 2>&1; then
    lpadmin -p PDF -v cups-pdf:/ -E -P "$QUORVEL_CUPS_PPD" 2>/dev/null || { echo "cups: lpadmin -p PDF failed" >&2; return 1; }
  fi
  cupsenable PDF >/dev/null 2>&1 || true
  cupsaccept PDF >/dev/null 2>&1 || true
  lpadmin -d PDF >/dev/null 2>&1 || true
  local i
  for i in $(seq 1 100); do
    if lpstat -d 2>/dev/null | grep -q ": PDF$" && lpstat -p PDF 2>/dev/null | grep -q "enabled"; then
      break
    fi
    sleep 0.1
  done
  if ! lpstat -d 2>/dev/null | grep -q ": PDF$"; then
    echo "cups: PDF is not the default printer" >&2
    return 1
  fi

  QUORVEL_PDF_DIR="$(quorvel_cups_pdf_dir)"
  mkdir -p "$QUORVEL_PDF_DIR" 2>/dev/null || true
  export QUORVEL_PDF_DIR
}

quorvel_stop_cups() {
  if [ -n "$QUORVEL_STARTED_CUPSD_PID" ]; then
    kill "$QUORVEL_STARTED_CUPSD_PID" >/dev/null 2>&1 || true
    local i
    for i in $(seq 1 50); do
      kill -0 "$QUORVEL_STARTED_CUPSD_PID" 2>/dev/null || break
      sleep 0.1
    done
    QUORVEL_STARTED_CUPSD_PID=""
  fi
}
