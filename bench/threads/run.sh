#!/usr/bin/env bash
# Benchmarks of the device threads, each printing its figures:
#  (a) good reads per second of one TCP device against the simulator, as a ratio to the reader's bound;
#  (b) CPU time of dactoserver.exe while 64 TCP devices of 50 variables each poll for POLL_SECONDS (default 60);
#  (c) time from closing the window to the end of the program, with those 64 devices connected.
# Uses the project's Wine prefix and display helpers; builds first unless NO_BUILD=1.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$ROOT"
[ "${NO_BUILD:-}" = 1 ] || bash scripts/build.sh >/dev/null
POLL_SECONDS=${POLL_SECONDS:-60}
DEVICES=${DEVICES:-64}
VARIABLES=${VARIABLES:-50}

. scripts/wine-env.sh
WORK=$(mktemp -d)
sims=()
cleanup() {
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done
  stop_wine
  rm -rf "$WORK"
}
trap cleanup EXIT
start_display
ensure_prefix
start_wineserver

if [ "${SKIP_A:-}" != 1 ]; then
echo "== (a) read rate of one device"
wine build/win/bench/read_rate_bench.exe 20 </dev/null 2>/dev/null
fi

echo "== (b) CPU time with $DEVICES devices of $VARIABLES variables, (c) closing"
cp build/bin/dactoserver.exe "$WORK/"
for i in $(seq 0 $((DEVICES - 1))); do
  build/bin/dactosim --tcp 0 --control 0 --ready "$WORK/sim$i.ready" --lifetime $((POLL_SECONDS + 300)) \
    >/dev/null 2>&1 &
  sims+=($!)
done
winpath() { local p="Z:$1"; echo "${p//\//\\}"; }
{
  printf '[MAIN]\r\nPocetDacto=%d\r\n' "$DEVICES"
  for i in $(seq 0 $((DEVICES - 1))); do
    for _ in $(seq 100); do [ -s "$WORK/sim$i.ready" ] && break; sleep 0.05; done
    port=$(sed -n 's/^tcp=\([0-9]*\).*/\1/p' "$WORK/sim$i.ready")
    {
      printf '[Main]\r\nCOMPortTyp=1\r\nCOMPortIP=127.0.0.1\r\nCOMPortSocket=%s\r\nServerName=Dev%d\r\n' "$port" "$i"
      printf 'BigKL=1\r\nPocetTypu=1\r\nPocetPromenych=%d\r\n[Typy]\r\nNazev#1=Step\r\nKonst#1=0\r\nOLEKonst#1=0\r\n' \
        "$VARIABLES"
      printf '[Promene]\r\n'
      for j in $(seq 1 "$VARIABLES"); do
        printf 'Nazev#%d=v%d\r\nAdresa#%d=%d\r\nMinimum#%d=0\r\nMaximum#%d=65535\r\nDatovyTyp#%d=Step\r\n' \
          "$j" "$j" "$j" "$j" "$j" "$j" "$j"
        printf 'Adresovani#%d=KLValue\r\nPriorita#%d=%d\r\n' "$j" "$j" $(((j - 1) % 3 + 1))
      done
    } >"$WORK/dev$i.ini"
    printf 'ININame#%d=%s\r\n' "$i" "$(winpath "$WORK/dev$i.ini")"
  done
} >"$WORK/dactoserver.ini"

(cd "$WORK" && exec wine "$WORK/dactoserver.exe" </dev/null >/dev/null 2>&1) &
server=$!
connected() { grep -c "Port otevren" "$WORK/dacto_log.txt" 2>/dev/null || true; }
for _ in $(seq 300); do [ "$(connected)" -ge "$DEVICES" ] 2>/dev/null && break; sleep 0.1; done
echo "connected devices: $(connected) of $DEVICES"
sleep 8  # past the start line and the minimising

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
# the wineserver of our prefix: other prefixes may have theirs
wineserver_pid=""
for pid in $(pgrep -f wineserver); do
  if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then wineserver_pid=$pid; fi
done
wticks() { if [ -n "$wineserver_pid" ]; then ticks "$wineserver_pid"; else echo 0; fi; }
s0=$(ticks "$server"); w0=$(wticks); t0=$(date +%s.%N)
failed0=$(grep -c "Nepodarilo" "$WORK/dacto_log.txt" || true)
sleep "$POLL_SECONDS"
s1=$(ticks "$server"); w1=$(wticks); t1=$(date +%s.%N)
if [ -n "${THREAD_TICKS:-}" ]; then
  echo "main thread: $(awk '{print $14 + $15}' /proc/$server/task/$server/stat) ticks; others: $(cat /proc/$server/task/*/stat | awk '{print $14 + $15}' | sort -n | tr "\n" " ")"
fi
failed1=$(grep -c "Nepodarilo" "$WORK/dacto_log.txt" || true)
reads=0
for i in $(seq 0 $((DEVICES - 1))); do
  control=$(sed -n 's/.*control=\([0-9]*\).*/\1/p' "$WORK/sim$i.ready")
  exec 3<>"/dev/tcp/127.0.0.1/$control"; echo stats >&3; line=$(timeout 2 head -n1 <&3 || true); exec 3>&-
  reads=$((reads + $(echo "$line" | sed -n 's/.*reads=\([0-9]*\).*/\1/p')))
done
awk -v s="$((s1 - s0))" -v w="$((w1 - w0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v reads="$reads" \
    -v failed="$((failed1 - failed0))" 'BEGIN {
  secs = t1 - t0
  printf "cpu: dactoserver.exe %.2f%% of one core over %.0f s (goal <= 2%%); wineserver %.2f%%\n",
         100 * s / hz / secs, secs, 100 * w / hz / secs
  printf "polling: %d reads answered since the start, %d failed reads in the measured time\n", reads, failed
}'

echo "== (c) closing the window"
wine build/win/bench/close_window.exe </dev/null 2>/dev/null
wait "$server" 2>/dev/null || true
echo "stop lines: $(grep -c 'Normalni ukonceni' "$WORK/dacto_log.txt") of $DEVICES readers"
