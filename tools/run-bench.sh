#!/usr/bin/env bash
# Builds and runs the benchmarks: the Google Benchmark programs for the work inside the
# process, then the service end to end (korvelholsvc /CONSOLE with the real stand-in child)
# against floors measured in the same run. The service runs in its own PID namespace, since
# every service start ends each tarnex.exe it can see (needs root, as unshare does).
#
#   tools/run-bench.sh           # the full run (a few minutes)
#   tools/run-bench.sh --quick   # fewer requests, no 10,000 or 100,000 figures
#
# Figures depend on the machine and on what else runs on it: read them as ratios to the
# floors printed with them, never as absolute numbers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target korvel_end_to_end_bench korvelholsvc tarnex \
  relay_bench checks_bench

quick=()
min_time=(--benchmark_min_time=0.5)
if [[ ${1:-} == --quick ]]; then
  quick=(--quick)
  min_time=(--benchmark_min_time=0.1)
fi

echo "== inside the process (Google Benchmark)"
"$build/bin/relay_bench" "${min_time[@]}"
"$build/bin/checks_bench" "${min_time[@]}"

work=$(mktemp -d /tmp/korvel-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
unshare -pf --mount-proc "$build/bin/korvel_end_to_end_bench" "$build/bin" "$work" "${quick[@]}"
