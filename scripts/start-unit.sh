#!/usr/bin/env bash
# Installs what is needed, builds, and starts the simulated unit under ./unit (or KX9_ROOT): a unit
# that exists is kept with its flash (a restart is a reboot); --fresh makes a new, erased one.
# Then frontd and portald run on it, each with its log in var/log/ of the unit (appended, a line
# with the time and the pid at each start); it says which of them run, and exits 1 when one did
# not start (a frontd that already runs on the unit is left alone, and named).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX9_TESTS=OFF -DKX9_BENCH=OFF
cmake --build build/release -j "$(nproc)"
exec bash scripts/run-unit.sh --start "$@"
