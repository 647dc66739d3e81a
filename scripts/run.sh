#!/usr/bin/env bash
# Installs what is missing, builds, and runs dactoserver under Wine with the sample configuration of two devices
# (tools/sample), in build/run, until Ctrl-C. The window goes to the user's display when it is usable, else to a
# private Xvfb.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
bash scripts/install-deps.sh
bash scripts/build.sh

RUN=$ROOT/build/run
mkdir -p "$RUN"
cp build/bin/dactoserver.exe "$RUN/"
devices=(tools/sample/kotelna.ini tools/sample/vymenik.ini)
# Wine's drive Z: is the Linux root, so a device file's full Windows path is Z: and its Linux path with backslashes.
{
  printf '[MAIN]\r\nPocetDacto=%d\r\n' "${#devices[@]}"
  for i in "${!devices[@]}"; do
    cp "${devices[$i]}" "$RUN/"
    path="$RUN/$(basename "${devices[$i]}")"
    printf 'ININame#%d=Z:%s\r\n' "$i" "${path//\//\\}"
  done
} >"$RUN/dactoserver.ini"

. scripts/wine-env.sh
trap stop_wine EXIT
start_display
ensure_prefix
start_wineserver
cat <<INFO
dactoserver runs on display $DISPLAY (Ctrl-C ends it).
  program and configuration: $RUN/dactoserver.exe, $RUN/dactoserver.ini, $RUN/*.ini
  logs: $RUN/dacto_log.txt (main log), $RUN/paket_log.txt (packet log)
INFO
cd "$RUN"
# A Wine GUI program ignores SIGINT: Ctrl-C closes its window instead, as a user would, so that it ends cleanly.
wine "$RUN/dactoserver.exe" &
server=$!
stop_server() {
  wine taskkill /im dactoserver.exe >/dev/null 2>&1 || true
  for _ in $(seq 100); do kill -0 "$server" 2>/dev/null || return 0; sleep 0.1; done
}
trap 'stop_server; exit 0' INT TERM
wait "$server"
