#!/usr/bin/env bash
# Installs what is needed, builds, and starts the simulated unit under ./unit (or KX9_ROOT): a unit
# that exists is kept with its flash (a restart is a reboot); --fresh makes a new, erased one.
# Then frontd and portald run on it, each with its log in var/log/ of the unit (appended, a line
# with the time and the pid at each start); it says which of them run, and exits 1 when one does
# not. A frontd that already runs on the unit is kept, and named, and portald is restarted.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: scripts/start-unit.sh [--fresh]   (installs, builds and starts the simulated unit under
       ./unit or KX9_ROOT; --fresh: a new, erased unit)"
for a in "$@"; do
    case "$a" in
    --fresh) ;;
    -h | --help) echo "$usage"; exit 0 ;;
    *) echo "start-unit.sh: unknown argument '$a'" >&2; echo "$usage" >&2; exit 2 ;;
    esac
done

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX9_TESTS=OFF -DKX9_BENCH=OFF
cmake --build build/release -j "$(nproc)"
exec bash scripts/run-unit.sh --start "$@"
