#!/usr/bin/env bash
# Cross-builds the console for 64-bit Windows with Debian's mingw-w64 and lays
# out a folder to copy to a Windows machine, plus a zip of it:
#   build-windows/velmora-studio-windows/      (VELMORA_WINDOWS_BUILD_DIR moves build-windows)
#   build-windows/velmora-studio-windows.zip
#
# Qt (qtbase), QCoro, nlohmann-json and the gRPC chain of the database's Listen
# channel (abseil, protobuf, re2, c-ares, OpenSSL, gRPC) for Windows are built
# once from Debian's source packages into a cache outside the checkout, one
# folder per version and build recipe: VELMORA_WINDOWS_DEPS (default
# /var/cache/velmora-windows).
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
# The database's Listen channel: gRPC and what it links, static, from
# bookworm's source packages (zlib from libz-mingw-w64-dev).
absl_version=20220623.1-1+deb12u2
protobuf_version=3.21.12-3+deb12u1
re2_version=20220601+dfsg-1
cares_version=1.18.1-3
openssl_version=3.0.20-1~deb12u2
grpc_version=1.51.1-3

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

# Each library of the gRPC chain is built with C++17 (abseil's types then
# are the standard ones, as in the console's C++20) into its own folder; a
# folder's key covers its own options and those of what it links.
chain_options=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_STANDARD=17 -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF)
absl_options=("${chain_options[@]}" -DABSL_PROPAGATE_CXX_STD=ON)
protobuf_options=("${chain_options[@]}" -Dprotobuf_BUILD_TESTS=OFF -Dprotobuf_BUILD_PROTOC_BINARIES=OFF
  -Dprotobuf_BUILD_LIBPROTOC=OFF -Dprotobuf_BUILD_SHARED_LIBS=OFF -Dprotobuf_WITH_ZLIB=OFF)
re2_options=("${chain_options[@]}" -DRE2_BUILD_TESTING=OFF)
cares_options=(-DCMAKE_BUILD_TYPE=Release -DCARES_STATIC=ON -DCARES_SHARED=OFF -DCARES_BUILD_TOOLS=OFF
  -DCARES_BUILD_TESTS=OFF
  # Debian's fix of CVE-2023-31130 uses glibc's INADDRSZ, which Windows lacks.
  -DCMAKE_C_FLAGS=-DINADDRSZ=NS_INADDRSZ)
# OpenSSL's own Configure: the libraries only, static.
openssl_options=(mingw64 no-shared no-tests)
grpc_options=("${chain_options[@]}" -DgRPC_INSTALL=ON -DgRPC_BUILD_TESTS=OFF
  # Code is generated with the build machine's protoc and grpc_cpp_plugin.
  -DgRPC_BUILD_CODEGEN=OFF -DgRPC_BUILD_CSHARP_EXT=OFF
  -DgRPC_ABSL_PROVIDER=package -DgRPC_CARES_PROVIDER=package -DgRPC_PROTOBUF_PROVIDER=package
  -DgRPC_PROTOBUF_PACKAGE_TYPE=CONFIG -DgRPC_RE2_PROVIDER=package -DgRPC_SSL_PROVIDER=package
  -DgRPC_ZLIB_PROVIDER=package -DgRPC_BENCHMARK_PROVIDER=none
  -DOPENSSL_USE_STATIC_LIBS=TRUE -DZLIB_USE_STATIC_LIBS=ON)
key_of() { printf '%s\n' "$@" | sha256sum | cut -c1-10; }
absl_prefix="$deps/abseil-$absl_version-$(key_of "${absl_options[@]}")"
protobuf_prefix="$deps/protobuf-$protobuf_version-$(key_of "${protobuf_options[@]}" mingw-windows-macros)"
re2_prefix="$deps/re2-$re2_version-$(key_of "${re2_options[@]}")"
cares_prefix="$deps/c-ares-$cares_version-$(key_of "${cares_options[@]}")"
openssl_prefix="$deps/openssl-$openssl_version-$(key_of "${openssl_options[@]}")"
grpc_prefix="$deps/grpc-$grpc_version-$(key_of "${grpc_options[@]}" "$absl_prefix" "$protobuf_prefix" "$re2_prefix" \
  "$cares_prefix" "$openssl_prefix")"
grpc_prefixes="$absl_prefix;$protobuf_prefix;$re2_prefix;$cares_prefix;$openssl_prefix;$grpc_prefix"

