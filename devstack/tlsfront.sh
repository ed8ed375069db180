#!/usr/bin/env bash
# The TLS front of the local stack: the public services' host names over TLS,
# in front of the emulators and the studio stand-in, for the tests of the
# production path (label tls).
#
# Usage: devstack/tlsfront.sh start|stop|status|run COMMAND...
#   start   makes a private certificate authority and the server certificates
#           (under devstack/.state/tls/, never committed), bridges the stack's
#           ports into Unix sockets and starts nginx in a network and mount
#           namespace of its own.
#   stop    stops what start started.
#   status  tells whether the front answers.
#   run     runs COMMAND inside the front's namespaces (its loopback, hosts
#           file, resolver configuration and certificate folder), as the
#           tests do; exit code 77 when there is no front, with the reason.
#
# Port 443 stays private: nginx listens on 127.0.0.1:443 of a network
# namespace that only this stack's front and its tests enter, so two stacks
# (or anything else of the machine) never meet on it. The emulators stay on
# the machine's loopback; socat bridges each of their ports to a Unix socket
# under .state/tls/run/, which nginx reaches from inside the namespace. In the
# namespace:
#   identitytoolkit.googleapis.com, securetoken.googleapis.com
#                               -> Auth emulator, host name as path prefix
#   firestore.googleapis.com    -> Firestore emulator (REST; the Listen
#                                  channel by grpc_pass, HTTP/2 with ALPN h2)
#   studio.velmora.test         -> the studio stand-in
# all on 127.0.0.1:443 with one certificate of the private authority. Beside
# it, for the refusal tests, 127.0.0.2 to 127.0.0.5 serve the same names
# with a certificate of another authority, a certificate for another name,
# an expired certificate and TLS 1.0 only; and every plain-HTTP port a
# client might fall back to (80, the emulators' default and this stack's
# ports) answers 503 and logs the request in logs/plain.log.
# The namespace's /etc/hosts names these hosts at 127.0.0.1 only, its
# /etc/resolv.conf points at 127.0.0.1 (no query leaves loopback), and its
# /etc/ssl/certs holds only the private authority, as a file and as a hash
# link.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
STATE="${VELMORA_DEVSTACK_STATE:-${HERE}/.state}"
TLS="${STATE}/tls"
AUTH_PORT="${VELMORA_AUTH_PORT:-9099}"
FIRESTORE_PORT="${VELMORA_FIRESTORE_PORT:-8080}"
STUDIO_PORT="${VELMORA_STUDIO_PORT:-8787}"
NAMES=(identitytoolkit.googleapis.com securetoken.googleapis.com firestore.googleapis.com studio.velmora.test)
SKIP=77

log() { printf 'tlsfront: %s\n' "$*" >&2; }

pid_alive() { [[ -f "$1" ]] && kill -0 "$(cat "$1")" 2>/dev/null; }

# Which unshare flags make the namespaces here: as root a network and mount
# namespace; otherwise inside a user namespace of our own. Prints nothing and
# answers 1 when neither works.
namespace_flags() {
  if [[ "$(id -u)" == 0 ]] && unshare --net --mount true 2>/dev/null; then
    echo "--net --mount"
  elif unshare --user --map-root-user --net --mount true 2>/dev/null; then
    echo "--user --map-root-user --net --mount"
  else
    return 1
  fi
}

