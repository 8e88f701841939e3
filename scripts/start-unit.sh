#!/usr/bin/env bash
# Installs what is needed, builds, creates a simulated unit under ./unit (or KX9_ROOT) and shows its
# state through the control tool.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX9_TESTS=OFF -DKX9_BENCH=OFF
cmake --build build/release -j "$(nproc)"

export KX9_ROOT="${KX9_ROOT:-$PWD/unit}"
mkdir -p "$KX9_ROOT"
sim=build/release/platform/kx9sim/kx9sim
"$sim" create
echo "simulated unit in $KX9_ROOT"
echo "board ID (register 50): $("$sim" reg get 50)"
echo "interrupts: $("$sim" irq | head -n 1)"
echo "flash:"
"$sim" flash stats | sed 's/^/  /'
echo "FPGA:"
"$sim" fpga | sed 's/^/  /'
echo "drive it with: $sim --root $KX9_ROOT help"
