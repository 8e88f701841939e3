#!/usr/bin/env bash
# Installs what is needed, checks the C++ files against .clang-format, builds with AddressSanitizer
# and UndefinedBehaviorSanitizer and runs every test there but the power-cut sweep and portald under
# address-space limits, builds the fuzz targets with clang and runs each one briefly, then builds
# the Release configuration with the tests and the benchmarks and runs those two there (every
# configuration builds with -Werror).
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage prints how long it took, so a slow run shows where its time went.
stage_start=$SECONDS
took() {
  echo "== $1: $((SECONDS - stage_start)) s"
  stage_start=$SECONDS
}

bash scripts/install-deps.sh
took "packages"
# Every C++ file follows .clang-format.
bash scripts/check_format.sh

jobs=$(nproc)
# ccache, when installed, keeps compiled objects between runs (and between clones on one machine);
# the builds are the same without it.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX9_SANITIZE=ON "${launcher[@]}"
cmake --build build/asan -j "$jobs"
took "sanitizer build"
# The layering of the tree (docs/internals.md, the map): every include points down a floor or
# sideways, no library cycle, one library per folder.
python3 scripts/check_layers.py build/asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# All tests but the power-cut sweep of the configuration sectors (label "sweep") and portald under
# address-space limits (label "release": the sanitizers reserve terabytes of address space), which
# run in the Release build below.
(cd build/asan && ctest --output-on-failure -j "$jobs" -LE 'sweep|release')
took "tests"

# Fuzz targets: no finding within the time each one gets.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKX9_FUZZ=ON -DKX9_TESTS=OFF -DKX9_BENCH=OFF "${launcher[@]}"
cmake --build build/fuzz -j "$jobs"
took "fuzz build"
shopt -s nullglob
seconds="${KX9_FUZZ_SECONDS:-20}"
pids=()
names=()
for f in build/fuzz/tests/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="build/fuzz/corpus-$name"
  rm -rf "$corpus" && mkdir -p "$corpus"
  echo "fuzzing $name for $seconds s"
  # New inputs go to the first folder; the seeds kept in the repository (tests/fuzz/corpus/NAME)
  # are read as they are.
  seeds=()
  [ -d "tests/fuzz/corpus/$name" ] && seeds=("tests/fuzz/corpus/$name")
  "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 "$corpus" "${seeds[@]}" \
    >"build/fuzz/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "fuzz target ${names[$i]} found a problem:"
    tail -n 40 "build/fuzz/${names[$i]}.log"
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "fuzz targets: no findings"
took "fuzzing"

# The Release configuration a performance engineer builds first, in the folder the start command
# uses: everything, the benchmarks included, so code that no longer compiles there fails here. The
# benchmarks are built, not run (their figures are no pass or fail).
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX9_TESTS=ON -DKX9_BENCH=ON "${launcher[@]}"
cmake --build build/release -j "$jobs"
echo "Release build with the benchmarks: done"
took "Release build"
(cd build/release && ctest --output-on-failure -j "$jobs" -L 'sweep|release')
took "power-cut sweep and address-space limits"
echo "== test command: $SECONDS s in all"
