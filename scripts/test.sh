#!/usr/bin/env bash
# The project's test command: installs what is missing, builds, and runs every test with CTest
# (the tests start their own SQL Server stand-in and MariaDB servers).
# Usage: scripts/test.sh [extra cmake options...]   e.g. BUILD_DIR=build-asan scripts/test.sh -DVXO_SANITIZE=ON
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
scripts/setup.sh "$@"
cd "$build_dir"
# Test files stay inside this build tree, so two build trees can run their tests at the same time.
export TEST_TMPDIR="$PWD/test-tmp"
rm -rf "$TEST_TMPDIR" && mkdir -p "$TEST_TMPDIR"
ctest --output-on-failure -j2 --timeout 900
