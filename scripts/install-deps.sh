#!/usr/bin/env bash
# Installs the Debian packages the unit's software needs to build, run and test.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev libboost-dev zlib1g-dev
  gzip bzip2 curl
  snmpd snmp
  libcivetweb-dev libmd-dev wrk
  nodejs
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
