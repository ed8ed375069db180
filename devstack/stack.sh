#!/usr/bin/env bash
# The local stack of Velmora Studio, on loopback only:
#   Auth emulator        127.0.0.1:9099  (firebase-tools, pinned in package.json)
#   Firestore emulator   127.0.0.1:8080  (google-cloud-cli emulator; firebase-tools' one when that is missing)
#   studio back-end      127.0.0.1:8787  (studio-server.js; /api/studio and /health)
#   TLS front            127.0.0.1:443 of a network namespace of its own, the
#                        public services' host names in front of the three
#                        (tlsfront.sh; skipped where no namespace can be made)
#
# Usage: devstack/stack.sh start|stop|status|env|passwords
#   start   installs the pinned packages when needed (npm ci), starts what is not
#           running yet, waits until each part answers, and seeds the data.
#   stop    stops what start started.
#   status  tells which parts answer.
#   env     prints the export lines for the console and the tests:
#           eval "$(devstack/stack.sh env)"
#   passwords prints the seeded accounts and their passwords (only on request:
#           start and the seeding name the password files, never the passwords).
#
# Pids and logs live in devstack/.state/ (not in git), with the generated
# account passwords (admin-password, moderator-password, norole-password).
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
STATE="${HERE}/.state"
PROJECT_ID="demo-velmora"
HOST="127.0.0.1"
# Another checkout can run a stack of its own beside this one by choosing
# other ports (VELMORA_AUTH_PORT, VELMORA_FIRESTORE_PORT, VELMORA_STUDIO_PORT).
# firebase-tools also opens its emulator hub and its logging port; they follow
# the Auth port unless VELMORA_HUB_PORT and VELMORA_LOGGING_PORT name them.
AUTH_PORT="${VELMORA_AUTH_PORT:-9099}"
FIRESTORE_PORT="${VELMORA_FIRESTORE_PORT:-8080}"
STUDIO_PORT="${VELMORA_STUDIO_PORT:-8787}"
if [[ "${AUTH_PORT}" == 9099 ]]; then
  HUB_PORT="${VELMORA_HUB_PORT:-4400}"
  LOGGING_PORT="${VELMORA_LOGGING_PORT:-4500}"
else
  HUB_PORT="${VELMORA_HUB_PORT:-$((AUTH_PORT + 1))}"
  LOGGING_PORT="${VELMORA_LOGGING_PORT:-$((AUTH_PORT + 2))}"
fi
GCLOUD_FIRESTORE_EMULATOR="/usr/lib/google-cloud-sdk/platform/cloud-firestore-emulator/cloud_firestore_emulator"
READY_TIMEOUT_S=90

log() { printf 'stack: %s\n' "$*" >&2; }

export_env() {
  export FIREBASE_AUTH_EMULATOR_HOST="${HOST}:${AUTH_PORT}"
  export FIRESTORE_EMULATOR_HOST="${HOST}:${FIRESTORE_PORT}"
  export GCLOUD_PROJECT="${PROJECT_ID}"
  export VELMORA_STUDIO_PORT="${STUDIO_PORT}"
  export VELMORA_DEVSTACK_STATE="${STATE}"
  # Keep the Google client libraries from probing for a cloud metadata server.
  export METADATA_SERVER_DETECTION=none
  export NO_UPDATE_NOTIFIER=1
}

print_env() {
  cat <<EOF
export FIREBASE_AUTH_EMULATOR_HOST=${HOST}:${AUTH_PORT}
export FIRESTORE_EMULATOR_HOST=${HOST}:${FIRESTORE_PORT}
export GCLOUD_PROJECT=${PROJECT_ID}
export VELMORA_CLOUD_PROJECT_ID=${PROJECT_ID}
export VELMORA_STUDIO_API_BASE_URL=http://${HOST}:${STUDIO_PORT}/api/studio
export VELMORA_DEVSTACK_STATE=${STATE}
EOF
}

# Answers 0 when the URL gives an HTTP reply (any status) within 2 s.
answers() {
  curl --silent --output /dev/null --max-time 2 --noproxy '*' "$1"
}