# One certificate of `issuer` for the names given: make_cert NAME ISSUER DAYS|expired SAN...
make_cert() {
  local name="$1" issuer="$2" validity="$3"
  shift 3
  local san="" host
  for host in "$@"; do san+="${san:+,}DNS:${host}"; done
  openssl req -new -newkey rsa:2048 -nodes -keyout "${TLS}/${name}.key" -subj "/CN=$1" \
    -out "${TLS}/${name}.csr" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' \
    "${san}" >"${TLS}/${name}.ext"
  if [[ "${validity}" == expired ]]; then
    # A certificate whose validity ended long ago (openssl ca takes exact dates).
    local db="${TLS}/ca-db"
    rm -rf "${db}" && mkdir -p "${db}" && : >"${db}/index.txt"
    printf '[ca]\ndefault_ca=d\n[d]\ndatabase=%s/index.txt\nnew_certs_dir=%s\nserial=%s/serial\ndefault_md=sha256\npolicy=p\nunique_subject=no\n[p]\ncommonName=supplied\n' \
      "${db}" "${db}" "${db}" >"${db}/ca.cnf"
    openssl rand -hex 8 >"${db}/serial"
    openssl ca -batch -config "${db}/ca.cnf" -cert "${TLS}/${issuer}.pem" -keyfile "${TLS}/${issuer}.key" \
      -startdate 20200101000000Z -enddate 20200201000000Z -extfile "${TLS}/${name}.ext" \
      -in "${TLS}/${name}.csr" -out "${TLS}/${name}.pem" -notext 2>/dev/null
    rm -rf "${db}"
  else
    openssl x509 -req -in "${TLS}/${name}.csr" -CA "${TLS}/${issuer}.pem" -CAkey "${TLS}/${issuer}.key" \
      -CAcreateserial -days "${validity}" -sha256 -extfile "${TLS}/${name}.ext" -out "${TLS}/${name}.pem" 2>/dev/null
  fi
  rm -f "${TLS}/${name}.csr" "${TLS}/${name}.ext"
}

make_authority() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 30 -sha256 -keyout "${TLS}/$1.key" -out "${TLS}/$1.pem" \
    -subj "/CN=$2" -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    2>/dev/null
}

