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
#   tools/build-windows.sh --progress  prints how far the cache has got
#
# VELMORA_WINDOWS_JOBS sets the parallel jobs (default: the number of cores).
# VELMORA_WINDOWS_DEADLINE (seconds since the epoch) is the time budget of the
# dependencies: a build still running then stops, keeps its work folder and
# exits 75; the next run resumes it where it stopped (Ninja keeps its work).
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
# What of gRPC is built and installed: the console links grpc++ (and the C
# core, gpr, upb and address_sorting beneath it). gRPC 1.51 has no option to
# leave out its unsecure twins (grpc_unsecure, grpc++_unsecure), ALTS, error
# details and the code generators' support library: they are cut from a copy
# of its CMakeLists.txt.
grpc_dropped=(grpc_unsecure grpc++_unsecure grpc++_alts grpc++_error_details grpc_plugin_support)
key_of() { printf '%s\n' "$@" | sha256sum | cut -c1-10; }
absl_prefix="$deps/abseil-$absl_version-$(key_of "${absl_options[@]}")"
protobuf_prefix="$deps/protobuf-$protobuf_version-$(key_of "${protobuf_options[@]}" mingw-windows-macros)"
re2_prefix="$deps/re2-$re2_version-$(key_of "${re2_options[@]}")"
cares_prefix="$deps/c-ares-$cares_version-$(key_of "${cares_options[@]}")"
openssl_prefix="$deps/openssl-$openssl_version-$(key_of "${openssl_options[@]}")"
grpc_prefix="$deps/grpc-$grpc_version-$(key_of "${grpc_options[@]}" "$absl_prefix" "$protobuf_prefix" "$re2_prefix" \
  "$cares_prefix" "$openssl_prefix" "without ${grpc_dropped[*]}")"
grpc_prefixes="$absl_prefix;$protobuf_prefix;$re2_prefix;$cares_prefix;$openssl_prefix;$grpc_prefix"

log() { printf '[build-windows] %s\n' "$*" >&2; }
elapsed() { local s=$(($(date +%s) - $1)); printf '%dm%02ds' $((s / 60)) $((s % 60)); }

# The parts of the cache, each a name and its folder (Qt, nlohmann-json and
# QCoro are built in this order, the gRPC chain in its order beside them). A part
# is built in $deps/work/<its folder's name> and is complete once its folder
# holds .complete.
parts=(Qt "$qt_prefix" nlohmann-json "$json_prefix" QCoro "$qcoro_prefix" abseil "$absl_prefix"
  protobuf "$protobuf_prefix" re2 "$re2_prefix" c-ares "$cares_prefix" OpenSSL "$openssl_prefix" gRPC "$grpc_prefix")
work_of() { printf '%s/work/%s' "$deps" "$(basename "$1")"; }

