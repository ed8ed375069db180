#!/usr/bin/env bash
# Installs what building, running and testing the console need on a fresh
# Debian bookworm machine (as root, or with sudo available).
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-httpserver-dev libqt6test6 libgl-dev
  qcoro-qt6-dev nlohmann-json3-dev libicu-dev zlib1g-dev
  # The database's Listen channel: gRPC, and protoc with its gRPC plugin for
  # the C++ of the protocol definitions (fetched by npm at configure time).
  libgrpc++-dev libprotobuf-dev protobuf-compiler protobuf-compiler-grpc
  # Its roots are looked up by OpenSSL's subject hash; its tests make a
  # private authority with the openssl tool and run in a network namespace.
  libssl-dev openssl iproute2
  fonts-sil-padauk fonts-material-design-icons-iconfont
  libxcb1-dev xvfb xdotool imagemagick inotify-tools fonts-dejavu-core
  # The local stack's TLS front (devstack/tlsfront.sh) and its namespaces.
  nginx socat openssl curl iproute2 util-linux
  # The Math face of the UI font test (a system font that clips single-line fields).
  fonts-dejavu-extra
  # The Windows host: cross-built with mingw-w64 and run under Wine.
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 libz-mingw-w64-dev
)
# Node.js and Java come with this machine image; install them only when absent.
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)
command -v java >/dev/null 2>&1 || packages+=(default-jre-headless)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
