#!/usr/bin/env bash
# Runs the Linux unit test programs under AddressSanitizer with UndefinedBehaviorSanitizer,
# then the programs of the parts with threads (the worker thread, the service host, process
# control) under ThreadSanitizer. Each build has a directory of its own and is optimised
# with -O1, to keep the run short; the end-to-end tests, which start the real programs one
# at a time, are left out. Exits non-zero at the first finding.
#
#   tools/run-sanitizers.sh [asan|tsan]...      (default: both)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
kinds=("$@")
[[ ${#kinds[@]} -gt 0 ]] || kinds=(asan tsan)

configure() {  # build directory, sanitizer flags
  cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="-O1 -g -fno-omit-frame-pointer $2" \
    -DCMAKE_EXE_LINKER_FLAGS="$2" \
    -DKORVEL_BUILD_TESTS=ON -DKORVEL_BUILD_BENCH=OFF -DKORVEL_BUILD_FUZZ=OFF >/dev/null
}

for kind in "${kinds[@]}"; do
  case "$kind" in
    asan)
      build="$root/build-asan"
      configure "$build" "-fsanitize=address,undefined -fno-sanitize-recover=all"
      cmake --build "$build" -j"$jobs"
      export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
      export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
      echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
      ctest --test-dir "$build" --output-on-failure -j"$jobs" -LE e2e
      ;;
    tsan)
      build="$root/build-tsan"
      configure "$build" "-fsanitize=thread"
      programs=(relay_tests service_tests platform_tests)
      cmake --build "$build" -j"$jobs" -t "${programs[@]}"
      export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
      echo "== threaded parts under ThreadSanitizer"
      for program in "${programs[@]}"; do
        echo "-- $program"
        "$build/bin/$program" --gtest_brief=1
      done
      ;;
    *)
      echo "usage: $0 [asan|tsan]..." >&2
      exit 64
      ;;
  esac
done
echo "== sanitizers found nothing"
