#!/usr/bin/env bash
# Checks of devstack/stack.sh, each on a copy of devstack/ in a folder of its own:
#   second_stack SRC   a second stack on other ports starts beside the running
#                      one (the suite's), answers on every part (its TLS front
#                      on port 443 of its own namespace beside the suite's),
#                      and stops.
#   install_lock SRC   two starts at once never run npm ci at the same time.
set -uo pipefail
check="$1"
src="$2"
work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A copy of the stack's files; node_modules is linked, not copied.
copy_devstack() {
  local to="$1"
  mkdir -p "${to}"
  cp "${src}/devstack/"{stack.sh,tlsfront.sh,firebase.json,firestore.rules,package.json,package-lock.json,seed.js,studio-server.js} "${to}/"
  chmod +x "${to}/stack.sh" "${to}/tlsfront.sh"
  if [[ "${2:-}" == with_packages ]]; then
    ln -s "${src}/devstack/node_modules" "${to}/node_modules"
  fi
}

# A port nothing listens on, from the kernel's ephemeral range.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

second_stack() {
  [[ -d "${src}/devstack/node_modules/firebase-tools" ]] || { echo "devstack packages not installed" >&2; exit 77; }
  copy_devstack "${work}/devstack" with_packages
  local auth firestore studio
  auth="$(free_port)"
  firestore="$(free_port)"
  studio="$(free_port)"
  export VELMORA_AUTH_PORT="${auth}" VELMORA_FIRESTORE_PORT="${firestore}" VELMORA_STUDIO_PORT="${studio}"
  # The hub and logging ports follow the Auth port by default; pick free ones
  # so that this check does not depend on which ports happen to be taken.
  export VELMORA_HUB_PORT="$(free_port)" VELMORA_LOGGING_PORT="$(free_port)"
  stack="${work}/devstack/stack.sh"
  trap '"${stack}" stop >/dev/null 2>&1; rm -rf "${work}"' EXIT
  "${stack}" start >"${work}/start.log" 2>&1
  local started=$?
  "${stack}" status >"${work}/status.log" 2>&1
  local status=$?
  cat "${work}/start.log" "${work}/status.log"
  ((started == 0)) || fail "start of a second stack failed"
  ((status == 0)) || fail "a part of the second stack does not answer"
  # Both TLS fronts on port 443 at once, each in its own network namespace.
  if ! grep -q "^tls front *skipped" "${work}/status.log"; then
    grep -q "^tls front *up" "${work}/status.log" || fail "the second stack's TLS front does not answer"
    if [[ -f "${src}/devstack/.state/tls/front.pid" ]]; then
      VELMORA_DEVSTACK_STATE="${src}/devstack/.state" "${src}/devstack/tlsfront.sh" status \
        || fail "the suite's TLS front stopped answering beside the second one"
    fi
  fi
  grep -q "127.0.0.1:${VELMORA_LOGGING_PORT}" "${work}/devstack/.firebase.ports.json" 2>/dev/null \
    || grep -q "\"port\": ${VELMORA_LOGGING_PORT}" "${work}/devstack/.firebase.ports.json" \
    || fail "the logging port did not follow VELMORA_LOGGING_PORT"

  # The studio back-end's port taken by another program: start fails and says so.
  # (The holder takes the port as servers do, with SO_REUSEADDR: the front's
  # bridge leaves connections to the stopped stand-in in TIME_WAIT.)
  "${stack}" stop >/dev/null 2>&1
  python3 -c 'import socket,sys,time
s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1); s.bind(("127.0.0.1",int(sys.argv[1]))); s.listen(1); sys.stdout.write("ok\n"); sys.stdout.flush(); sys.stdin.read()' \
    "${studio}" < <(while [[ -e "${work}" && ! -e "${work}/release" ]]; do sleep 0.2; done) >"${work}/holder" &
  local holder=$!
  until [[ -s "${work}/holder" ]]; do kill -0 "${holder}" 2>/dev/null || fail "could not hold the port"; sleep 0.05; done
  "${stack}" start >"${work}/start2.log" 2>&1
  local again=$?
  touch "${work}/release"
  kill "${holder}" 2>/dev/null
  cat "${work}/start2.log"
  ((again != 0)) || fail "start reported success with the studio port taken"
  grep -q "${studio}" "${work}/start2.log" || fail "start did not name the taken port"
  echo "PASS"
}

install_lock() {
  copy_devstack "${work}/devstack"
  # An npm that records when it runs, waits (bounded) for a second install to
  # overlap it, and fails so that neither start goes on to launch anything.
  mkdir -p "${work}/bin"
  cat >"${work}/bin/npm" <<FAKE
#!/usr/bin/env bash
echo "enter \$\$" >>"${work}/npm.log"
for _ in \$(seq 40); do
  [[ \$(grep -c enter "${work}/npm.log") -ge 2 ]] && break
  sleep 0.05
done
echo "leave \$\$" >>"${work}/npm.log"
exit 1
FAKE
  chmod +x "${work}/bin/npm"
  export PATH="${work}/bin:${PATH}"
  export VELMORA_AUTH_PORT="$(free_port)" VELMORA_FIRESTORE_PORT="$(free_port)" VELMORA_STUDIO_PORT="$(free_port)"
  "${work}/devstack/stack.sh" start >/dev/null 2>&1 &
  local first=$!
  "${work}/devstack/stack.sh" start >/dev/null 2>&1 &
  local second=$!
  wait "${first}" "${second}"
  cat "${work}/npm.log"
  local order
  order="$(cut -d' ' -f1 "${work}/npm.log" | tr '\n' ' ')"
  [[ "${order}" == "enter leave enter leave " ]] || fail "npm ci ran twice at once: ${order}"
  echo "PASS"
}

case "${check}" in
  second_stack) second_stack ;;
  install_lock) install_lock ;;
  *) fail "unknown check ${check}" ;;
esac
