#!/usr/bin/env bash
# Runs one tls test program inside the local stack's TLS front: its network
# namespace (the front on 127.0.0.1:443, nothing else of the machine) and its
# mount namespace (the hosts file that names the public services at loopback,
# a resolver configuration that sends no query off loopback, a certificate
# folder that holds only the stack's private authority).
#
# Usage: run-in-front.sh [--empty-variables] PROGRAM [ARGUMENTS...]
# The emulator variables are unset and a settings file with empty
# authEmulatorHost / firestoreEmulatorHost keys selects the public services,
# so the production code path is the one under test; with --empty-variables
# both variables are set empty instead and there is no settings file.
# Exit code 77 (skipped) when there is no front, with the reason.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
names=(identitytoolkit.googleapis.com securetoken.googleapis.com firestore.googleapis.com studio.velmora.test)
studio_url="https://studio.velmora.test/api/studio"

if [[ "${1:-}" != --inside ]]; then
  exec "${root}/devstack/tlsfront.sh" run "${root}/tests/tls/run-in-front.sh" --inside "$@"
fi
shift
mode=settings
if [[ "${1:-}" == --empty-variables ]]; then
  mode=empty
  shift
fi

# Every name at loopback only, before anything is sent.
for name in "${names[@]}"; do
  answers="$(getent ahosts "${name}" | awk '{print $1}' | sort -u)"
  if [[ -z "${answers}" ]] || grep -qvE '^(127\.|::1$)' <<<"${answers}"; then
    echo "FAIL: ${name} resolves to '${answers//$'\n'/ }' in the front's namespace, not to loopback only" >&2
    exit 1
  fi
done

work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT
unset FIREBASE_AUTH_EMULATOR_HOST FIRESTORE_EMULATOR_HOST VELMORA_STUDIO_API_BASE_URL VELMORA_FIRESTORE_STREAMS
if [[ "${mode}" == settings ]]; then
  printf '[cloud]\nauthEmulatorHost=\nfirestoreEmulatorHost=\n[studio]\napiBaseUrl=%s\n' "${studio_url}" \
    >"${work}/velmora.ini"
  export VELMORA_SETTINGS_FILE="${work}/velmora.ini"
else
  export FIREBASE_AUTH_EMULATOR_HOST= FIRESTORE_EMULATOR_HOST=
  export VELMORA_STUDIO_API_BASE_URL="${studio_url}"
  export VELMORA_SETTINGS_FILE="${work}/none.ini"
fi
export VELMORA_TLS_WORK="${work}"
"$@"
