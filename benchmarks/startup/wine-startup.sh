#!/usr/bin/env bash
# Start-up on Windows, under Wine in Xvfb: the console's velmora_admin.exe of
# the folder tools/build-windows.sh lays out, against the bare 1280x720 window
# of barewindow.cpp built by the same Windows build with the same Qt (the
# dependency cache). Each starts --runs times (default 9), alternately, after
# one start of each that is not counted, in one Wine prefix whose wineserver
# stays up (as Windows itself is up when staff start the console). A run is
# timed from process start to the first map of a top-level window with the
# program's title, seen by xev on the root window; the program is then ended.
# Prints each run, then minimum, median and maximum of each and the ratio of
# the medians, with the load before and after.
#
#   benchmarks/startup/wine-startup.sh [--runs N]
#
# Needs the Windows build (tools/build-windows.sh; VELMORA_WINDOWS_BUILD_DIR
# as there), Wine, Xvfb, xev and xprop (x11-utils). The console starts at its
# sign-in screen: no stack is needed. Like the Wine walk, Wine is offered
# only the DejaVu fonts of this machine.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${VELMORA_WINDOWS_BUILD_DIR:-$root/build-windows}"
runs=9
[[ "${1:-}" == --runs ]] && runs="$2"
folder="$out/velmora-studio-windows"
bare="$out/build/bench/bench_barewindow.exe"
for file in "$folder/velmora_admin.exe" "$bare"; do
  [[ -f "$file" ]] || { echo "$file is missing: run tools/build-windows.sh first" >&2; exit 1; }
done
# shellcheck source=../../tests/wineconsole/winetools.sh
source "$root/tests/wineconsole/winetools.sh"
find_wine
for tool in Xvfb xev xprop; do command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }; done

run="$(mktemp -d /tmp/wine-startup.XXXXXX)"
mkdir -p "$run/program"
cp -r "$folder/." "$run/program/"
cp "$bare" "$run/program/"
export WINEPREFIX="$run/prefix" WINEARCH=win64 WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
printf '<?xml version="1.0"?>\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>%s</cachedir></fontconfig>\n' \
  "$run/fontcache" >"$run/fonts.conf"
export FONTCONFIG_FILE="$run/fonts.conf"

exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1600x1000x24 -nolisten tcp >"$run/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 20 display <&"$displayfd" || { echo "Xvfb did not start" >&2; kill "$xvfb"; exit 1; }
export DISPLAY=":$display"
program=
cleanup() {
  [[ -n "$program" ]] && kill "$program" 2>/dev/null
  [[ -n "${COPROC_PID:-}" ]] && kill "$COPROC_PID" 2>/dev/null
  "$wineserver" -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT

mkdir -p "$WINEPREFIX"
"$wineserver" -p
WINEDLLOVERRIDES="mscoree,mshtml=" timeout 120 "$wine" wineboot --init >"$run/wineboot.log" 2>&1
coproc xev -root -event substructure
# A plain descriptor: each run reads the events in a subshell.
exec {events}<&"${COPROC[0]}"

# start EXE TITLE: milliseconds from starting EXE to the map of its window
# titled TITLE; the program is ended afterwards.
start() {
  local line window started shown=
  # What earlier runs left in the pipe.
  while read -r -t 0.2 line <&"$events"; do :; done
  started=$EPOCHREALTIME
  (cd "$WINEPREFIX/drive_c" && exec "$wine" "$run/program/$1" >/dev/null 2>&1) &
  program=$!
  while read -r -t 60 line <&"$events"; do
    [[ "$line" == MapNotify* ]] || continue
    read -r -t 5 line <&"$events"
    local at=$EPOCHREALTIME
    window=$(sed -n 's/.*, window \(0x[0-9a-f]*\),.*/\1/p' <<<"$line")
    if [[ -n "$window" && "$(xprop -id "$window" -notype WM_NAME 2>/dev/null)" == "WM_NAME = \"$2\"" ]]; then
      shown=$at
      break
    fi
  done
  kill "$program" 2>/dev/null
  wait "$program" 2>/dev/null || true
  program=
  [[ -n "$shown" ]] || { echo "$1: no window titled \"$2\" within 60 s" >&2; exit 1; }
  awk -v a="$started" -v b="$shown" 'BEGIN { printf "%.0f\n", (b - a) * 1000 }'
}

# summary NAME MS...: minimum, median and maximum.
summary() {
  local name=$1
  shift
  printf '%s\n' "$@" | sort -n | awk -v name="$name" '{ v[NR] = $1 }
    END { printf "%-26s min %6d  median %6d  max %6d ms\n", name, v[1], v[int((NR + 1) / 2)], v[NR] }'
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
start velmora_admin.exe "Velmora Admin Panel" >/dev/null
start bench_barewindow.exe "Bare window" >/dev/null
console=() window=()
for ((i = 1; i <= runs; i++)); do
  console+=("$(start velmora_admin.exe "Velmora Admin Panel")")
  window+=("$(start bench_barewindow.exe "Bare window")")
  echo "run $i: console ${console[-1]} ms, bare window ${window[-1]} ms"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$runs runs each, alternating, under Wine $("$wine" --version 2>/dev/null) in Xvfb"
summary "console: window mapped" "${console[@]}"
summary "bare window: window mapped" "${window[@]}"
awk -v c="$(median "${console[@]}")" -v b="$(median "${window[@]}")" 'BEGIN { printf "ratio of medians: %.2fx\n", c / b }'