# The authorities and certificates, made once per state folder and again
# when the server certificate has less than a day left (they are valid for 30).
make_certificates() {
  if [[ -f "${TLS}/server.pem" && -f "${TLS}/expired.pem" ]] &&
    openssl x509 -checkend 86400 -noout -in "${TLS}/server.pem" >/dev/null 2>&1; then
    return 0
  fi
  log "making the private certificate authority and the front's certificates"
  make_authority authority "Velmora local stack authority"
  make_authority stranger "Velmora untrusted authority"
  make_cert server authority 30 "${NAMES[@]}"
  make_cert untrusted stranger 30 "${NAMES[@]}"
  make_cert wronghost authority 30 wrong-name.velmora.test
  make_cert expired authority expired "${NAMES[@]}"
  rm -f "${TLS}"/*.srl
  # The namespace's certificate folder: the private authority only, as a PEM
  # file, as the bundle and by hash link (OpenSSL's lookup).
  rm -rf "${TLS}/certs" && mkdir -p "${TLS}/certs"
  cp "${TLS}/authority.pem" "${TLS}/certs/velmora-local-authority.pem"
  cp "${TLS}/authority.pem" "${TLS}/certs/ca-certificates.crt"
  ln -s velmora-local-authority.pem "${TLS}/certs/$(openssl x509 -hash -noout -in "${TLS}/authority.pem").0"
}

write_namespace_files() {
  {
    echo "127.0.0.1 localhost"
    echo "::1 localhost"
    echo "127.0.0.1 ${NAMES[*]}"
  } >"${TLS}/hosts"
  echo "nameserver 127.0.0.1" >"${TLS}/resolv.conf"
}

# nginx's configuration: the front, the refusal servers, the plain-HTTP catcher.
write_nginx_conf() {
  local run="${TLS}/run" plain_ports=(80 9099 8080 8787 "${AUTH_PORT}" "${FIRESTORE_PORT}" "${STUDIO_PORT}")
  local listen_plain="" port
  for port in $(printf '%s\n' "${plain_ports[@]}" | sort -un); do
    listen_plain+="    listen 127.0.0.1:${port};"$'\n'
  done
  local refusal="" case address cert protocols
  for case in untrusted:127.0.0.2:untrusted:TLSv1.2 wronghost:127.0.0.3:wronghost:TLSv1.2 \
    expired:127.0.0.4:expired:TLSv1.2 tls10:127.0.0.5:server:TLSv1; do
    IFS=: read -r name address cert protocols <<<"${case}"
    refusal+="  server {
    listen ${address}:443 ssl http2;
    ssl_certificate ${TLS}/${cert}.pem;
    ssl_certificate_key ${TLS}/${cert}.key;
    ssl_protocols ${protocols};
    ssl_ciphers DEFAULT:@SECLEVEL=0;
    access_log logs/refusal-${name}.log front;
    return 418;
  }
"
  done
  cat >"${TLS}/nginx.conf" <<EOF
# Made by devstack/tlsfront.sh; runs in the front's own network namespace.
user root;
worker_processes 1;
pid ${TLS}/nginx.pid;
error_log logs/error.log warn;
events { worker_connections 512; }
http {
  client_body_temp_path ${TLS}/tmp/body;
  proxy_temp_path ${TLS}/tmp/proxy;
  fastcgi_temp_path ${TLS}/tmp/fastcgi;
  uwsgi_temp_path ${TLS}/tmp/uwsgi;
  scgi_temp_path ${TLS}/tmp/scgi;
  # The path only: a query may carry the API key.
  log_format front '\$remote_addr [\$time_iso8601] \$host "\$request_method \$uri \$server_protocol" \$status \$ssl_protocol';
  client_max_body_size 64m;
  proxy_http_version 1.1;
  proxy_buffering off;
  proxy_request_buffering off;
  proxy_read_timeout 1h;
  ssl_certificate ${TLS}/server.pem;
  ssl_certificate_key ${TLS}/server.key;
  ssl_protocols TLSv1.2 TLSv1.3;

  server {
    listen 127.0.0.1:443 ssl http2 default_server;
    server_name identitytoolkit.googleapis.com;
    access_log logs/access.log front;
    location / { proxy_pass http://unix:${run}/auth.sock:/identitytoolkit.googleapis.com/; }
  }
  server {
    listen 127.0.0.1:443 ssl http2;
    server_name securetoken.googleapis.com;
    access_log logs/access.log front;
    location / { proxy_pass http://unix:${run}/auth.sock:/securetoken.googleapis.com/; }
  }
  server {
    listen 127.0.0.1:443 ssl http2;
    server_name firestore.googleapis.com;
    access_log logs/access.log front;
    location / { proxy_pass http://unix:${run}/firestore.sock; }
    location /google.firestore.v1.Firestore/ {
      grpc_pass unix:${run}/firestore.sock;
      # Listen streams stay open while nothing changes.
      grpc_read_timeout 1d;
      grpc_send_timeout 1d;
    }
  }
  server {
    listen 127.0.0.1:443 ssl http2;
    server_name studio.velmora.test;
    access_log logs/access.log front;
    location / { proxy_pass http://unix:${run}/studio.sock; }
  }
${refusal}
  server {
${listen_plain}    access_log logs/plain.log front;
    return 503;
  }
}
EOF
}

start_bridge() {
  local name="$1" port="$2"
  pid_alive "${TLS}/bridge-${name}.pid" && return 0
  setsid socat "UNIX-LISTEN:${TLS}/run/${name}.sock,fork,unlink-early,mode=600" "TCP:127.0.0.1:${port}" \
    </dev/null >>"${TLS}/logs/bridge-${name}.log" 2>&1 &
  echo $! >"${TLS}/bridge-${name}.pid"
}

# Runs inside the new namespaces (as their root): loopback up, the front's
# view of names, resolver and trust, then nginx in the foreground.
cmd_inside() {
  ip link set lo up
  mount --bind "${TLS}/hosts" /etc/hosts
  mount --bind "${TLS}/resolv.conf" /etc/resolv.conf
  mount --bind "${TLS}/certs" /etc/ssl/certs
  exec nginx -p "${TLS}/" -c "${TLS}/nginx.conf" -e "${TLS}/logs/error.log" -g 'daemon off;'
}

enter_args() {
  local pid
  pid="$(cat "${TLS}/front.pid")"
  local args=(--target "${pid}" --net --mount)
  [[ "$(cat "${TLS}/namespace-flags")" == *--user* ]] && args+=(--user --preserve-credentials)
  printf '%s\n' "${args[@]}"
}

front_answers() {
  local args
  mapfile -t args < <(enter_args)
  nsenter "${args[@]}" -- curl --silent --output /dev/null --max-time 2 --noproxy '*' \
    --cacert "${TLS}/authority.pem" "https://studio.velmora.test/health"
}

cmd_start() {
  mkdir -p "${TLS}/run" "${TLS}/logs" "${TLS}/tmp"
  chmod 700 "${STATE}" "${TLS}"
  rm -f "${TLS}/unavailable"
  local flags missing=()
  if ! flags="$(namespace_flags)"; then
    echo "no network namespace can be made here (not root, and no user namespaces)" >"${TLS}/unavailable"
    log "$(cat "${TLS}/unavailable"): the tls tests will be skipped"
    return 0
  fi
  for tool in nginx socat openssl curl nsenter; do command -v "${tool}" >/dev/null 2>&1 || missing+=("${tool}"); done
  if ((${#missing[@]})); then
    log "missing ${missing[*]} (tools/setup.sh installs them)"
    return 1
  fi
  echo "${flags}" >"${TLS}/namespace-flags"
  make_certificates
  write_namespace_files
  write_nginx_conf
  start_bridge auth "${AUTH_PORT}"
  start_bridge firestore "${FIRESTORE_PORT}"
  start_bridge studio "${STUDIO_PORT}"
  if ! pid_alive "${TLS}/front.pid"; then
    log "starting the TLS front (nginx on 127.0.0.1:443 of a namespace of its own)"
    # shellcheck disable=SC2086  # the flags are words
    setsid unshare ${flags} --propagation private -- "${BASH_SOURCE[0]}" inside \
      </dev/null >>"${TLS}/logs/front.log" 2>&1 &
    echo $! >"${TLS}/front.pid"
  fi
  local waited=0
  until [[ -S "${TLS}/run/studio.sock" ]] && front_answers; do
    if ! pid_alive "${TLS}/front.pid"; then
      log "the TLS front exited during start-up; last lines of ${TLS}/logs:"
      tail -n 20 "${TLS}/logs/front.log" "${TLS}/logs/error.log" >&2 2>/dev/null || true
      return 1
    fi
    if ((waited >= 60)); then
      log "the TLS front did not answer within 30 s; see ${TLS}/logs/"
      return 1
    fi
    sleep 0.5
    waited=$((waited + 1))
  done
  log "TLS front ready"
}

stop_pidfile() {
  local file="$1" pid waited=0
  [[ -f "${file}" ]] || return 0
  pid="$(cat "${file}")"
  if kill -0 "${pid}" 2>/dev/null; then
    kill -TERM "${pid}" 2>/dev/null || true
    while kill -0 "${pid}" 2>/dev/null && ((waited < 40)); do
      sleep 0.25
      waited=$((waited + 1))
    done
    kill -0 "${pid}" 2>/dev/null && kill -KILL "${pid}" 2>/dev/null
  fi
  rm -f "${file}"
}

cmd_stop() {
  if [[ -f "${TLS}/front.pid" ]]; then log "stopping the TLS front"; fi
  stop_pidfile "${TLS}/front.pid"
  local name
  for name in auth firestore studio; do
    # socat runs in a session of its own: end it and the connections it forked.
    if pid_alive "${TLS}/bridge-${name}.pid"; then kill -TERM -- "-$(cat "${TLS}/bridge-${name}.pid")" 2>/dev/null || true; fi
    stop_pidfile "${TLS}/bridge-${name}.pid"
  done
}

cmd_status() {
  if [[ -f "${TLS}/unavailable" ]]; then
    printf '%-20s skipped %s\n' "tls front" "$(cat "${TLS}/unavailable")"
  elif pid_alive "${TLS}/front.pid" && front_answers; then
    printf '%-20s up    https://{%s}:443 in namespace of pid %s\n' "tls front" "$(IFS=,; echo "${NAMES[*]}")" \
      "$(cat "${TLS}/front.pid")"
  else
    printf '%-20s down\n' "tls front"
    return 1
  fi
}

cmd_run() {
  if [[ -f "${TLS}/unavailable" ]]; then
    echo "SKIP: the TLS front could not be made: $(cat "${TLS}/unavailable")"
    exit "${SKIP}"
  fi
  if ! pid_alive "${TLS}/front.pid"; then
    echo "SKIP: no TLS front is running for ${STATE} (devstack/stack.sh start makes it)"
    exit "${SKIP}"
  fi
  local args
  mapfile -t args < <(enter_args)
  export VELMORA_TLS_STATE="${TLS}"
  exec nsenter "${args[@]}" --wd="${PWD}" -- "$@"
}

case "${1:-}" in
  start) cmd_start ;;
  stop) cmd_stop ;;
  status) cmd_status ;;
  inside) cmd_inside ;;
  run)
    shift
    cmd_run "$@"
    ;;
  *)
    echo "usage: $0 start|stop|status|run COMMAND..." >&2
    exit 2
    ;;
esac
