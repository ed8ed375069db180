#!/bin/sh
# Runs a test program in a mount and network namespace of its own, with only
# the loopback interface up: the program may bind-mount the hosts file, the
# resolver's configuration and the certificate folder, and bind port 53 of
# its own loopback, without anything else on the machine seeing it. Where no
# such namespace can be made (not root, no user namespaces), the test reports
# itself skipped (exit code 77) with the reason.
set -eu
if ! unshare --mount --net --propagation private true 2>/dev/null; then
  echo "SKIP: cannot make a mount and network namespace here (unshare --mount --net needs root or user namespaces)"
  exit 77
fi
if ! command -v ip >/dev/null 2>&1; then
  echo "SKIP: the ip tool (iproute2) is missing"
  exit 77
fi
exec unshare --mount --net --propagation private sh -c 'ip link set lo up && exec "$0" "$@"' "$@"
