#!/usr/bin/env bash
# The project's test command: installs what is missing, builds, and runs every test with CTest
# (the tests start their own SQL Server stand-in and MariaDB servers).
# Usage: scripts/test.sh [extra cmake options...]   e.g. BUILD_DIR=build-asan scripts/test.sh -DVXO_SANITIZE=ON
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
scripts/setup.sh "$@"
# Every C++ source is in the project's format (.clang-format); a difference fails the run.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
cd "$build_dir"
# Test files go to a folder of this run, so two build trees can run their tests at the same time.
# It is open to every user: one end-to-end test runs the agent as an unprivileged user.
TEST_TMPDIR=$(mktemp -d /tmp/vexo-tests-XXXXXX)
export TEST_TMPDIR
chmod 755 "$TEST_TMPDIR"
trap 'rm -rf "$TEST_TMPDIR"' EXIT
ctest --output-on-failure -j2 --timeout 900
