#!/usr/bin/env bash
# Installs the dependencies, builds, starts the local stack, runs every test
# headless and stops the stack again.
set -euo pipefail
started=$(date +%s)
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"
# What the whole run may take, in minutes (CI stops a run at 90).
limit="${VELMORA_RUN_MINUTES:-80}"

"$root/tools/setup.sh"

"$root/tools/build.sh"

# The Windows console's tests (label wineconsole) need Qt, QCoro and gRPC
# built for Windows, into a cache outside the checkout (tools/build-windows.sh
# --deps). Where the cache is absent or incomplete it is built here, at nice
# 19 beside the Linux tests (which leave cores idle while they wait on the
# stack; beside the Linux build it would gain little and add to the memory
# that build needs), until a deadline that leaves time for the Windows
# console's own build and its tests within the run's limit: the reserve, 8
# minutes plus 64 core-minutes spread over this machine's cores. A build the
# deadline stops resumes on the next run; until the cache is complete the
# wineconsole tests report themselves skipped with how far it has got. A
# complete cache costs nothing here.
deps_pid=
deps_log="$build/windows-deps.log"
if ! "$root/tools/build-windows.sh" --cached; then
  reserve=$((8 + 64 / $(nproc)))
  deadline=$((started + (limit - reserve) * 60))
  echo "Building Qt, QCoro and gRPC for Windows beside the Linux tests until" \
    "$(date -d "@$deadline" +%H:%M:%S) (log: $deps_log): $("$root/tools/build-windows.sh" --progress)" >&2
  VELMORA_WINDOWS_DEADLINE="$deadline" "$root/tools/build-windows.sh" --deps >"$deps_log" 2>&1 &
  deps_pid=$!
fi
stop_deps() { [[ -n "$deps_pid" ]] && kill "$deps_pid" 2>/dev/null && wait "$deps_pid" 2>/dev/null; return 0; }
trap stop_deps EXIT

"$root/devstack/stack.sh" start
trap 'stop_deps; "$root/devstack/stack.sh" stop' EXIT
eval "$("$root/devstack/stack.sh" env)"

export QT_QPA_PLATFORM=offscreen
cd "$build"
failed=0
if [[ -z "$deps_pid" ]]; then
  ctest --output-on-failure -j "$(nproc)" --timeout 600 || failed=1
else
  ctest --output-on-failure -j "$(nproc)" --timeout 600 -LE wineconsole || failed=1
  deps=0
  wait "$deps_pid" || deps=$?
  deps_pid=
  grep '^\[build-windows\]' "$deps_log" >&2 || true
  case "$deps" in
    0) ;;
    75) echo "The time budget stopped the Windows dependencies' build; the next run resumes it." >&2 ;;
    *) echo "Building Qt, QCoro and gRPC for Windows failed (exit $deps); the end of $deps_log:" >&2
       tail -20 "$deps_log" >&2
       failed=1 ;;
  esac
  left=$((started + limit * 60 - $(date +%s)))
  if ((deps == 0 && left < reserve * 60)); then
    # The cache was completed late in this run (the Linux tests ended after
    # the deadline): its tests run on the next one.
    echo "The Windows dependencies are complete, but this run has $((left / 60)) of the $reserve minutes" \
      "the Windows console's tests need left: they run on the next run." >&2
  else
    # The Windows console's build has every core now.
    VELMORA_WINDOWS_JOBS="$(nproc)" ctest --output-on-failure -j "$(nproc)" --timeout 600 -L wineconsole || failed=1
  fi
fi
took=$(($(date +%s) - started))
echo "The run took $((took / 60)) min $((took % 60)) s." >&2
exit "$failed"