log() { printf '[build-windows] %s\n' "$*" >&2; }
elapsed() { local s=$(($(date +%s) - $1)); printf '%dm%02ds' $((s / 60)) $((s % 60)); }

cached() {
  local prefix
  for prefix in "$qt_prefix" "$qcoro_prefix" "$json_prefix" "$absl_prefix" "$protobuf_prefix" "$re2_prefix" \
    "$cares_prefix" "$openssl_prefix" "$grpc_prefix"; do
    [ -f "$prefix/.complete" ] || return 1
  done
}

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
    unicode-data python3-six
    # The database protocol's C++ is generated on this machine (npm fetches
    # the definitions).
    protobuf-compiler protobuf-compiler-grpc
  )
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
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

# Unpacks bookworm's source package $1 at version $2 into $deps/src/$3 once.
unpack_source() {
  local src=$deps/src/$3
  [ -f "$src/.unpacked" ] && return
  rm -rf "$src"
  (cd "$deps/src" && apt-get source -qq "$1=$2" >/dev/null 2>&1) \
    || { log "could not download the $1 $2 source"; exit 1; }
  touch "$src/.unpacked"
}

build_qt() {
  [ -f "$qt_prefix/.complete" ] && return
  local start src=$deps/src/qt6-base-6.4.2+dfsg work=$deps/work/qtbase
  start=$(date +%s)
  unpack_source qt6-base "$qt_version" qt6-base-6.4.2+dfsg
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
  unpack_source nlohmann-json3 "$json_version" "nlohmann-json3-${json_version%-*}"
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

# The gRPC chain ---------------------------------------------------------------
# Its toolchain: the dependencies' own, which also finds what the chain has
# built so far.
chain_toolchain() {
  cat > "$deps/mingw-w64-grpc.cmake" <<EOF
include($deps/mingw-w64.cmake)
list(APPEND CMAKE_FIND_ROOT_PATH ${grpc_prefixes//;/ })
EOF
}

# What one step of the chain cost: wall time and the load average then.
chain_cost() { printf '%s (load %s)' "$(elapsed "$1")" "$(cut -d' ' -f1-3 /proc/loadavg)"; }

# Configures, builds and installs the CMake project in $deps/src/$2 as $1
# into $3, with the options after those.
build_chain_cmake() {
  local name=$1 src=$deps/src/$2 prefix=$3 work=$deps/work/$1-windows start configured
  shift 3
  [ -f "$prefix/.complete" ] && return
  rm -rf "$work" "$prefix"
  start=$(date +%s)
  log "configuring $name for Windows"
  nice -n 19 cmake -S "$src" -B "$work" -G Ninja --toolchain "$deps/mingw-w64-grpc.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$grpc_prefixes" "$@" \
    > "$deps/work/$name-configure.log" 2>&1 || { tail -40 "$deps/work/$name-configure.log"; exit 1; }
  configured="configured in $(chain_cost "$start")"
  start=$(date +%s)
  log "building $name ($configured)"
  nice -n 19 cmake --build "$work" -j "$jobs" > "$deps/work/$name-build.log" 2>&1 \
    || { grep -B2 -A20 -m3 'FAILED:' "$deps/work/$name-build.log"; exit 1; }
  cmake --install "$work" > /dev/null
  rm -rf "$work"
  touch "$prefix/.complete"
  log "$name: $configured, built in $(chain_cost "$start"), installed $(du -sh "$prefix" | cut -f1)"
}

build_absl() {
  [ -f "$absl_prefix/.complete" ] && return
  unpack_source abseil "$absl_version" abseil-20220623.1
  build_chain_cmake abseil abseil-20220623.1 "$absl_prefix" "${absl_options[@]}"
}

build_protobuf() {
  [ -f "$protobuf_prefix/.complete" ] && return
  unpack_source protobuf "$protobuf_version" protobuf-3.21.12
  # Its headers set aside the macros of windows.h that clash with generated
  # names (IGNORE, DELETE, ERROR, GetMessage...) for MSVC only; mingw's
  # windows.h defines them too ("mingw-windows-macros" in the folder's key).
  local port=$deps/src/protobuf-3.21.12/src/google/protobuf
  sed -i '/^\/\/ restore them in port_undef.inc.$/{n;s/^#ifdef _MSC_VER$/#if defined(_MSC_VER) || defined(__MINGW32__)/}' \
    "$port/port_def.inc"
  sed -i "/^\/\/ Restore macro that may have been #undef'd in port_def.inc.$/{n;s/^#ifdef _MSC_VER$/#if defined(_MSC_VER) || defined(__MINGW32__)/}" \
    "$port/port_undef.inc"
  build_chain_cmake protobuf protobuf-3.21.12 "$protobuf_prefix" "${protobuf_options[@]}"
}

build_re2() {
  [ -f "$re2_prefix/.complete" ] && return
  unpack_source re2 "$re2_version" re2-20220601+dfsg
  # Debian's source leaves out the generated Unicode and Perl class tables;
  # they are made as Debian makes them, from its unicode-data.
  local src=$deps/src/re2-20220601+dfsg table
  for table in perl_groups unicode_casefold unicode_groups; do
    [ -f "$src/re2/$table.cc" ] && continue
    if [ "$table" = perl_groups ]; then
      (cd "$src/re2" && perl make_perl_groups.pl > $table.cc.new)
    else
      (cd "$src/re2" && python3 make_$table.py > $table.cc.new)
    fi || { log "could not write re2's $table.cc"; exit 1; }
    mv "$src/re2/$table.cc.new" "$src/re2/$table.cc"
  done
  build_chain_cmake re2 re2-20220601+dfsg "$re2_prefix" "${re2_options[@]}"
}

build_cares() {
  [ -f "$cares_prefix/.complete" ] && return
  unpack_source c-ares "$cares_version" c-ares-1.18.1
  build_chain_cmake c-ares c-ares-1.18.1 "$cares_prefix" "${cares_options[@]}"
}

# OpenSSL has its own Configure; it is built out of its source tree.
build_openssl() {
  [ -f "$openssl_prefix/.complete" ] && return
  unpack_source openssl "$openssl_version" openssl-3.0.20
  local src=$deps/src/openssl-3.0.20 work=$deps/work/openssl-windows start configured
  rm -rf "$work" "$openssl_prefix"
  mkdir -p "$work"
  start=$(date +%s)
  log "configuring openssl for Windows"
  (cd "$work" && nice -n 19 "$src/Configure" "${openssl_options[@]}" --prefix="$openssl_prefix" --libdir=lib \
    --cross-compile-prefix="$triple-" CC=gcc-posix CXX=g++-posix) \
    > "$deps/work/openssl-configure.log" 2>&1 || { tail -40 "$deps/work/openssl-configure.log"; exit 1; }
  configured="configured in $(chain_cost "$start")"
  start=$(date +%s)
  log "building openssl ($configured)"
  nice -n 19 make -C "$work" -j "$jobs" build_libs > "$deps/work/openssl-build.log" 2>&1 \
    || { grep -B2 -A20 -m3 -i 'error' "$deps/work/openssl-build.log"; exit 1; }
  make -C "$work" install_dev > /dev/null
  rm -rf "$work"
  touch "$openssl_prefix/.complete"
  log "openssl: $configured, built in $(chain_cost "$start"), installed $(du -sh "$openssl_prefix" | cut -f1)"
}

build_grpc() {
  [ -f "$grpc_prefix/.complete" ] && return
  unpack_source grpc "$grpc_version" grpc-1.51.1
  build_chain_cmake grpc grpc-1.51.1 "$grpc_prefix" "${grpc_options[@]}"
}

build_grpc_chain() {
  chain_toolchain
  build_absl
  build_protobuf
  build_re2
  build_cares
  build_openssl
  build_grpc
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
  build_grpc_chain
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
# A build folder configured against other cache folders keeps what it found
# in them (a library's path, protobuf's headers): it starts afresh.
prefixes="$qt_prefix;$qcoro_prefix;$json_prefix;$grpc_prefixes"
if [ -f "$build/CMakeCache.txt" ] && [ "$(cat "$build/.velmora-prefixes" 2>/dev/null)" != "$prefixes" ]; then
  rm -rf "$build"
fi
mkdir -p "$build"
printf '%s' "$prefixes" > "$build/.velmora-prefixes"
cmake -S "$root" -B "$build" -G Ninja --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
  -DVELMORA_WINDOWS_PREFIXES="$prefixes" -DCMAKE_PREFIX_PATH="$prefixes" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DZLIB_USE_STATIC_LIBS=ON -DOPENSSL_USE_STATIC_LIBS=TRUE \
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
# The project's options and the studio back-end come from velmora.ini beside
# the program; the folder carries a commented example of it.
cp "$root/host/windows/velmora.ini.example" "$folder/"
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
