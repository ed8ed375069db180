#!/usr/bin/env bash
# The Windows console under Wine: the real velmora_admin.exe of the folder
# that tools/build-windows.sh lays out, in Xvfb with a fresh Wine prefix,
# driven with real clicks and keys (xdotool). The screen probe of this folder
# tells what the console shows.
#
#   run-console-under-wine.sh build        SOURCE WORK   builds the console into WORK
#   run-console-under-wine.sh walk         SOURCE WORK   the sign-in screen, its fonts, signing in, the
#                                                        section tiles, the moderators and the wheel, the media
#                                                        editor (typed and preset text painted, the wheel over
#                                                        "Add genre", a poster through the open-file
#                                                        dialog, saving), the Users page with the window made
#                                                        narrower than 920, closing
#   run-console-under-wine.sh config_needed SOURCE WORK  the folder's built-in settings: no loopback address in
#                                                        its binaries, and without velmora.ini "Config needed"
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
with_probe() {
  mkdir -p "${run}/program/generic"
  cp "${work}/build/probe/generic/velmorascreenprobe.dll" "${run}/program/generic/"
}
# The console reads its project from velmora.ini alone, as on a staff
# machine: none of this side's settings variables reach it.
console_env=(env -u FIREBASE_AUTH_EMULATOR_HOST -u FIRESTORE_EMULATOR_HOST -u VELMORA_SETTINGS_FILE
  -u VELMORA_STUDIO_API_BASE_URL -u VELMORA_OWNER_ACCOUNT_EMAIL -u VELMORA_CLOUD_API_KEY -u VELMORA_CLOUD_APP_ID
  -u VELMORA_CLOUD_MESSAGING_SENDER_ID -u VELMORA_CLOUD_PROJECT_ID -u VELMORA_CLOUD_AUTH_DOMAIN
  -u VELMORA_CLOUD_STORAGE_BUCKET -u VELMORA_FIRESTORE_STREAMS)
case "${check}" in
  walk)
    [[ -n "${FIREBASE_AUTH_EMULATOR_HOST:-}" && -n "${FIRESTORE_EMULATOR_HOST:-}" &&
      -n "${VELMORA_STUDIO_API_BASE_URL:-}" && -n "${VELMORA_DEVSTACK_STATE:-}" ]] ||
      { echo "FAIL: the local stack's environment is not set (devstack/stack.sh env)"; exit 1; }
    with_probe
    # velmora.ini as staff write it from the shipped example: the local
    # stack's project, the emulators in place of the public services.
    sed -e 's|^apiKey=$|apiKey=demo-velmora-api-key|' -e 's|^appId=$|appId=1:000000000000:web:velmorastudio|' \
      -e 's|^projectId=$|projectId=demo-velmora|' -e "s|^apiBaseUrl=\$|apiBaseUrl=${VELMORA_STUDIO_API_BASE_URL}|" \
      -e "s|^;authEmulatorHost=\$|authEmulatorHost=${FIREBASE_AUTH_EMULATOR_HOST}|" \
      -e "s|^;firestoreEmulatorHost=\$|firestoreEmulatorHost=${FIRESTORE_EMULATOR_HOST}|" \
      "${folder}/velmora.ini.example" >"${run}/program/velmora.ini"
    for key in apiKey appId projectId apiBaseUrl authEmulatorHost firestoreEmulatorHost; do
      grep -q "^${key}=." "${run}/program/velmora.ini" ||
        { echo "FAIL: velmora.ini.example has no ${key}= line to fill in"; exit 1; }
    done
    ;;
  config_needed)
    with_probe
    [[ -f "${folder}/velmora.ini.example" ]] || fail "the folder has no velmora.ini.example"
    [[ -e "${folder}/velmora.ini" ]] && fail "the folder carries a velmora.ini"
    # No loopback URL or host:port in what the project builds, in 8-bit and
    # in UTF-16 texts (OpenSSL, linked in for gRPC, names a bare "localhost/"
    # of its own).
    host='(127\.0\.0\.1|localhost|\[::1\])'
    loopback="https?://${host}|${host}:[0-9]+"
    for binary in velmora_admin.exe veneer_desktop.dll file_selector_windows.dll data/app.so; do
      found="$( (strings -a "${folder}/${binary}"; strings -a -el "${folder}/${binary}") | grep -E -m3 "${loopback}")"
      [[ -z "${found}" ]] || fail "${binary} holds a loopback address: ${found//$'\n'/, }"
    done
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
if [[ "${check}" != missing_data ]]; then
  "${wine}" reg add 'HKCU\Environment' /v QT_QPA_GENERIC_PLUGINS /d velmorascreenprobe /f >/dev/null 2>&1
  "${wineserver}" -w
