#!/usr/bin/env bash
# Installs the Debian packages the project needs (only when one is missing) and builds it.
# Usage: scripts/setup.sh [--no-build] [extra cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config
  libmariadb-dev libboost-regex-dev unixodbc-dev unixodbc tdsodbc freetds-bin libssl-dev openssl
  qt6-base-dev libgl-dev libsecret-1-dev
  googletest libgtest-dev libgmock-dev
  mariadb-server mariadb-client galera-4 rsync xvfb xauth clang-format python3-jsonschema
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [[ "${1:-}" == "--no-build" ]]; then exit 0; fi
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
cmake --build "$build_dir"
