#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ (-DVELMORA_SANITIZE=ON), starts the local stack, runs every
# test under CTest with the sanitizers set to stop at the first fault, and
# stops the stack again. Extra arguments go to ctest (for example -R tst_engine).
# Each test may take 900 s there instead of 300 s (cmake/VelmoraTargets.cmake);
# the stack's ports follow VELMORA_AUTH_PORT, VELMORA_FIRESTORE_PORT and
# VELMORA_STUDIO_PORT as for devstack/stack.sh.
#
# Leaks that Qt keeps through fontconfig and libdbus are suppressed by the named
# entries of tools/lsan.supp; leaks of this project's code are reported.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_ASAN_BUILD_DIR:-$root/build-asan}"
jobs="${VELMORA_BUILD_JOBS:-4}"

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON "${launcher[@]}"
cmake --build "$build" -j "$jobs"

"$root/devstack/stack.sh" start
trap '"$root/devstack/stack.sh" stop' EXIT
eval "$("$root/devstack/stack.sh" env)"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_init_order=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
cd "$build"
ctest --output-on-failure -j "${VELMORA_TEST_JOBS:-4}" "$@"
