#!/usr/bin/env bash
# The Windows host under Wine: cross-builds velmora_admin.exe with mingw-w64
# against the test engine of this folder, then runs it in Xvfb with a fresh
# Wine prefix and checks what the test engine and the recording dwmapi.dll
# wrote.
#
#   run-under-wine.sh build  SOURCE WORK   configure and build into WORK/build
#   run-under-wine.sh CHECK  SOURCE WORK   CHECK: dpi96, dpi120, dpi144, missing_data
#
# Exits 77 (skipped) with the reason when mingw-w64 or Wine is missing.
set -uo pipefail

check="$1" source="$2" work="$3"
build="${work}/build"

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; failed=1; }
failed=0

mingw="$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++ || true)"
wine="$(command -v wine64 || command -v wine || true)"
[[ -z "${wine}" && -x /usr/lib/wine/wine64 ]] && wine=/usr/lib/wine/wine64
wineserver="$(command -v wineserver || true)"
[[ -z "${wineserver}" && -x /usr/lib/wine/wineserver ]] && wineserver=/usr/lib/wine/wineserver
[[ -n "${mingw}" ]] || skip "mingw-w64 (g++-mingw-w64-x86-64-posix) is not installed"
[[ -n "${wine}" && -n "${wineserver}" ]] || skip "Wine (wine64) is not installed"
command -v Xvfb >/dev/null || skip "Xvfb is not installed"

if [[ "${check}" == build ]]; then
  cmake -S "${source}" -B "${build}" -G Ninja --toolchain "${source}/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >"${work}.configure.log" 2>&1 || { cat "${work}.configure.log"; exit 1; }
  cmake --build "${build}" -j "$(nproc)" || exit 1
  # What the test engine looks for in data/.
  mkdir -p "${build}/bin/data/veneer_assets/assets/images"
  : >"${build}/bin/data/icudtl.dat"
  : >"${build}/bin/data/app.so"
  exit 0
fi

case "${check}" in
  dpi96) dpi=96 light=0 ;;
  dpi120) dpi=120 light=1 ;;
  dpi144) dpi=144 light= ;;
  missing_data) dpi=96 light=0 ;;
  *) echo "unknown check ${check}" >&2; exit 2 ;;
esac

[[ -f "${build}/bin/velmora_admin.exe" ]] || { echo "FAIL: the cross build is missing (win32host_build)"; exit 1; }

run="${work}/run-${check}"
rm -rf "${run}"
mkdir -p "${run}/program"
cp "${build}/bin/"*.exe "${build}/bin/"*.dll "${build}/bin/recording/dwmapi.dll" "${run}/program/"
[[ "${check}" == missing_data ]] || cp -r "${build}/bin/data" "${run}/program/"

export WINEPREFIX="${run}/prefix" WINEARCH=win64 WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8

# A display of its own.
exec {displayfd}<> <(:)
Xvfb -displayfd "${displayfd}" -screen 0 3200x2000x24 -nolisten tcp >"${run}/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 20 display <&"${displayfd}" || { echo "FAIL: Xvfb did not start"; kill "${xvfb}"; exit 1; }
export DISPLAY=":${display}"
cleanup() {
  "${wineserver}" -k >/dev/null 2>&1 || true
  kill "${xvfb}" 2>/dev/null || true
}
trap cleanup EXIT

WINEDLLOVERRIDES="mscoree,mshtml=" timeout 120 "${wine}" wineboot --init >"${run}/wineboot.log" 2>&1
"${wineserver}" -w
"${wine}" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "${dpi}" /f >/dev/null 2>&1
if [[ -n "${light}" ]]; then
  "${wine}" reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize' \
    /v AppsUseLightTheme /t REG_DWORD /d "${light}" /f >/dev/null 2>&1
fi
"${wineserver}" -w

# Run from another working folder: the program finds data\ beside itself.
mkdir -p "${run}/elsewhere"
cd "${run}/elsewhere"
log="${run}/engine.log"
# Wine's drive Z: is the root of the host's file system; asking winepath
# instead starts a Wine process that can fail on a busy machine, and then the
# engine logs to the working folder.
VELMORA_TEST_ENGINE_LOG="Z:${log//\//\\}" \
VELMORA_TEST_ENGINE_SCRIPT=close WINEDLLOVERRIDES="dwmapi=n" \
  timeout 90 "${wine}" "${run}/program/velmora_admin.exe" "Grüße" "ဇာတ်ကား" "two words" \
  >"${run}/stdout.log" 2>"${run}/stderr.log"
