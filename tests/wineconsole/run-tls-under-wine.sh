#!/usr/bin/env bash
# The Windows build's cloud clients on the production path, under Wine inside
# the local stack's TLS front (devstack/tlsfront.sh): velmora_tls_probe.exe
# (tlsprobe.cpp), beside the libraries of the folder that
# tools/build-windows.sh lays out, signs the seeded administrator in and
# renews the token through Schannel, writes and reads over REST, and gets a
# change on the Listen channel over TLS. The Wine prefix is made inside the
# front's mount namespace, so Wine's root store holds only the stack's private
# authority (from the namespace's /etc/ssl/certs).
#
#   run-tls-under-wine.sh SOURCE WORK
#
# Exits 77 (skipped) with the reason when the Windows dependencies are not in
# their cache, Wine is missing or there is no TLS front. Output in WORK/run-tls/.
set -uo pipefail

source="$1" work="$2"
folder="${work}/velmora-studio-windows"
probe="${work}/build/probe/velmora_tls_probe.exe"

# shellcheck source=winetools.sh
source "$(dirname "$0")/winetools.sh"

if [[ "${3:-}" != --inside ]]; then
  require_windows_cache "${source}"
  find_wine
  [[ -f "${folder}/velmora_admin.exe" && -f "${probe}" ]] ||
    { echo "FAIL: the Windows console or its TLS probe is missing (wineconsole_build)"; exit 1; }
  # Inside the front's namespaces (77 with the reason when there is none).
  exec "${source}/devstack/tlsfront.sh" run bash "$0" "${source}" "${work}" --inside
fi
find_wine

access="${VELMORA_TLS_STATE}/logs/access.log" plain="${VELMORA_TLS_STATE}/logs/plain.log"
access_mark="$(stat -c %s "${access}" 2>/dev/null || echo 0)"
plain_mark="$(stat -c %s "${plain}" 2>/dev/null || echo 0)"
since() { tail -c "+$(($2 + 1))" "$1" 2>/dev/null; }

run="${work}/run-tls"
rm -rf "${run}"
mkdir -p "${run}/program"
cp -r "${folder}/." "${run}/program/"
cp "${probe}" "${run}/program/"
state="${VELMORA_DEVSTACK_STATE:-${source}/devstack/.state}"
cp "${state}/admin-password" "${run}/admin-password"

unset DISPLAY FIREBASE_AUTH_EMULATOR_HOST FIRESTORE_EMULATOR_HOST
export WINEPREFIX="${run}/prefix" WINEARCH=win64 WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
trap '"${wineserver}" -k >/dev/null 2>&1 || true' EXIT
WINEDLLOVERRIDES="mscoree,mshtml=" timeout 120 "${wine}" wineboot --init >"${run}/wineboot.log" 2>&1
"${wineserver}" -w

out="${run}/probe.out" err="${run}/probe.err"
timeout 180 "${wine}" "${run}/program/velmora_tls_probe.exe" demo-velmora admin@velmora.test \
  "$("${wine}" winepath -w "${run}/admin-password" 2>/dev/null)" >"${out}" 2>"${err}"
code=$?
"${wineserver}" -w
tr -d '\r' <"${out}" | sed 's/^/    /'
failed=0
fail() { echo "FAIL: $*"; failed=1; }
((code == 0)) || fail "the probe exited with ${code}"
for step in "sign-in: ok" "renewal: ok" "rest: ok" "transport: listen"; do
  tr -d '\r' <"${out}" | grep -qx "${step}" || fail "no '${step}'"
done
requests="$(since "${access}" "${access_mark}")"
# REST goes through Schannel, which under Wine offers no ALPN: HTTP/1.1 there,
# HTTP/2 where Windows' own Schannel agrees on h2. Listen is HTTP/2 always.
for line in 'identitytoolkit\.googleapis\.com "POST /v1/accounts:signInWithPassword HTTP/(1\.1|2\.0)" 200 TLS' \
  'securetoken\.googleapis\.com "POST /v1/token HTTP/(1\.1|2\.0)" 200 TLS' \
  'firestore\.googleapis\.com "POST /v1/projects/demo-velmora/databases/\(default\)/documents:commit HTTP/(1\.1|2\.0)" 200 TLS' \
  'firestore\.googleapis\.com "POST /google\.firestore\.v1\.Firestore/Listen HTTP/2\.0" [0-9]+ TLS'; do
  grep -qE "${line}" <<<"${requests}" || fail "the front's access log has no line like: ${line}"
done
[[ -z "$(since "${plain}" "${plain_mark}")" ]] || fail "sent in plain HTTP: $(since "${plain}" "${plain_mark}")"
if ((failed)); then
  echo "--- access log"; echo "${requests}"; echo "--- standard error"; tail -n 40 "${err}"
fi
exit "${failed}"
