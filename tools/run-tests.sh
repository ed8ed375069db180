#!/usr/bin/env bash
# Installs the dependencies, builds, starts the local stack, runs every test
# headless and stops the stack again.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"

"$root/tools/setup.sh"
"$root/tools/build.sh"

"$root/devstack/stack.sh" start
trap '"$root/devstack/stack.sh" stop' EXIT
eval "$("$root/devstack/stack.sh" env)"

export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
