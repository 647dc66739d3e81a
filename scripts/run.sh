#!/usr/bin/env bash
# Installs what is missing, builds, and runs dactoserver under Wine with the sample configuration of two devices
# (tools/sample), in build/run, until Ctrl-C, against two simulated controllers: "Kotelna" (family Virlo80) over TCP
# on a free port of 127.0.0.1 and "Vymenik" (family Dacto) over a serial pty linked as COM7 of the Wine prefix. The
# simulators' ports are free ones, printed at the start. The window goes
# to the user's display when it is usable, else to a private Xvfb. The OPC client opcwatch subscribes to every
# variable and prints each change; Vymenik's return temperature moves so that there are changes.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
bash scripts/install-deps.sh
bash scripts/build.sh

RUN=$ROOT/build/run
mkdir -p "$RUN"
cp build/bin/dactoserver.exe "$RUN/"

. scripts/wine-env.sh
sims=()
stop_sims() { for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap 'stop_sims; stop_wine' EXIT
start_wine
register_opc_proxy  # the server registers itself at its start

# The controllers, on ports that the system hands out: the values of the sample variables, every request and
# answer logged in hex. Each says its ports in its ready file once it listens.
start_sim() {  # name, options...
  local name=$1
  shift
  rm -f "$RUN/sim-$name.ready"
  "$ROOT/build/bin/dactosim" --control 0 --ready "$RUN/sim-$name.ready" --verbose "$@" 2>"$RUN/sim-$name.log" &
  sims+=($!)
  for _ in $(seq 100); do [ -s "$RUN/sim-$name.ready" ] && return 0; sleep 0.1; done
  echo "run.sh: the simulator of $name did not start; its log: $RUN/sim-$name.log" >&2
  exit 1
}
ready_port() { sed -n "s/.*$2=\([0-9]*\).*/\1/p" "$RUN/sim-$1.ready"; }  # name, tcp or control
start_sim kotelna --tcp 0 --station 1 \
  --var 100=07418000 --var 101=03 --var 102=0186 --var 103=00
# Vymenik: return temperature 42.25, running hours 12345 (a two-byte "STEP" count: the bytes of a "DELTATIME" or
# "DELTATIMELONG" variable are polled but never become its value), revision on 20 October 2016.
start_sim vymenik --pty "$WINEPREFIX/dosdevices/com7" --station 2 \
  --var 200=42290000 --var 210=3039 --var 220=3000
if [ ! -e "$WINEPREFIX/dosdevices/com7" ]; then
  echo "run.sh: COM7 ($WINEPREFIX/dosdevices/com7) is missing although the simulator of Vymenik listens;" \
    "its log: $RUN/sim-vymenik.log" >&2
  exit 1
fi
kotelna_port=$(ready_port kotelna tcp)
kotelna_control=$(ready_port kotelna control)
vymenik_control=$(ready_port vymenik control)

devices=(tools/sample/kotelna.ini tools/sample/vymenik.ini)
# Wine's drive Z: is the Linux root, so a device file's full Windows path is Z: and its Linux path with backslashes.
{
  printf '[MAIN]\r\nPocetDacto=%d\r\n' "${#devices[@]}"
  for i in "${!devices[@]}"; do
    path="$RUN/$(basename "${devices[$i]}")"
    cp "${devices[$i]}" "$path"
    printf 'ININame#%d=Z:%s\r\n' "$i" "${path//\//\\}"
  done
} >"$RUN/dactoserver.ini"
# Kotelna's TCP port is the one its simulator was given.
sed -i "s/^COMPortSocket=.*/COMPortSocket=$kotelna_port/" "$RUN/kotelna.ini"

sim_command() { exec 3<>"/dev/tcp/127.0.0.1/$1" && echo "$2" >&3 && timeout 2 head -n1 <&3; exec 3>&-; }
sim_stats() { sim_command "$1" stats; }
# Vymenik's return temperature (IEEE single) swings between 40 and 47.75 degrees in steps of 0.25 every 2 s.
move_values() {
  local step=0
  while sleep 2; do
    local i=$((step % 64))
    [ "$i" -ge 32 ] && i=$((63 - i))
    sim_command "$vymenik_control" "set 200 $(printf '%04X0000' $((0x4220 + i)))" >/dev/null || true
    step=$((step + 1))
  done
}

cat <<INFO
dactoserver runs on display $DISPLAY (Ctrl-C ends it).
  program and configuration: $RUN/dactoserver.exe, $RUN/dactoserver.ini, $RUN/*.ini
  logs: $RUN/dacto_log.txt (main log), $RUN/paket_log.txt (packet log)
  controllers: Kotelna on TCP 127.0.0.1:$kotelna_port (commands on $kotelna_control),
  Vymenik on COM7 (commands on $vymenik_control);
  what they hear and say: $RUN/sim-kotelna.log, $RUN/sim-vymenik.log
  OPC: ProgID dactoserver.TVirlo80.1 in the prefix $WINEPREFIX; opcwatch prints each change of every variable
INFO
cd "$RUN"
# The log keeps the lines of earlier runs: only a start line after these belongs to this run.
logged=$(wc -l 2>/dev/null <"$RUN/dacto_log.txt" || echo 0)
# A Wine GUI program ignores SIGINT: Ctrl-C closes its window instead, as a user would, so that it ends cleanly.
wine "$RUN/dactoserver.exe" &
server=$!
stop_server() {
  wine taskkill /im dactoserver.exe >/dev/null 2>&1 || true
  for _ in $(seq 100); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
}
move_values &
mover=$!
# The client comes once the server has registered its class, so that COM hands it the running server; earlier,
# COM would start a second server, and the two would take the controllers' ports from each other.
for _ in $(seq 300); do
  tail -n +$((logged + 1)) "$RUN/dacto_log.txt" 2>/dev/null | grep -q "Nove spusteni" && break
  sleep 0.1
done
wine "$ROOT/build/bin/opcwatch.exe" &
watch=$!
stop_all() {
  kill "$mover" 2>/dev/null || true
  kill "$watch" 2>/dev/null || true
  stop_server
  stop_sims
}
trap 'stop_all; exit 0' INT TERM
# The polling as the controllers count it, every 60 s, while the server runs.
while kill -0 "$server" 2>/dev/null; do
  sleep 60
  echo "$(date +%T) Kotelna: $(sim_stats "$kotelna_control" || true) | Vymenik: $(sim_stats "$vymenik_control" || true)"
done
stop_all
