#!/usr/bin/env bash
# Installs the dependencies, builds, starts the local stack, runs every test
# headless and stops the stack again.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"

"$root/tools/setup.sh"
"$root/tools/build.sh"

# The Windows console's tests (label wineconsole) need Qt and QCoro built for
# Windows, once, into a cache outside the checkout. A cold build of them took
# 56 minutes on 8 cores shared with other builds: it is started here only on a
# machine with 8 cores or more; elsewhere, and when it fails, those tests report themselves
# skipped with the reason. A warm cache costs nothing here.
if ! "$root/tools/build-windows.sh" --cached; then
  if (($(nproc) >= 8)); then
    "$root/tools/build-windows.sh" --deps ||
      echo "Building Qt and QCoro for Windows failed: the Windows console's tests will be skipped." >&2
  else
    echo "Qt and QCoro for Windows are not in their cache and this machine has $(nproc) cores:" \
      "the Windows console's tests will be skipped (tools/build-windows.sh builds them)." >&2
  fi
fi

"$root/devstack/stack.sh" start
trap '"$root/devstack/stack.sh" stop' EXIT
eval "$("$root/devstack/stack.sh" env)"

export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
