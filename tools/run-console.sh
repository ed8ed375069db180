#!/usr/bin/env bash
# Installs the dependencies, builds, starts the local stack and opens the
# console against it. The stack keeps running after the console closes;
# stop it with devstack/stack.sh stop.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"

"$root/tools/setup.sh"
"$root/tools/build.sh"
"$root/devstack/stack.sh" start
eval "$("$root/devstack/stack.sh" env)"
"$root/devstack/stack.sh" credentials

cd "$build/bin"
exec ./velmora_admin "$@"
