#!/usr/bin/env bash
# Cross-builds the console for 64-bit Windows with Debian's mingw-w64 and lays
# out a folder to copy to a Windows machine, plus a zip of it:
#   build-windows/velmora-studio-windows/      (VELMORA_WINDOWS_BUILD_DIR moves build-windows)
#   build-windows/velmora-studio-windows.zip
#
# Qt (qtbase), QCoro and nlohmann-json for Windows are built once from Debian's
# source packages into a cache outside the checkout, one folder per version and
# build recipe: VELMORA_WINDOWS_DEPS (default /var/cache/velmora-windows).
# Later runs only build the console.
#
#   tools/build-windows.sh           the dependencies where absent, then the console
#   tools/build-windows.sh --deps    only the dependencies
#   tools/build-windows.sh --cached  exits 0 when every dependency is in the cache
#
# VELMORA_WINDOWS_JOBS sets the parallel jobs (default: the number of cores).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
deps="${VELMORA_WINDOWS_DEPS:-/var/cache/velmora-windows}"
out="${VELMORA_WINDOWS_BUILD_DIR:-$root/build-windows}"
jobs="${VELMORA_WINDOWS_JOBS:-$(nproc)}"
mode="${1:-all}"

triple=x86_64-w64-mingw32
qt_version=6.4.2+dfsg-10
qcoro_version=0.12.0
json_version=3.11.2-2

# What qtbase is configured with; part of its cache key, so a change here
# builds a fresh Qt beside the old one.
qt_options=(
  -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release
  -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
  -DFEATURE_dbus=OFF -DFEATURE_testlib=OFF -DFEATURE_androiddeployqt=OFF
  # No OpenGL at all: OFF alone leaves dynamic OpenGL on.
  -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_opengl_dynamic=OFF -DFEATURE_dynamicgl=OFF
  -DFEATURE_vulkan=OFF
  # Debian's source drops the Wintab headers the tablet support needs.
  -DFEATURE_tabletevent=OFF
  # ICU has no mingw build here; Windows' own collation and text APIs serve.
  -DFEATURE_icu=OFF
  # TLS through Windows' own Schannel.
  -DFEATURE_openssl=OFF -DFEATURE_schannel=ON
  # The bundled image and compression libraries: nothing is packaged for mingw but zlib.
  -DFEATURE_zstd=OFF -DFEATURE_system_zlib=OFF -DFEATURE_png=ON -DFEATURE_system_png=OFF
  -DFEATURE_jpeg=ON -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
)
options_key="$(printf '%s\n' "${qt_options[@]}" | sha256sum | cut -c1-10)"
qt_prefix="$deps/qtbase-$qt_version-$options_key"
qcoro_prefix="$deps/qcoro-$qcoro_version-qt$qt_version-$options_key"
json_prefix="$deps/nlohmann-json-$json_version"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"

log() { printf '[build-windows] %s\n' "$*" >&2; }
elapsed() { local s=$(($(date +%s) - $1)); printf '%dm%02ds' $((s / 60)) $((s % 60)); }

cached() { [ -f "$qt_prefix/.complete" ] && [ -f "$qcoro_prefix/.complete" ] && [ -f "$json_prefix/.complete" ]; }

if [ "$mode" = --cached ]; then
  cached
  exit
