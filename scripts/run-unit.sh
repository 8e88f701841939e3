#!/usr/bin/env bash
# Starts the simulated unit under KX9_ROOT (default ./unit) with a built control tool (KX9SIM,
# default build/release/platform/kx9sim/kx9sim) and shows its state. A unit that exists is kept
# as it is, flash included; `--fresh` replaces it with a new one.
set -euo pipefail
cd "$(dirname "$0")/.."

fresh=0
for a in "$@"; do
    case "$a" in
    --fresh) fresh=1 ;;
    *) echo "usage: $0 [--fresh]" >&2; exit 2 ;;
    esac
done

export KX9_ROOT="${KX9_ROOT:-$PWD/unit}"
sim="${KX9SIM:-$PWD/build/release/platform/kx9sim/kx9sim}"
mkdir -p "$KX9_ROOT"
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
