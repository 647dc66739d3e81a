# Sourced by the build, run and test scripts: one 32-bit Wine prefix of the project's own, an X display, one wineserver.
ROOT=${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEARCH=win32
export WINEPREFIX=${WINEPREFIX:-$ROOT/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="

# Starts Xvfb on a free display unless one is usable; must run before the first wine command. Fails, with a
# message, when Xvfb gives no display within 10 s.
start_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local fd_file number
  fd_file=$(mktemp)
  Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$fd_file" 2>/dev/null &
  XVFB_PID=$!
  for _ in $(seq 100); do [ -s "$fd_file" ] && break; sleep 0.1; done
  number=$(head -n1 "$fd_file")
  rm -f "$fd_file"
  if [ -z "$number" ]; then
    echo "wine-env: Xvfb gave no display within 10 s (is it installed, and may it run here?)" >&2
    kill "$XVFB_PID" 2>/dev/null || true
    unset XVFB_PID
    return 1
  fi
  export DISPLAY=":$number"
}

ensure_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    wineboot -i >/dev/null 2>&1 </dev/null
    wineserver -w
  fi
}

# One wineserver for the whole run; Wine's helpers must not inherit the pipes of the first test. Its desktop
# process would end whenever no window is left and start again with the pipes of the next test that makes one,
# keeping them open to the end of the run: the holder keeps it alive (once built).
# A wineserver that already serves the prefix (a run of scripts/run.sh, a test loop) is left to whoever started it.
start_wineserver() {
  if wineserver -p 2>/dev/null; then WINESERVER_STARTED=1; fi
  local holder=$ROOT/build/bin/desktop_hold.exe
  if [ -f "$holder" ]; then wine "$holder" </dev/null >/dev/null 2>&1 & fi
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# Everything a run under Wine needs, in its order: the display, the prefix, the wineserver and its helpers.
start_wine() {
  start_display || return 1
  ensure_prefix
  start_wineserver
}

# OPC clients in this prefix reach a server through our proxy/stub DLL.
register_opc_proxy() {
  wine regsvr32 /s "Z:$ROOT/build/bin/opcproxy.dll"
}

# Ends only what start_wine started.
stop_wine() {
  if [ -n "${WINESERVER_STARTED:-}" ]; then wineserver -k 2>/dev/null || true; fi
  if [ -n "${XVFB_PID:-}" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
}