fi

# Started from another working folder, on drive C: as on Windows (where a
# Linux path such as /usr/share/... names nothing): the console finds data\
# beside itself.
mkdir -p "${WINEPREFIX}/drive_c/elsewhere"
cd "${WINEPREFIX}/drive_c/elsewhere"
shown="${run}/probe/shown.txt"
VELMORA_SCREEN_PROBE_FILE="Z:${shown}" "${console_env[@]}" "${wine}" "${run}/program/velmora_admin.exe" \
  >"${run}/stdout.log" 2>"${run}/stderr.log" &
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

# shown_line KIND NAME [TEXT]: the probe's line of a visible widget (NAME "*": any name).
shown_line() {
  [[ -f "${shown}" ]] || return 1
  awk -F '\t' -v kind="$1" -v name="$2" -v text="${3-}" \
    '$1 == kind && (name == "*" || $2 == name) && (text == "" || $4 == text) { print; found = 1; exit }
     END { exit !found }' "${shown}"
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
  return 0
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
# stop: ends a walk that cannot go on (a step that failed says why).
stop() {
  ((failed)) || fail "the walk stopped before its end"
  finish
}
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

# shown_starting KIND NAME PREFIX: the probe's line of a visible widget whose text begins with PREFIX.
shown_starting() {
  [[ -f "${shown}" ]] || return 1
  awk -F '\t' -v kind="$1" -v name="$2" -v prefix="$3" \
    '$1 == kind && (name == "*" || $2 == name) && index($4, prefix) == 1 { print; found = 1; exit }
     END { exit !found }' "${shown}"
}
# shown_count KIND NAME: how many such widgets are visible.
shown_count() { awk -F '\t' -v kind="$1" -v name="$2" '$1 == kind && $2 == name { n++ } END { print n + 0 }' "${shown}"; }
# not_shown KIND NAME [TEXT]: no such widget is visible.
not_shown() { ! shown_line "$@" >/dev/null; }
# rect_of LINE: "x y w h" of a probe line.
rect_of() { cut -f3 <<<"$1" | tr , ' '; }
# top_of KIND NAME [TEXT]: the widget's top edge on the screen.
top_of() { local line; line="$(shown_line "$@")" && cut -f3 <<<"${line}" | cut -d, -f2; }

# text_pixels KIND NAME: how many pixels inside the field (its border and
# padding left out) are as bright as the theme's text on the screen now:
# text that is painted, not clipped away. The placeholder's muted colour
# stays below the threshold.
convert_tool="$(command -v convert-im6.q16 || command -v magick || command -v convert)"
text_pixels() {
  local line x y w h
  line="$(shown_line "$@")" || { echo 0; return; }
  read -r x y w h <<<"$(rect_of "${line}")"
  import -window root "${run}/pixels.png"
  "${convert_tool}" "${run}/pixels.png" -crop "$((w - 24))x$((h - 8))+$((x + 12))+$((y + 4))" +repage \
    -colorspace Gray -threshold 78% -format '%[fx:int(mean*w*h+0.5)]' info:
}
# expect_text_painted WHAT KIND NAME: fails unless the field shows text
# within 20 s (keys typed a moment ago may not be painted yet; the screen is
# looked at again and again until then).
expect_text_painted() {
  local what="$1" count deadline=$((SECONDS + 20))
  shift
  no_message_bar || return 1
  until count="$(text_pixels "$@")"; ((count >= 30)); do
    ((SECONDS < deadline)) || { fail "${what}: the text is not painted (${count} text pixels in the field)"; return 1; }
  done
}

# no_message_bar: waits until the page's 4 s message bar has gone; it lies
# over the bottom of the page, where a click or a look at a field would meet
# the bar instead.
no_message_bar() { wait_for 20 "the message bar going" not_shown widget messageBar; }
# scroll_into AREA FINDER...: real wheel notches over the left margin of the
# scroll area named AREA until the widget of the probe line that FINDER...
# prints lies inside it, with no message bar over it.
scroll_into() {
  local area="$1" page line px py pw ph x y w h before notch
  shift
  no_message_bar || return 1
  for ((notch = 0; notch < 40; notch++)); do
    page="$(shown_line widget "${area}")" && line="$("$@")" || { fail "scroll: $* is not shown"; return 1; }
    read -r px py pw ph <<<"$(rect_of "${page}")"
    read -r x y w h <<<"$(rect_of "${line}")"
    ((y >= py && y + h <= py + ph)) && return 0
    before="${y}"
    xdotool mousemove $((px + 6)) $((py + ph / 2)) click $((y < py ? 4 : 5))
    moved() { local now; now="$("$@" | cut -f3 | cut -d, -f2)"; [[ -n "${now}" && "${now}" != "${before}" ]]; }
    wait_for 20 "the page moving towards $*" moved "$@" || return 1
  done
  fail "scroll: $* did not come into view"
  return 1
}
# scroll_to KIND NAME [TEXT]: the widget brought into the section page's view.
scroll_to() { scroll_into sectionScroll shown_line "$@"; }
# tile_more TITLE: the probe line of the tile's "More" button, the one listed after the tile's title.
tile_more() {
  awk -F '\t' -v title="$1" '$2 == "sectionTileTitle" { tile = $4 }
    $2 == "sectionTileMore" && tile == title { print; found = 1; exit } END { exit !found }' "${shown}"
}
# open_section TITLE: the tile scrolled into view and its "More" button clicked.
open_section() {
  scroll_into consoleScroll tile_more "$1" || return 1
  click_line "$(tile_more "$1")"
}
nine_tiles() { (($(shown_count widget sectionTile) == 9)); }
# back_to_tiles: the section page's back button, then the nine tiles again.
back_to_tiles() {
  click button sectionBack || return 1
  wait_for 60 "the nine section tiles after Back" nine_tiles
}
focus_console() { xdotool windowfocus --sync "${window}"; }

if [[ "${check}" == config_needed ]]; then
  # Without velmora.ini: the top bar's "Config needed", the two notices, no sign-in.
  wait_for 180 "Config needed" shown_line label statusLabel "Config needed" || stop
  wait_for 30 "the setup notice" shown_line label "*" "Configure Firebase before signing in to Studio." || stop
  shown_line label "*" "Firebase is not ready on this build. Rebuild after Firebase configuration is written." \
    >/dev/null || fail "no notice that Firebase is not ready"
  shown_line field admin-email >/dev/null && fail "the sign-in screen is offered without a project"
  screenshot config-needed
  finish
fi

wait_for 180 "sign-in screen" shown_line field admin-email || stop
wait_for 30 "sign-in screen" shown_line button sign-in "Sign in" || stop
screenshot signin

# No window manager runs here: the keyboard goes to the console's window once
# it has the X input focus.
window="$(xdotool search --name "Velmora Admin Panel" | head -n1)"
[[ -n "${window}" ]] || { fail "no window titled Velmora Admin Panel"; finish; }
focus_console

# The fonts that came with the console.
for family in "Material Icons" "Padauk"; do shown_line family "" "${family}" >/dev/null || fail "font: no ${family}"; done

# A real click reaches the console: signing in without an address is refused.
click button sign-in "Sign in"
wait_for 30 "the missing address message" shown_line label admin-email-error "Enter your administrator email address." ||
  stop
screenshot refused

# Signing in as the seeded administrator, typed into the fields.
password_file="${VELMORA_DEVSTACK_STATE}/admin-password"
[[ -r "${password_file}" ]] || { fail "the seeded administrator's password is missing (${password_file})"; finish; }
click field admin-email
xdotool type --delay 30 admin@velmora.test
# The typed address is painted in its field (a face whose line height
# clipped a single-line field's text away once hid it, typing still working).
expect_text_painted "typed e-mail address" field admin-email
click field admin-password
# Through standard input, not the command line: the password stays out of the
# process list. The file's closing line break is not typed.
tr -d '\n' <"${password_file}" | xdotool type --delay 30 --file -
click button sign-in "Sign in"
wait_for 90 "the nine section tiles" nine_tiles || stop
screenshot tiles

# One section opens and lists its data: the seeded moderators, one with access and one without.
open_section Moderators || stop
both_moderators() {
  shown_line button moderatorAccessToggle Revoke && shown_line button moderatorAccessToggle Restore
}
wait_for 90 "the seeded moderators" both_moderators || stop

# Real wheel notches over the page scroll it: the accounts heading moves up.
heading_y() { top_of label "" "Moderator accounts"; }
before="$(heading_y)"
[[ -n "${before}" ]] || { fail "no Moderator accounts heading"; finish; }
xdotool mousemove 640 500 click 5 click 5 click 5
scrolled_up() { local now; now="$(heading_y)"; [[ -n "${now}" ]] && ((now < before)); }
wait_for 30 "the page scrolled by the wheel" scrolled_up || stop
# Taken here rather than at the first sight of the accounts, which the probe
# may report a frame before they are painted.
screenshot moderators
back_to_tiles || stop

# The media editor, as staff fill it in.
open_section Media || stop
wait_for 60 "the media editor" shown_line field mediaTitle || stop
wait_for 30 "the genre drop-down" shown_line widget genreDropdownCombo || stop
# The preset quality is painted in its field.
expect_text_painted "Quality's preset 1080p" field mediaQuality
click field mediaTitle
xdotool type --delay 30 "Wine walk movie"
expect_text_painted "typed title" field mediaTitle
screenshot editor-typed

# The wheel over "Add genre" scrolls the page and picks no genre.
chips="$(shown_count widget genreChip)"
combo="$(shown_line widget genreDropdownCombo)"
before="$(top_of label mediaEditorHeading)"
read -r x y w h <<<"$(rect_of "${combo}")"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 5 click 5
editor_up() { local now; now="$(top_of label mediaEditorHeading)"; [[ -n "${now}" ]] && ((now < before)); }
wait_for 30 "the page scrolled by the wheel over Add genre" editor_up || stop
(($(shown_count widget genreChip) == chips)) || fail "the wheel over Add genre changed the chosen genres"
screenshot editor-wheel

# The poster, chosen through the open-file dialog by typing its path.
cp "${source}/assets/images/app_logo.png" "${run}/poster.png"
scroll_to button imageChooserChoose "Choose image" || stop
click button imageChooserChoose "Choose image"
dialog="$(timeout 60 xdotool search --sync --onlyvisible --name 'Open' | head -n1)"
[[ -n "${dialog}" ]] || { fail "the open-file dialog did not open"; finish; }
screenshot file-dialog
xdotool windowfocus --sync "${dialog}"
xdotool type --delay 20 "Z:${run//\//\\}\\poster.png"
xdotool key Return
wait_for 60 "the chosen poster" shown_starting label "*" "poster.png optimized to " || stop
screenshot editor-poster
focus_console

# A playable source, then saving to the stack's back-end.
scroll_to field mediaTelegramUrl || stop
click field mediaTelegramUrl
xdotool type --delay 20 "https://t.me/velmorawalk/42"
expect_text_painted "typed Telegram link" field mediaTelegramUrl
scroll_to button mediaSave "Save to Firestore" || stop
click button mediaSave "Save to Firestore"
wait_for 60 "the saved media" shown_line label "*" "Media saved" || stop
screenshot editor-saved
back_to_tiles || stop

# The Users page, and the window made narrower than the wide layout's 920.
open_section Users || stop
wait_for 90 "an account listed" shown_line button blockAccountButton Block || stop
view_width() { shown_line widget veneer_view | cut -f3 | cut -d, -f3; }
xdotool windowsize "${window}" 880 700
narrower() { local now; now="$(view_width)"; [[ -n "${now}" ]] && ((now < 920)); }
wait_for 30 "the view following the window below 920" narrower || stop
screenshot users-narrow

# Closing the window (Alt+F4, as a person would) ends the console with 0.
focus_console
xdotool key alt+F4
wait_exit 60
code=$?
console=
((code == 0)) || fail "exit code: expected 0 after closing the window, got ${code}"
finish
