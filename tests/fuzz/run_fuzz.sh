#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer in a
# build directory of their own. Each target first replays its corpus kept in the tree
# (tests/fuzz/corpus/<target>/, where one exists), then fuzzes for the given number of seconds
# (default 20), starting from that corpus. Exits non-zero when a target finds a crash, a leak
# or undefined behaviour; the reproducer is left in the build directory.
#
#   tests/fuzz/run_fuzz.sh [seconds]
#   KORVEL_FUZZ_BUILD_DIR=/tmp/fuzz tests/fuzz/run_fuzz.sh 60
set -euo pipefail

seconds="${1:-20}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 [seconds]" >&2
  exit 64
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KORVEL_FUZZ_BUILD_DIR:-$root/build-fuzz}"
compiler="${KORVEL_FUZZ_CXX:-clang++-14}"
targets=(decrypt_fuzz expand_runs_fuzz classify_fuzz settings_fuzz log_properties_fuzz)
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_CXX_FLAGS="$sanitizers -fno-omit-frame-pointer" \
  -DKORVEL_BUILD_FUZZ=ON -DKORVEL_BUILD_TESTS=ON -DKORVEL_BUILD_BENCH=OFF
ninja -C "$build" -j2 "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for target in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$target"
  artifacts="$build/fuzz-artifacts/$target/"
  kept="$root/tests/fuzz/corpus/$target"
  mkdir -p "$corpus" "$artifacts"
  seeds=()
  if [[ -d "$kept" ]]; then
    seeds=("$kept")
    echo "== $target: replaying $(find "$kept" -type f | wc -l) kept inputs"
    # Given files rather than directories, libFuzzer runs each once and stops.
    find "$kept" -type f -print0 | xargs -0 -r "$build/bin/$target" -artifact_prefix="$artifacts"
  fi
  echo "== $target for ${seconds}s"
  "$build/bin/$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts" -print_final_stats=1 "$corpus" "${seeds[@]}"
done
echo "== all fuzz targets ran clean"