fi

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# The cross tools, Wine to run the result, and Debian's own Qt 6.4.2 whose
# moc, rcc and uic serve as the host tools of the Windows Qt.
install_tools() {
  local packages=(
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 libz-mingw-w64-dev
    cmake ninja-build dpkg-dev xz-utils zip
    qt6-base-dev qt6-base-dev-tools
    g++ libicu-dev imagemagick fonts-sil-padauk fonts-material-design-icons-iconfont
    xvfb xdotool inotify-tools
  )
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    log "installing ${missing[*]}"
    as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# Debian's source packages: bookworm's for Qt and nlohmann-json, trixie's
# QCoro (bookworm's is no longer served).
source_list=/etc/apt/sources.list.d/velmora-windows-src.sources
ensure_sources() {
  [ -f "$source_list" ] && return
  log "adding deb-src entries ($source_list)"
  as_root tee "$source_list" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  as_root apt-get update -qq
}

# Writes the toolchain file the dependencies are built with.
dep_toolchain() {
  cat > "$deps/mingw-w64.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple $qt_prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
}

build_qt() {
  [ -f "$qt_prefix/.complete" ] && return
  local start src=$deps/src/qt6-base-6.4.2+dfsg work=$deps/work/qtbase
  start=$(date +%s)
  if [ ! -f "$src/.unpacked" ]; then
    rm -rf "$src"
    (cd "$deps/src" && apt-get source -qq "qt6-base=$qt_version" >/dev/null)
    touch "$src/.unpacked"
  fi
  rm -rf "$work" "$qt_prefix"
  log "configuring qtbase $qt_version for Windows"
  nice -n 19 cmake -S "$src" -B "$work" -G Ninja --toolchain "$deps/mingw-w64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    "${qt_options[@]}" > "$deps/work/qtbase-configure.log" 2>&1 \
    || { tail -40 "$deps/work/qtbase-configure.log"; exit 1; }
  log "building qtbase (configured in $(elapsed "$start"))"
  nice -n 19 cmake --build "$work" -j "$jobs" > "$deps/work/qtbase-build.log" 2>&1 \
    || { grep -B2 -A20 -m3 'FAILED:' "$deps/work/qtbase-build.log"; exit 1; }
  cmake --install "$work" > /dev/null
  rm -rf "$work"
  touch "$qt_prefix/.complete"
  log "qtbase built in $(elapsed "$start")"
}

build_json() {
  [ -f "$json_prefix/.complete" ] && return
  local src=$deps/src/nlohmann-json3-${json_version%-*} work=$deps/work/json
  if [ ! -f "$src/.unpacked" ]; then
    rm -rf "$src"
    (cd "$deps/src" && apt-get source -qq "nlohmann-json3=$json_version" >/dev/null)
    touch "$src/.unpacked"
  fi
  rm -rf "$work" "$json_prefix"
  cmake -S "$src" -B "$work" -G Ninja --toolchain "$deps/mingw-w64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$json_prefix" -DJSON_BuildTests=OFF -DJSON_Install=ON > /dev/null
  cmake --install "$work" > /dev/null
  rm -rf "$work"
  touch "$json_prefix/.complete"
  log "nlohmann-json $json_version installed"
}

build_qcoro() {
  [ -f "$qcoro_prefix/.complete" ] && return
  local src=$deps/src/qcoro-$qcoro_version work=$deps/work/qcoro
  if [ ! -f "$src/.unpacked" ]; then
    rm -rf "$src"
    # Trixie's .dsc is not served, its tarball is: unpack that.
    (cd "$deps/src" && apt-get source -qq --download-only -t trixie qcoro >/dev/null 2>&1 || true)
    [ -f "$deps/src/qcoro_$qcoro_version.orig.tar.gz" ] \
      || { log "could not download the QCoro $qcoro_version source"; exit 1; }
    mkdir -p "$src"
    tar -xzf "$deps/src/qcoro_$qcoro_version.orig.tar.gz" -C "$src" --strip-components=1
    touch "$src/.unpacked"
  fi
  rm -rf "$work" "$qcoro_prefix"
  nice -n 19 cmake -S "$src" -B "$work" -G Ninja --toolchain "$deps/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$qcoro_prefix" \
    -DCMAKE_PREFIX_PATH="$qt_prefix" -DQT_HOST_PATH=/usr \
    -DUSE_QT_VERSION=6 -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DQCORO_BUILD_EXAMPLES=OFF \
    -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QTQUICK=OFF -DQCORO_WITH_QML=OFF \
    -DQCORO_WITH_QTWEBSOCKETS=OFF -DQCORO_WITH_QTTEST=OFF > "$deps/work/qcoro.log" 2>&1 \
    || { tail -40 "$deps/work/qcoro.log"; exit 1; }
  nice -n 19 cmake --build "$work" -j "$jobs" >> "$deps/work/qcoro.log" 2>&1 \
    || { grep -A20 -m3 'FAILED:' "$deps/work/qcoro.log"; exit 1; }
  cmake --install "$work" > /dev/null
  rm -rf "$work"
  touch "$qcoro_prefix/.complete"
  log "QCoro $qcoro_version built"
}

build_deps() {
  cached && return
  install_tools
  ensure_sources
  mkdir -p "$deps/src" "$deps/work"
  dep_toolchain
  build_qt
  build_json
  build_qcoro
}

build_deps
[ "$mode" = --deps ] && exit 0

# The console ----------------------------------------------------------------
start=$(date +%s)
install_tools
build="$out/build"
folder="$out/velmora-studio-windows"
mkdir -p "$out/tools"

# data/icudtl.dat is written by the build machine's own tool, from its ICU.
c++ -O2 -std=c++20 -o "$out/tools/write_icu_data" "$root/platform/engine/tools/write_icu_data.cpp" -licuuc -licudata

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
  -DVELMORA_WINDOWS_PREFIXES="$qt_prefix;$qcoro_prefix;$json_prefix" \
  -DCMAKE_PREFIX_PATH="$qt_prefix;$qcoro_prefix;$json_prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DZLIB_USE_STATIC_LIBS=ON \
  -DVELMORA_WRITE_ICU_DATA="$out/tools/write_icu_data" > "$out/configure.log" 2>&1 \
  || { tail -40 "$out/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" > "$out/build.log" 2>&1 \
  || { grep -A20 -m3 'FAILED:' "$out/build.log"; exit 1; }

# The folder a user copies: the program and the libraries beside it, data/,
# the Qt libraries and plugins the console uses, and the mingw runtime.
rm -rf "$folder"
mkdir -p "$folder"
cp -r "$build/bin/velmora_admin.exe" "$build/bin/veneer_desktop.dll" "$build/bin/file_selector_windows.dll" \
  "$build/bin/data" "$folder/"
for library in Qt6Core Qt6Gui Qt6Widgets Qt6Network; do cp "$qt_prefix/bin/$library.dll" "$folder/"; done
# PNG is built into Qt6Gui; JPEG (posters) is a plugin.
for plugin in platforms/qwindows styles/qwindowsvistastyle tls/qschannelbackend imageformats/qjpeg; do
  mkdir -p "$folder/$(dirname "$plugin")"
  cp "$qt_prefix/plugins/$plugin.dll" "$folder/$plugin.dll"
done
for runtime in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  cp "$("$triple-g++-posix" -print-file-name="$runtime")" "$folder/"
done
find "$folder" \( -name '*.exe' -o -name '*.dll' -o -name '*.so' \) -exec "$triple-strip" --strip-unneeded {} +

# Every library that a shipped file imports is shipped, or part of Windows
# (Wine carries a copy of each of those), or one of Windows' API sets.
system_dlls="$(dirname "$(find /usr/lib -path '*/x86_64-windows/kernel32.dll' -print -quit)")"
missing=0
while IFS= read -r file; do
  for import in $("$triple-objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
    lower="${import,,}"
    # api-ms-win-*: Windows' API sets, which the system resolves itself.
    [[ "$lower" == api-ms-win-* ]] && continue
    if [ ! -e "$folder/$import" ] && [ ! -e "$system_dlls/$lower" ]; then
      log "${file#"$folder/"} needs $import, which is neither shipped nor part of Windows"
      missing=1
    fi
  done
done < <(find "$folder" \( -name '*.exe' -o -name '*.dll' -o -name '*.so' \))
[ "$missing" -eq 0 ] || exit 1

rm -f "$out/velmora-studio-windows.zip"
(cd "$out" && zip -qr velmora-studio-windows.zip velmora-studio-windows)
log "$folder: $(du -sh "$folder" | cut -f1), zip $(du -h "$out/velmora-studio-windows.zip" | cut -f1); console built in $(elapsed "$start")"
