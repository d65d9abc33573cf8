#!/usr/bin/env bash
# Cross-builds the Windows programs and test programs with mingw-w64 into build-win/ and runs
# every test program under Wine. Exits non-zero when anything fails.
#
#   tools/run-windows-tests.sh                 # build, then run all test programs
#   tools/run-windows-tests.sh relay_tests     # only the named programs
#
# The Wine prefix lives in build-win/wineprefix; the end-to-end tests install the service into
# its service control manager (and remove it again). Logs: build-win/test-logs/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-win"

# The "-posix" compilers (std::thread, std::mutex), Wine, and GoogleTest's sources.
"$root/tools/install-deps.sh" cmake ninja-build g++-mingw-w64-x86-64-posix wine64 googletest

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-toolchain.cmake" -DKORVEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The server needs the prefix directory, which a fresh checkout does not have yet; without a
# persistent server every Wine command would start one that shuts the prefix down again.
mkdir -p "$WINEPREFIX"
# Wine's background processes keep the descriptors they are started with: they get none of
# ours, so that no pipe of a caller stays open after this script.
"$wineserver" -p </dev/null >/dev/null 2>&1 || true  # fails when one runs already
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
# "-u" creates or updates the prefix. (A new prefix with "-i" ends up with two service control
# managers, one from the creation and one from the explicit start.) The plain start then runs
# the prefix's services, the service control manager among them.
"$wine" wineboot -u </dev/null >/dev/null 2>&1
"$wine" wineboot </dev/null >/dev/null 2>&1

if (($#)); then
  programs=("$@")
else
  programs=()
  for exe in "$build"/bin/*_tests.exe; do programs+=("$(basename "$exe" .exe)"); done
fi

logs="$build/test-logs"
mkdir -p "$logs"
failed=()
# One program at a time: the end-to-end tests end every tarnex.exe on the machine.
cd "$build/bin"
for program in "${programs[@]}"; do
  log="$logs/$program.log"
  start=$SECONDS
  if timeout 900 "$wine" "$program.exe" --gtest_brief=1 </dev/null >"$log" 2>&1; then
    status=ok
  else
    status=FAILED
    failed+=("$program")
  fi
  summary=$(grep -E '^\[  (PASSED|FAILED) +\]' "$log" | tr -s ' ' | paste -sd ' ' - || true)
  printf '%-26s %-6s %4ss  %s\n' "$program" "$status" "$((SECONDS - start))" "$summary"
  if [ "$status" = FAILED ]; then sed -n '/Failure\|FAILED\|exception/,+6p' "$log" | head -60; fi
done

if ((${#failed[@]})); then
  echo "failed under Wine: ${failed[*]} (logs in $logs)" >&2
  exit 1
fi
echo "all ${#programs[@]} Windows test programs passed under Wine"
