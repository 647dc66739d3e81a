#!/usr/bin/env bash
# Benchmarks of the device threads, each printing its figures:
#  (a) good reads per second of one TCP device against the simulator, as a ratio to the reader's bound;
#  (b) CPU time of dactoserver.exe while 64 TCP devices of 50 variables each poll for POLL_SECONDS (default 60);
#  (c) time from closing the window to the end of the program, with those 64 devices connected;
#  (d) the floor: CPU per good read of read_floor.exe, which does per read only the system work that polling needs,
#      against the same simulators for the same time, and the server's CPU per good read as a ratio to it.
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
# reads answered by all simulators so far
sim_reads() {
  local total=0 control line
  for i in $(seq 0 $((DEVICES - 1))); do
    control=$(sed -n 's/.*control=\([0-9]*\).*/\1/p' "$WORK/sim$i.ready")
    exec 3<>"/dev/tcp/127.0.0.1/$control"; echo stats >&3; line=$(timeout 2 head -n1 <&3 || true); exec 3>&-
    total=$((total + $(echo "$line" | sed -n 's/.*reads=\([0-9]*\).*/\1/p')))
  done
  echo "$total"
}
# measure PID LABEL: CPU of the process and of the wineserver, and the reads answered, over POLL_SECONDS;
# sets cpu_per_read and all_per_read (microseconds per read, without and with the wineserver)
measure() {
  local pid=$1 label=$2 s0 w0 t0 r0 s1 w1 t1 r1 out
  s0=$(ticks "$pid"); w0=$(wticks); t0=$(date +%s.%N); r0=$(sim_reads)
  sleep "$POLL_SECONDS"
  s1=$(ticks "$pid"); w1=$(wticks); t1=$(date +%s.%N); r1=$(sim_reads)
  if [ -n "${THREAD_TICKS:-}" ]; then
    echo "main thread: $(awk '{print $14 + $15}' /proc/$pid/task/$pid/stat) ticks; others: $(cat /proc/$pid/task/*/stat | awk '{print $14 + $15}' | sort -n | tr "\n" " ")"
  fi
  out=$(awk -v s="$((s1 - s0))" -v w="$((w1 - w0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v reads="$((r1 - r0))" \
      -v label="$label" 'BEGIN {
    secs = t1 - t0
    printf "cpu: %s %.2f%% of one core over %.0f s; wineserver %.2f%%; %d good reads (%.0f/s)\n",
           label, 100 * s / hz / secs, secs, 100 * w / hz / secs, reads, reads / secs
    printf "per read: %s %.0f us of CPU, with the wineserver %.0f us\n", label, 1e6 * s / hz / reads,
           1e6 * (s + w) / hz / reads
    printf "%.1f %.1f\n", 1e6 * s / hz / reads, 1e6 * (s + w) / hz / reads
  }')
  echo "$out" | head -n2
  read -r cpu_per_read all_per_read <<<"$(echo "$out" | tail -n1)"
}
failed0=$(grep -c "Nepodarilo" "$WORK/dacto_log.txt" || true)
measure "$server" dactoserver.exe
server_per_read=$cpu_per_read
server_all_per_read=$all_per_read
failed1=$(grep -c "Nepodarilo" "$WORK/dacto_log.txt" || true)
echo "polling: $((failed1 - failed0)) failed reads in the measured time"

echo "== (c) closing the window"
wine build/win/bench/close_window.exe </dev/null 2>/dev/null
wait "$server" 2>/dev/null || true
echo "stop lines: $(grep -c 'Normalni ukonceni' "$WORK/dacto_log.txt") of $DEVICES readers"

echo "== (d) the floor: only the system work of each read, against the same simulators"
for i in $(seq 0 $((DEVICES - 1))); do sed -n 's/^tcp=\([0-9]*\).*/\1/p' "$WORK/sim$i.ready"; done >"$WORK/ports.txt"
(exec wine build/win/bench/read_floor.exe "$(winpath "$WORK/ports.txt")" </dev/null >"$WORK/floor.out" 2>/dev/null) &
floor=$!
for _ in $(seq 100); do grep -q polling "$WORK/floor.out" 2>/dev/null && break; sleep 0.1; done
cat "$WORK/floor.out"
sleep 3  # past the connections
measure "$floor" read_floor.exe
kill "$floor" 2>/dev/null || true
wait "$floor" 2>/dev/null || true
awk -v s="$server_per_read" -v sa="$server_all_per_read" -v f="$cpu_per_read" -v fa="$all_per_read" 'BEGIN {
  printf "ratio: the server uses %.2f x the floor'"'"'s CPU per good read (goal <= 1.5); with the wineserver %.2f x\n",
         s / f, sa / fa
}'