pid_of() {
  local file="${STATE}/$1.pid"
  [[ -f "${file}" ]] && cat "${file}"
}

running() {
  local pid
  pid="$(pid_of "$1")" || return 1
  [[ -n "${pid}" ]] && kill -0 "${pid}" 2>/dev/null
}

port_in_use() {
  (exec 3<>"/dev/tcp/${HOST}/$1") 2>/dev/null
}

# start_part NAME PORT COMMAND...: runs the command in a session of its own
# (so stop can end the whole process group), output to .state/NAME.log.
start_part() {
  local name="$1" port="$2"
  shift 2
  if running "${name}"; then
    log "${name} already running (pid $(pid_of "${name}"))"
    return 0
  fi
  if port_in_use "${port}"; then
    log "port ${HOST}:${port} is taken by another program; stop it or free the port, then retry"
    return 1
  fi
  log "starting ${name} on ${HOST}:${port}"
  setsid "$@" >"${STATE}/${name}.log" 2>&1 </dev/null &
  echo $! >"${STATE}/${name}.pid"
}

# wait_ready NAME URL: bounded wait until the URL answers.
wait_ready() {
  local name="$1" url="$2" waited=0
  until answers "${url}"; do
    if ! running "${name}"; then
      log "${name} exited during start-up; last lines of ${STATE}/${name}.log:"
      tail -n 20 "${STATE}/${name}.log" >&2 || true
      return 1
    fi
    if ((waited >= READY_TIMEOUT_S * 2)); then
      log "${name} did not answer within ${READY_TIMEOUT_S} s; see ${STATE}/${name}.log"
      return 1
    fi
    sleep 0.5
    waited=$((waited + 1))
  done
  log "${name} ready"
}

packages_present() {
  [[ -d "${HERE}/node_modules/firebase-tools" && -d "${HERE}/node_modules/firebase-admin" \
    && -d "${HERE}/node_modules/@google-cloud/firestore" ]]
}

# npm ci deletes node_modules first: two starts at once would each delete the
# other's install, so the install runs under a lock and is checked again in it.
ensure_packages() {
  packages_present && return 0
  (
    flock 9
    if ! packages_present; then
      log "installing the pinned packages (npm ci)"
      (cd "${HERE}" && npm ci --no-audit --no-fund --loglevel=error) >&2
    fi
  ) 9>"${HERE}/.npm-install.lock"
}

