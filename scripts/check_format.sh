#!/usr/bin/env bash
# Checks every C++ file of the tree against .clang-format; names each file that differs and exits 1.
# `clang-format -i FILE` puts a file right.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! report=$(clang-format --style=file --dry-run -Werror "${files[@]}" 2>&1); then
  echo "$report" | grep -o '^[^: ]*:[0-9]*:[0-9]*: error' | cut -d: -f1 | sort -u |
    sed 's/$/: differs from .clang-format (clang-format -i puts it right)/' >&2
  exit 1
fi
echo "format: every C++ file follows .clang-format"
