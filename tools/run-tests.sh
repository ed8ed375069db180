#!/usr/bin/env bash
# Installs the dependencies, builds, starts the local stack, runs every test
# headless and stops the stack again.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"

"$root/tools/setup.sh"
"$root/tools/build.sh"

# The Windows console's tests (label wineconsole) need Qt, QCoro and gRPC
# built for Windows, once, into a cache outside the checkout
# (tools/build-windows.sh --deps). A cold build of them took 34 minutes on 8
# cores beside only the Linux build (Qt 20 minutes, the gRPC chain 13), more
# than an hour on 8 busy cores: more than a test run should take, so it runs
# here only when asked for
# (VELMORA_BUILD_WINDOWS_DEPS=1); without the cache those tests report
# themselves skipped with the reason. A warm cache costs nothing here.
if ! "$root/tools/build-windows.sh" --cached; then
  if [[ "${VELMORA_BUILD_WINDOWS_DEPS:-0}" == 1 ]]; then
    "$root/tools/build-windows.sh" --deps ||
      echo "Building Qt, QCoro and gRPC for Windows failed: the Windows console's tests will be skipped." >&2
  else
    echo "Qt, QCoro and gRPC for Windows are not in their cache: the Windows console's tests will be skipped" \
      "(tools/build-windows.sh --deps builds them once; VELMORA_BUILD_WINDOWS_DEPS=1 has this script do it)." >&2
  fi
fi

"$root/devstack/stack.sh" start
trap '"$root/devstack/stack.sh" stop' EXIT
eval "$("$root/devstack/stack.sh" env)"

export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
