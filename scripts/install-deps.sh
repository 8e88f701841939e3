#!/usr/bin/env bash
# Installs the Debian packages the unit's software needs to build, run and test.
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ clang libclang-rt-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev libboost-dev zlib1g-dev
  gzip bzip2 curl
  snmpd snmp
  libcivetweb-dev libmd-dev wrk
  nodejs chromium
  python3-sysv-ipc
  libjs-prototype
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The browser tests drive Debian's chromium with the npm package playwright-core, installed from
# tests/web/package-lock.json with the machine's Node.js (20 or later) and its npm. Debian's own
# npm package is not installed: it would pull Debian's older Node.js over the machine's.
web="$(cd "$(dirname "$0")/.." && pwd)/tests/web"
node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
if [ "$node_major" -lt 20 ] || ! command -v npm >/dev/null; then
  # The unit builds and runs without them; the browser tests fail, naming this step.
  echo "install-deps: the browser tests need Node.js 20 or later with its npm" \
       "(found: node $(node --version 2>/dev/null || echo none), npm $(npm --version 2>/dev/null || echo none));" \
       "install them from the machine's Node.js 20 distribution, not Debian's npm package" >&2
else
  locked=$(cd "$web" && node -p 'require("./package-lock.json").packages["node_modules/playwright-core"].version')
  installed=$(cd "$web" && node -p 'try { require("./node_modules/playwright-core/package.json").version } catch (e) { "" }')
  if [ "$locked" != "$installed" ]; then
    (cd "$web" && npm ci --no-audit --no-fund)
  fi
fi
