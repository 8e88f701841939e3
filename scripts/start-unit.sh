#!/usr/bin/env bash
# Installs what is needed, builds, and starts the simulated unit under ./unit (or KX9_ROOT): a unit
# that exists is kept with its flash (a restart is a reboot); --fresh makes a new, erased one.
set -euo pipefail
cd "$(dirname "$0")/.."

export KX9_ROOT="${KX9_ROOT:-$PWD/unit}"
sim="$PWD/build/release/platform/kx9sim/kx9sim"
frontd="$PWD/build/release/child/kx9/frontd/frontd"
frontd_pid_file="$KX9_ROOT/var/run/frontd.pid"
# One frontd per unit: a running one is left alone (a restart would need it stopped first).
if [ -f "$frontd_pid_file" ]; then
  old_pid=$(cat "$frontd_pid_file")
  if [ -r "/proc/$old_pid/cmdline" ] && [ "$(tr '\0' '\n' < "/proc/$old_pid/cmdline" | head -n 1)" = "$frontd" ]; then
    echo "frontd already runs on this unit (pid $old_pid); stop it first with: kill $old_pid" >&2
    exit 1
  fi
fi

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX9_TESTS=OFF -DKX9_BENCH=OFF
cmake --build build/release -j "$(nproc)"
bash scripts/run-unit.sh "$@"

# frontd, in the background on the unit with realtime output interrupts: its pid in
# var/run/frontd.pid, its output in var/log/frontd.log. A frontd_peer left by an older version of
# this script is stopped first (frontd serves the message queues itself now).
mkdir -p "$KX9_ROOT/var/run" "$KX9_ROOT/var/log"
peer="$PWD/build/release/tests/support/frontd_peer"
peer_pid_file="$KX9_ROOT/var/run/frontd_peer.pid"
if [ -f "$peer_pid_file" ]; then
  old_pid=$(cat "$peer_pid_file")
  if [ -r "/proc/$old_pid/cmdline" ] && [ "$(tr '\0' '\n' < "/proc/$old_pid/cmdline" | head -n 1)" = "$peer" ]; then
    kill "$old_pid" 2>/dev/null || true
    for _ in $(seq 50); do [ -d "/proc/$old_pid" ] || break; sleep 0.1; done
  fi
  rm -f "$peer_pid_file"
fi
"$sim" irq mode realtime
setsid "$frontd" > "$KX9_ROOT/var/log/frontd.log" 2>&1 < /dev/null &
echo $! > "$frontd_pid_file"
for _ in $(seq 100); do "$sim" display | grep -q '^|IN ' && break; sleep 0.1; done
echo "frontd: pid $(cat "$frontd_pid_file"), output in $KX9_ROOT/var/log/frontd.log;" \
     "stop it with: kill \"\$(cat $frontd_pid_file)\""

# The web server on 127.0.0.1:8080, as a daemon. Its settings (port, users, passwords) are in
# the file named below, mode 0600; a second run stops the portald of the first one.
conf="$KX9_ROOT/etc/portald.conf"
if [ ! -f "$conf" ]; then
  mkdir -p "$KX9_ROOT/etc"
  (umask 077 && printf 'port=8080\nbind=127.0.0.1\n' >"$conf")
fi
# Unit discovery stays on loopback at private ports here; the fake units of `kx9sim nub serve`
# read the same settings.
for kv in discovery_address=127.255.255.255 discovery_port=17777 remote_port=17474; do
  grep -q "^${kv%%=*}=" "$conf" || printf '%s\n' "$kv" >>"$conf"
done
sed -i 's/^discovery_address=.*/discovery_address=127.255.255.255/' "$conf"
portald="$PWD/build/release/steward/portald/portald"
pidfile="$KX9_ROOT/var/run/portald.pid"
if [ -f "$pidfile" ]; then
  old=$(cat "$pidfile")
  if [ "$(readlink "/proc/$old/exe" 2>/dev/null)" = "$portald" ]; then
    kill -INT "$old"
    for _ in $(seq 50); do [ -d "/proc/$old" ] || break; sleep 0.1; done
  fi
fi
rm -f "$KX9_ROOT/var/run/portald.port"
"$portald" -d
for _ in $(seq 100); do [ -s "$KX9_ROOT/var/run/portald.port" ] && break; sleep 0.1; done
if [ -s "$KX9_ROOT/var/run/portald.port" ]; then
  echo "portald: http://127.0.0.1:$(cat "$KX9_ROOT/var/run/portald.port")/ (users and passwords in $conf)"
else
  echo "portald did not start (settings in $conf)" >&2
  exit 1
fi
