# What the Windows console's Wine scripts share; sourced by them, not run.

# skip REASON...: the test reports itself skipped (CTest's 77) with the reason.
skip() { echo "SKIP: $*"; exit 77; }

# require_windows_cache SOURCE: skips unless the Windows dependencies are in
# their cache (tests never build them), saying how far the cache has got.
require_windows_cache() {
  "$1/tools/build-windows.sh" --cached ||
    skip "Qt, QCoro and gRPC for Windows are not complete in the cache ${VELMORA_WINDOWS_DEPS:-/var/cache/velmora-windows}" \
      "($("$1/tools/build-windows.sh" --progress)); tools/run-tests.sh builds them within its time budget and" \
      "resumes on its next run (tools/build-windows.sh --deps builds them in one go)"
}

# find_wine: sets wine and wineserver (Debian keeps them outside PATH where
# only wine64 is installed), or skips.
find_wine() {
  wine="$(command -v wine64 || command -v wine || true)"
  [[ -z "${wine}" && -x /usr/lib/wine/wine64 ]] && wine=/usr/lib/wine/wine64
  wineserver="$(command -v wineserver || true)"
  [[ -z "${wineserver}" && -x /usr/lib/wine/wineserver ]] && wineserver=/usr/lib/wine/wineserver
  [[ -n "${wine}" && -n "${wineserver}" ]] || skip "Wine (wine64) is not installed"
}
