#!/usr/bin/env bash
# The Windows console under Wine: the real velmora_admin.exe of the folder
# that tools/build-windows.sh lays out, in Xvfb with a fresh Wine prefix,
# driven with real clicks and keys (xdotool). The screen probe of this folder
# tells what the console shows.
#
#   run-console-under-wine.sh build        SOURCE WORK   builds the console into WORK
#   run-console-under-wine.sh walk         SOURCE WORK   the sign-in screen, its fonts, signing in, the
#                                                        section tiles, the moderators, wheel, resize, closing
#   run-console-under-wine.sh missing_data SOURCE WORK   no data\: the message and exit code 1
#
# Exits 77 (skipped) with the reason when the Windows dependencies are not in
# their cache (tools/build-windows.sh --deps builds them; tools/run-tests.sh
# does so when VELMORA_BUILD_WINDOWS_DEPS=1), or Wine, Xvfb or xdotool is missing.
# Screenshots of the walk land in WORK/run-walk/.
set -uo pipefail

check="$1" source="$2" work="$3"
folder="${work}/velmora-studio-windows"

# shellcheck source=winetools.sh
source "$(dirname "$0")/winetools.sh"
fail() { echo "FAIL: $*"; failed=1; }
failed=0

require_windows_cache "${source}"

if [[ "${check}" == build ]]; then
  # Half the cores: the rest of the suite runs beside this build.
  VELMORA_WINDOWS_BUILD_DIR="${work}" VELMORA_WINDOWS_JOBS="${VELMORA_WINDOWS_JOBS:-$(( ($(nproc) + 1) / 2 ))}" \
    "${source}/tools/build-windows.sh" || exit 1
  exit 0
fi

find_wine
for tool in Xvfb xdotool import inotifywait; do command -v "${tool}" >/dev/null || skip "${tool} is not installed"; done
[[ -f "${folder}/velmora_admin.exe" ]] || { echo "FAIL: the Windows console is missing (wineconsole_build)"; exit 1; }

run="${work}/run-${check}"
rm -rf "${run}"
mkdir -p "${run}/program" "${run}/probe"
cp -r "${folder}/." "${run}/program/"
case "${check}" in
  walk)
    [[ -n "${FIREBASE_AUTH_EMULATOR_HOST:-}" && -n "${VELMORA_DEVSTACK_STATE:-}" ]] ||
      { echo "FAIL: the local stack's environment is not set (devstack/stack.sh env)"; exit 1; }
    mkdir -p "${run}/program/generic"
    cp "${work}/build/probe/generic/velmorascreenprobe.dll" "${run}/program/generic/"
    ;;
  missing_data) rm -rf "${run}/program/data" ;;
  *) echo "unknown check ${check}" >&2; exit 2 ;;
esac

export WINEPREFIX="${run}/prefix" WINEARCH=win64 WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
# Wine offers every font of this machine to the console; a Windows machine
# has neither Padauk nor the Material icon font, so Wine gets only DejaVu here
# (in place of Windows' own text fonts) and the console must bring those two.
printf '<?xml version="1.0"?>\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>%s</cachedir></fontconfig>\n' \
  "${run}/fontcache" >"${run}/fonts.conf"
export FONTCONFIG_FILE="${run}/fonts.conf"

# A display of its own.
exec {displayfd}<> <(:)
Xvfb -displayfd "${displayfd}" -screen 0 1600x1000x24 -nolisten tcp >"${run}/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 20 display <&"${displayfd}" || { echo "FAIL: Xvfb did not start"; kill "${xvfb}"; exit 1; }
export DISPLAY=":${display}"
console=
cleanup() {
  [[ -n "${console}" ]] && kill "${console}" 2>/dev/null
  "${wineserver}" -k >/dev/null 2>&1 || true
  kill "${xvfb}" 2>/dev/null || true
}
trap cleanup EXIT

WINEDLLOVERRIDES="mscoree,mshtml=" timeout 120 "${wine}" wineboot --init >"${run}/wineboot.log" 2>&1
"${wineserver}" -w
# Wine hands no QT_* variable of this side to a Windows program: the probe is
# named in the prefix's own environment.
if [[ "${check}" == walk ]]; then
  "${wine}" reg add 'HKCU\Environment' /v QT_QPA_GENERIC_PLUGINS /d velmorascreenprobe /f >/dev/null 2>&1
  "${wineserver}" -w
fi

# Started from another working folder, on drive C: as on Windows (where a
# Linux path such as /usr/share/... names nothing): the console finds data\
# beside itself.
mkdir -p "${WINEPREFIX}/drive_c/elsewhere"
cd "${WINEPREFIX}/drive_c/elsewhere"
shown="${run}/probe/shown.txt"
VELMORA_SCREEN_PROBE_FILE="Z:${shown}" "${wine}" "${run}/program/velmora_admin.exe" >"${run}/stdout.log" 2>"${run}/stderr.log" &
console=$!

# wait_exit SECONDS: the console's exit code, or 124 when it still runs then.
wait_exit() {
  # tail returns as soon as the process has ended.
  timeout "$1" tail --pid="${console}" -f /dev/null
  kill -0 "${console}" 2>/dev/null && return 124
  wait "${console}"
}

if [[ "${check}" == missing_data ]]; then
  wait_exit 120
  code=$?
  console=
  ((code == 1)) || fail "exit code: expected 1 without data\\, got ${code}"
  grep -qF "Failed to create view controller." "${run}/stderr.log" ||
    fail "standard error: expected 'Failed to create view controller.'"
  if ((failed)); then echo "--- standard error"; cat "${run}/stderr.log"; exit 1; fi
  echo "ok: ${check}"
  exit 0