cmd_start() {
  mkdir -p "${STATE}"
  chmod 700 "${STATE}"
  ensure_packages
  export_env

  local only="auth"
  local firestore_cmd=()
  if [[ -x "${GCLOUD_FIRESTORE_EMULATOR}" ]]; then
    firestore_cmd=("${GCLOUD_FIRESTORE_EMULATOR}" start "--host=${HOST}" "--port=${FIRESTORE_PORT}"
      --rules "${HERE}/firestore.rules" "--project_id=${PROJECT_ID}")
  else
    log "no google-cloud-cli Firestore emulator at ${GCLOUD_FIRESTORE_EMULATOR}; using firebase-tools' one"
    only="auth,firestore"
  fi

  # The emulator configuration with this stack's ports, beside the rules it names.
  sed -e "s/\"port\": 9099/\"port\": ${AUTH_PORT}/" -e "s/\"port\": 8080/\"port\": ${FIRESTORE_PORT}/" \
    -e "s/\"port\": 4400/\"port\": ${HUB_PORT}/" -e "s/\"port\": 4500/\"port\": ${LOGGING_PORT}/" \
    "${HERE}/firebase.json" >"${HERE}/.firebase.ports.json"
  local port
  for port in "${HUB_PORT}" "${LOGGING_PORT}"; do
    if port_in_use "${port}" && ! running emulators; then
      log "port ${HOST}:${port} (firebase-tools' hub or logging) is taken; set VELMORA_HUB_PORT/VELMORA_LOGGING_PORT"
      return 1
    fi
  done
  # firebase-tools writes its debug logs into the working folder: run it in .state.
  (cd "${STATE}" && start_part emulators "${AUTH_PORT}" \
    "${HERE}/node_modules/.bin/firebase" emulators:start --only "${only}" --project "${PROJECT_ID}" \
    --config "${HERE}/.firebase.ports.json")
  if ((${#firestore_cmd[@]})); then
    start_part firestore "${FIRESTORE_PORT}" "${firestore_cmd[@]}"
  fi
  wait_ready emulators "http://${HOST}:${AUTH_PORT}/"
  if ((${#firestore_cmd[@]})); then
    wait_ready firestore "http://${HOST}:${FIRESTORE_PORT}/"
  else
    wait_ready emulators "http://${HOST}:${FIRESTORE_PORT}/"
  fi

  start_part studio "${STUDIO_PORT}" node "${HERE}/studio-server.js"
  wait_ready studio "http://${HOST}:${STUDIO_PORT}/health"
  "${HERE}/tlsfront.sh" start

  log "seeding"
  node "${HERE}/seed.js"
  password_files_note
  if ! cmd_status >&2; then
    log "a part of the stack does not answer (see above and ${STATE}/*.log)"
    return 1
  fi
  log "stack is up; for the console and the tests run: eval \"\$(${HERE}/stack.sh env)\""
}

stop_part() {
  local name="$1" pid waited=0
  if ! pid="$(pid_of "${name}")" || [[ -z "${pid}" ]]; then
    return 0
  fi
  if kill -0 "${pid}" 2>/dev/null; then
    log "stopping ${name} (pid ${pid})"
    # The part runs in its own session: its pid is the process group id.
    kill -TERM -- "-${pid}" 2>/dev/null || kill -TERM "${pid}" 2>/dev/null || true
    while kill -0 "${pid}" 2>/dev/null && ((waited < 40)); do
      sleep 0.25
      waited=$((waited + 1))
    done
    if kill -0 "${pid}" 2>/dev/null; then
      kill -KILL -- "-${pid}" 2>/dev/null || kill -KILL "${pid}" 2>/dev/null || true
    fi
  fi
  rm -f "${STATE}/${name}.pid"
}

# The seeded accounts and their passwords, for a person who asks.
cmd_passwords() {
  local who name file found=1
  for who in admin:admin moderator:moderator viewer:norole; do
    name="${who%%:*}"
    file="${STATE}/${who##*:}-password"
    if [[ -f "${file}" ]]; then
      printf '%s@velmora.test  %s\n' "${name}" "$(cat "${file}")"
      found=0
    fi
  done
  if ((found)); then
    log "no passwords yet in ${STATE}: run devstack/stack.sh start first"
  fi
  return "${found}"
}

# Where the passwords are, without them.
password_files_note() {
  log "the seeded accounts' passwords are in ${STATE}/{admin,moderator,norole}-password;" \
    "devstack/stack.sh passwords prints them"
}

cmd_stop() {
  export_env
  "${HERE}/tlsfront.sh" stop
  stop_part studio
  stop_part firestore
  stop_part emulators
}

cmd_status() {
  local ok=0
  report() {
    if answers "$2"; then
      printf '%-20s up    %s\n' "$1" "$2"
    else
      printf '%-20s down  %s\n' "$1" "$2"
      ok=1
    fi
  }
  report "auth emulator" "http://${HOST}:${AUTH_PORT}/"
  report "firestore emulator" "http://${HOST}:${FIRESTORE_PORT}/"
  report "studio back-end" "http://${HOST}:${STUDIO_PORT}/health"
  VELMORA_DEVSTACK_STATE="${STATE}" "${HERE}/tlsfront.sh" status || ok=1
  return "${ok}"
}

case "${1:-}" in
  start) cmd_start ;;
  stop) cmd_stop ;;
  status) cmd_status ;;
  env) print_env ;;
  passwords) cmd_passwords ;;
  *)
    echo "usage: $0 start|stop|status|env|passwords" >&2
    exit 2
    ;;
esac
