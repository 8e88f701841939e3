#!/usr/bin/env bash
# Starts the simulated unit under KX9_ROOT (default ./unit) with a built control tool (KX9SIM,
# default build/release/platform/kx9sim/kx9sim) and shows its state. A unit that exists is kept
# as it is, flash included; `--fresh` replaces it with a new one. `--start` also starts frontd and
# portald on it (FRONTD, PORTALD: default the Release build) and says which of them run; a frontd
# that runs on the unit already is kept (refused with --fresh), and portald is started again.
set -euo pipefail
cd "$(dirname "$0")/.."

fresh=0
start=0
for a in "$@"; do
    case "$a" in
    --fresh) fresh=1 ;;
    --start) start=1 ;;
    *) echo "usage: $0 [--fresh] [--start]" >&2; exit 2 ;;
    esac
done

export KX9_ROOT="${KX9_ROOT:-$PWD/unit}"
sim="${KX9SIM:-$PWD/build/release/platform/kx9sim/kx9sim}"
frontd="${FRONTD:-$PWD/build/release/child/kx9/frontd/frontd}"
portald="${PORTALD:-$PWD/build/release/steward/portald/portald}"
mkdir -p "$KX9_ROOT"
KX9_ROOT=$(realpath "$KX9_ROOT")
run="$KX9_ROOT/var/run"
logs="$KX9_ROOT/var/log"

# The pid of the frontd that holds this unit's run lock (it writes its pid into it), if any.
running_frontd() {
    local lock="$run/frontd.lock"
    [ -f "$lock" ] || return 1
    flock -n -s "$lock" true 2>/dev/null && return 1
    local pid
    pid=$(head -c 16 "$lock" | tr -dc '0-9')
    echo "${pid:-unknown}"
}

# True once pid has ended (gone, or a zombie). A program just started may still be the shell that
# is about to exec it, so the waits below stop on this, not on `runs`, which holds after the exec.
ended() {
    local pid=$1
    [ -r "/proc/$pid/stat" ] || return 0
    [ "$(sed 's/.*) //' "/proc/$pid/stat" | cut -d' ' -f1)" = Z ]
}

# True while pid runs the program (its executable is that file, and it has not ended).
runs() {
    local pid=$1 program=$2
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(realpath "$program")" ] && ! ended "$pid"
}

# One frontd per unit: a running one is kept (a restart of frontd needs it stopped first), and only
# portald is started again. The pid file is set to the frontd that really runs, so the kill line
# stops it. A fresh unit cannot be made under it.
kept=""
if [ "$start" = 1 ] && pid=$(running_frontd); then
    if [ "$pid" = unknown ]; then
        kept="its lock $run/frontd.lock is held"
    else
        mkdir -p "$run" && echo "$pid" >"$run/frontd.pid"
        kept="pid $pid; stop it with: kill $pid"
    fi
    if [ "$fresh" = 1 ]; then
        echo "frontd already runs on this unit ($kept); a fresh unit needs it stopped first" >&2
        exit 1
    fi
fi

if [ "$fresh" = 1 ] || [ ! -f "$KX9_ROOT/var/lib/kx9sim/unit" ]; then
    "$sim" create
else
    echo "unit kept in $KX9_ROOT/var/lib/kx9sim (flash as it was; --fresh for a new unit)"
fi
echo "simulated unit in $KX9_ROOT"
echo "board ID (register 50): $("$sim" reg get 50)"
echo "interrupts: $("$sim" irq | head -n 1)"
echo "flash:"
"$sim" flash stats | sed 's/^/  /'
echo "FPGA:"
"$sim" fpga | sed 's/^/  /'
echo "drive it with: $sim --root $KX9_ROOT help"
[ "$start" = 1 ] || exit 0

# Starts a program in the background, detached, its output appended to var/log/NAME.log after a
# line that marks the start with the time and the pid. Prints the pid.
start_program() {
    local name=$1
    shift
    ( echo "---- $(date '+%Y-%m-%d %H:%M:%S %z') $name started, pid $BASHPID"; exec setsid "$@" ) \
        >>"$logs/$name.log" 2>&1 </dev/null &
    echo $!
}

# The end of a program's log, for a program that did not start.
log_tail() { tail -n 3 "$logs/$1.log" | sed 's/^/  /'; }

mkdir -p "$run" "$logs"
failed=0

# frontd, with realtime output interrupts, unless one runs already. A frontd_peer left by an older
# version of this script is stopped first (frontd serves the message queues itself now).
if [ -n "$kept" ]; then
    echo "frontd already runs on this unit ($kept): kept as it is"
else
    peer="$PWD/build/release/tests/support/frontd_peer"
    if [ -f "$run/frontd_peer.pid" ]; then
        old=$(cat "$run/frontd_peer.pid")
        if [ -r "/proc/$old/cmdline" ] && [ "$(tr '\0' '\n' <"/proc/$old/cmdline" | head -n 1)" = "$peer" ]; then
            kill "$old" 2>/dev/null || true
            for _ in $(seq 50); do [ -d "/proc/$old" ] || break; sleep 0.1; done
        fi
        rm -f "$run/frontd_peer.pid"
    fi
    "$sim" irq mode realtime
    frontd_pid=$(start_program frontd "$frontd")
    echo "$frontd_pid" >"$run/frontd.pid"
    # Up once it has drawn its first page; a frontd that ends (another one holds the unit) stops the wait.
    for _ in $(seq 600); do
        ended "$frontd_pid" && break
        runs "$frontd_pid" "$frontd" && "$sim" display | grep -q '^|IN ' && break
        sleep 0.1
    done
    if runs "$frontd_pid" "$frontd"; then
        echo "frontd runs: pid $frontd_pid, log $logs/frontd.log; stop it with: kill $frontd_pid"
    else
        echo "frontd did not start (pid $frontd_pid ended); the end of $logs/frontd.log:" >&2
        log_tail frontd >&2
        if pid=$(running_frontd); then
            [ "$pid" != unknown ] && echo "$pid" >"$run/frontd.pid"
            echo "frontd already runs on this unit (pid $pid)" >&2
        else
            rm -f "$run/frontd.pid"
        fi
        failed=1
    fi
fi

# The web server on 127.0.0.1:8080. Its settings (port, users, passwords) are in the file named
# below, mode 0600; a second run stops the portald of the first one.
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
if [ -f "$run/portald.pid" ]; then
    old=$(cat "$run/portald.pid")
    if runs "$old" "$portald"; then
        kill -INT "$old"
        for _ in $(seq 50); do [ -d "/proc/$old" ] || break; sleep 0.1; done
    fi
fi
rm -f "$run/portald.port"
portald_pid=$(start_program portald "$portald")
echo "$portald_pid" >"$run/portald.pid"
for _ in $(seq 600); do
    ended "$portald_pid" && break
    [ -s "$run/portald.port" ] && break
    sleep 0.1
done
if runs "$portald_pid" "$portald" && [ -s "$run/portald.port" ]; then
    echo "portald runs: pid $portald_pid, http://127.0.0.1:$(cat "$run/portald.port")/ (users and passwords" \
         "in $conf), log $logs/portald.log; stop it with: kill $portald_pid"
else
    echo "portald did not start (settings in $conf); the end of $logs/portald.log:" >&2
    log_tail portald >&2
    failed=1
fi
exit "$failed"