fi

# shown_line KIND NAME [TEXT]: the probe's line of a visible widget.
shown_line() {
  [[ -f "${shown}" ]] || return 1
  awk -F '\t' -v kind="$1" -v name="$2" -v text="${3-}" \
    '$1 == kind && $2 == name && (text == "" || $4 == text) { print; found = 1; exit } END { exit !found }' "${shown}"
}
# wait_for SECONDS WHAT CONDITION...: waits until the condition holds, woken
# by every new probe file.
wait_for() {
  local deadline=$((SECONDS + $1)) what="$2"
  shift 2
  until "$@" >/dev/null; do
    if ((SECONDS >= deadline)); then fail "${what}: not shown within the time"; return 1; fi
    kill -0 "${console}" 2>/dev/null || { fail "${what}: the console ended first"; return 1; }
    inotifywait -qq -t 2 -e moved_to -e close_write "${run}/probe" 2>/dev/null
  done
}
# click_line LINE: a real click in the middle of the widget of a probe line.
click_line() {
  local x y w h
  IFS=, read -r x y w h <<<"$(cut -f3 <<<"$1")"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
}
# click KIND NAME [TEXT]: a real click in the middle of the widget.
click() {
  local line
  line="$(shown_line "$@")" || { fail "click: $* is not shown"; return 1; }
  click_line "${line}"
}
screenshot() { import -window root "${run}/$1.png"; }
finish() {
  if ((failed)); then
    kill -0 "${console}" 2>/dev/null && screenshot failed
    echo "--- shown"; cat "${shown}" 2>/dev/null
    echo "--- standard error"; tail -n 50 "${run}/stderr.log"
    exit 1
  fi
  echo "ok: ${check} (screenshots in ${run})"
  exit 0
}

wait_for 180 "sign-in screen" shown_line field admin-email || finish
wait_for 30 "sign-in screen" shown_line button sign-in "Sign in" || finish
screenshot signin

# No window manager runs here: the keyboard goes to the console's window once
# it has the X input focus.
window="$(xdotool search --name "Velmora Admin Panel" | head -n1)"
[[ -n "${window}" ]] || { fail "no window titled Velmora Admin Panel"; finish; }
xdotool windowfocus --sync "${window}"

# The fonts that came with the console.
for family in "Material Icons" "Padauk"; do shown_line family "" "${family}" >/dev/null || fail "font: no ${family}"; done

# A real click reaches the console: signing in without an address is refused.
click button sign-in "Sign in"
wait_for 30 "the missing address message" shown_line label admin-email-error "Enter your administrator email address." ||
  finish
screenshot refused

# Signing in as the seeded administrator, typed into the fields.
password_file="${VELMORA_DEVSTACK_STATE}/admin-password"
[[ -r "${password_file}" ]] || { fail "the seeded administrator's password is missing (${password_file})"; finish; }
click field admin-email
xdotool type --delay 30 admin@velmora.test
click field admin-password
# Through standard input, not the command line: the password stays out of the
# process list. The file's closing line break is not typed.
tr -d '\n' <"${password_file}" | xdotool type --delay 30 --file -
click button sign-in "Sign in"
# shown_count KIND NAME: how many such widgets are visible.
shown_count() { awk -F '\t' -v kind="$1" -v name="$2" '$1 == kind && $2 == name { n++ } END { print n + 0 }' "${shown}"; }
nine_tiles() { (($(shown_count widget sectionTile) == 9)); }
wait_for 90 "the nine section tiles" nine_tiles || finish
screenshot tiles

# One section opens and lists its data: the seeded moderators, one with access and one without.
# A tile opens through its "More" button, the one listed after the tile's title.
more_line="$(awk -F '\t' '$2 == "sectionTileTitle" { tile = $4 } $2 == "sectionTileMore" && tile == "Moderators" { print; exit }' "${shown}")"
[[ -n "${more_line}" ]] || { fail "the Moderators tile has no More button"; finish; }
click_line "${more_line}"
both_moderators() {
  shown_line button moderatorAccessToggle Revoke && shown_line button moderatorAccessToggle Restore
}
wait_for 90 "the seeded moderators" both_moderators || finish

# Real wheel notches over the page scroll it: the accounts heading moves up.
heading_y() { shown_line label "" "Moderator accounts" | cut -f3 | cut -d, -f2; }
before="$(heading_y)"
[[ -n "${before}" ]] || { fail "no Moderator accounts heading"; finish; }
xdotool mousemove 640 500 click 5 click 5 click 5
scrolled_up() { local now; now="$(heading_y)"; [[ -n "${now}" ]] && ((now < before)); }
wait_for 30 "the page scrolled by the wheel" scrolled_up || finish
# Taken here rather than at the first sight of the accounts, which the probe
# may report a frame before they are painted.
screenshot moderators

# The window made narrower (the host's WM_SIZE): the view follows it.
view_width() { shown_line widget veneer_view | cut -f3 | cut -d, -f3; }
wide="$(view_width)"
xdotool windowsize "${window}" 1000 700
narrower() { local now; now="$(view_width)"; [[ -n "${now}" ]] && ((now < wide - 200)); }
wait_for 30 "the view following the narrower window" narrower || finish
screenshot narrower

# Closing the window (Alt+F4, as a person would) ends the console with 0.
xdotool key alt+F4
wait_exit 60
code=$?
console=
((code == 0)) || fail "exit code: expected 0 after closing the window, got ${code}"
finish
