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
# The passwords stay in their files; this says where they are.
echo "Sign in as admin@velmora.test, moderator@velmora.test or viewer@velmora.test;" \
  "their passwords: $root/devstack/stack.sh passwords"

cd "$build/bin"
exec ./velmora_admin "$@"