cached() {
  local i
  for ((i = 1; i < ${#parts[@]}; i += 2)); do
    [ -f "${parts[i]}/.complete" ] || return 1
  done
}

# Ninja's steps still to run in the work folder $1.
steps_left() { NINJA_STATUS='[%f/%t] ' ninja -C "$1" -n 2>/dev/null | grep -c '^\['; }

# How far the cache has got, in one line: "complete: Qt, nlohmann-json;
# QCoro 3/40 steps; to build: abseil, ..." (a part built by make, OpenSSL,
# tells no steps).
progress() {
  local i name prefix work complete=() building=() waiting=() total said=()
  for ((i = 0; i < ${#parts[@]}; i += 2)); do
    name=${parts[i]} prefix=${parts[i + 1]} work=$(work_of "${parts[i + 1]}")
    if [ -f "$prefix/.complete" ]; then
      complete+=("$name")
    elif [ -f "$work/.steps" ]; then
      total=$(cat "$work/.steps")
      building+=("$name $((total - $(steps_left "$work")))/$total steps")
    elif [ -d "$work" ]; then
      building+=("$name started")
    else
      waiting+=("$name")
    fi
  done
  join() { local IFS=,; printf '%s' "$*" | sed 's/,/, /g'; }
  ((${#complete[@]})) && said+=("complete: $(join "${complete[@]}")")
  ((${#building[@]})) && said+=("$(join "${building[@]}")")
  ((${#waiting[@]})) && said+=("to build: $(join "${waiting[@]}")")
  local IFS=';'
  printf '%s\n' "${said[*]}" | sed 's/;/; /g'
}

case "$mode" in
  --cached) cached; exit ;;
  --progress) progress; exit ;;
  all | --deps) ;;
  # Anything else is refused: taken as a build, it could start one over a
  # build of the cache that runs meanwhile.
  *) echo "usage: $0 [--deps | --cached | --progress]" >&2; exit 2 ;;
esac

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

# write_if_changed FILE: writes standard input to FILE unless FILE holds it
# already (a toolchain file rewritten would have Ninja re-run CMake in every
# work folder that includes it).
write_if_changed() {
  local text
  text=$(cat)
  [ -f "$1" ] && [ "$(cat "$1")" = "$text" ] && return
  printf '%s\n' "$text" > "$1"
}

# Writes the toolchain file the dependencies are built with.
dep_toolchain() {
  write_if_changed "$deps/mingw-w64.cmake" <<EOF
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

# The time budget (VELMORA_WINDOWS_DEADLINE): a step still running then is
# stopped with its whole process group; Ninja keeps what it has finished.
deadline="${VELMORA_WINDOWS_DEADLINE:-}"
out_of_time=75
stop_at_deadline() {
  log "time budget reached; the next run resumes here: $(progress)"
  exit "$out_of_time"
}

# step LOG COMMAND...: runs one step of a dependency's build at nice 19 with
# its output appended to $deps/work/LOG, within the time budget; on failure
# shows the log's errors and exits. The step runs under timeout, in a process
# group of its own (timeout 0: no limit), which a TERM or INT of this script
# stops as a whole.
step_pid=
stop_step() { [ -n "$step_pid" ] && kill -TERM "$step_pid" 2>/dev/null; wait; exit 143; }
trap stop_step TERM INT
step() {
  local log_file=$deps/work/$1 rc=0 left=0
  shift
  if [ -n "$deadline" ]; then
    left=$((deadline - $(date +%s)))
    ((left > 0)) || stop_at_deadline
  fi
  nice -n 19 timeout --kill-after=30 "$left" "$@" >> "$log_file" 2>&1 &
  step_pid=$!
  wait "$step_pid" || rc=$?
  step_pid=
  ((rc == 124 || rc == 137)) && [ -n "$deadline" ] && stop_at_deadline
  ((rc == 0)) && return
  grep -q 'FAILED:' "$log_file" && grep -B2 -A20 -m3 'FAILED:' "$log_file" || tail -40 "$log_file"
  exit 1
}

# resumable NAME PREFIX: true when NAME's work folder was configured by an
# earlier run (.configured), so its build resumes there; otherwise NAME starts
# afresh, in an empty work folder with empty logs.
resumable() {
  local work
  work=$(work_of "$2")
  [ -f "$work/.configured" ] && return 0
  rm -rf "$work" "$2" "$deps/work/$1-"*.log
  mkdir -p "$work"
  return 1
}

# configured WORK: the configure step of WORK finished; records how many
# steps its build has (for --progress; none for make).
configured() {
  if [ -f "$1/build.ninja" ]; then steps_left "$1" > "$1/.steps"; fi
  touch "$1/.configured"
}

# What one step of a build cost: wall time and the load average then.
cost() { printf '%s (load %s)' "$(elapsed "$1")" "$(cut -d' ' -f1-3 /proc/loadavg)"; }

# complete NAME PREFIX START HOW: PREFIX is installed (HOW: "configured in
# ..." or "resumed"), built since START; its work folder goes.
complete() {
  rm -rf "$(work_of "$2")"
  touch "$2/.complete"
  log "$1: $4, built in $(cost "$3"), installed $(du -sh "$2" | cut -f1)"
}

# cmake_part NAME SOURCE PREFIX TOOLCHAIN OPTION...: configures the CMake
# project in SOURCE with OPTION... (unless an earlier run did), builds it with
# Ninja and installs it into PREFIX.
cmake_part() {
  local name=$1 src=$2 prefix=$3 toolchain=$4 work start configured=resumed
  shift 4
  [ -f "$prefix/.complete" ] && return
  work=$(work_of "$prefix")
  start=$(date +%s)
  if resumable "$name" "$prefix"; then
    log "resuming $name: $(($(cat "$work/.steps") - $(steps_left "$work")))/$(cat "$work/.steps") steps done"
  else
    log "configuring $name for Windows"
    step "$name-configure.log" cmake -S "$src" -B "$work" -G Ninja --toolchain "$toolchain" \
      -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
    configured "$work"
    configured="configured in $(cost "$start")"
    start=$(date +%s)
    log "building $name ($configured)"
  fi
  step "$name-build.log" cmake --build "$work" -j "$jobs"
  step "$name-build.log" cmake --install "$work"
  complete "$name" "$prefix" "$start" "$configured"
}

build_qt() {
  [ -f "$qt_prefix/.complete" ] && return
  unpack_source qt6-base "$qt_version" qt6-base-6.4.2+dfsg
  cmake_part qtbase "$deps/src/qt6-base-6.4.2+dfsg" "$qt_prefix" "$deps/mingw-w64.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake "${qt_options[@]}"
}

build_json() {
  [ -f "$json_prefix/.complete" ] && return
  unpack_source nlohmann-json3 "$json_version" "nlohmann-json3-${json_version%-*}"
  cmake_part nlohmann-json "$deps/src/nlohmann-json3-${json_version%-*}" "$json_prefix" "$deps/mingw-w64.cmake" \
    -DJSON_BuildTests=OFF -DJSON_Install=ON
}

build_qcoro() {
  [ -f "$qcoro_prefix/.complete" ] && return
  local src=$deps/src/qcoro-$qcoro_version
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
  cmake_part qcoro "$src" "$qcoro_prefix" "$deps/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$qt_prefix" -DQT_HOST_PATH=/usr \
    -DUSE_QT_VERSION=6 -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DQCORO_BUILD_EXAMPLES=OFF \
    -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QTQUICK=OFF -DQCORO_WITH_QML=OFF \
    -DQCORO_WITH_QTWEBSOCKETS=OFF -DQCORO_WITH_QTTEST=OFF
}

# The gRPC chain ---------------------------------------------------------------
# Its toolchain: the dependencies' own, which also finds what the chain has
# built so far.
chain_toolchain() {
  write_if_changed "$deps/mingw-w64-grpc.cmake" <<EOF
include($deps/mingw-w64.cmake)
list(APPEND CMAKE_FIND_ROOT_PATH ${grpc_prefixes//;/ })
EOF
}

# chain_part NAME SOURCE PREFIX OPTION...: one CMake library of the chain,
# from $deps/src/SOURCE.
chain_part() {
  local name=$1 src=$2 prefix=$3
  shift 3
  cmake_part "$name" "$deps/src/$src" "$prefix" "$deps/mingw-w64-grpc.cmake" -DCMAKE_PREFIX_PATH="$grpc_prefixes" "$@"
}

build_absl() {
  [ -f "$absl_prefix/.complete" ] && return
  unpack_source abseil "$absl_version" abseil-20220623.1
  chain_part abseil abseil-20220623.1 "$absl_prefix" "${absl_options[@]}"
}

build_protobuf() {
  [ -f "$protobuf_prefix/.complete" ] && return
  unpack_source protobuf "$protobuf_version" protobuf-3.21.12
  # Its headers set aside the macros of windows.h that clash with generated
  # names (IGNORE, DELETE, ERROR, GetMessage...) for MSVC only; mingw's
  # windows.h defines them too ("mingw-windows-macros" in the folder's key).
  # Patched once: a header rewritten would have a resumed build compile all
  # of protobuf again.
  local port=$deps/src/protobuf-3.21.12/src/google/protobuf
  if [ ! -f "$port/.mingw-windows-macros" ]; then
    sed -i '/^\/\/ restore them in port_undef.inc.$/{n;s/^#ifdef _MSC_VER$/#if defined(_MSC_VER) || defined(__MINGW32__)/}' \
      "$port/port_def.inc"
    sed -i "/^\/\/ Restore macro that may have been #undef'd in port_def.inc.$/{n;s/^#ifdef _MSC_VER$/#if defined(_MSC_VER) || defined(__MINGW32__)/}" \
      "$port/port_undef.inc"
    touch "$port/.mingw-windows-macros"
  fi
  chain_part protobuf protobuf-3.21.12 "$protobuf_prefix" "${protobuf_options[@]}"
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
  chain_part re2 re2-20220601+dfsg "$re2_prefix" "${re2_options[@]}"
}

build_cares() {
  [ -f "$cares_prefix/.complete" ] && return
  unpack_source c-ares "$cares_version" c-ares-1.18.1
  chain_part c-ares c-ares-1.18.1 "$cares_prefix" "${cares_options[@]}"
}

# OpenSSL has its own Configure; it is built out of its source tree.
build_openssl() {
  [ -f "$openssl_prefix/.complete" ] && return
  unpack_source openssl "$openssl_version" openssl-3.0.20
  local src=$deps/src/openssl-3.0.20 work start configured=resumed
  work=$(work_of "$openssl_prefix")
  start=$(date +%s)
  if resumable openssl "$openssl_prefix"; then
    log "resuming openssl"
  else
    log "configuring openssl for Windows"
    step openssl-configure.log env -C "$work" "$src/Configure" "${openssl_options[@]}" --prefix="$openssl_prefix" \
      --libdir=lib --cross-compile-prefix="$triple-" CC=gcc-posix CXX=g++-posix
    configured "$work"
    configured="configured in $(cost "$start")"
    start=$(date +%s)
    log "building openssl ($configured)"
  fi
  step openssl-build.log make -C "$work" -j "$jobs" build_libs
  step openssl-build.log make -C "$work" install_dev
  complete openssl "$openssl_prefix" "$start" "$configured"
}

# gRPC from a copy of its source whose CMakeLists.txt lacks the targets of
# grpc_dropped (each from its add_library to the end of its install block)
# and their pkg-config files.
build_grpc() {
  [ -f "$grpc_prefix/.complete" ] && return
  unpack_source grpc "$grpc_version" grpc-1.51.1
  local src target
  src=grpc-1.51.1-$(basename "$grpc_prefix" | sed 's/.*-//')
  if [ ! -f "$deps/src/$src/.cut" ]; then
    rm -rf "$deps/src/$src"
    cp -a "$deps/src/grpc-1.51.1" "$deps/src/$src"
    awk -v dropped="${grpc_dropped[*]}" '
      BEGIN { n = split(dropped, list, " "); for (i = 1; i <= n; i++) drop[list[i]] = 1 }
      skip == 0 && /^add_library\(/ { name = substr($0, 13); if (name in drop) { skip = 1; installed = 0 } }
      skip == 0 && /^# .* \.pc file$/ { name = $2; if (name in drop) skip = 2 }
      skip == 1 { if (index($0, "  install(TARGETS " name " EXPORT") == 1) installed = 1; if (installed && $0 == "endif()") skip = 0; next }
      skip == 2 { if ($0 ~ /\.pc"\)$/) skip = 0; next }
      { print }' "$deps/src/grpc-1.51.1/CMakeLists.txt" > "$deps/src/$src/CMakeLists.txt"
    for target in "${grpc_dropped[@]}"; do
      ! grep -q "^add_library($target\$\|^# $target .pc file\$" "$deps/src/$src/CMakeLists.txt" \
        || { log "could not cut $target from gRPC's CMakeLists.txt"; exit 1; }
    done
    touch "$deps/src/$src/.cut"
  fi
  chain_part grpc "$src" "$grpc_prefix" "${grpc_options[@]}"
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

# One build of the cache at a time: another one's end is waited for (within
# the time budget), and what it built is not built again.
lock_cache() {
  mkdir -p "$deps"
  exec 9> "$deps/.lock"
  flock -n 9 && return
  log "waiting for another build of the cache in $deps: $(progress)"
  if [ -n "$deadline" ]; then
    local left=$((deadline - $(date +%s)))
    ((left > 0)) && flock -w "$left" 9 || stop_at_deadline
  else
    flock 9
  fi
}

# The gRPC chain needs nothing of Qt: it is built beside Qt, nlohmann-json
# and QCoro, so that each fills the cores the other leaves idle (Qt's
# configure step, the configure steps of the chain, the links); Qt has all the
# parallel jobs, the chain half of them (memory). When one fails, the other is
# stopped.
build_deps() {
  cached && return
  lock_cache
  cached && return
  install_tools
  ensure_sources
  mkdir -p "$deps/src" "$deps/work"
  dep_toolchain
  local qt chain rc=0 first
  (trap stop_step TERM INT; build_qt; build_json; build_qcoro) &
  qt=$!
  (trap stop_step TERM INT; jobs=$(((jobs + 1) / 2)); build_grpc_chain) &
  chain=$!
  trap 'kill -TERM $qt $chain 2>/dev/null; wait; exit 143' TERM INT
  wait -n -p first "$qt" "$chain" || rc=$?
  if ((rc != 0)); then
    kill -TERM $qt $chain 2>/dev/null
    wait
    exit "$rc"
  fi
  [ "$first" = "$qt" ] && first=$chain || first=$qt
  wait "$first" || exit
  trap stop_step TERM INT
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
