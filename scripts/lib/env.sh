# Shared by the scripts: the project's folders and the services the Windows
# side needs (Xvfb, a Wine prefix with one wineserver, CUPS). Everything that
# is started here is stopped by quorvel_stop_services, which the scripts call
# from an EXIT trap.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$ROOT/build"
QUORVEL_STARTED_PIDS=()
QUORVEL_STARTED_WINESERVER=0

# quorvel_configure PRESET [BUILD_DIR]: configures one CMake preset, its log in
# build/configure-PRESET.log (shown on failure). A build folder made with
# another compiler (the toolchain changed since) cannot be configured again:
# it is started afresh, once.
quorvel_configure() {
  local preset="$1" dir="${2:-$BUILD/$1}" log="$BUILD/configure-$1.log"
  mkdir -p "$BUILD"
  cmake --preset "$preset" -B "$dir" >"$log" 2>&1 && return 0
  if [ -f "$dir/CMakeCache.txt" ]; then
    rm -rf "${dir:?}"
    cmake --preset "$preset" -B "$dir" >"$log" 2>&1 && return 0
  fi
  cat "$log" >&2
  return 1
}

quorvel_wine_env() {
  export WINEPREFIX="${QUORVEL_WINEPREFIX:-$BUILD/wineprefix}"
  export WINEDEBUG=-all
  export WINEARCH=win64
  # No Mono or Gecko install prompts.
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# A Wine prefix under the build folder and one persistent wineserver for the run.
quorvel_start_wine() {
  quorvel_wine_env
  mkdir -p "$WINEPREFIX"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # A new prefix goes on installing (services, devices) after wineboot
    # returns; let it finish so tests see a prefix that no longer changes.
    if ! wineboot -i >"$BUILD/wineboot.log" 2>&1; then
      echo "env: wineboot -i failed for $WINEPREFIX (see $BUILD/wineboot.log):" >&2
      tail -n 20 "$BUILD/wineboot.log" >&2
      return 1
    fi
    wineserver -w >/dev/null 2>&1 || true
  fi
  # -p: a wineserver that stays for the whole run; one already running for
  # this prefix answers with an error, which is fine.
  wineserver -p >/dev/null 2>&1 || true
  QUORVEL_STARTED_WINESERVER=1
  if ! wineboot >"$BUILD/wineboot.log" 2>&1; then
    echo "env: wineboot failed for $WINEPREFIX (see $BUILD/wineboot.log):" >&2
    tail -n 20 "$BUILD/wineboot.log" >&2
    return 1
  fi
  quorvel_wine_window_manager
}

# On our own Xvfb no window manager runs, and Wine waits 2 s for one each
# time a window it leaves to the manager is hidden: every message box and
# dialog that closes. There Wine manages its windows itself; on the caller's
# display (which has a window manager) the manager does.
quorvel_wine_window_manager() {
  local key='HKCU\Software\Wine\X11 Driver'
  if [ -n "${QUORVEL_XVFB_DISPLAY:-}" ] && [ "${DISPLAY:-}" = "$QUORVEL_XVFB_DISPLAY" ]; then
    wine reg add "$key" /v Managed /d N /f >/dev/null 2>&1 || true
  else
    wine reg delete "$key" /v Managed /f >/dev/null 2>&1 || true
  fi
}

# A display for windows: the caller's, or an Xvfb of our own. Xvfb picks a
# free display number itself (-displayfd) and takes it with its lock file, so
# two runs started at once never share a display (and with it the focus and
# the clipboard).
quorvel_start_xvfb() {
  if [ -n "${DISPLAY:-}" ] && [ -z "${QUORVEL_OWN_DISPLAY:-}" ]; then
    return 0
  fi
  local numfile pid n="" i
  numfile="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
  pid=$!
  QUORVEL_STARTED_PIDS+=("$pid")
  # The number is written once the server accepts connections.
  for i in $(seq 1 300); do
    n="$(tr -dc 0-9 <"$numfile")"
    [ -n "$n" ] && [ "$(tail -c 1 "$numfile" | od -An -c | tr -d ' ')" = '\n' ] && break
    n=""
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$numfile"
  if [ -z "$n" ]; then
    echo "env: Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$n"
  export QUORVEL_XVFB_DISPLAY=":$n"
}

quorvel_stop_services() {
  if [ "$QUORVEL_STARTED_WINESERVER" = 1 ]; then
    wineserver -k >/dev/null 2>&1 || true
  fi
  local pid
  for pid in "${QUORVEL_STARTED_PIDS[@]}"; do
    kill "$pid" >/dev/null 2>&1 || true
  done
  if declare -F quorvel_stop_cups >/dev/null; then quorvel_stop_cups; fi
}