code=$?
touch "${log}"

has() { grep -qxF -- "$1" "${log}"; }
expect() { has "$2" || fail "$1: expected the line '$2' in the engine log"; }
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
# expect_order WHAT LINE...: the lines appear in this order.
expect_order() {
  local what="$1" previous=0 line number
  shift
  for line in "$@"; do
    number="$(grep -nxF -- "${line}" "${log}" | head -n1 | cut -d: -f1)"
    if [[ -z "${number}" ]]; then fail "${what}: '${line}' never happened"; return; fi
    if ((number < previous)); then fail "${what}: '${line}' came too early"; return; fi
    previous="${number}"
  done
}

if [[ "${check}" == missing_data ]]; then
  ((code == 1)) || fail "exit code: expected 1 without data\\, got ${code}"
  grep -qF "Failed to create view controller." "${run}/stderr.log" ||
    fail "standard error: expected 'Failed to create view controller.'"
  expect "engine start" "engine-create-failed missing=asset folder"
  has "first-frame visible-before=0 visible-after=1" && fail "the window was shown without an engine"
else
  ((code == 0)) || fail "exit code: expected 0 after the close request, got ${code}"
  factor_w=$((1280 * dpi / 96)) factor_h=$((720 * dpi / 96))
  expect "DPI" "dpi value=${dpi}"
  expect "program manifest" "manifest per-monitor-v2=1 as-invoker=1 windows10=1"
  expect "program icon" "icon-group-101=1"
  expect "version block" "version product=velmora_admin file=1.0.22.2033"
  expect "window size: 1280x720 logical units as the outer size at ${dpi} dpi" \
    "$(grep -o '^embedded .*' "${log}" | sed -E "s/outer=[0-9]+x[0-9]+/outer=${factor_w}x${factor_h}/" | head -n1)"
  grep -q "^embedded .* outer=${factor_w}x${factor_h} " "${log}" ||
    fail "window size: expected outer=${factor_w}x${factor_h}; got: $(grep '^embedded' "${log}")"
  expect "title" "title text=$(hex 'Velmora Admin Panel')"
  expect "first frame" "first-frame visible-before=0 visible-after=1"
  line="$(grep '^embedded ' "${log}" | head -n1)"
  client="$(sed -E 's/.* client=([0-9x]+).*/\1/' <<<"${line}")"
  view="$(sed -E 's/.* view=([0-9x]+).*/\1/' <<<"${line}")"
  [[ "${line}" == *"parent-is-root=1 child-style=1 "* ]] || fail "embedding: the view is not a child of the window: ${line}"
  [[ "${client}" == "${view}" ]] || fail "embedding: the view (${view}) does not fill the client area (${client})"
  expect "view size" "view-controller-create width=${client%x*} height=${client#*x}"
  expect_order "plugin registration" "registrar name=CloudFirestorePluginCApi" "registrar name=FileSelectorWindows" \
    "registrar name=FirebaseAuthPluginCApi" "registrar name=FirebaseCorePluginCApi"
  expect "file selector" "publish name=FileSelectorWindows"
  expect_order "font change" "script font-change" "top-level message=0x001d" "reload-fonts"
  expect_order "teardown" "script close" "top-level message=0x0010" "top-level message=0x0002" \
    "view-controller-destroy" "view-destroyed" "engine-destroy"
  expect_order "creation" "engine-create assets=data\\veneer_assets icu=data\\icudtl.dat aot=data\\app.so entry= argc=3" \
    "view-controller-create width=${client%x*} height=${client#*x}" "registrar name=CloudFirestorePluginCApi" \
    "first-frame visible-before=0 visible-after=1"
  expect "argument 1" "argument index=0 utf8=$(hex 'Grüße')"
  expect "argument 2" "argument index=1 utf8=$(hex 'ဇာတ်ကား')"
  expect "argument 3" "argument index=2 utf8=$(hex 'two words')"
  case "${light}" in
    0) expect "dark title bar" "dwm-attribute id=20 value=1 window-set=1" ;;
    1) expect "light title bar" "dwm-attribute id=20 value=0 window-set=1" ;;
    *) grep -q '^dwm-attribute' "${log}" && fail "title bar: set although the personalisation value is absent" ;;
  esac
fi

if ((failed)); then
  echo "--- engine log"; cat "${log}"
  echo "--- standard error"; cat "${run}/stderr.log"
  exit 1
fi
echo "ok: ${check}"
