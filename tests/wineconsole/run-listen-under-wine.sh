#!/usr/bin/env bash
# The Windows build's database client under Wine against the local stack's
# Firestore emulator: velmora_listen_probe.exe (listenprobe.cpp), run beside
# the libraries of the folder that tools/build-windows.sh lays out, opens a
# document stream, changes the document over REST and waits for the change.
# Each case names the transport the probe is given and the one the change
# must have come by.
#
#   run-listen-under-wine.sh SOURCE WORK
#
# Exits 77 (skipped) with the reason when the Windows dependencies are not in
# their cache (tools/build-windows.sh --deps builds them) or Wine is missing.
# The probes' output lands in WORK/run-listen/.
set -uo pipefail

source="$1" work="$2"
folder="${work}/velmora-studio-windows"
probe="${work}/build/probe/velmora_listen_probe.exe"

# shellcheck source=winetools.sh
source "$(dirname "$0")/winetools.sh"

require_windows_cache "${source}"
find_wine
[[ -n "${FIRESTORE_EMULATOR_HOST:-}" ]] ||
  { echo "FAIL: the local stack's environment is not set (devstack/stack.sh env)"; exit 1; }
[[ -f "${folder}/velmora_admin.exe" && -f "${probe}" ]] ||
  { echo "FAIL: the Windows console or its listen probe is missing (wineconsole_build)"; exit 1; }

run="${work}/run-listen"
rm -rf "${run}"
mkdir -p "${run}/program"
cp -r "${folder}/." "${run}/program/"
cp "${probe}" "${run}/program/"

# No window is needed: Wine without a display.
unset DISPLAY
export WINEPREFIX="${run}/prefix" WINEARCH=win64 WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
trap '"${wineserver}" -k >/dev/null 2>&1 || true' EXIT
WINEDLLOVERRIDES="mscoree,mshtml=" timeout 120 "${wine}" wineboot --init >"${run}/wineboot.log" 2>&1
"${wineserver}" -w

project="${VELMORA_CLOUD_PROJECT_ID:-demo-velmora}"
failed=0
# The probe's transport argument, and how the change must have come.
cases=(
  "listen listen"
  "poll poll"
)
for case in "${cases[@]}"; do
  read -r given expected <<<"${case}"
  out="${run}/${given}.out" err="${run}/${given}.err"
  timeout 120 "${wine}" "${run}/program/velmora_listen_probe.exe" "${FIRESTORE_EMULATOR_HOST}" "${project}" "${given}" \
    >"${out}" 2>"${err}"
  code=$?
  # Wine writes the program's lines with CR LF.
  came="$(tr -d '\r' <"${out}" | sed -n 's/^transport: //p' | tail -n1)"
  if ((code != 0)) || [[ "${came}" != "${expected}" ]]; then
    echo "FAIL: ${given}: expected the change by ${expected}, got '${came:-nothing}' (exit ${code})"
    echo "--- output"; cat "${out}"; echo "--- standard error"; tail -n 30 "${err}"
    failed=1
  else
    echo "ok: ${given}: the change came by ${came}"
    tr -d '\r' <"${out}" | sed 's/^/    /'
  fi
done
exit "${failed}"
