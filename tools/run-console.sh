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
for who in admin:admin moderator:moderator viewer:norole; do
  name="${who%%:*}"; file="$root/devstack/.state/${who##*:}-password"
  [ -f "$file" ] && echo "Sign in as ${name}@velmora.test with password: $(cat "$file")"
done

cd "$build/bin"
exec ./velmora_admin "$@"
